// Where the floating tooltip goes: centred under the mouse, kept on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace fo::core {

// Left at mouse x minus half the width (mouse x + 1 when that is negative, screen right minus the
// width when it would pass it); top 16 pixels under the mouse, or above it when the bottom would
// pass the screen.
QPoint tooltipPosition(const QPoint& mouse, const QSize& tooltip, const QRect& screen);

} // namespace fo::core
