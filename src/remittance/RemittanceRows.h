// The rows of the selection grid: one per payment the selection returns, with the third party's
// name and town.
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

struct ThirdPartyName {
    QString nom, cp, ville;
    QString adresse, suite, pays, civilite;
    QString domiciliation, banque, guichet, compteBqe, cleRib, telephone, fax;
    QString portable, email, interlocuteur, famille;
};

// A document's header names the payer as printed: its civility, name, address lines, postal
// code, town and country replace the third party's; the bank and contact fields stay.
void ApplyDocumentHeader(ThirdPartyName& name, const ThirdPartyName& header);

// The third party's items of a remittance document: 32 name, 33 and 34 address lines, 35 postal
// code, 36 town, 37 domiciliation, 38 to 41 bank, branch, account and key, 42 telephone, 43 fax,
// 60 civility, 61 country, 62 mobile, 63 e-mail, 64 contact, 65 family; nullopt for others.
std::optional<QString> ThirdPartyItem(const ThirdPartyName& name, int item);

struct RemittanceRow {
    qint32 numRgl = 0;
    QString typeTiers, code, compte, provApp, cheque, refDoc, journal;
    std::optional<vb::Date> dateE, dateR;
    QString nom, cp, ville;
    ThirdPartyName address; // as found, for the remittance document
    QString domi, rib, ref, acp;
    vb::Currency amount;
    bool marked = false;
};

// Looks a third party up in its linked application; nullopt when it is not found.
using ThirdPartyLookup = std::function<std::optional<ThirdPartyName>(
    const QString& provApp, const QString& typeTiers, const QString& code, const QString& compte)>;

// The linked applications' third parties; errors give nothing.
ThirdPartyLookup LinkedThirdParties();

// The name and town printed on a document of the application whose letter the payment carries
// (its invoice header found by the document reference); nullopt when there is none.
using DocumentNameLookup = std::function<std::optional<ThirdPartyName>(
    const QString& provApp, const QString& typeTiers, const QString& refDoc)>;

// Application "G": "EnteteFacture" (customers) or "EnteteFactureFournisseur" (suppliers) on its
// index "Code".
DocumentNameLookup LinkedInvoiceHeaders();

// Reads the rows of the selection in the recordset's order; the third party is looked up again
// only when it differs from the previous row's. At most maxRows rows.
// With documents, the payments of application "G" take the name and town of their invoice header
// when it has them ("INFOTIER" other than "F").
// With zeroAmounts, payments of amount 0 go there instead: a bank takes no bill of nothing, and
// stamping a payment of 0 would delete it.
std::vector<RemittanceRow> LoadRemittanceRows(dao::Database& database, const QString& sql,
    const ThirdPartyLookup& lookup, int maxRows = 3000, const DocumentNameLookup& documents = {},
    std::vector<RemittanceRow>* zeroAmounts = nullptr);

// The rows the grid shows: at most RemittanceRowCap, capped telling that more were found.
inline constexpr int RemittanceRowCap = 3000;
struct GridSelection {
    std::vector<RemittanceRow> rows;
    std::vector<RemittanceRow> zeroAmounts;
    bool capped = false;
};
GridSelection LoadGridSelection(dao::Database& database, const QString& sql, const ThirdPartyLookup& lookup,
    const DocumentNameLookup& documents = {}, int cap = RemittanceRowCap);

// The anomaly lines of the payments of amount 0 left out of the selection.
QStringList ZeroAmountAnomalies(const std::vector<RemittanceRow>& zeroAmounts);
// The message telling that the grid stops at its cap.
QString RowCapText(int cap);

// "dd/mm/yy", as the grid shows dates.
QString GridDate(const std::optional<vb::Date>& date);

} // namespace fo::remittance
