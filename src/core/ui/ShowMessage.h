// The one modal question of the program, and the report of an entry error on an input field.
#pragma once

#include <QString>

namespace fo::forms {
class StdSais;
}

namespace fo::core {

// Shows the message and returns the 1-based position of the chosen button in the list; 0 when
// nothing was shown (automation server, a message already on screen, a failure). The text carries
// its markers ("!#", "@"), the list its marks ("+&Oui;-&Non"); a help topic adds "Aide".
int ShowMessage(
    const QString& text, const QString& title = {}, const QString& buttons = {}, int helpTopic = 0);

// An entry error on an input field: the field's own error text when none is given, the focus
// back on the field, and the message under "Erreur de saisie".
void InputError(fo::forms::StdSais* control, const QString& text = {});

// True while a message window is on screen.
bool IsMessageShowing();

} // namespace fo::core
