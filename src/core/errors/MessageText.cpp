// The notation of messages: icon and beep markers, line marks, and the list of buttons.
#include "MessageText.h"

namespace fo::core {

MessageText MessageText::parse(const QString& raw)
{
    MessageText m;
    qsizetype i = 0;
    if (!raw.isEmpty()) {
        // Only the first character can be an icon marker. For "!##Texte" the result is Warning, 2
        // beeps and "Texte". Any other first character leaves i at 0.
        switch (raw[0].unicode()) {
        case '!':
            m.icon = MessageIcon::Warning;
            i = 1;
            break;
        case 'i':
            m.icon = MessageIcon::Information;
            i = 1;
            break;
        case '?':
            m.icon = MessageIcon::Question;
            i = 1;
            break;
        default:
            break;
        }
    }
    // "#" is counted only right after the optional marker; later "#" stay in the text.
    while (i < raw.size() && raw[i] == QLatin1Char('#')) {
        ++m.beeps;
        ++i;
    }
    m.text = raw.mid(i);
    // Every "@" becomes a line break, so "@@" leaves an empty line.
    m.text.replace(QLatin1Char('@'), QLatin1Char('\n'));
    return m;
}

MessageButtons MessageButtons::parse(const QString& list, bool withHelp)
{
    MessageButtons out;
    // With no list, a single "&Ok" button takes both the focus and Escape.
    const QString source = list.isEmpty() ? QStringLiteral("-+&Ok") : list;
    for (QString entry : source.split(QLatin1Char(';'))) {
        MessageButton b;
        bool plus = false;
        bool minus = false;
        // Marks are stripped in any order and any number, so "-+-&Non" is marked escape.
        while (!entry.isEmpty() && (entry[0] == QLatin1Char('+') || entry[0] == QLatin1Char('-'))) {
            (entry[0] == QLatin1Char('+') ? plus : minus) = true;
            entry.remove(0, 1);
        }
        // A later "+" is still removed, but its button keeps focus false.
        if (plus && out.focusIndex < 0) {
            out.focusIndex = static_cast<int>(out.buttons.size());
            b.focus = true;
        }
        if (minus && out.escapeIndex < 0) {
            out.escapeIndex = static_cast<int>(out.buttons.size());
            b.escape = true;
        }
        // The list was already split on ";", so a caption can only get ";" through this swap:
        // "&Valider,F2" becomes "&Valider;F2".
        b.caption = entry.replace(QLatin1Char(','), QLatin1Char(';'));
        out.buttons << b;
    }
    // Aide is added last, so the 1-based answers of the listed buttons do not change.
    if (withHelp) {
        MessageButton help;
        help.caption = QStringLiteral("Aide");
        help.help = true;
        out.buttons << help;
    }
    return out;
}

} // namespace fo::core
