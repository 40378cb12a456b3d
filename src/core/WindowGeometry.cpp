// Window positions in twips and their correction into the host area.
#include "WindowGeometry.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace fo::core {

// A dpi of zero or below falls back to 96, so the division never uses zero or a negative
// resolution.
int WindowGeometry::pixelsToTwips(int pixels, int dpi)
{
    if (dpi <= 0)
        dpi = 96;
    // The product is taken in double and rounded to the nearest whole unit, half away from zero,
    // instead of being truncated.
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
    // Each of the four values is converted and rounded on its own, so the result's width can
    // differ by one from the distance between the converted edges.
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
    // The right and bottom edges are pulled back first, then the left and top pushed forward, so a
    // window larger than the area ends up at the area's top-left. Example: x 900 and width 300 in
    // an area 0 wide 1000 gives x 700.
    if (x + window.width() > areaRight)
        x = areaRight - window.width();
    if (y + window.height() > areaBottom)
        y = areaBottom - window.height();
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    return QRect(x, y, window.width(), window.height());
}

QRect WindowGeometry::centredIn(const QSize& window, const QRect& area)
{
    // A window wider or taller than the area is put at the area's left or top edge, since a
    // negative offset becomes 0. Example: 400 wide in an area 1000 wide gives x = area.x + 300.
    const int x = area.x() + std::max(0, (area.width() - window.width()) / 2);
    const int y = area.y() + std::max(0, (area.height() - window.height()) / 2);
    return QRect(QPoint(x, y), window);
}

} // namespace fo::core
