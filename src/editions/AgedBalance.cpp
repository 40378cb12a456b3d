// Aged balance: columns, query, amounts and the printing of its blocks.
#include "editions/AgedBalance.h"

#include "core/data/CriteriaSql.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/dao/jet/JetSqlFunctions.h"
#include "platform/vb/DateTime.h"

#include <QStringList>

namespace fo::editions {

namespace {

// step is how far each column moves, in months or days. unit is the number shown in a column's
// label.
struct PeriodStep {
    int step;
    int unit;
    bool months;
};

// Maps the period code to a step. For example, "3" moves 30 days per column with labels in
// multiples of 30, while any code not listed moves one month per column with labels in multiples
// of 30.
PeriodStep stepOf(const QString& period)
{
    const QString p = period.trimmed();
    if (p == QLatin1String("2"))
        return { 45, 45, false };
    if (p == QLatin1String("3"))
        return { 30, 30, false };
    if (p == QLatin1String("4"))
        return { 15, 15, false };
    if (p == QLatin1String("5"))
        return { 7, 7, false };
    return { 1, 30, true };
}

// i may be negative. With a 15-day step and i = -2, the result is the reference minus 30 days.
vb::Date moved(vb::Date reference, const PeriodStep& s, int i)
{
    return s.months ? vb::DateAdd(QStringLiteral("m"), double(s.step) * i, reference)
                    : vb::DateAdd(QStringLiteral("d"), double(s.step) * i, reference);
}

// A Null or Empty field counts as a zero amount.
vb::Currency amountOf(const dao::Recordset& row, const QString& field)
{
    const vb::Variant v = core::FieldValue(row, field);
    return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
}

QString textOf(const dao::Recordset& row, const QString& field)
{
    return core::FieldValue(row, field).toString();
}

vb::Variant columnValue(const std::vector<vb::Currency>& table, int occurrence)
{
    // An occurrence outside the table gives an empty Variant instead of an index error.
    if (occurrence < 0 || occurrence >= int(table.size()))
        return {};
    return vb::Variant(table[size_t(occurrence)]);
}

vb::Variant columnValue(const std::vector<vb::Variant>& table, int occurrence)
{
    if (occurrence < 0 || occurrence >= int(table.size()))
        return {};
    return table[size_t(occurrence)];
}

// The comparisons of one key field with a value, Null first as the order puts it; in SQL, so
// that texts compare by the same collation as the order.
QString fieldAfter(const QString& field, const vb::Variant& value)
{
    return value.isNull() ? field + QStringLiteral(" Is Not Null")
                          : field + QStringLiteral(" > ") + jet::JetQuote::text(value.toString());
}

QString fieldEqual(const QString& field, const vb::Variant& value)
{
    return value.isNull() ? field + QStringLiteral(" Is Null")
                          : field + QStringLiteral(" = ") + jet::JetQuote::text(value.toString());
}

bool sameCode(const vb::Variant& a, const vb::Variant& b)
{
    // Two Nulls match, and a Null never matches a value. Otherwise the result of compareText
    // decides, not QString equality.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return jet::JetSqlFunctions::compareText(a.toString(), b.toString()) == 0;
}

// The due date's own columns, so that no joined table's column of the same name hides one.
const QString allFields = QStringLiteral("Echeance.*");
// What the printing reads of a row: converting the other columns of every row cost a tenth of
// the run.
const QString printedFields = QStringLiteral("Echeance.NumEch,Echeance.TypeTiers,Echeance.Code,Echeance.Compte,"
                                             "Echeance.Provapp,Echeance.CodeDevise,Echeance.DateE,Echeance.MontantDev,"
                                             "Echeance.MontantInteret,Echeance.MontantRglDev");

// The due dates in the report's order; top: the first rows only (0: all). For one type and code,
// the plus keeps SQLite from reading the whole type through the type-and-account index to spare
// the sort of the code's few rows by account.
QString orderedRows(const QString& fields, const QString& from, const QString& condition, int top, bool oneCode = false)
{
    // top > 0 adds "TOP n". The two order clauses sort the same columns and differ only by the
    // plus on Compte.
    return QStringLiteral("Select ") + (top > 0 ? QStringLiteral("TOP %1 ").arg(top) : QString()) + fields
        + QStringLiteral(" From ") + from + QLatin1Char(' ') + condition
        + (oneCode ? QStringLiteral(" Order by Echeance.TypeTiers,Echeance.Code,+Echeance.Compte,Echeance.DateE")
                   : QStringLiteral(" Order by Echeance.TypeTiers,Echeance.Code,Echeance.Compte,Echeance.DateE"));
}

const QString typeField = QStringLiteral("Echeance.TypeTiers");
const QString codeField = QStringLiteral("Echeance.Code");

// The fields of the current row that the report reads, found by name once per batch: a lookup
// by name compares every field's name, several times a row.
struct DueRow {
    QString type, code, account, currency, provapp;
    vb::Variant date;
    vb::Currency amount, interest, paid;
};

// Keeps the field indexes of names per recordset and per batch. Comparing the batch count as well
// as the address re-indexes a new batch even when its recordset lands at the freed one's address.
class DueRowReader {
public:
    // Returns the reader's own m_row, which each call overwrites. The print loop keeps a pointer
    // to it.
    const DueRow& read(const AgedBalanceRows& rows)
    {
        const dao::Recordset& rs = rows.row();
        if (&rs != m_of || rows.batches() != m_batch) {
            m_of = &rs;
            m_batch = rows.batches();
            for (size_t i = 0; i < std::size(names); ++i)
                m_index[i] = rs.fieldIndex(names[i]);
        }
        // Positions 0 to 8 follow the order of names.
        m_row.type = text(rs, 0);
        m_row.code = text(rs, 1);
        m_row.account = text(rs, 2);
        m_row.currency = text(rs, 3);
        m_row.provapp = text(rs, 4);
        m_row.date = value(rs, 5);
        m_row.amount = amount(rs, 6);
        m_row.interest = amount(rs, 7);
        m_row.paid = amount(rs, 8);
        return m_row;
    }

private:
    inline static const QString names[] = { QStringLiteral("TypeTiers"), QStringLiteral("Code"),
        QStringLiteral("Compte"), QStringLiteral("CodeDevise"), QStringLiteral("Provapp"), QStringLiteral("DateE"),
        QStringLiteral("MontantDev"), QStringLiteral("MontantInteret"), QStringLiteral("MontantRglDev") };
    // A field the query lacks is asked by name, which reports it.
    vb::Variant value(const dao::Recordset& rs, size_t i) const
    {
        return m_index[i] < 0 ? core::FieldValue(rs, names[i]) : core::FieldValue(rs, m_index[i]);
    }
    QString text(const dao::Recordset& rs, size_t i) const { return value(rs, i).toString(); }
    vb::Currency amount(const dao::Recordset& rs, size_t i) const
    {
        const vb::Variant v = value(rs, i);
        return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
    }

