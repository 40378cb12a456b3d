// Where a window restored from its stored position goes, and how its inner panel fills it.
#include "app/shared/FormPlacement.h"

namespace fo::app {

QRect FormPlacement(const std::optional<QRect>& stored, const QRect& own, int defaultHeight, int defaultWidth,
    const QSize& area)
{
    QRect r = stored ? *stored : QRect(own.left(), own.top(), defaultWidth, defaultHeight);
    int left = qMax(0, r.left());
    int top = qMax(0, r.top());
    const int width = r.width() > 0 ? r.width() : own.width();
    const int height = r.height() > 0 ? r.height() : own.height();
    // A negative left or top becomes 0, then any edge past the area pulls the window back: area
    // width 10000, left 8000 and width 3000 give left 7000.
    if (left + width > area.width())
        left = area.width() - width;
    if (top + height > area.height())
        top = area.height() - height;
    return QRect(left, top, width, height);
}

QRect PanelPlacement(const QSize& inner, const QPoint& panelOrigin, std::optional<int> bottomControlHeight)
{
    const int width = inner.width() - 2 * panelOrigin.x();
    // An inner size of 6000 by 4000 with origin 120,120 and a bottom control of 500 gives 5760 by
    // 3380; without the control it gives 5760 by 3760.
    const int height = inner.height() - panelOrigin.y() - bottomControlHeight.value_or(panelOrigin.y());
    return QRect(panelOrigin.x(), panelOrigin.y(), width, height);
}

} // namespace fo::app
