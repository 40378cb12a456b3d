// Amount rules and defaults of the receivables services.
#include "ReceivablesRules.h"

#include "Currencies.h"
#include "PointageAuto.h"
#include "business/RecordServices.h"
#include "core/data/ValueHelpers.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

vb::Currency RemainingDue(
    vb::Currency montantDev, vb::Currency montantInteret, vb::Currency montantRglDev, int decimals)
{
    return core::RoundDecimals(montantDev + montantInteret - montantRglDev, decimals);
}

vb::Currency LeftToMatch(vb::Currency montantDev, vb::Currency montantPointe, int decimals)
{
    return core::RoundDecimals(montantDev - montantPointe, decimals);
}

// The direction follows the sign of due. With due -50, a settled amount of -60 or of 10 is beyond
// it and -20 is not. With due 100, a settled amount of 120 or -5 is beyond it. A due of zero is
// not negative, so any settled amount with a sign counts as beyond it.
bool SettledBeyond(vb::Currency settled, vb::Currency due)
{
    return due.isNegative() ? settled < due || settled > vb::Currency() : settled > due || settled.isNegative();
}

// The account test is waived when either account is empty or the due date is a retention one. Type
// and code must still match exactly, with case counting.
bool OneThirdParty(const QString& paymentType, const QString& paymentCode, const QString& paymentAccount,
    const QString& dueType, const QString& dueCode, const QString& dueAccount, bool dueRetention)
{
    const bool accountsAgree = paymentAccount.isEmpty() || dueAccount.isEmpty() || dueRetention || paymentAccount == dueAccount;
    return paymentType == dueType && paymentCode == dueCode && accountsAgree;
}

QString OtherThirdPartyRefusal()
{
    return QStringLiteral("Cette échéance ne concerne pas le tiers de ce règlement :@elle a été modifiée par une autre "
                          "tâche.@Le pointage n'est pas enregistré.");
}

// The size check matters: QString::contains accepts an empty string, so without it an empty
// provFic would pass. The letter test ignores case.
bool IsCashDeskPaymentKind(const QString& provFic)
{
    return provFic.size() == 1 && QStringLiteral("ZBCD").contains(provFic, Qt::CaseInsensitive);
}

bool IsCashDeskCashReceipt(const QString& provApp, const QString& modeP, const QString& provFic)
{
    return provApp == QLatin1String("S") && modeP == QLatin1String("E") && !IsCashDeskPaymentKind(provFic);
}

// This is the same one-letter, case-insensitive membership test as IsCashDeskPaymentKind. An empty
// provApp is rejected by the size check.
bool IsManagementApplication(const QString& provApp)
{
    return provApp.size() == 1 && QStringLiteral("RGAPETOLMUYN").contains(provApp, Qt::CaseInsensitive);
}

// An empty company account returns the 9-character default without calling the checker. The
// checker gets a copy it may rewrite, and that rewritten text is what comes back when it reports
// valid. With no checker, the account counts as valid. An invalid account under 9 characters, such
// as "41170", gives "4117".
QString CompanyRetentionAccount(
    const QString& companyAccount, const std::function<bool(QString&)>& checkAccountCode)
{
    if (companyAccount.isEmpty())
        return QStringLiteral("411700000");
    QString account = companyAccount;
    const bool valid = checkAccountCode ? checkAccountCode(account) : true;
    if (!valid)
        return companyAccount.size() < 9 ? QStringLiteral("4117") : QStringLiteral("411700000");
    return account;
}

// With retention "4117" and third party "41112", the rest is "12", giving "411712" and then
// "411712000". With third party "411DUPONT", "4117DUPONT" is cut to "4117DUPON". A retention
// account of 12 characters keeps only its first 9.
QString RetentionAccountFor(const QString& retentionAccount, const QString& thirdPartyAccount)
{
    if (retentionAccount.size() >= 9)
        return retentionAccount.left(9);
    // The third party's account keeps what follows its three-character root.
    const QString rest = thirdPartyAccount.mid(3);
    QString account = retentionAccount + rest;
    if (account.size() > 9)
        account = account.left(9);
    return account.leftJustified(9, QLatin1Char('0'));
}

// This converts from the payment's currency into the due date's, at the payment date.
vb::Currency DueDateSideAmount(const ReceivablesServices& services, vb::Currency paymentAmount,
    const QString& paymentCurrency, const QString& dueDateCurrency, vb::Date paymentDate, int decimals)
{
    return services.ConvertAmount(paymentAmount, paymentDate, paymentCurrency, dueDateCurrency, decimals);
}

// This is the reverse of DueDateSideAmount: the due date's amount is brought into the payment's
// currency, at the same payment date.
vb::Currency PaymentSideAmount(const ReceivablesServices& services, vb::Currency dueDateAmount,
    const QString& dueDateCurrency, const QString& paymentCurrency, vb::Date paymentDate, int decimals)
{
    return services.ConvertAmount(dueDateAmount, paymentDate, dueDateCurrency, paymentCurrency, decimals);
}

// One function-local instance, built on first use, is shared by every caller. Setting its
// std::function members replaces the defaults for the whole program.
ReceivablesServices& receivablesServices()
{
    static ReceivablesServices services;
    return services;
}

vb::Currency ReceivablesServices::ConvertAmount(
    vb::Currency amount, vb::Date date, const QString& from, const QString& to, int decimals) const
{
    // Equal codes (ignoring case) or an empty code return the amount untouched before any
    // installed converter is consulted, so a converter never sees such pairs.
    if (from.compare(to, Qt::CaseInsensitive) == 0 || from.isEmpty() || to.isEmpty())
        return amount;
    // An installed converter receives no decimals, so any rounding is its own.
    if (convertAmount)
        return convertAmount(amount, date, from, to);
    const bool francToEuro = from.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0
        && to.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0;
    const bool euroToFranc = from.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0
        && to.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    if (francToEuro)
        return ApplyConversionFactor(amount, FrancsPerEuro, true, decimals);
    if (euroToFranc)
        return ApplyConversionFactor(amount, FrancsPerEuro, false, decimals);
    // The program's one converter over the company's currency tables: a currency without a rate
    // stops the caller with an error, never converts 1 for 1.
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!db)
        throw vb::RuntimeError(11,
            QStringLiteral("Conversion impossible de la devise %1 en %2 : cours nul ou absent.").arg(from, to));
    CurrencyTables tables(db);
    return ConvertedAmount(amount, date, from, to, tables, decimals, ReadCurrencySettings());
}

bool ReceivablesServices::CheckEuroLaw(const QString& codeDevise, const vb::Variant& date) const
{
    // With no checker installed, every currency and date passes.
    return checkEuroLaw ? checkEuroLaw(codeDevise, date) : true;
}

QString ReceivablesServices::SourceAppLetter() const
{
    return sourceAppLetter ? sourceAppLetter() : QString();
}

void ReceivablesServices::PointageAuto(ClsReg& payment, qint32 numRgl) const
{
    // An installed matcher replaces the default one entirely; receivables::PointageAuto runs only
    // when none is set.
    if (pointageAuto)
        pointageAuto(payment, numRgl);
    else
        receivables::PointageAuto(payment, numRgl);
}

} // namespace fo::receivables
