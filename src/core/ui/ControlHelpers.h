// Helpers on controls every window uses: focus, clicks, clearing, enabling, entry errors, cancel.
#pragma once

#include <QRect>
#include <QString>

class QListView;
class QWidget;

namespace fo::forms {
class StdSais;
}

namespace fo::core {

// Posts a left-button press and release at (1, 1) of the control (they arrive at the next turn of
// the event loop: a disabled or hidden control is then not pressed).
void SimulateMouseClick(QWidget* control);

// Gives the control the focus; an input field first holds it (GardeFocus).
void SetControlFocus(QWidget* control);

// The main window's message bar; "" clears it. Nothing when running as the automation server.
void ShowStatusMessage(const QString& text);

// Every input field gets 0 (number type) or "", every check box 0, every text box "".
void ClearFormInputs(QWidget* window);

// Enables the controls after the source in tab order only when the source is filled; nothing
// changes when the reference control already has that state.
void EnableFollowingControls(QWidget* window, QWidget* source, QWidget* reference);

// The entry-error text of an input field for its type and format ("" when none applies): the
// bounds of a number, an invalid date, an invalid account with its roots.
QString ValidateInput(const fo::forms::StdSais* control);

// Takes every pending mouse and keyboard event out of the queue, discarding them; true when one
// was a left-button release on that window (or a control inside it) or a press of that key.
bool IsCancelRequested(int key, QWidget* window);

// Repaints a rectangle of a drawn control from what it keeps; scrolls its contents.
void RepaintRect(QWidget* picture, const QRect& rect);
void ScrollRect(QWidget* picture, int dx, int dy, const QRect& rect);

// A list of names too long for it: each row takes the list's width and ends in "…" when cut, its
// whole text in its tooltip; no horizontal scrolling.
void FitItemsToWidth(QListView* list);

// Centres a window horizontally over the reference window (a hosted child counts with its frame)
// near its top, kept on the screen and never left of its edge.
void PlaceFormNear(QWidget* window, QWidget* reference);

} // namespace fo::core
