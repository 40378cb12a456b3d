// Customer dunning: queries, levels and the grid's choice.
#include "dunning/DunningRun.h"

#include "core/data/CriteriaSql.h"
#include "link/LinkedAppAccess.h"
#include "link/ThirdParties.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <map>

namespace fo::dunning {

using jet::JetQuote;

// customerSelect pairs these aliases by index with DunningCustomerTable::fields, which
// FindDunningCustomerTable fills in the same order.
const char* const kCustomerAliases[8]
    = { "Civilite", "Nom", "Adresse", "AdresseSuite", "CP", "Ville", "Pays", "Téléphone" };

namespace {

QString column(const DunningCustomerTable& t, const QString& field)
{
    return t.table + QLatin1Char('.') + field;
}

QString customerSelect(const DunningCustomerTable& t)
{
    // An empty text stands for a missing value.
    auto item = [&](const QString& field, const QString& alias) {
        // An unnamed field is selected as the constant '' under its alias, so every query has the
        // same columns whatever the mapping names.
        if (field.isEmpty())
            return QStringLiteral(", '' as ") + alias;
        const QString x = column(t, field);
        // For a field F of table T this gives ", iif(isnull(T.F),'',T.F) as [alias]", so a Null
        // reads the same as a missing value.
        return QStringLiteral(", iif(isnull(") + x + QStringLiteral("),'',") + x + QStringLiteral(") as ") + alias;
    };
    // The key comes first as [Index], followed by the eight aliases. The leading comma of each
    // item lets the list follow the Echeance columns directly.
    QString s = item(t.key, QStringLiteral("[Index]"));
    for (int i = 0; i < 8; ++i)
        s += item(t.fields[i], QStringLiteral("[") + QString::fromUtf8(kCustomerAliases[i]) + QStringLiteral("]"));
    return s;
}

// The grouped query selects these customer columns without an aggregate, so GROUP BY must list
// them. Unnamed fields are left out, since they are selected as constants.
QString customerGroup(const DunningCustomerTable& t)
{
    QString s = QStringLiteral(", ") + column(t, t.key);
    for (const QString& f : t.fields)
        if (!f.isEmpty())
            s += QStringLiteral(", ") + column(t, f);
    return s;
}

QString source(const DunningCriteria& c)
{
    if (!c.customers)
        return QStringLiteral("Echeance");
    const DunningCustomerTable& t = *c.customers;
    // A left join keeps due dates whose customer row is missing; their customer columns then read
    // as ''.
    return QStringLiteral("Echeance left join ") + t.table + QStringLiteral(" on Echeance.") + t.key
        + QStringLiteral(" = ") + column(t, t.key);
}

// The conditions every query of the run shares: customers, due by the date, something left.
QString baseConditions(const DunningCriteria& c)
{
    // Only due dates of customers (TypeTiers 'C') count, due on or before the date part of c.date,
    // with something still left to pay.
    return QStringLiteral(" Echeance.TypeTiers = 'C' AND Echeance.DateE <= ") + JetQuote::date(c.date.datePart())
        + QStringLiteral(" AND ") + kRemainingDueSql + QStringLiteral("<>0 ");
}

QString reachingMinimumCondition(const std::vector<qint32>& numbers)
{
    // When no group reached the converted minimum, this condition matches no row instead of
    // writing an empty IN list.
    if (numbers.empty())
        return QStringLiteral(" AND 1 = 0");
    QStringList list;
    for (qint32 n : numbers)
        list << JetQuote::integer(n);
    return QStringLiteral(" AND Echeance.NumEch IN (") + list.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Without the minimum: the rows the minimum is then weighed on.
QString selectionConditions(const DunningCriteria& c)
{
    QString s;
    // An empty result means no restriction on the code.
    const QString code = core::CriteriaToSql(c.codeCriteria, QStringLiteral("Echeance"), QStringLiteral("Code"));
    if (!code.isEmpty())
        s += QStringLiteral(" AND ") + code;
    const QString account = core::CriteriaToSql(
        c.accountCriteria, QStringLiteral("Echeance"), QStringLiteral("Compte"), true, false, 9);
    if (!account.isEmpty())
        s += QStringLiteral(" AND ") + account;
    // An empty mode or "O" leaves every payment mode in. Any other mode is trimmed, upper-cased
    // and compared as text.
    const QString mode = c.mode.trimmed().toUpper();
    if (!mode.isEmpty() && mode != QLatin1String("O"))
        s += QStringLiteral(" AND Echeance.Modep = ") + JetQuote::text(mode);
    return s;
}

QString criteriaConditions(const DunningCriteria& c)
{
    QString s;
    // Once ApplyConvertedMinimum has run, its list of due dates replaces the SQL minimum.
    // Otherwise only the detailed grid weighs each due date's remainder against the minimum here;
    // the grouped query weighs the group's sum in HAVING.
    if (c.reachingMinimum)
        s += reachingMinimumCondition(*c.reachingMinimum);
    else if (c.detailed)
        s += QStringLiteral(" AND ") + kRemainingDueSql + QStringLiteral(" >= ") + JetQuote::currency(c.minimum);
    return s + selectionConditions(c);
}

// The grouped rows' raw sum against the minimum; "" when the converted one already chose them.
QString groupedMinimum(const DunningCriteria& c)
{
    if (c.reachingMinimum)
        return {};
    return QStringLiteral("Sum(") + kRemainingDueSql + QStringLiteral(") >= ") + JetQuote::currency(c.minimum);
}

// An account left empty is stored as Null or as "": both are the same customer key.
QString keyCondition(const DunningKey& k)
{
    // Code "X" with an empty account gives "(Echeance.Code = 'X' AND (Echeance.Compte Is Null OR
    // Echeance.Compte = ''))".
    QString s = QStringLiteral("(Echeance.Code = ") + JetQuote::text(k.code);
    if (k.compte.isEmpty())
        s += QStringLiteral(" AND (Echeance.Compte Is Null OR Echeance.Compte = ''))");
    else
        s += QStringLiteral(" AND Echeance.Compte = ") + JetQuote::text(k.compte) + QLatin1Char(')');
    return s;
}

QString currencyCondition(const DunningCurrencyKey& k)
{
    QString s = keyCondition(k.key);
    // Removing the closing parenthesis lets the currency test join the same group, which is then
    // closed again. An empty currency matches Null and '' alike.
    s.chop(1);
    if (k.devise.isEmpty())
        s += QStringLiteral(" AND (Echeance.CodeDevise Is Null OR Echeance.CodeDevise = ''))");
    else
        s += QStringLiteral(" AND Echeance.CodeDevise = ") + JetQuote::text(k.devise) + QLatin1Char(')');
    return s;
}

} // namespace

std::optional<DunningCustomerTable> FindDunningCustomerTable(dao::Database& company, const QString& sourceLetter)
{
    link::DescTiers map;
    link::ReadThirdPartyRecord(sourceLetter, QStringLiteral("C"), map);
    // Without a customer table and its key, no join can be built and the run has no customer
    // columns.
    if (map.TableTiers.isEmpty() || map.IndexTiers.isEmpty())
        return std::nullopt;
    // The address fields must come from the same table for one join to reach them.
    if (!map.TableAdresse.isEmpty() && map.TableAdresse.compare(map.TableTiers, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    DunningCustomerTable t;
    t.table = map.TableTiers;
    t.key = map.IndexTiers;
    const QString names[8] = { map.ChampCivilite, map.ChampNom, map.ChampAdresse, map.ChampSuite,
        map.ChampCodePostal, map.ChampVille, map.ChampPays, map.ChampTelephone };
    for (int i = 0; i < 8; ++i)
        t.fields[i] = names[i];
    // Every name must be one the SQL can carry as it stands.
    auto plain = [](const QString& n) {
        // Names go into the SQL unquoted, so only letters, digits and underscores pass. An empty
        // field name passes, since all_of holds on an empty range, and is later selected as ''.
        return std::all_of(n.begin(), n.end(), [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; });
    };
    if (!plain(t.table) || !plain(t.key))
        return std::nullopt;
    for (const QString& f : t.fields)
        if (!plain(f))
            return std::nullopt;
    // With WHERE 1 = 0 no row is read; only the field list is checked. Any missing named field, or
    // a missing key, gives nullopt.
    try {
        // A table that does not open (not attached, 3078) leaves the run without customer columns.
        auto rs = company.OpenRecordset(QStringLiteral("SELECT * FROM ") + t.table + QStringLiteral(" WHERE 1 = 0"),
            dao::dbOpenSnapshot);
        for (const QString& f : t.fields)
            if (!f.isEmpty() && rs->fieldIndex(f) < 0)
                return std::nullopt;
        if (rs->fieldIndex(t.key) < 0)
            return std::nullopt;
    } catch (...) {
        // Any exception while opening or checking the table gives nullopt, as an unattached table
        // does.
        return std::nullopt;
    }
    return t;
}

QString DunningSelection::listText() const
{
    QString s;
    // Each chosen entry becomes code, account, ';', the level digit and '|'. Code "C1", account
    // "411" at level 10 gives "C1411;0|".
    for (const DunningEntry& e : entries)
        s += e.key.code + e.key.compte + QLatin1Char(';') + DigitOfLevel(e.level) + QLatin1Char('|');
    return s;
}

QString DunningSelectionQuery(const DunningCriteria& c)
{
    const QString conditions = baseConditions(c) + criteriaConditions(c);
    const QString customers = c.customers ? customerSelect(*c.customers) : QString();
    // The detailed form gives one row per due date, ordered by account, code and date. The grouped
    // form gives one row per code, account, source and currency, with the latest due date and the
    // highest level.
    if (c.detailed) {
        return QStringLiteral("SELECT Echeance.RefDoc, Echeance.Code, Echeance.Compte, ") + kRemainingDueSql
            + QStringLiteral(" as Somme, Abs(Echeance.NumRela) as Relance, Echeance.ProvApp as Provenance, "
                             "Echeance.Numech, Echeance.DateE, Echeance.CodeDevise ")
            + customers + QStringLiteral(" FROM ") + source(c) + QStringLiteral(" WHERE ") + conditions
            + QStringLiteral(" Order by Echeance.compte, Echeance.code, Echeance.DateE, Echeance.NumEch");
    }
    // The minimum is added to HAVING only when no converted list chose the due dates already.
    return QStringLiteral("SELECT Echeance.Code, Echeance.Compte, Sum(") + kRemainingDueSql
        + QStringLiteral(") as Somme, Max(Abs(Echeance.NumRela)) as Relance, Max(Echeance.DateE) as DateE, "
                         "Echeance.ProvApp as Provenance, Echeance.CodeDevise ")
        + customers + QStringLiteral(" FROM ") + source(c) + QStringLiteral(" WHERE ") + conditions
        + QStringLiteral(" GROUP BY Echeance.Code, Echeance.Compte, Echeance.ProvApp, Echeance.CodeDevise")
        + (c.customers ? customerGroup(*c.customers) : QString()) + QStringLiteral(" HAVING Max(Echeance.DateE) <= ")
        + JetQuote::date(c.date.datePart())
        + (c.reachingMinimum ? QString() : QStringLiteral(" AND ") + groupedMinimum(c)) + QStringLiteral(" Order by Echeance.compte, Echeance.code;");
}

QString DunningGroupedQuery(const DunningCriteria& c)
{
    // detailed is forced off so criteriaConditions adds no per-row minimum; the group sum is
    // weighed in HAVING instead. This query has no customer join.
    DunningCriteria grouped = c;
    grouped.detailed = false;
    return QStringLiteral("SELECT Echeance.Code, Echeance.Compte, Sum(") + kRemainingDueSql
        + QStringLiteral(") as Somme, Max(Abs(Echeance.NumRela)) as Relance, Echeance.ProvApp, Echeance.CodeDevise "
                         "FROM Echeance WHERE ")
        + baseConditions(grouped) + criteriaConditions(grouped)
        + QStringLiteral(" GROUP BY Echeance.Code, Echeance.Compte, Echeance.ProvApp, Echeance.CodeDevise")
        + (c.reachingMinimum ? QString() : QStringLiteral(" HAVING ") + groupedMinimum(c));
}

// Each row passing the base and selection conditions is read, and the rows are grouped as the grid
// groups them: per due date when detailed, else per code, account, source and currency. Every due
// date of a group whose sum reaches c.minimum goes into c.reachingMinimum, which
// criteriaConditions then uses in place of the SQL minimum.
void ApplyConvertedMinimum(dao::Database& company, DunningCriteria& c, const DunningConverter& convert)
{
    // Without a converter of the caller's, the link services' ConvertAmount does the conversion.
    const DunningConverter converter = convert ? convert
                                               : [](vb::Currency amount, const vb::Variant& date, const QString& devise,
                                                     const QString& provApp) {
                                                     return link::linkServices().ConvertAmount(
                                                         amount, date, devise, QString(), provApp);
                                                 };
    struct Row {
        std::vector<qint32> dueDates;
        vb::Currency converted;
        vb::Currency raw;
        bool convertible = true;
    };
    std::map<QString, Row> rows;
    std::vector<QString> order;
    const QString sql = QStringLiteral("SELECT Echeance.NumEch, Echeance.Code, Echeance.Compte, Echeance.ProvApp, "
                                       "Echeance.CodeDevise, Echeance.DateE, ")
        + kRemainingDueSql + QStringLiteral(" as Reste FROM Echeance WHERE ") + baseConditions(c) + selectionConditions(c);
    for (auto rs = company.OpenRecordset(sql, dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext()) {
        const auto text = [&rs](const char* field) {
            const vb::Variant v = rs->value(QString::fromLatin1(field));
            return v.isNull() || v.isEmpty() ? QString() : v.toString();
        };
        const qint32 numEch = qint32(rs->value(QStringLiteral("NumEch")).toLong());
        // Each remainder is rounded to two decimals before it is added, so the sum is a sum of
        // rounded amounts.
        const vb::Currency owed = rs->value(QStringLiteral("Reste")).toCurrency().round(2);
        const QString devise = text("CodeDevise");
        // The grouped grid's row: customer, account (Null and "" alike), source and currency.
        const QString key = c.detailed ? QString::number(numEch)
                                       : text("Code") + QChar(1) + text("Compte") + QChar(1) + text("ProvApp") + QChar(1)
                + devise;
        // The separator QChar(1) keeps "AB" + "C" apart from "A" + "BC". The order vector keeps
        // groups in the order first read, since the map sorts its keys.
        auto [it, added] = rows.try_emplace(key);
        if (added)
            order.push_back(key);
        Row& row = it->second;
        row.dueDates.push_back(numEch);
        row.raw += owed;
        std::optional<vb::Currency> converted;
        // A conversion that throws, or gives nothing, makes the whole group be weighed on its raw
        // sum. Rows converted to 60 and 30, plus one that fails, with a raw total of 100, are
        // compared as 100.
        try {
            converted = converter(owed, rs->value(QStringLiteral("DateE")), devise, text("ProvApp"));
        } catch (const vb::RuntimeError&) {
        }
        if (converted)
            row.converted += converted->round(2);
        else
            row.convertible = false;
    }
    std::vector<qint32> reaching;
    for (const QString& key : order) {
        const Row& row = rows.at(key);
        if ((row.convertible ? row.converted : row.raw) >= c.minimum)
            reaching.insert(reaching.end(), row.dueDates.begin(), row.dueDates.end());
    }
    // The due dates are sorted, so the IN list is in ascending NumEch order.
    std::sort(reaching.begin(), reaching.end());
    c.reachingMinimum = std::move(reaching);
}

// The letter's due dates are read for one customer key, or for every key when key is null. The
// detailed grid limits them to the chosen due dates, the grouped grid to the chosen key and
// currency pairs of that key.
QString DunningLetterQuery(const DunningCriteria& c, const DunningKey* key, const DunningSelection& selection)
{
    QString sql = QStringLiteral("SELECT * FROM Echeance WHERE ") + baseConditions(c) + criteriaConditions(c);
    if (key)
        sql += QStringLiteral(" AND ") + keyCondition(*key);
    // An empty choice adds no restriction beyond the criteria.
    if (c.detailed && !selection.numEch.empty()) {
        QStringList numbers;
        for (qint32 n : selection.numEch)
            numbers << JetQuote::integer(n);
        sql += QStringLiteral(" AND Echeance.NumEch in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    } else if (!c.detailed && !selection.devises.empty()) {
        QStringList parts;
        for (const DunningCurrencyKey& k : selection.devises)
            if (!key || k.key == *key)
                parts << currencyCondition(k);
        // A key with none of its currencies chosen has nothing to dun.
        sql += parts.isEmpty() ? QStringLiteral(" AND 1 = 0")
                               : QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return sql + QStringLiteral(" ORDER BY Echeance.Compte, Echeance.Code, Echeance.DateE, Echeance.NumEch;");
}

int LevelOfDigit(QChar digit)
{
    // '0', like any character that is not a digit (digitValue gives -1), stands for 10; '3' gives
    // 3. This is the inverse of DigitOfLevel.
    const int v = digit.digitValue();
    return v <= 0 ? 10 : v;
}

QChar DigitOfLevel(int level)
{
    // The level is clamped to 1..10 and written as one digit: 10 becomes '0', 0 becomes '1', and
    // 12 becomes '0'.
    return QChar(u'0' + std::clamp(level, 1, 10) % 10);
}

int CurrentLevel(int numRela)
{
    // The absolute value is taken because a pending level is stored negated. -3 gives 3, 14 gives
    // 10.
    return std::min(10, std::abs(numRela));
}

int ProposedLevel(int currentLevel)
{
    const int c = CurrentLevel(currentLevel);
    // Takes a stored NumRela and proposes one level more, capped at 10: 3 gives 4, -9 gives 10, 10
    // stays 10.
    return c < 10 ? c + 1 : 10;
}

QString LetterCivility(const QString& civility, const QString& name)
{
    return link::CivilityBeforeName(civility, name);
}

int NextDueDateLevel(int numRela, int letterLevel, bool detailed, bool automatic)
{
    const int n = std::clamp(letterLevel, 1, 10);
    const int old = CurrentLevel(numRela);
    // A detailed letter chosen by hand sets the letter's level as it is, even when that is lower
    // than the due date's level.
    if (detailed && !automatic)
        return n;
    // Otherwise a due date rises at most one step: old 2 with letter 5 gives 3, old 4 gives 5, and
    // old 7 gives 5.
    return old >= n - 1 ? n : old + 1;
}

std::optional<DunningSelection> BuildDunningSelection(const std::vector<DunningGridRow>& rows, bool detailed,
    const std::function<bool(const QString& compte)>& askDifferent)
{
    // count counts every selected row, while entries holds one entry per code and account.
    DunningSelection s;
    QSet<QString> asked;
    for (const DunningGridRow& row : rows) {
        if (!row.selected)
            continue;
        ++s.count;
        const DunningKey key { row.code, row.compte };
        const int level = std::clamp(row.level, 1, 10);
        auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const DunningEntry& e) { return e.key == key; });
        if (it == s.entries.end()) {
            s.entries.push_back({ key, level });
        } else if (it->level != level) {
            // The question comes once per account text, not per key. A false answer abandons the
            // whole selection.
            if (!asked.contains(row.compte)) {
                asked.insert(row.compte);
                if (askDifferent && !askDifferent(row.compte))
                    return std::nullopt;
            }
            // When levels differ, the highest is kept: rows of one key at levels 2 and 4 give 4.
            it->level = std::max(it->level, level);
        }
        // These lists are what DunningLetterQuery later restricts the letter to.
        if (detailed)
            s.numEch.push_back(row.numEch);
        else
            s.devises.push_back({ key, row.devise });
    }
    return s;
}

} // namespace fo::dunning
