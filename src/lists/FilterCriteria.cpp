// The decisions of the criteria windows.
#include "lists/FilterCriteria.h"

#include "lists/SqlText.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"

namespace fo::lists {

const QStringList& FilterRelations()
{
    static const QStringList relations = { QStringLiteral("="), QStringLiteral(">"), QStringLiteral(">="),
        QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral("Entre"),
        QStringLiteral("Dans"), QStringLiteral("Comme") };
    return relations;
}

QString NormalizedRelation(const QString& relation)
{
    // The input is trimmed and compared case-insensitively, and the offered spelling is returned,
    // so " entre " gives "Entre" and "like" gives an empty string.
    for (const QString& r : FilterRelations())
        if (r.compare(relation.trimmed(), Qt::CaseInsensitive) == 0)
            return r;
    return {};
}

QStringList SplitCriterionValue(const QString& value)
{
    const QChar separator = value.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    // QString::split keeps empty parts: "a,,b" gives three parts, the middle one empty, and a
    // value with neither separator gives one part.
    QStringList parts = value.split(separator);
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

std::optional<QPair<QString, QString>> BetweenBounds(const QString& value)
{
    const QStringList parts = SplitCriterionValue(value);
    if (parts.size() == 2)
        return qMakePair(parts[0], parts[1]);
    // Reached when splitting gives other than two parts: "1,2,3" gives "1" and "2,3", while
    // "1;2;3" holds no comma and gives nullopt.
    const int comma = value.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    return qMakePair(value.left(comma).trimmed(), value.mid(comma + 1).trimmed());
}

QString LikePattern(const QString& item, int fieldSize)
{
    QString pattern = item;
    // Traced: "Dup" on size 10 gives "Dup*"; "Dupontel" on size 5 gives "Dupon" with no "*"
    // because it fills the field; size 0 gives "Dupontel*".
    if (pattern.contains(QLatin1Char(']')) || pattern.contains(QLatin1Char('?')) || pattern.contains(QLatin1Char('*')))
        return pattern;
    if (fieldSize > 0)
        pattern.truncate(fieldSize);
    if (fieldSize <= 0 || pattern.size() < fieldSize)
        pattern += QLatin1Char('*');
    return pattern;
}

namespace {

bool isParameter(const QString& part)
{
    // "[x]" and even "[]" count as a parameter, so their type is not checked.
    return part.size() >= 2 && part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']'));
}

bool isNumber(const QString& part)
{
    // A part refused as typed is tried again with every "." turned into ",", so "1.5" is also
    // tried as "1,5".
    if (vb::parseNumber(part))
        return true;
    QString dotted = part;
    dotted.replace(QLatin1Char('.'), QLatin1Char(','));
    return vb::parseNumber(dotted).has_value();
}

bool isBooleanText(const QString& part)
{
    static const QStringList accepted = { QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("TRUE"),
        QStringLiteral("FALSE"), QStringLiteral("VRAI"), QStringLiteral("FAUX") };
    // Upper-casing lets "vrai" or "True" match; a number other than 0 and -1 is refused.
    return accepted.contains(part.toUpper());
}

} // namespace

// An incomplete row passes unchecked and its relation stays as typed; a complete one gets the
// offered spelling before its value is checked against the type of the field, looked up in the
// table.
QString CheckCriterionRow(dao::Database& database, const QString& table, const QString& field, QString& relation,
    const QString& value)
{
    const QString offered = NormalizedRelation(relation);
    if (field.isEmpty() || offered.isEmpty() || value.trimmed().isEmpty())
        return {};
    relation = offered;
    return CheckFilterValue(GetFieldInfo(database, field, table).type, relation, value);
}

QString CheckFilterValue(int fieldType, QString& relation, const QString& value)
{
    // Normalized here as well, because callers can pass the relation as typed; an unknown relation
    // checks the whole trimmed value as one part.
    const QString r = NormalizedRelation(relation);
    QStringList parts;
    if (r == QLatin1String("Entre")) {
        parts = SplitCriterionValue(value);
        if (parts.size() != 2)
            return QStringLiteral("!#Erreur dans la formule 'ENTRE', on ne peut entrer que deux valeurs "
                                  "séparées@ par une virgule.");
    } else if (r == QLatin1String("Dans") || r == QLatin1String("Comme")) {
        parts = SplitCriterionValue(value);
    } else {
        parts = QStringList { value.trimmed() };
    }
    // Date, numeric (dbByte through dbDouble) and yes/no fields are checked part by part, and the
    // first failing part returns its message; any other type, such as text, accepts every part.
    for (const QString& part : parts) {
        if (isParameter(part))
            continue;
        if (fieldType == dao::dbDate) {
            if (!vb::parseDate(part))
                return QStringLiteral("!#Le format saisi doit être de type date.");
        } else if (fieldType >= dao::dbByte && fieldType <= dao::dbDouble) {
            if (!isNumber(part))
                return QStringLiteral("!#Le format saisi doit être de type numérique.");
        } else if (fieldType == dao::dbBoolean) {
            if (!isBooleanText(part))
                return QStringLiteral("!#Seules les saisies '0', '-1', @'True', 'False', 'Vrai' et 'Faux' sont "
                                      "acceptées.");
        }
    }
    // A yes/no field accepts one value only, so "Dans" or "Comme" with a list is refused, and
    // "Entre" fails here at the latest; a single value such as ">" with "-1" becomes "=".
    if (fieldType == dao::dbBoolean) {
        if (parts.size() > 1)
            return QStringLiteral(
                "!#On ne peut pas sélectionner des booleens@ avec les opérateurs 'COMME', 'ENTRE' et 'DANS'");
        relation = QStringLiteral("=");
    }
    return {};
}