    const dao::Recordset* m_of = nullptr;
    // Starts at -1, which batches() never returns, so the first read always builds the indexes,
    // including over a wrapped recordset whose batch count stays 0.
    int m_batch = -1;
    int m_index[std::size(names)] {};
    DueRow m_row;
};

} // namespace

// batchRows is raised to at least 1. m_last starts false here, unlike its default, so the
// constructor and MoveNext keep reading batches until one has a row or no type is left.
AgedBalanceRows::AgedBalanceRows(
    Opener open, QString from, QString condition, int batchRows, std::function<void()> batchStarts)
    : m_open(std::move(open))
    , m_batchStarts(std::move(batchStarts))
    , m_from(std::move(from))
    , m_condition(std::move(condition))
    , m_batchRows(qMax(1, batchRows))
    , m_last(false)
{
    const QString trimmed = m_condition.trimmed();
    // A leading "WHERE " (case ignored) is dropped so the condition can be bracketed and joined
    // with other terms. For example, "WHERE a=1" becomes "a=1".
    m_condition = trimmed.startsWith(QLatin1String("WHERE "), Qt::CaseInsensitive) ? trimmed.mid(6).trimmed() : trimmed;
    readBatch();
    while (isEOF() && !m_last)
        readBatch();
}

// Wraps the caller's recordset without owning it. m_left stays -1 and m_last stays true, so isEOF
// follows the recordset alone and no batch is ever read.
AgedBalanceRows::AgedBalanceRows(dao::Recordset& rows)
    : m_rows(&rows)
{
}

AgedBalanceRows::~AgedBalanceRows() = default;

bool AgedBalanceRows::isEOF() const
{
    // m_left reaching 0 ends a batch before its recordset's end: the rows of the code cut off at
    // the limit start the next batch.
    return !m_rows || m_left == 0 || m_rows->isEOF();
}

const dao::Recordset& AgedBalanceRows::row() const
{
    return *m_rows;
}

void AgedBalanceRows::MoveNext()
{
    m_rows->MoveNext();
    // Counts down only a limited batch. At -1 the recordset is given to its end.
    if (m_left > 0)
        --m_left;
    // Reads further batches as soon as the current one is spent, skipping empty ones.
    while (isEOF() && !m_last)
        readBatch();
}

// Read to its end at once: a recordset read row by row runs its query again for each further
// slice. Left on its last row.
std::unique_ptr<dao::Recordset> AgedBalanceRows::readAll(const QString& sql)
{
    std::unique_ptr<dao::Recordset> rows = m_open(sql);
    // Each query counts as a batch, which makes DueRowReader find the field indexes again.
    ++m_batches;
    // In DAO, RecordCount counts every row only once the recordset has reached its last row.
    // readBatch relies on that and on the last row's code.
    if (!rows->isEOF())
        rows->MoveLast();
    return rows;
}

// Picks the next type when none is being read. It then reads up to m_batchRows rows of that type
// from the position set by m_start and m_code, and decides where the next batch starts.
void AgedBalanceRows::readBatch()
{
    // The previous batch goes before the next one is read: one batch in memory at a time.
    m_rows = nullptr;
    m_owned.reset();
    // -1 until a cut is set below, so an uncut batch is given to its end.
    m_left = -1;
    if (m_batchStarts)
        m_batchStarts();
    // The caller's condition is bracketed so that an OR inside it cannot bind across the added AND
    // terms.
    const QString base = m_condition.isEmpty() ? QString() : QStringLiteral("(") + m_condition + QStringLiteral(")");
    // Puts the base condition first, joins everything with AND, and gives an empty clause when
    // there is nothing to join.
    const auto where = [&](QStringList terms) {
        if (!base.isEmpty())
            terms.prepend(base);
        return terms.isEmpty() ? QString() : QStringLiteral("WHERE ") + terms.join(QStringLiteral(" AND "));
    };
    if (!m_inType) {
        // The next type of third party, Null first as the order puts it.
        QStringList terms;
        // On the first search there is no term, so the first type found may be Null.
        if (m_typeSeen)
            terms << fieldAfter(typeField, m_type);
        std::unique_ptr<dao::Recordset> next = m_open(QStringLiteral("Select TOP 1 Echeance.TypeTiers From ") + m_from
            + QLatin1Char(' ') + where(terms) + QStringLiteral(" Order by Echeance.TypeTiers"));
        // No type is left: m_rows stays null, so isEOF is true and the reading loops stop.
        if (next->isEOF()) {
            m_last = true;
            return;
        }
        m_type = next->value(0);
        m_typeSeen = true;
        m_inType = true;
        m_start = Start::First;
    }
    QStringList terms { fieldEqual(typeField, m_type) };
    // After: codes past m_code, whose rows were read whole. From: codes from m_code on, inclusive,
    // because that code's rows were cut off.
    if (m_start == Start::After)
        terms << fieldAfter(codeField, m_code);
    else if (m_start == Start::From) // a code: Null codes came before it
        terms << codeField + QStringLiteral(" >= ") + jet::JetQuote::text(m_code.toString());
    m_owned = readAll(orderedRows(printedFields, m_from, where(terms), m_batchRows));
    const long count = m_owned->isEOF() ? 0 : m_owned->RecordCount();
    // Fewer rows than the limit means the type is spent. For example, with a limit of 2000 and
    // 1500 rows, the next batch looks for the next type. Exactly 2000 rows may have more to come.
    if (count < m_batchRows) {
        m_inType = false; // the type ends with this batch
    } else {
        // The rows of the batch's last code may go on past the limit: the batch stops before
        // them and the next one starts with that code. Codes compare as the order does (case
        // ignored), not as the strings do.
        const int field = m_owned->fieldIndex(QStringLiteral("Code"));
        const vb::Variant last = m_owned->value(field);
        // Walks back from the last row while the code matches. With 2000 rows where only the last
        // 3 share the final code, the loop stops at keep = 1997, the rows before that code.
        long keep = count - 1;
        for (; keep > 0; --keep) {
            m_owned->MovePrevious();
            if (!sameCode(m_owned->value(field), last))
                break;
        }
        m_code = last;
        if (keep > 0) {
            m_left = keep;
            m_start = Start::From;
        } else {
            // One code fills the batch: that code is read whole, however many rows it has.
            m_owned.reset();
            terms = QStringList { fieldEqual(typeField, m_type), fieldEqual(codeField, last) };
            // top 0 reads every row of the one code, and the next batch starts after it.
            m_owned = readAll(orderedRows(printedFields, m_from, where(terms), 0, true));
            m_start = Start::After;
        }
    }
    // readAll and the walk back left the recordset off its first row.
    if (!m_owned->isEOF())
        m_owned->MoveFirst();
    m_rows = m_owned.get();
}

AgedColumns MakeAgedColumns(
    int lastSequence115, int lastSequence112, vb::Date reference, const QString& period)
{
    AgedColumns c;
    // Columns run from 0 to n. Example: n = 5 with period "3" gives half 2 and rest 1, so i runs
    // from -2 to 3. That makes labels -60, -30, 0, 30, 60, 90 and boundaries at the reference -60
    // to +90 days, before columns 0, 5 and 2 become "Avant", "Après" and "Référence".
    c.n = qMax(lastSequence115, lastSequence112);
    // With n < 0, valid() is false, and AgedColumnOf and print do nothing.
    if (c.n < 0)
        return c;
    c.half = c.n / 2;
    c.rest = c.n % 2;
    const PeriodStep s = stepOf(period);
    vb::Date r = reference.datePart();
    if (s.months)
        r = vb::DateSerial(vb::Year(r), vb::Month(r), 1);
    c.boundaries.resize(size_t(c.n + 1));
    c.labels.resize(size_t(c.n + 1));
    for (int i = -c.half; i <= c.half + c.rest; ++i) {
        c.labels[size_t(i + c.half)] = vb::Variant(int32_t(s.unit * i));
        c.boundaries[size_t(i + c.half)] = vb::Variant(moved(r, s, i));
    }
    c.first = moved(r, s, -c.half);
    c.last = moved(r, s, c.half + c.rest);
    const vb::Variant before(QStringLiteral("Avant"));
    const vb::Variant after(QStringLiteral("Après"));
    c.labels[0] = before;
    c.boundaries[0] = before;
    c.labels[size_t(c.n)] = after;
    c.boundaries[size_t(c.n)] = after;
    // Set last, so with n = 0 the single column is labelled "Référence".
    c.labels[size_t(c.half)] = vb::Variant(QStringLiteral("Référence"));
    return c;
}

// Dates before first go to column 0 and dates at or after last go to column n. Otherwise the
// result is the k with boundary(k) <= d < boundary(k+1). In the example above, the reference +10
// days falls in column 2.
int AgedColumnOf(const AgedColumns& c, vb::Date due)
{
    if (!c.valid())
        return -1;
    const double d = due.datePart().serial();
    if (d < c.first.serial())
        return 0;
    if (d >= c.last.serial())
        return c.n;
    // Boundaries 0 and n are taken from first and last because those entries now hold text.
    auto boundary = [&](int k) {
        if (k == 0)
            return c.first.serial();
        if (k == c.n)
            return c.last.serial();
        return c.boundaries[size_t(k)].dateValue().serial();
    };
    for (int k = 0; k < c.n; ++k)
        if (boundary(k) <= d && d < boundary(k + 1))
            return k;
    return c.n;
}

// Starts with "WHERE " and keeps only rows with an open amount. A blank mode or "O" adds no mode
// term, and empty criteria or filters add nothing.
QString AgedBalanceCondition(const QString& accountCriteria, const QString& mode, const QString& filterWhere)
{
    QString condition = QStringLiteral(
        "WHERE (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0 ");
    const QString account = core::CriteriaToSql(
        accountCriteria, QStringLiteral("Echeance"), QStringLiteral("Compte"), true, false, 9);
    if (!account.isEmpty())
        condition += QStringLiteral(" AND ") + account;
    const QString m = mode.trimmed().toUpper();
    if (!m.isEmpty() && m != QLatin1String("O"))
        condition += QStringLiteral(" AND Echeance.Modep = ") + jet::JetQuote::text(m);
    if (!filterWhere.trimmed().isEmpty())
        condition += QStringLiteral(" AND ") + filterWhere.trimmed();
    return condition;
}

QString AgedBalanceQuery(const QString& from, const QString& condition)
{
    // Selects every due-date column, with no TOP.
    return orderedRows(allFields, from, condition, 0);
}

void AgedAmounts::reset(int columns)
{
    // A negative count gives empty tables.
    own.assign(size_t(qMax(0, columns)), vb::Currency());
    converted.assign(size_t(qMax(0, columns)), vb::Currency());
}

void AgedAmounts::add(int column, vb::Currency ownAmount, vb::Currency convertedAmount)
{
    // A column out of range, such as the -1 that AgedColumnOf returns for invalid columns, adds
    // nothing.
    if (column < 0 || column >= int(own.size()))
        return;
    own[size_t(column)] += ownAmount;
    converted[size_t(column)] += convertedAmount;
}

vb::Currency AgedBalance::openAmount(const dao::Recordset& row) const
{
    vb::Currency amount = (amountOf(row, QStringLiteral("MontantDev"))
        + amountOf(row, QStringLiteral("MontantInteret")) - amountOf(row, QStringLiteral("MontantRglDev")))
                              .round(m_decimals);
    // The type is trimmed and compared case-insensitively, so " f" is negated too.
    if (textOf(row, QStringLiteral("TypeTiers")).trimmed().toUpper() == QLatin1String("F"))
        amount = -amount;
    return amount;
}

// Loops by type, then by code and account, then by row. It prints "DebutTypeTiers" before each
// type, "Detail" after each code and account group, "FinTypeTiers" after each type and "Total" at
// the end. A cancellation returns at once without "Total".
void AgedBalance::print(AgedBalanceRows& rows, AgedBalanceOutput& out)
{
    const int columns = m_columns.count();
    // The tables are reset even when nothing prints, so rubrics never show a previous run's
    // amounts.
    m_overall.reset(columns);
    m_typeTotals.reset(columns);
    m_tiers.reset(columns);
    if (!m_columns.valid() || rows.isEOF())
        return;
    DueRowReader reader;
    const DueRow* row = &reader.read(rows);
    // Advances the rows and refreshes row only while one remains. Every loop tests isEOF before
    // reading row.
    const auto next = [&] {
        rows.MoveNext();
        if (!rows.isEOF())
            row = &reader.read(rows);
    };
    out.addPageHeader(QStringLiteral("HautPage...BasPage"));
    while (!rows.isEOF()) {
        m_typeTotals.reset(columns);
        m_type = row->type;
        m_code = row->code;
        m_account = row->account;
        out.thirdPartyRead(rows.row());
        out.printBlock(QStringLiteral("DebutTypeTiers"));
        if (out.cancelled())
            return;
        while (!rows.isEOF() && row->type == m_type) {
            m_tiers.reset(columns);
            m_code = row->code;
            m_account = row->account;
            out.thirdPartyRead(rows.row());
            while (!rows.isEOF() && row->type == m_type && row->code == m_code && row->account == m_account) {
                const vb::Variant fixed = core::FixDateCentury(row->date);
                // A due date that is still not a date after FixDateCentury becomes vb::Date() and
                // is placed in a column by that value.
                const vb::Date due = fixed.isDate() ? fixed.dateValue().datePart() : vb::Date();
                const int k = AgedColumnOf(m_columns, due);
                vb::Currency own = (row->amount + row->interest - row->paid).round(m_decimals);
                if (row->type.trimmed().toUpper() == QLatin1String("F"))
                    own = -own;
                // Without a converter, the converted amount equals the due date's own amount.
                const vb::Currency converted = m_convert ? m_convert(own, due, row->currency, row->provapp) : own;
                m_tiers.add(k, own, converted);
                m_typeTotals.add(k, own, converted);
                m_overall.add(k, own, converted);
                next();
            }
            out.printBlock(QStringLiteral("Detail"));
            if (out.cancelled())
                return;
        }
        out.printBlock(QStringLiteral("FinTypeTiers"));
        if (out.cancelled())
            return;
    }
    out.printBlock(QStringLiteral("Total"));
    out.dropPageFoot(QStringLiteral("BasPage"));
}

void AgedBalance::print(dao::Recordset& rows, AgedBalanceOutput& output)
{
    AgedBalanceRows all(rows);
    print(all, output);
}

vb::Variant AgedBalance::rubric(int number, int occurrence) const
{
    // An occurrence beyond n is empty. The boundary and label rubrics give text at occurrences 0
    // and n.
    if (occurrence > m_columns.n)
        return {};
    switch (number) {
    case aged::Boundary:
        return columnValue(m_columns.boundaries, occurrence);
    case aged::Label:
        return columnValue(m_columns.labels, occurrence);
    case aged::TiersOwn:
        return columnValue(m_tiers.own, occurrence);
    case aged::TypeOwn:
        return columnValue(m_typeTotals.own, occurrence);
    case aged::OverallOwn:
        return columnValue(m_overall.own, occurrence);
    case aged::TiersConverted:
        return columnValue(m_tiers.converted, occurrence);
    case aged::TypeConverted:
        return columnValue(m_typeTotals.converted, occurrence);
    case aged::OverallConverted:
        return columnValue(m_overall.converted, occurrence);
    // Every rubric number not listed, including aged::Reference, gives an empty Variant here.
    default:
        return {};
    }
}

} // namespace fo::editions
