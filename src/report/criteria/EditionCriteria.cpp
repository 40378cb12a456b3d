// Criteria texts: check, SQL, pick lists and state texts.
#include "report/criteria/EditionCriteria.h"

#include "platform/dao/jet/JetQuote.h"

namespace fo::report {

namespace {

// These characters may not appear inside a range's bounds, at the ends of a character range, or in
// a parameter name.
const QString forbidden = QStringLiteral(">*?{}[]");

// Returns the message for the first forbidden character found, or an empty text when there is
// none.
QString forbiddenIn(const QString& part, const QString& context, const QString& item)
{
    for (const QChar c : part) {
        if (forbidden.contains(c))
            return QStringLiteral("!#Le caractère ") + c + QStringLiteral(" est incorrect dans la ") + context
                + QStringLiteral("@Modifiez :") + item;
    }
    return {};
}

QString checkItem(const QString& item, int maxLength, bool digitsOnly, const QString& extra)
{
    // An item holding '>' is a range, and the text on each side is checked in turn. "A>B*" is
    // refused because of the '*'.
    if (item.contains(QLatin1Char('>'))) {
        const qsizetype at = item.indexOf(QLatin1Char('>'));
        const QString context = QStringLiteral("saisie d'un intervalle de valeur");
        QString fault = forbiddenIn(item.left(at), context, item);
        if (fault.isEmpty())
            fault = forbiddenIn(item.mid(at + 1), context, item);
        return fault;
    }
    if (item.contains(QLatin1Char('[')) || item.contains(QLatin1Char(']'))) {
        // A character range must be exactly "[X-Y]". Only the characters at positions 1 and 3 go
        // through the forbidden-character check.
        if (item.size() != 5 || item.at(0) != QLatin1Char('[') || item.at(4) != QLatin1Char(']'))
            return QStringLiteral("!#Les plages de caractères doivent être saisies@de cette façon : [A-C]");
        return forbiddenIn(QString(item.at(1)) + item.at(3), QStringLiteral("saisie d'une plage de caractère"), item);
    }
    if (item.contains(QLatin1Char('{')) || item.contains(QLatin1Char('}'))) {
        // The item must open with '{' and close with '}'. Only the name between the braces is
        // checked.
        if (!item.startsWith(QLatin1Char('{')) || !item.endsWith(QLatin1Char('}')) || item.size() < 2)
            return QStringLiteral("!#Les noms des paramètrages doivent être délimités par '{}'");
        return forbiddenIn(item.mid(1, item.size() - 2), QStringLiteral("saisie d'un titre de paramètrage"), item);
    }
    const qsizetype star = item.indexOf(QLatin1Char('*'));
    // '*' is allowed only as the last character: "AB*" passes and "A*B" is refused.
    if (star >= 0 && star != item.size() - 1)
        return QStringLiteral("!#Le caractère * doit toujours se trouver en fin de code");
    // The length is checked after the star, so a trailing '*' counts towards maxLength.
    if (item.size() > maxLength)
        return QStringLiteral("!#La longueur maximum d'une zone est de %1 caractères.@La zone du filtre %2 est incorrecte.")
            .arg(maxLength)
            .arg(item);
    if (digitsOnly) {
        // Signs are in extra only when the caller allowed them for a digits-only field. "-12.5"
        // then passes and "12A" is refused on the 'A'.
        const QString allowed = QStringLiteral("0123456789") + extra;
        for (const QChar c : item) {
            if (!allowed.contains(c))
                return QStringLiteral("!#Le caractère ") + c + QStringLiteral(" n'est pas correct (0123456789") + extra
                    + QStringLiteral(" acceptés)");
        }
    }
    return {};
}

// A numeric criterion is written as a number; anything else becomes a quoted text, which can
// only fail to match.
QString encodeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // Each character is handled once, so a value holding "%7C" is written "%257C" and decodes
        // back to "%7C". Example: "a=b|c" becomes "a%3Db%7Cc".
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('|'))
            out += QStringLiteral("%7C");
        else if (c == QLatin1Char('='))
            out += QStringLiteral("%3D");
        else
            out += c;
    }
    return out;
}

