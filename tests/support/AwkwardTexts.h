// Texts that a stored form's writer and reader may disagree on: the separators and brackets of
// every stored form of the program, quotes, decimal commas, blanks at either end, the empty
// text, dates on both sides of the two-digit year window, and a text of the maximum length.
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
    };
    QStringList out;
    for (const QString& t : texts)
        if (t.size() <= maximumLength)
            out << t;
    out << QString(maximumLength, QLatin1Char('M'));
    return out;
}

} // namespace fotest
