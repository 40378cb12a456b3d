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

    // The host's complement button: enabled when complement columns exist.
    virtual void enableComplementButton(bool enabled) { (void)enabled; }
    // The host window and the picture, for saved layouts: window height and width in twips,
    // picture top in pixels. False when there is no window to measure.
    virtual bool hostGeometry(int& windowHeight, int& windowWidth, int& pictureTop) const
    {
        (void)windowHeight, (void)windowWidth, (void)pictureTop;
        return false;
    }
    // Applies a stored layout's sizes: the window (twips; 0 leaves it) and the picture (pixels;
    // a top of 0 leaves it).
    virtual void applyHostGeometry(
        int windowHeight, int windowWidth, int pictureHeight, int pictureWidth, int pictureTop)
    {
        (void)windowHeight, (void)windowWidth, (void)pictureHeight, (void)pictureWidth, (void)pictureTop;
    }
    // A minimised or maximised host window keeps its stored layout untouched.
    virtual bool hostMinimisedOrMaximised() const { return false; }
};

} // namespace fo::grid
