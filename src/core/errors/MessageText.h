// The notation of messages: icon and beep markers, line marks, and the list of buttons.
#pragma once

#include <QList>
#include <QString>

namespace fo::core {

enum class MessageIcon { None, Warning, Information, Question };

// A message text with its markers taken off: "!#Texte@suite" -> warning, one beep, two lines.
struct MessageText {
    MessageIcon icon = MessageIcon::None;
    int beeps = 0;
    // The lines joined by "\n"; an "&" stays a plain character (the label shows it as written).
    QString text;

    static MessageText parse(const QString& raw);
};

struct MessageButton {
    // The caption in the button convention, "&Valider;F2" for the entry "&Valider,F2".
    QString caption;
    bool focus = false; // takes the focus when the window opens
    bool escape = false; // pressed by Escape and by closing the window
    bool help = false; // the added "Aide" button: opens the help, never answers
};

// The buttons of a message, left to right; the answer is the 1-based position in this list.
struct MessageButtons {
    QList<MessageButton> buttons;
    int focusIndex = -1; // 0-based, -1 when no entry carries "+"
    int escapeIndex = -1; // 0-based, -1 when no entry carries "-"

    // Entries separated by ";", each optionally opened by "+" and/or "-" in either order (only
    // the first "+" and the first "-" of the list count; marks are always removed); "," inside an
    // entry separates caption and key. No list means "-+&Ok". A help topic adds "Aide" last.
    static MessageButtons parse(const QString& list, bool withHelp = false);
};

} // namespace fo::core
