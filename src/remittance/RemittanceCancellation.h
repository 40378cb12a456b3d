// An existing remittance chosen by its number: its cancellation, which frees its payments for a
// new remittance, and the checks and wording of its reprint.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::remittance {

struct RemittanceInfo {
    qint32 number = 0;
    std::optional<vb::Date> date;
    vb::Currency amount;
    QString modeP, option, currency, bank, cashJournal;
    bool transferred = false;
};

std::optional<RemittanceInfo> FindRemittance(dao::Database& database, qint32 number);

// Why the remittance cannot be cancelled ("!#...", title "Annulation"); empty when it can.
QString CancellationRefusal(dao::Database& database, qint32 number);

struct CancellationRequest {
    qint32 number = 0;
    // The remittance as the user saw it when confirming, and the payments it stamped when known:
    // a number cancelled and taken again by another station since is not cancelled in its place.
    std::optional<RemittanceInfo> expected;
    std::optional<std::vector<qint32>> expectedPayments;
    // Logged once the cancellation is committed: option and detail.
    std::function<void(const QString& option, const QString& detail)> logAction;
    // Folders whose "Remise-<n>" may hold the remittance's file, beside the one the company
    // profile remembers and the default ones.
    QStringList fileBases;
    // Called after each payment is freed, inside the transaction (tests inject failures here).
    std::function<void(qint32 numRgl)> paymentFreed;
    // Called once committed, before the file goes (tests let another station act here).
    std::function<void()> committed;
};

struct CancellationOutcome {
    bool done = false;
    int freed = 0; // payments freed
    QStringList removedFolders; // the remittance's folder, its bank file removed
    // Refused because the number is another remittance's now than the one expected.
    bool changed = false;
    QString message; // for the user, title "Annulation"
};

// Cancelling frees payments for a new remittance: it asks for its own right, whichever window
// reaches it.
inline constexpr int CancellationRight = 31;

// In one station transaction: every payment of the remittance gets NumRemise 0 and its
// acceptance and remittance kind cleared, then the Remise row is deleted. All or nothing; a
// remittance of cash or one already transferred to accounting is refused. Once cancelled, its
// bank file and folder are removed: the bank must never be handed the file of a cancelled
// remittance.
CancellationOutcome CancelRemittance(const CancellationRequest& request);

// The remittance numbered as shown still is the one shown: its row says the same and, when the
// payments are given, it holds none but them. Another station may have cancelled it and given
// its number again.
bool IsSameRemittance(
    dao::Database& database, const RemittanceInfo& shown, const std::optional<std::vector<qint32>>& payments = {});

// Reprint: why the remittance cannot be reprinted ("!#..."); empty when it can.
QString ReprintRefusal(dao::Database& database, qint32 number);
// The report type of a remittance document by mode: "REMI" + mode, paper LCR with the LCR's.
QString ReprintReportType(const QString& modeP);
// The document's title by mode.
QString ReprintTitle(const QString& modeP);
// The label of the date field: the discount date for discounted bills.
QString ReprintDateLabel(const QString& modeP, const QString& option);

} // namespace fo::remittance
