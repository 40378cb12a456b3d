// The purge of settled due dates or payments of the open company: the selection of candidates,
// the deletion of one item with or without its linked items, and the compaction afterwards.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}
namespace fo::core {
class StationTransactions;
}

namespace fo::admin {

enum class PurgeKind { DueDates, Payments }; // "ECH", "RGL"

struct PurgeCriteria {
    PurgeKind kind = PurgeKind::DueDates;
    QString modeP = QStringLiteral("O");     // "O" all
    QString typeTiers = QStringLiteral("O"); // "C", "F", "O"
    QString codeTiers = QStringLiteral("Tout");
    QString cmptTiers = QStringLiteral("Tout");
    QString codeJou = QStringLiteral("Tout");
    bool coche1 = false; // fully matched / remitted
    bool coche2 = false; // partly matched / linked to a settled due date
    bool coche3 = false; // the linked items go too
    QString periodSql;   // the period condition, "" for none
};

QString PurgeTable(PurgeKind kind);
// The candidates' query.
QString PurgeSelectionSql(const PurgeCriteria& criteria);

struct PurgeRow {
    qint32 num = 0;
    vb::Date date; // DateE of a due date, DateR of a payment
    vb::Date dateP, dateE, dateA;
    QString refDoc, code, compte, libelle, journal, modeP, typeTiers;
    vb::Currency montant;  // due date: amount + interest
    vb::Currency montantP; // settled / matched
    bool open = false;     // a due date not settled whole, a payment not closed
};

inline constexpr int PurgeRowCap = 10000;

struct PurgeSelection {
    std::vector<PurgeRow> rows;
    bool capped = false; // more candidates than the list holds
};

PurgeSelection SelectPurgeRows(dao::Database& db, const PurgeCriteria& criteria, int cap = PurgeRowCap);

enum class PurgeOutcome {
    Deleted,
    NotFound,
    OpenRefused,     // an open due date without its confirmation, a payment not closed
    LinkedOpen,      // a due date still linked to a payment that stays and is not closed
    Changed,         // its amounts are no longer those the list showed (another station)
    Failed,          // a write refused (another station) or an error: rolled back
};

// The amounts a line of the list showed: the item goes only while its stored row still holds them.
struct PurgeShown {
    vb::Currency montant;  // due date: amount + interest; payment: amount
    vb::Currency montantP; // settled / matched
};

// Deletes items one at a time, each in its own station transaction: an item goes whole or not
// at all. The totals of the items that remain are not changed; a payment kept whose due date
// went is marked flpurge.
class PurgeEngine {
public:
    PurgeEngine(std::shared_ptr<dao::Database> db, core::StationTransactions* transactions);

    PurgeOutcome DeleteDueDate(qint32 numEch, bool withLinked, bool openConfirmed,
        const std::optional<PurgeShown>& shown = std::nullopt);
    PurgeOutcome DeletePayment(qint32 numRgl, bool withLinked, const std::optional<PurgeShown>& shown = std::nullopt);

    // Called before every single write with its description; tests throw from it.
    std::function<void(const QString& step)> beforeWrite;
    QString lastError() const { return m_lastError; }

private:
    template <class F> PurgeOutcome inTransaction(F&& body);
    bool paymentClosed(qint32 numRgl, bool* found = nullptr);
    bool whollyMatched(qint32 numRgl);
    long linkCount(qint32 numRgl);
    std::vector<qint32> paymentsOf(qint32 numEch);
    std::vector<qint32> dueDatesOf(qint32 numRgl);
    void execute(const QString& step, const QString& sql, bool mustTouch = true);

    std::shared_ptr<dao::Database> m_db;
    core::StationTransactions* m_transactions;
    QString m_lastError;
};

// The purge's own right (due dates 69, payments 70), checked where the purge runs whichever way
// its windows were reached: false, with the refusal shown, when it is forbidden.
int PurgeRight(PurgeKind kind);
bool CheckPurgeRight(PurgeKind kind);

// The text of the confirmation question for n items.
QString PurgeConfirmationText(PurgeKind kind, int count);
// The list's caption with the count of ticked items.
QString PurgeListCaption(PurgeKind kind, int ticked);

// Compacts the company database: a verified copy replaces it, or it stays as it was.
struct CompactionSteps {
    std::function<void()> closeDatabases;
    std::function<void()> reopenDatabases;
    std::function<void(const QString& path)> compact; // default: the checked in-place compaction
};
// Empty when done, else the reason (the database is then the one before).
QString CompactCompanyDatabase(const QString& path, const CompactionSteps& steps);

} // namespace fo::admin
