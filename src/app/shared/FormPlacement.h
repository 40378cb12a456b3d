// Where a window restored from its stored position goes, and how its inner panel fills it.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>

namespace fo::app {

// All in twips. stored: the row of the window's position, if any; own: the window as it is;
// area: the main window's inner area. Without a row the window keeps its place and takes the
// default size; bad values fall back to the window's own; the result ends inside the area.
QRect FormPlacement(const std::optional<QRect>& stored, const QRect& own, int defaultHeight, int defaultWidth,
    const QSize& area);
// The inner panel across the window's inner size, at its own left and top, above the bottom
// control when there is one (else leaving its top margin below it).
QRect PanelPlacement(const QSize& inner, const QPoint& panelOrigin, std::optional<int> bottomControlHeight);

} // namespace fo::app