QString decodeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A '%' is decoded only when two characters follow it and they form one of the three
        // codes, in either case. Any other '%' is copied as it stands.
        if (value.at(i) == QLatin1Char('%') && i + 2 < value.size()) {
            const QString code = value.mid(i + 1, 2).toUpper();
            if (code == QLatin1String("25") || code == QLatin1String("7C") || code == QLatin1String("3D")) {
                out += QChar(code.toInt(nullptr, 16));
                // The two code characters are skipped here and the loop's ++i passes the '%', so
                // three characters become one.
                i += 2;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

} // namespace

CriteriaCheck CheckCriteriaText(const QString& text, int maxLength, bool digitsOnly, bool signsAllowed)
{
    CriteriaCheck result;
    // Empty texts and "Tout" in any case stop here, with no item check.
    if (IsAllCriteria(text)) {
        result.text = QStringLiteral("Tout");
        return result;
    }
    result.text = text.toUpper();
    // The sign characters are allowed only for digits-only fields.
    const QString extra = digitsOnly && signsAllowed ? QStringLiteral("+-.") : QString();
    QString body = result.text;
    // A trailing comma makes the split end with an empty part, which the loop skips through i + 1
    // < size. "A,B" becomes ["A","B",""], so A and B are checked; "A," checks only A.
    if (!body.endsWith(QLatin1Char(',')))
        body += QLatin1Char(',');
    const QStringList items = body.split(QLatin1Char(','));
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        const QString item = items.at(i).trimmed();
        const QString fault = checkItem(item, maxLength, digitsOnly, extra);
        // The check stops at the first faulty item. result.text still holds the upper-cased text.
        if (!fault.isEmpty()) {
            result.ok = false;
            result.message = fault;
            return result;
        }
    }
    return result;
}

QString PickListText(const QStringList& identifiers, int* retained)
{
    if (retained)
        *retained = -1;
    QString text;
    int kept = 0;
    for (const QString& id : identifiers) {
        const QString next = text.isEmpty() ? id : text + QLatin1Char(',') + id;
        // Identifiers are added whole until the next one would push the text past 255 characters.
        // If the first identifier alone is too long, retained becomes 0 and the text falls back to
        // "Tout".
        if (next.size() > 255) {
            if (retained)
                *retained = kept;
            break;
        }
        text = next;
        ++kept;
    }
    return text.isEmpty() ? QStringLiteral("Tout") : text;
}

QString PickListWarning(int retained)
{
    return QStringLiteral("!#Seules %1 sélections ont été retenues.").arg(retained);
}

QString CriteriaKey(const QString& name, int index)
{
    // A negative index leaves a trailing space: ("Saisie", 3) gives "Saisie 3" and ("Saisie", -1)
    // gives "Saisie ".
    return name + QLatin1Char(' ') + (index >= 0 ? QString::number(index) : QString());
}

QString CriteriaStateText(const QList<CriteriaEntry>& entries)
{
    QString text;
    for (const CriteriaEntry& e : entries)
        text += e.first + QLatin1Char('=') + encodeValue(e.second) + QLatin1Char('|');
    return text;
}

QList<CriteriaEntry> ParseCriteriaStateText(const QString& text)
{
    QList<CriteriaEntry> entries;
    // Empty parts and parts without '=' are ignored. The split is at the first '=', which is safe
    // because '=' inside values is encoded.
    for (const QString& part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        entries.append({ part.left(eq), decodeValue(part.mid(eq + 1)) });
    }
    return entries;
}

bool IsExcludedTabIndex(const QString& exclusions, int tabIndex)
{
    // An empty exclusion list excludes nothing.
    if (exclusions.isEmpty())
        return false;
    QString list = exclusions;
    // Slashes are added at both ends so that each index is matched whole. "3/35" becomes "/3/35/",
    // which contains "/3/" but not "/5/".
    if (!list.startsWith(QLatin1Char('/')))
        list.prepend(QLatin1Char('/'));
    if (!list.endsWith(QLatin1Char('/')))
        list.append(QLatin1Char('/'));
    return list.contains(QLatin1Char('/') + QString::number(tabIndex) + QLatin1Char('/'));
}

} // namespace fo::report
