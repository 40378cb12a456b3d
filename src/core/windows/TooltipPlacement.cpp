// Where the floating tooltip goes.
#include "TooltipPlacement.h"

namespace fo::core {

// Centres the tooltip horizontally on the mouse, 16 pixels below it. With mouse x 10, width 100
// and a screen from 0, the left edge would be -40, so it moves to 11.
QPoint tooltipPosition(const QPoint& mouse, const QSize& tooltip, const QRect& screen)
{
    constexpr int offset = 16;
    int left = mouse.x() - tooltip.width() / 2;
    if (left < screen.left())
        left = mouse.x() + 1;
    else if (left + tooltip.width() > screen.left() + screen.width())
        left = screen.left() + screen.width() - tooltip.width();
    int top = mouse.y() + offset;
    if (top + tooltip.height() > screen.top() + screen.height())
        top = mouse.y() - offset - tooltip.height();
    return QPoint(left, top);
}

} // namespace fo::core
