// The main window hosts the program's windows as its children: a frame inside its area per window.
#pragma once

#include <QList>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace fo::core {

// The frame hosting the window inside the main window; none for a window of its own.
QMdiSubWindow* hostFrame(const QWidget* window);
// What moves and sizes on screen for the window: its frame when hosted, else itself.
QWidget* outerWindow(QWidget* window);
// Every loaded window: the top-level ones and those hosted inside the main window.
QList<QWidget*> loadedWindows();
// A window that may live inside the main window (not a pop-up, tool, splash or stay-on-top one).
bool mayBeHosted(const QWidget* window);
// Hosts the window in the area, keeping the place and size it was given (the frame added);
// the window keeps its owner: the frame never deletes it.
QMdiSubWindow* hostWindow(QMdiArea* area, QWidget* window);
// Brings the window, hosted or not, in front of the others and activates it.
void bringWindowForward(QWidget* window, bool activate = true);
// Gives every hosted window back to its owner, outside the area (the area is going).
void releaseHostedWindows(QMdiArea* area);
// The visible frames of the area, the frontmost first.
QList<QMdiSubWindow*> visibleFrames(QMdiArea* area);
// "&Tout fermer": closes every window of the area, the frontmost first, each with its own
// closing rules (a window that refuses stays).
void closeHostedWindows(QMdiArea* area);
// A dialog's frame: its title and a close button, no minimise nor maximise (before it shows).
void useDialogFrame(QWidget* window);
// Cascades the visible windows, each keeping its size where the area has room: the frontmost
// lowest and furthest right.
void cascadeHostedWindows(QMdiArea* area);
// Tiles the visible windows one above the other (horizontal) or side by side (vertical).
void tileHostedWindows(QMdiArea* area, bool horizontal);

} // namespace fo::core
