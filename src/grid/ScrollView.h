// What the grid asks of the surface that draws it; a grid without one draws nothing.
#pragma once

namespace fo::grid {

class ScrollView {
public:
    virtual ~ScrollView() = default;

    virtual void redrawCell(int ligne, int position) { (void)ligne, (void)position; }
    virtual void redrawLine(int ligne) { (void)ligne; }
    virtual void redrawAll() { }
    // The inverted bar over the current line of a grid that does not edit.
    virtual void showHighlight(bool shown) { (void)shown; }
    virtual void updateScrollBar(int maximum, int value) { (void)maximum, (void)value; }
    virtual void beep() { }
};

} // namespace fo::grid