QString DefaultRelationFor(int fieldType)
{
    return fieldType == dao::dbText ? QStringLiteral("Comme") : QStringLiteral(">=");
}

// A level whose table or field the quoting refuses is dropped, not sent on unquoted; a tag with no
// table gives the quoted field alone.
QString FilterSqlOrder(const std::vector<SortLevel>& levels)
{
    QStringList items;
    for (const SortLevel& level : levels) {
        if (level.tag.trimmed().isEmpty())
            continue;
        // A tag comes back from stored criteria too: only a field's name reaches the statement.
        QString table, field;
        SplitFieldReference(level.tag, table, field);
        const std::optional<QString> quotedField = jet::JetQuote::name(field);
        const std::optional<QString> quotedTable
            = table.isEmpty() ? std::optional<QString>(QString()) : jet::JetQuote::name(table);
        if (!quotedField || !quotedTable)
            continue;
        items << (table.isEmpty() ? *quotedField : *quotedTable + QLatin1Char('.') + *quotedField)
                + (level.descending ? QStringLiteral(" DESC") : QString());
    }
    return items.join(QLatin1Char(','));
}

bool FilterIsData(const FilterState& state)
{
    // An index past the end reads as an empty text, so vectors shorter than expected are not
    // indexed past their end.
    const auto text = [](const std::vector<QString>& v, size_t i) { return i < v.size() ? v[i] : QString(); };
    bool data = false;
    // A non-empty second sort box always counts; otherwise a first level on the default tag counts
    // only when descending; otherwise the first sort box counts when non-empty. With sorting
    // hidden, only the filter boxes count.
    if (state.sortingShown) {
        if (!text(state.sortTexts, 1).isEmpty())
            data = true;
        else if (!state.levels.empty() && !state.defaultSortTag.isEmpty()
            && state.levels[0].tag.compare(state.defaultSortTag, Qt::CaseInsensitive) == 0)
            data = state.levels[0].descending;
        else
            data = !text(state.sortTexts, 0).isEmpty();
    }
    // Any non-empty filter box makes the state differ from the defaults.
    if (!data)
        for (const QString& t : state.filterTexts)
            if (!t.isEmpty())
                return true;
    return data;
}

QString FilterSqlWhere(dao::Database* database, const QString& mainTable, const std::vector<SelectionCriterion>& rows,
    QString* parameters, QString* fromPart, const QString& rowsTable)
{
    QString declared;
    // The joins wrap what precedes them, so the keyword is put back only afterwards.
    QString from = mainTable;
    // The caller's rows are not the main table's: a related table's field is named as it stands,
    // for the caller to join it to its rows or refuse, never tested among a main table's row.
    const bool otherRows = !rowsTable.isEmpty() && rowsTable.compare(mainTable, Qt::CaseInsensitive) != 0;
    // A field of the caller's rows is theirs, tied to the main table or not: held here, it is
    // never left out for want of a relation.
    if (otherRows)
        from = mainTable + QStringLiteral(", ") + rowsTable;
    // from goes in holding the tables and comes back read for fromPart; the condition is trimmed,
    // and declared is handed out only when the caller asks for it.
    const QString where = BuildWhereClause(database, rows, declared, from, mainTable, !otherRows).trimmed();
    if (parameters)
        *parameters = declared;
    if (fromPart)
        *fromPart = QStringLiteral("From ") + from.trimmed();
    return where;
}

QString CheckSortField(int fieldType, const QString& caption)
{
    // Only memo and long-binary types are refused; the message names the caption the user sees.
    if (fieldType != dao::dbMemo && fieldType != dao::dbLongBinary)
        return {};
    return QStringLiteral("!#Le champ \"") + caption
        + QStringLiteral("\" ne peut être utilisé comme critère de classement.");
}

} // namespace fo::lists
