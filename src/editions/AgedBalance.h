// The aged balance: the age columns around a reference date, the query of the open due dates,
// the amounts per third party, per type of third party and overall, and the printing of its
// blocks, which the window does itself instead of a script.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace fo::dao {
class Recordset;
}

namespace fo::editions {

// Rubrics of the columns, each field of the rubric in the block "Detail" being a column.
namespace aged {
inline constexpr int Boundary = 110;
inline constexpr int Label = 111;
inline constexpr int TiersConverted = 112;
inline constexpr int TypeConverted = 113;
inline constexpr int OverallConverted = 114;
inline constexpr int TiersOwn = 115;
inline constexpr int TypeOwn = 116;
inline constexpr int OverallOwn = 117;
// The reference date, for the head of the pages.
inline constexpr int Reference = 118;
} // namespace aged

// The columns 0 to n: boundary dates and labels, "Avant" first and "Après" last.
struct AgedColumns {
    int n = -1; // no column: the layout has no detail element
    int half = 0;
    int rest = 0;
    std::vector<vb::Variant> boundaries;
    std::vector<vb::Variant> labels;
    vb::Date first; // boundary of column 0 before it became "Avant"
    vb::Date last; // boundary of column n before it became "Après"
    bool valid() const { return n >= 0; }
    int count() const { return n + 1; }
};

// n from the last sequences of the rubrics 115 and 112 in "Detail" (-1 when absent); period
// "1" monthly, "2" 45 days, "3" 30 days, "4" 15 days, "5" 7 days (anything else: monthly).
AgedColumns MakeAgedColumns(
    int lastSequence115, int lastSequence112, vb::Date reference, const QString& period);
// The column of a due date.
int AgedColumnOf(const AgedColumns& columns, vb::Date due);

// The condition ("WHERE ...") of the open due dates, account criterion, mode ("O": all) and the
// filter window's condition.
QString AgedBalanceCondition(const QString& accountCriteria, const QString& mode, const QString& filterWhere);
// The query over a FROM clause that BuildJoinedSelect may have extended: only the due date's
// own columns, so that no joined table's column of the same name hides one.
QString AgedBalanceQuery(const QString& from, const QString& condition);

// The rows of the report in its order, read a batch of whole third-party codes at a time, so that
// a report of any length holds no more than one batch; or a query read at once. Batches hold the
// columns the printing reads (and NumEch), not the others.
class AgedBalanceRows {
public:
    using Opener = std::function<std::unique_ptr<dao::Recordset>(const QString& sql)>;
    static constexpr int DefaultBatch = 2000;

    // from and condition as for AgedBalanceQuery; each batch holds about batchRows rows, more
    // when its last code has more.
    // batchStarts, when given, is called before each batch is read (a new read transaction).
    AgedBalanceRows(Opener open, QString from, QString condition, int batchRows = DefaultBatch,
        std::function<void()> batchStarts = {});
    explicit AgedBalanceRows(dao::Recordset& rows);
    ~AgedBalanceRows();

    bool isEOF() const;
    void MoveNext();
    const dao::Recordset& row() const;
    int batches() const { return m_batches; }

private:
    void readBatch();
    std::unique_ptr<dao::Recordset> readAll(const QString& sql);

    Opener m_open;
    std::function<void()> m_batchStarts;
    QString m_from, m_condition;
    int m_batchRows = DefaultBatch;
    std::unique_ptr<dao::Recordset> m_owned;
    dao::Recordset* m_rows = nullptr;
    long m_left = -1; // rows of the batch still to give; -1: all of the recordset
    // Where the next batch starts: within one type at a time, so that each batch is a range of
    // the index on type and code instead of a search from the first row.
    bool m_inType = false; // a type is being read
    bool m_typeSeen = false; // m_type holds the last type read
    vb::Variant m_type;
    enum class Start { First, After, From } m_start = Start::First; // where in the type, by m_code
    vb::Variant m_code;
    bool m_last = true;
    int m_batches = 0;
};

// One amount table in the due dates' own amounts and converted into the company currency.
struct AgedAmounts {
    std::vector<vb::Currency> own;
    std::vector<vb::Currency> converted;
    void reset(int columns);
    void add(int column, vb::Currency ownAmount, vb::Currency convertedAmount);
};

// What the printing needs from the run.
class AgedBalanceOutput {
public:
    virtual ~AgedBalanceOutput() = default;
    virtual void printBlock(const QString& name) = 0;
    virtual void addPageHeader(const QString& names) = 0;
    // The page-foot block is not printed again: the last page carries nothing forward.
    virtual void dropPageFoot(const QString& name) { Q_UNUSED(name); }
    virtual bool cancelled() const = 0;
    // The third party of the group about to print: the row the query stands on.
    virtual void thirdPartyRead(const dao::Recordset& row) { Q_UNUSED(row); }
};

class AgedBalance {
public:
    using Converter = std::function<vb::Currency(
        vb::Currency amount, vb::Date date, const QString& currency, const QString& provapp)>;

    void setColumns(AgedColumns columns) { m_columns = std::move(columns); }
    const AgedColumns& columns() const { return m_columns; }
    void setDecimals(int decimals) { m_decimals = decimals; }
    void setConverter(Converter converter) { m_convert = std::move(converter); }

    // The open amount of the current row: rounded, negated for a supplier.
    vb::Currency openAmount(const dao::Recordset& row) const;
    // Prints the report over the query ordered by type, code, account and due date.
    void print(AgedBalanceRows& rows, AgedBalanceOutput& output);
    void print(dao::Recordset& rows, AgedBalanceOutput& output);

    // Rubric values; occurrence: the sequence of the field being printed.
    vb::Variant rubric(int number, int occurrence) const;
    QString groupType() const { return m_type; }
    QString currentCode() const { return m_code; }
    QString currentAccount() const { return m_account; }

    const AgedAmounts& tiers() const { return m_tiers; }
    const AgedAmounts& type() const { return m_typeTotals; }
    const AgedAmounts& overall() const { return m_overall; }

private:
    AgedColumns m_columns;
    int m_decimals = 2;
    Converter m_convert;
    AgedAmounts m_tiers, m_typeTotals, m_overall;
    QString m_type, m_code, m_account;
};

} // namespace fo::editions
