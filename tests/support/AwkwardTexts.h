// Texts that a stored form's writer and reader may disagree on: the separators and brackets of
// every stored form of the program, quotes, decimal commas, blanks at either end, the empty
// text, dates on both sides of the two-digit year window, characters Windows-1252 carries ("€",
// "’", "Œ") and ones it lacks (outside it, outside the basic plane, the narrow no-break space),
// and a text of the maximum length. A stored form in Windows-1252 gives each value back as typed
// or refuses it with a reason; outsideCp1252() tells
// which it must refuse.
#pragma once

#include <QString>
#include <QStringList>

namespace fotest {

inline QStringList awkwardTexts(int maximumLength)
{
    QStringList texts = {
        QString(), QStringLiteral(" "), QStringLiteral(" a"), QStringLiteral("a "), QStringLiteral("  a b  "),
        QStringLiteral(";"), QStringLiteral("a;b"), QStringLiteral("a;"), QStringLiteral(";;"), QStringLiteral("}{"),
        QStringLiteral("a}{b"), QStringLiteral("[x]"), QStringLiteral("a]b"), QStringLiteral("[("), QStringLiteral("@"),
        QStringLiteral("a@b//"), QStringLiteral("//"), QStringLiteral("|"), QStringLiteral("a\\|b"), QStringLiteral("\\"),
        QStringLiteral("="), QStringLiteral("Tag 0=x"), QStringLiteral("\t"), QStringLiteral("a\tb"), QStringLiteral("a\nb"),
        QStringLiteral("a\r\nb"), QStringLiteral("'"), QStringLiteral("O'Neil"), QStringLiteral("\""),
        QStringLiteral("\"a\";\"b\""), QStringLiteral("','"), QStringLiteral("&"), QStringLiteral("R&D"),
        QStringLiteral("12,5"), QStringLiteral("-0,75"), QStringLiteral("1 234,56"), QStringLiteral("12.5"),
        QStringLiteral("03/02/1931"), QStringLiteral("31/12/1976"), QStringLiteral("01/01/2030"),
        QStringLiteral("01/01/2076"), QStringLiteral("Élève à l'œuvre"), QStringLiteral("*?#"),
        QStringLiteral("€"), QStringLiteral("Œuvre ÉTÉ Ç"), QStringLiteral("Zoë’s"), QStringLiteral("Łódź chantier"),
        QStringLiteral("漢字"), QStringLiteral("a😀b"), QStringLiteral("Ωμέγα"), QStringLiteral("1\u202F234"),
    };
    QStringList out;
    for (const QString& t : texts)
        if (t.size() <= maximumLength)
            out << t;
    out << QString(maximumLength, QLatin1Char('M')) << QString(maximumLength, QChar(0x03A9));
    return out;
}

// The values of awkwardTexts() that a Windows-1252 form cannot carry.
inline bool outsideCp1252(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x100 && !QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ").contains(c))
            return true;
    return false;
}

} // namespace fotest
