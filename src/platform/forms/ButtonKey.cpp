// The "caption;key" convention of buttons and the key names that press them.
#include "ButtonKey.h"

namespace fo::forms {

// Only the first ";" splits, so "OK;Echap" gives text "OK" and key "ECHAP", and later semicolons
// stay in the key. The shown text is not trimmed. Without ";" the key is empty.
ButtonCaption splitButtonCaption(const QString& caption)
{
    const qsizetype semi = caption.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return { caption, {} };
    return { caption.left(semi), caption.mid(semi + 1).trimmed().toUpper() };
}

QChar accessLetter(const QString& text)
{
    // The loop stops one short of the end, so a trailing "&" marks nothing. On "&&" the index
    // skips the second "&", so "A && &B" gives 'B'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

QString stripAccessMarks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone "&" is dropped, including a trailing one. For "&&" the first is skipped and the
        // second is appended.
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        out += text[i];
    }
    return out;
}

QString keyNameText(int key, Qt::KeyboardModifiers modifiers)
{
    // KeypadModifier is not in this mask, so the keypad "+" and "-" still get a name.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return {};
    switch (key) {
    case Qt::Key_Escape:
        return QStringLiteral("ECHAP ESCAPE");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Both spellings are in one text, so a key part matching either one answers Enter.
        return QStringLiteral("ENTREE ENTRÉE");
    case Qt::Key_Plus:
        return (modifiers & Qt::KeypadModifier) ? QStringLiteral("+") : QString();
    case Qt::Key_Minus:
        return (modifiers & Qt::KeypadModifier) ? QStringLiteral("-") : QString();
    default:
        break;
    }
    // The F-keys are consecutive Qt codes, so Key_F10 gives "F10".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    return {};
}

bool keyPartMatches(const QString& keyPart, const QString& keyName)
{
    // Only the key part is upper-cased here, because the names from keyNameText already are.
    const QString part = keyPart.trimmed().toUpper();
    return !part.isEmpty() && !keyName.isEmpty() && keyName.contains(part);
}

} // namespace fo::forms
