// Turns the payments of a period, their remittances and settlement differences into balanced
// accounting lines. Reads only: every mark it decides is returned, for the writer to apply
// in the same transaction as the file, so that a run given up changes nothing.
#pragma once

#include "EntryLine.h"
#include "TransferEnvironment.h"
#include "TransferParameters.h"

#include "platform/vb/Variant.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace fo::transfer {

// The source of the error a saved filter's criterion that cannot be joined to the payments ends
// the preparation with: the user is told why, where other failures end it silently.
inline const QString FilterRefusalSource = QStringLiteral("Filtre");

struct TransferCriteria {
    QString mode = QStringLiteral("O"); // "O" all, else a ModeP letter
    vb::Variant dateFrom, dateTo; // Empty: open
    QString bankCriterion = QStringLiteral("Tout");
    bool remitted = true;
    bool notRemitted = true;
    QString thirdPartyType = QStringLiteral("O"); // "C", "F" or "O"
    QString extraWhere; // the window's filter condition
    bool fromTransfer = true;
};

// What a payment's entries are built from, as the preparation read it.
struct PaymentAsRead {
    QString typeTiers, code, compte, journal, modeP, devise;
    vb::Date dateR, dateE;
    vb::Currency montantDev, montantPointe;
    bool flImpaye = false, flAvoir = false, flRembourse = false;
    bool operator==(const PaymentAsRead&) const = default;
};

// What a remittance's entries are built from, as the preparation read it.
struct RemittanceAsRead {
    vb::Date date;
    vb::Currency montant;
    QString modeP, banque, caisse, option, devise;
    bool operator==(const RemittanceAsRead&) const = default;
};

struct PreparationResult {
    EntryLines lines; // in the order written
    // Waiting-account state decided for payments: true sent, false cleared.
    std::map<qint32, bool> annexMarks;
    std::vector<qint32> remittancesToMark;
    // Payments entered only through a remittance total: the writer marks them with it.
    std::vector<qint32> totalledPayments;
    // Payments the run selected, with the transfer state they were read in.
    std::map<qint32, bool> selectedTransferred;
    // Their waiting-account mark and remittance number as read: entries built on them go out
    // once only if nobody changed them before the writing.
    std::map<qint32, std::pair<bool, qint32>> selectedAnnex;
    // The rest of what they were read with: a payment changed or deleted since is not written as read.
    std::map<qint32, PaymentAsRead> selectedRows;
    // Remittances the run read, with their transferred mark as read.
    std::map<qint32, bool> remittancesRead;
    // And the rest of their row: one cancelled and made again under its number since is not
    // written as read.
    std::map<qint32, RemittanceAsRead> remittanceRows;
    // The date of the remittance of payments read joined to it, which dates their entries.
    std::map<qint32, vb::Date> remittanceDatesRead;
};

// The bank criterion (the criteria syntax; ";" also separates codes) as a condition on a field; "" for all.
QString BankCriterionSql(const QString& criterion, const QString& field);
// "(field between #from# AND #to#)" with open ends widened.
QString PeriodSql(const QString& field, vb::Date from, vb::Date to);

// Takes out of the result the pieces that do not balance as written, with every other piece of
// their payments and remittances, and what would mark them; the others go to the file.
// totalledBy gives the remittance of each payment entered only through its total. Returns one
// message per payment or remittance set aside.
QStringList SetAsideUnbalancedPieces(PreparationResult& result, const std::map<qint32, qint32>& totalledBy);

// Throws vb::RuntimeError on a database failure.
PreparationResult PrepareAccountingEntries(
    const TransferEnvironment& env, const TransferParameters& parameters, const TransferCriteria& criteria);

} // namespace fo::transfer
