// Wording of the confirmation of a list action.
#include "ListActionQuestion.h"

#include <QStringList>

namespace fo::lists {

QString PluralObject(const QString& object)
{
    // Splitting on single spaces keeps empty words, so double spaces survive. Traced: "bureau"
    // gives "bureaux", "journal" gives "journaux", "prix" stays, and "ligne client" gives "lignes
    // clients".
    QStringList words = object.split(QLatin1Char(' '));
    for (QString& w : words) {
        if (w.isEmpty() || w.endsWith(QLatin1Char('x')) || w.endsWith(QLatin1Char('s')))
            continue;
        if (w.endsWith(QStringLiteral("au")))
            w += QLatin1Char('x');
        else if (w.endsWith(QStringLiteral("al")))
            w = w.chopped(2) + QStringLiteral("aux");
        else
            w += QLatin1Char('s');
    }
    return words.join(QLatin1Char(' '));
}

ListActionQuestion BuildListActionQuestion(const QString& action, const QString& object, bool feminine,
    long markedRows, long rowCount, bool allRows, const QString& extra)
{
    ListActionQuestion q;
    const QString act = action.toLower();
    const QString obj = object.toLower();
    // The lowered action with its first letter raised, for example "SUPPRESSION" gives
    // "Suppression".
    q.title = act.isEmpty() ? act : act.left(1).toUpper() + act.mid(1);
    // The list counts as empty only when it has no rows and no marked rows.
    if (rowCount == 0 && markedRows == 0) {
        q.emptyList = true;
        q.text = QStringLiteral("!#") + q.title + QStringLiteral(" impossible : la liste est vide...");
        return q;
    }
    const QString e = feminine ? QStringLiteral("e") : QString();
    const QChar first = obj.isEmpty() ? QChar() : obj[0];
    QString article;
    // A vowel, or any code point from 192 up (accented letters), takes "de l'"; an empty object
    // yields a null character and takes "du" or "de la".
    if (QStringLiteral("aeiouy").contains(first) || first.unicode() >= 192)
        article = QStringLiteral("de l'");
    else
        article = feminine ? QStringLiteral("de la ") : QStringLiteral("du ");
    QString middle;
    // Marked rows take precedence over allRows. Traced: "Suppression", "facture", feminine, 3
    // marked gives "?#Confirmez-vous la suppression@des 3 factures sélectionnées ?".
    if (markedRows >= 2)
        middle = QStringLiteral("des ") + QString::number(markedRows) + QLatin1Char(' ') + PluralObject(obj)
            + QStringLiteral(" sélectionné") + e + QLatin1Char('s');
    else if (markedRows == 1)
        middle = article + obj + QStringLiteral(" sélectionné") + e;
    else if (allRows)
        middle = QStringLiteral("de") + (feminine ? QStringLiteral(" toutes ") : QStringLiteral(" tous "))
            + QStringLiteral("les ") + PluralObject(obj) + QStringLiteral(" de la liste");
    else
        middle = article + obj + QStringLiteral(" courant") + e;
    q.text = QStringLiteral("?#Confirmez-vous la ") + act + QLatin1Char('@') + middle + QStringLiteral(" ?");
    if (!extra.isEmpty())
        q.text += QStringLiteral("\r\r") + extra;
    return q;
}

} // namespace fo::lists
