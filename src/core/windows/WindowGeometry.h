// Window positions in twips and their correction into the area that hosts the windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace fo::core {

class WindowGeometry {
public:
    // Positions are stored in twips, 1440 to the inch, whatever the screen's resolution.
    static constexpr int TwipsPerInch = 1440;
    static int pixelsToTwips(int pixels, int dpi);
    static int twipsToPixels(int twips, int dpi);
    static QRect pixelsToTwips(const QRect& pixels, int dpi);
    static QRect twipsToPixels(const QRect& twips, int dpi);

    // A window that would pass the right or bottom edge of the area is moved back to touch it,
    // and never left of or above the area's origin; its size is kept.
    static QRect clampInside(const QRect& window, const QRect& area);
    // Made no larger than the area, then moved inside it: every edge and button stays in sight.
    static QRect fitInside(const QRect& window, const QRect& area);
    // A place kept in a profile: "left top width height maximised".
    static QString placeText(const QRect& window, bool maximised);
    static std::optional<QRect> parsePlace(const QString& text, bool* maximised = nullptr);
    // The window's size centred in the area (the origin kept inside the area).
    static QRect centredIn(const QSize& window, const QRect& area);
    // The window moved up or down, as little as it takes, so that it leaves the band (a line of
    // the window behind, the value a question is about) in sight: below the band when it fits
    // in the room, else above it; unchanged when it already leaves the band clear or fits neither.
    static QRect clearOfBand(const QRect& window, int bandTop, int bandBottom, const QRect& room);
};

} // namespace fo::core
