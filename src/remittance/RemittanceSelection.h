// What a remittance kind selects and shows: titles, default bank, the selection of the payments
// and the checks before remitting.
#pragma once

#include "platform/vb/Date.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace fo::remittance {

// The parameters window's title of a kind ("LCR - Remise en banque à l'escompte", ...).
QString RemittanceTitle(const QString& typeModeP, const QString& typeRem);
// The selection window's title of a mode, and with the count of marked rows.
QString SelectionTitle(const QString& typeModeP);
QString SelectionCaption(const QString& typeModeP, int count);
// The preference holding the default bank of a mode.
QString DefaultBankPreference(const QString& typeModeP);
// The report type of the remittance document.
QString RemittanceReportType(const QString& typeModeP, const QString& typeRem);
// Modes whose rows carry bank details and whose remittance may have a file.
bool ModeHasBankDetails(const QString& typeModeP);

struct SelectionCriteria {
    QString typeModeP, typeRem, bank, currency;
    vb::Date remittanceDate;
    QString periodClause; // Jet condition on Reglement.DateE, empty for none
    bool paymentsWithoutBank = false; // preference "RBPROP" "O"
};

// The payments that can be remitted, in the order the grid lists them. Every value is quoted.
QString SelectionSql(const SelectionCriteria& criteria);

// What the check before remitting needs of the bank journal and the marked rows.
struct RemittanceCheckInput {
    QString typeModeP;
    bool bankLoaded = false;
    bool issuerRequired = false; // "RBBQE" "O"
    QString issuer;
    bool etebac = false;
    QString subscriber, card;
    struct Row {
        QString nom, dateR, rib;
    };
    std::vector<Row> marked;
};

// One line per problem, in the order they are found; empty when the remittance may go on.
QStringList RemittanceAnomalies(
    const RemittanceCheckInput& input, const std::function<bool(const QString& rib)>& ribKeyValid);

// The RIB text of a payment: bank and branch on 5 digits, account on 11, key on 2, each part
// zero-filled in front when shorter, so that the parts never slide into one another.
QString JoinedRib(const QString& bank, const QString& branch, const QString& account, const QString& key);

} // namespace fo::remittance

namespace fo::remittance {
// A Jet condition on the payments' DateE for a range: either end may be missing, ends in the
// wrong order are exchanged; the empty text when both are missing.
QString DateRangeClause(std::optional<vb::Date> from, std::optional<vb::Date> to);
} // namespace fo::remittance
