// Which button a typed key presses, from the key's name text and the buttons' key parts.
#pragma once

#include <QList>
#include <QString>

namespace fo::core {

struct KeyButton {
    QString keyPart; // after ";" of the caption, trimmed, upper case ("F2", "ECH")
    bool enabled = true;
    bool visible = true;
};

class ButtonKeyChoice {
public:
    enum class Action {
        None,       // the key names nothing: left to the window
        Help,       // F1: consumed, the window's help opens, no button is pressed
        Consume,    // F10 without a button: consumed all the same
        PressButton // consumed, the button at 'button' is pressed
    };
    struct Result {
        Action action = Action::None;
        int button = -1;
    };

    // keyName is the name text of the key ("ECHAP ESCAPE", "F2", ...; empty with a modifier).
    // The first button whose key part occurs within it and that is enabled and visible is pressed:
    // "ECH", "ECHAP" and "ESC" answer Escape; "F1" is matched by F10 to F12 (F1 itself is help).
    static Result choose(const QString& keyName, const QList<KeyButton>& buttons);
};

} // namespace fo::core
