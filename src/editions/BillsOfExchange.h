// Bills of exchange printed from open due dates: the selection and order of the report's list,
// the grouping of due dates into bills, the bill's total and due date, and the stamps that mark
// printed due dates, written together once the document has printed.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace fo::core {
class StationTransactions;
}

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::editions {

struct BillsSelectionInput {
    QString typeTiers = QStringLiteral("C");
    QString period; // the period condition of the two dates, "" when none
    QString tiers = QStringLiteral("Tout");
    QString compte = QStringLiteral("Tout");
    QString mode = QStringLiteral("O");
    QString filterWhere;
    bool notPrintedOnly = false; // "Non éditées"
};

// The condition, without "WHERE", of the due dates to print as bills: only bill modes, and only
// due dates with something left to pay.
QString BillsSelection(const BillsSelectionInput& input);
// The order of the list: by third party and due date.
QString BillsOrder();

// The key of the bill a row belongs to: "E" one per due date, "D" per third party and due day,
// "P" per third party.
QString BillGroupKey(const QString& grouping, const dao::Recordset& row);

// A due date printed on a bill, to be marked once the document has printed.
struct BillStamp {
    qint32 numEch = 0;
    vb::Date dateTraite;
    std::optional<vb::Date> newDueDate; // "P": moved to the end of the period
    // What the row held when printed, field by field: the bill's drawee, amounts, currency, due
    // date and printed stamp. Another station's change since then refuses the stamps.
    std::vector<std::pair<QString, vb::Variant>> seen;
};

class BillRun {
public:
    using Converter = std::function<vb::Currency(
        vb::Currency amount, vb::Date date, const QString& currency, const QString& provapp)>;
    struct Settings {
        QString mode = QStringLiteral("O"); // "L": bills of the rest to pay
        QString grouping = QStringLiteral("E");
        vb::Currency minimum; // "TRTMIN": a bill must exceed it
        int decimals = 2;
        bool paper = false; // printed, not shown on the screen
        std::optional<vb::Date> creation; // "Date création"
        std::optional<vb::Date> periodEnd; // end of the period ("P")
        Converter convert; // into the company currency
        QString companyCurrency = QStringLiteral("E"); // the currency of the bill's total
    };

    // A run starts: no bill, no stamp.
    void start(Settings settings);
    const Settings& settings() const { return m_settings; }

    // "POSITCLIENT": the key of the next bill whose amount exceeds the minimum, the list on its
    // first row; "" when none is left.
    QString positClient(dao::Recordset& list, const QString& previousKey);
    // "ECHSUIVANTE": moves to the next row; true (its amount added to the bill) when it belongs
    // to the same bill.
    bool echSuivante(dao::Recordset& list, const QString& key);
    // "MAJ": the bill's due date from the current row; on paper the row's stamp is kept for later.
    void maj(const dao::Recordset& list);

    // The amount a row adds to its bill: what is left to pay (face, interest, less payments),
    // rounded.
    vb::Currency rowAmount(const dao::Recordset& row) const;
    vb::Currency total() const { return m_total; }
    // The total in words, in its own currency: francs for a company in francs, else euros.
    QString totalInWords() const;
    vb::Variant dueDate() const { return m_dueDate; }
    // The bill's creation date: the one typed, else the bill's due date.
    vb::Variant creationDate() const;
    const std::vector<BillStamp>& stamps() const { return m_stamps; }
    void clearStamps() { m_stamps.clear(); }

private:
    vb::Currency converted(const dao::Recordset& row, vb::Currency amount) const;

    Settings m_settings;
    vb::Currency m_total;
    vb::Variant m_dueDate;
    std::vector<BillStamp> m_stamps;
};

// Writes every stamp in one transaction: all or none. Returns "" when written, else the message
// to show (a row changed or deleted by another station, a refused write).
QString WriteBillStamps(
    dao::Database& database, const std::vector<BillStamp>& stamps, core::StationTransactions* transactions);

} // namespace fo::editions
