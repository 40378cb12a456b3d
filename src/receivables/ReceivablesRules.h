// The amount rules of due dates, payments and links, the code letters the classes test, the
// retention account, and the services of other subsystems they call (conversion, Euro rules,
// automatic matching), each with a default that works without them.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>

namespace fo::receivables {

class ClsReg;

// Franc to Euro, fixed at the changeover.
inline constexpr double FrancsPerEuro = 6.55957;

// MontantDev + MontantInteret - montantRglDev, rounded to the company's decimals.
vb::Currency RemainingDue(
    vb::Currency montantDev, vb::Currency montantInteret, vb::Currency montantRglDev, int decimals);
// Settled past what a due date asks (its amount and interest, rounded), in its direction: a credit
// instalment asks a negative amount, and a settled amount of the other sign is past it too.
bool SettledBeyond(vb::Currency settled, vb::Currency due);
// MontantDev - montantpointe, rounded the same way.
vb::Currency LeftToMatch(vb::Currency montantDev, vb::Currency montantPointe, int decimals);

// A link joins a payment and a due date of one third party: same type and code, and the same
// account when both have one (a retention due date carries the retention account instead).
bool OneThirdParty(const QString& paymentType, const QString& paymentCode, const QString& paymentAccount,
    const QString& dueType, const QString& dueCode, const QString& dueAccount, bool dueRetention);
// The refusal of a link between two third parties.
QString OtherThirdPartyRefusal();

// Document kinds of the cash desk ("S") that are ordinary payments.
bool IsCashDeskPaymentKind(const QString& provFic);
// A cash receipt of the cash desk: "S", in cash, not one of its payment kinds. The cash desk keeps
// the balance of what it settles; the receipt moves it only through a link that settles a due
// date or carries a difference.
bool IsCashDeskCashReceipt(const QString& provApp, const QString& modeP, const QString& provFic);
// Source letters of the management applications, whose document number is the reference.
bool IsManagementApplication(const QString& provApp);

// The retention account of a company: its own when valid, "4117" or "411700000" otherwise.
QString CompanyRetentionAccount(
    const QString& companyAccount, const std::function<bool(QString&)>& checkAccountCode);
// The account a retention due date takes: a 9-character retention account whole, a shorter one
// as the root replacing "411" of the third party's account, filled with zeros to 9.
QString RetentionAccountFor(const QString& retentionAccount, const QString& thirdPartyAccount);

struct ReceivablesServices;

// The two amounts of a link: MontantRgl in the payment's currency, MontantECh in the due date's;
// the side not given is converted at the payment date.
vb::Currency DueDateSideAmount(const ReceivablesServices& services, vb::Currency paymentAmount,
    const QString& paymentCurrency, const QString& dueDateCurrency, vb::Date paymentDate, int decimals);
vb::Currency PaymentSideAmount(const ReceivablesServices& services, vb::Currency dueDateAmount,
    const QString& dueDateCurrency, const QString& paymentCurrency, vb::Date paymentDate, int decimals);

struct ReceivablesServices {
    // A converter standing in for the program's. Empty: equal codes unchanged, Franc and Euro at
    // the fixed rate, any other pair by the company's currency tables (ConvertedAmount), an error
    // when a currency has no rate.
    std::function<vb::Currency(vb::Currency amount, vb::Date date, const QString& from, const QString& to)>
        convertAmount;
    // CheckEuroLaw. Empty: every currency and date allowed.
    std::function<bool(const QString& codeDevise, const vb::Variant& date)> checkEuroLaw;
    // The source letter of the current linked application. Empty: "".
    std::function<QString()> sourceAppLetter;
    // The automatic matching of a new payment. Empty: receivables::PointageAuto.
    std::function<void(ClsReg& payment, qint32 numRgl)> pointageAuto;
    // Bank details of the third party of a payment prepared from a due date (domiciliation and
    // the four parts). Empty: none found.
    std::function<bool(ClsReg& payment)> copyThirdPartyBankDetails;

    vb::Currency ConvertAmount(
        vb::Currency amount, vb::Date date, const QString& from, const QString& to, int decimals) const;
    bool CheckEuroLaw(const QString& codeDevise, const vb::Variant& date) const;
    QString SourceAppLetter() const;
    void PointageAuto(ClsReg& payment, qint32 numRgl) const;
};

ReceivablesServices& receivablesServices();

} // namespace fo::receivables
