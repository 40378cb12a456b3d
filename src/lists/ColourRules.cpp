// Colour rules of a list.
#include "ColourRules.h"

#include "ViewStore.h"

#include "FilterCriteria.h"

#include "ListQueryServices.h"
#include "SqlText.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetSqlFunctions.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <QStringList>
#include <optional>

namespace fo::lists {

namespace {

// The value of a typed item, read as the filter reads it.
std::optional<vb::Variant> convert(const QString& text, int type)
{
    // Text, memo and untyped (0) items keep their spaces, the others are trimmed; the result is
    // empty when the text does not convert to the type.
    const QString t = type == dao::dbText || type == dao::dbMemo || type == 0 ? text : text.trimmed();
    return CriterionValue(t, type);
}

vb::Variant comparable(const vb::Variant& value, int type)
{
    // Null or Empty compares as an empty string, and numeric values of the types from dbBoolean to
    // dbDouble as doubles, so the stored value and the converted criterion meet as numbers.
    if (value.isNull() || value.isEmpty())
        return vb::Variant(QString());
    if (type >= dao::dbBoolean && type <= dao::dbDouble && value.isNumeric())
        return vb::Variant(value.toDouble());
    return value;
}

int compareValues(const vb::Variant& a, const vb::Variant& b)
{
    // Text mode: strings compare without regard to case, so "dupont" equals "DUPONT".
    return vb::compare(a, b, vb::CompareMode::Text);
}

bool likeMatches(const QString& item, const ColourRule& rule, const vb::Variant& raw)
{
    if (rule.type == dao::dbDate) {
        // A whole date is that day, as in the filter; a pattern is tried on the date written
        // as it is shown and with its four-digit year, so that "*/2031" finds the year 2031.
        if (!raw.isDate())
            return false;
        // The raw value's time part is dropped, so any time on that day matches.
        if (const auto day = vb::parseDate(item))
            return compareValues(vb::Variant(*day), vb::Variant(raw.toDate().datePart())) == 0;
        return jet::JetSqlFunctions::like(item, vb::CStr(raw))
            || jet::JetSqlFunctions::like(item, vb::Format(raw, QStringLiteral("dd/mm/yyyy")));
    }
    // Other types match the item widened by LikePattern to the field's size against the value as
    // text, Null as empty.
    return jet::JetSqlFunctions::like(LikePattern(item, rule.size), vb::CStr(raw.isNull() ? vb::Variant(QString()) : raw));
}

} // namespace

void PrepareColourRules(std::vector<ColourRule>& rules, dao::Database* database,
    const std::vector<dao::Field>& fields, const QString& baseTable)
{
    for (ColourRule& rule : rules) {
        // Reset first, so a rule whose field is not among the recordset's fields keeps -1 and
        // RowColour skips it.
        rule.column = -1;
        QString table, field;
        SplitFieldReference(rule.field, table, field);
        std::optional<int> infoSize;
        // When the database knows the field, its table, field name and size replace those parsed
        // from the reference.
        if (database) {
            const FieldInfo info = GetFieldInfo(*database, rule.field, baseTable);
            if (info.found) {
                table = info.table;
                field = info.field;
                infoSize = info.size;
            }
        }
        // An unqualified field belongs to the base table.
        if (table.isEmpty())
            table = baseTable;
        for (size_t i = 0; i < fields.size(); ++i) {
            const dao::Field& f = fields[i];
            const bool sameSource = f.SourceField.compare(field, Qt::CaseInsensitive) == 0
                && f.SourceTable.compare(table, Qt::CaseInsensitive) == 0;
            // A column matches by source table and field or, when it has no source field, by its
            // name; the first match wins.
            if (sameSource || (f.SourceField.isEmpty() && f.Name.compare(field, Qt::CaseInsensitive) == 0)) {
                rule.column = int(i);
                rule.type = f.Type;
                rule.size = infoSize ? *infoSize : f.Size;
                break;
            }
        }
        // Only the plain comparisons are converted once here; Entre, Dans and Comme convert their
        // items at each match. A value that does not convert stays as text, so "abc" against a
        // number field compares as text.
        const QString rel = rule.relation.trimmed().toUpper();
        if (rel != QLatin1String("ENTRE") && rel != QLatin1String("DANS") && rel != QLatin1String("COMME")) {
            if (auto v = convert(rule.value, rule.type))
                rule.converted = *v;
            else
                rule.converted = vb::Variant(rule.value);
        }
    }
}

bool RuleMatches(const ColourRule& rule, const vb::Variant& raw)
{
    // Any runtime error while converting or comparing means no match.
    try {
        // An empty value has no place among numbers or dates.
        if ((raw.isNull() || raw.isEmpty()) && rule.type >= dao::dbBoolean && rule.type <= dao::dbDate)
            return false;
        const vb::Variant value = comparable(raw, rule.type);
        const QString rel = rule.relation.trimmed().toUpper();
        // The value is read as the filters read it: bounds and items trimmed, ";" separating
        // when present, "Comme" items completed with "*" as far as the field's size.
        if (rel == QLatin1String("ENTRE")) {
            const auto bounds = BetweenBounds(rule.value);
            if (!bounds)
                return false;
            auto low = convert(bounds->first, rule.type);
            auto high = convert(bounds->second, rule.type);
            if (!low || !high)
                return false;
            // Both bounds are inclusive: with bounds 10 and 20 the values 10 and 20 match; bounds
            // that do not parse or convert match nothing.
            return compareValues(*low, value) <= 0 && compareValues(value, *high) <= 0;
        }
        if (rel == QLatin1String("DANS")) {
            // Items that do not convert are passed over.
            for (const QString& item : SplitCriterionValue(rule.value))
                if (auto v = convert(item, rule.type); v && compareValues(value, *v) == 0)
                    return true;
            return false;
        }
        if (rel == QLatin1String("COMME")) {
            for (const QString& item : SplitCriterionValue(rule.value))
                if (likeMatches(item, rule, raw))
                    return true;
            return false;
        }
        // A relation outside the six listed falls through to false.
        const int c = compareValues(value, rule.converted);
        if (rel == QLatin1String("="))
            return c == 0;
        if (rel == QLatin1String("<"))
            return c < 0;
        if (rel == QLatin1String(">"))
            return c > 0;
        if (rel == QLatin1String("<="))
            return c <= 0;
        if (rel == QLatin1String(">="))
            return c >= 0;
        if (rel == QLatin1String("<>"))
            return c != 0;
    } catch (const vb::RuntimeError&) {
    }
    return false;
}

long RowColour(const std::vector<ColourRule>& rules, const std::vector<vb::Variant>& row)
{
    // Rules are tried in their order; a column outside the row is skipped.
    for (const ColourRule& rule : rules)
        if (rule.column >= 0 && rule.column < int(row.size()) && RuleMatches(rule, row[size_t(rule.column)]))
            return rule.colour;
    return -1;
}

std::vector<ColourRule> ParseColourRules(const QString& stored)
{
    std::vector<ColourRule> rules;
    // Each entry ends with TAB, so an empty string gives no rules; an entry with fewer than four
    // LF parts is skipped.
    QStringList entries = stored.split(QLatin1Char('\t'));
    entries.removeLast(); // text after the last TAB is not an entry
    for (const QString& e : entries) {
        const QStringList p = e.split(QLatin1Char('\n'));
        if (p.size() < 4)
            continue;
        ColourRule r;
        r.field = UnescapeViewText(p[0]);
        r.relation = UnescapeViewText(p[1]);
        r.value = UnescapeViewText(p[2]);
        r.colour = long(vb::Val(p[3]));
        rules.push_back(r);
    }
    return rules;
}

} // namespace fo::lists
