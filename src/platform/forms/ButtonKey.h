// The "caption;key" convention of buttons and the key names that press them.
#pragma once

#include <QChar>
#include <QString>
#include <Qt>

namespace fo::forms {

// A button caption split at its first ";": the shown text and the key part (trimmed, upper case).
struct ButtonCaption {
    QString text;
    QString key;
};

ButtonCaption splitButtonCaption(const QString& caption);

// The access letter of a caption (the character after the first single "&", upper case), or a
// null QChar. "&&" stands for a shown ampersand and marks nothing.
QChar accessLetter(const QString& text);

// The caption without its access marks ("&Valider" -> "Valider", "A && B" -> "A & B").
QString stripAccessMarks(const QString& text);

// The name text of a key as the window key handler matches it: "ECHAP ESCAPE", "ENTREE ENTRÉE",
// "F1".."F12", "+" and "-" of the numeric keypad; empty for a key that presses no button.
// Any Shift, Ctrl or Alt gives an empty name.
QString keyNameText(int key, Qt::KeyboardModifiers modifiers);

// A button answers a key when its key part is not empty and occurs within the key's name text,
// so "ECH", "ECHAP" and "ESC" all answer Escape and "F1" is also matched by F10 to F12.
bool keyPartMatches(const QString& keyPart, const QString& keyName);

} // namespace fo::forms
