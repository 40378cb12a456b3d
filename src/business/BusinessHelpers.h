// Shared business procedures: currency conversion and the Euro changeover rules, a customer's
// balance across the linked applications, account codes, the choice texts of coded fields, the
// attachment of another database's table and the start of the linked program.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Recordset;
}
namespace fo::win {
class Launcher;
}

namespace fo::business {

// What the helpers need from the program; empty slots do what the running program does.
struct BusinessHelperServices {
    // The payment-mode choices of a type of third party ("C", "F") built by the main window.
    std::function<QString(const QString& typeTiers)> paymentModeChoices;
    // The company's amount format, with zero shown blank or not.
    std::function<QString(bool zeroBlank)> amountFormat;
    // The launcher of outside programs. Empty: a real process launcher.
    std::function<win::Launcher*()> launcher;
    // Brings a running program forward by its main window's title; false when none is running.
    std::function<bool(const QString& title)> activateProgram;
    // The user and company folder handed to the linked program (never the password).
    std::function<QString()> userName;
    std::function<QString()> companyFolder;
    // The company's linked application code and its folder.
    std::function<QString()> linkedApplicationCode;
    std::function<QString()> linkedApplicationFolder;
    // The tables DeviseE and Devisel of a source letter. Empty: the linked application's tables.
    std::function<std::unique_ptr<dao::Recordset>(const QString& table, const QString& letter)> currencyTable;
    // The program's one converter over the given currency tables (either may be missing): the
    // amount in `to`, rounded; raises an error for a currency without a rate. Empty: only the
    // Franc and the Euro convert, at their fixed parity.
    std::function<vb::Currency(vb::Currency amount, vb::Date date, const QString& from, const QString& to,
        dao::Recordset* currencies, dao::Recordset* rates, int decimals)>
        convertedAmount;
};
BusinessHelperServices& businessHelperServices();

// The last message built by the helpers.
QString& lastHelperMessage();

// The amount in the target currency, rounded to decimals (the company's when missing). Equal
// codes give the amount unchanged. Conversions go through each currency's value in Euro.
vb::Currency ConvertAmount(vb::Currency amount, const vb::Variant& date, const QString& fromCode,
    const QString& toCode, std::optional<int> decimals = std::nullopt, const QString& provapp = {});

// Report message 12: an amount of a due date or payment in Euro. The value is the one given
// or else the field of the recordset's current row. "Echeance" MontantDev, MontantInteret and
// MontantRglDev convert from the row's CodeDevise at its DateP; "Reglement" MontantDev and
// MontantPointe from the company currency at the payment's remittance-time date; anything else
// (or no recordset) from the company currency at today's date. A field written "Table.Field"
// names its table when the recordset does not.
vb::Currency ConvertItemAmounts(dao::Recordset* rs, const QString& fieldName,
    const std::optional<vb::Variant>& value = std::nullopt);
// Report message 13: ARG(1) converted at today's date between the company currency and the
// other of Franc/Euro, or unchanged when ARG(2) is true. ARG(0) is not used.
vb::Currency ConvertAmountEuroFranc(const std::vector<vb::Variant>& arg);
// The Franc/Euro parity given to report runs.
double ReportFrancEuroRate();

// The last day before the Euro may be used (profile "Devise", "DateButoir", default 31/12/98).
vb::Date CurrencyCutOffDate();
// The date from which Franc documents are refused ("DATE", "DATEBUTOIRFRANC"), written back
// as "18/02/2002" when missing or not a date.
vb::Date FrancDeadline();

// Whether a document or payment in that currency at that date is allowed; shows why not.
bool CheckEuroLaw(const QString& codeDevise, const vb::Variant& dateDoc, bool warning = true);
// The early warning before entering national-currency documents; true when it was shown.
bool WarnFrancAfterEuroDate(const vb::Variant& dateAvt, const vb::Variant& dateDoc, const QString& name);

// Whether a payment counts in its third party's balance: an unpaid payment, a refunded credit
// note and a down payment settle nothing (their links go at their write, their due dates stay
// open), so they do not. The payment postings and the customers' balances follow this one rule.
bool PaymentCountsInBalance(bool flImpaye, bool flRembourse, bool flAcompte);

// The column of Reglement where a payment's bounce keeps the 'Trop perçu' its refund note had paid
// out (in the payment's currency): the note stays, so its third party owes that amount again.
QLatin1String BouncedRefundColumn();
// That amount for the payment current in rs: counted against its balance (added to what is owed)
// while it is unpaid; 0 for any other payment, or on a file without the column.
vb::Currency BouncedRefundOf(const dao::Recordset& rs);

// A customer's balance in its own currency: one source letter, or "G" and "S" together.
vb::Currency ComputeCustomerBalance(const QString& code, const std::optional<QString>& provapp = std::nullopt);
// The same, raising the error instead of reporting it and answering 0: for callers that must not
// take a failure for a zero balance.
vb::Currency CustomerBalanceOrThrow(const QString& code, const std::optional<QString>& provapp = std::nullopt);

// Trims, upper-cases, pads with "0" to 9 characters and checks the characters.
bool CheckAccountCode(QString& code);
// "client", "fournisseur" or "Tiers".
QString TiersTypeLabel(const QString& typeTiers);
// The text of an entry-format macro ("{TIERS}", "{MODEP}", ...); other keys unchanged.
QString OptionListTexts(const QString& key);

// Makes a table of another database visible in the company database as a linked table.
bool AttachLinkedTable(const QString& folder, const QString& file, const QString& table);

// The title of the main window of a linked application's program (left empty when unknown).
QString LinkedProgramTitle(const QString& code);
// Brings the company's linked program forward or starts it; false when nothing was done.
bool LaunchLinkedProgram();

} // namespace fo::business
