// Window positions in twips and their correction into the host area.
#include "WindowGeometry.h"

#include <QStringList>

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace fo::core {

// Converts window rectangles between pixels and twips at a given resolution. It also moves or
// shrinks them into an area, centres them, moves them clear of a horizontal band, and writes or
// reads them as a five-number text. Conversions round to the nearest unit and use 96 dpi for a
// zero or negative resolution.
int WindowGeometry::pixelsToTwips(int pixels, int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    return static_cast<int>(std::lround(static_cast<double>(pixels) * TwipsPerInch / dpi));
}

int WindowGeometry::twipsToPixels(int twips, int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / TwipsPerInch));
}

QRect WindowGeometry::pixelsToTwips(const QRect& r, int dpi)
{
    return QRect(pixelsToTwips(r.x(), dpi), pixelsToTwips(r.y(), dpi), pixelsToTwips(r.width(), dpi),
                 pixelsToTwips(r.height(), dpi));
}

QRect WindowGeometry::twipsToPixels(const QRect& r, int dpi)
{
    return QRect(twipsToPixels(r.x(), dpi), twipsToPixels(r.y(), dpi), twipsToPixels(r.width(), dpi),
                 twipsToPixels(r.height(), dpi));
}

QRect WindowGeometry::clampInside(const QRect& window, const QRect& area)
{
    int x = window.x();
    int y = window.y();
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    // Right and bottom edges are pulled in first, then the origin is pushed back. A window larger
    // than the area ends at the area's top-left and still overflows. Example: 200 wide at x 700 in
    // 0..800 moves to 600.
    if (x + window.width() > areaRight)
        x = areaRight - window.width();
    if (y + window.height() > areaBottom)
        y = areaBottom - window.height();
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    return QRect(x, y, window.width(), window.height());
}

QRect WindowGeometry::fitInside(const QRect& window, const QRect& area)
{
    // Shrinking first to the area's size lets clampInside keep the whole window inside.
    return clampInside(QRect(window.topLeft(), window.size().boundedTo(area.size())), area);
}

QString WindowGeometry::placeText(const QRect& window, bool maximised)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(window.x())
        .arg(window.y())
        .arg(window.width())
        .arg(window.height())
        .arg(maximised ? 1 : 0);
}

std::optional<QRect> WindowGeometry::parsePlace(const QString& text, bool* maximised)
{
    // The text is "x y width height maximised"; the fifth part is optional and further parts are
    // ignored. "10 20 300 200" gives that rectangle, not maximised.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    int v[5] = { 0, 0, 0, 0, 0 };
    for (int i = 0; i < std::min<int>(5, static_cast<int>(parts.size())); ++i) {
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Zero or negative sizes are rejected, and maximised is written only on success.
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    if (maximised)
        *maximised = v[4] != 0;
    return QRect(v[0], v[1], v[2], v[3]);
}

QRect WindowGeometry::centredIn(const QSize& window, const QRect& area)
{
    // A window bigger than the area is not centred but placed at the area's top-left.
    const int x = area.x() + std::max(0, (area.width() - window.width()) / 2);
    const int y = area.y() + std::max(0, (area.height() - window.height()) / 2);
    return QRect(QPoint(x, y), window);
}

QRect WindowGeometry::clearOfBand(const QRect& window, int bandTop, int bandBottom, const QRect& room)
{
    // QRect bottom() is the last row inside, so a window whose edge reaches the band's first or
    // last row counts as overlapping. A window clear of the band is returned unchanged.
    if (window.bottom() < bandTop || window.top() > bandBottom)
        return window;
    constexpr int gap = 8;
    QRect below = window;
    // Below the band with an 8-pixel gap is tried first, then above. If neither fits in room, the
    // window stays where it was.
    below.moveTop(bandBottom + 1 + gap);
    if (below.bottom() <= room.bottom())
        return below;
    QRect above = window;
    above.moveBottom(bandTop - 1 - gap);
    if (above.top() >= room.top())
        return above;
    return window;
}

} // namespace fo::core
