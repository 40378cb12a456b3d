// Shared business procedures.
#include "BusinessHelpers.h"

#include "RecordServices.h"
#include "core/data/DataAccess.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "link/CompanyRecord.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/Launcher.h"

#include <QDir>
#include <cmath>

namespace fo::business {

namespace {

constexpr double FrancsPerEuro = 6.55957;

// Null, empty and whitespace-only strings all count as no date, so a field holding "  " gives
// nullopt instead of a failed conversion.
bool isBlankDate(const vb::Variant& v)
{
    return v.isNull() || v.isEmpty() || (v.isString() && v.toString().trimmed().isEmpty());
}

// Keeps only the day part of the value. A value that is not a date gets one more chance through
// core::FixDateCentury, and whatever is still not a date gives nullopt.
std::optional<vb::Date> dateOf(const vb::Variant& v)
{
    if (isBlankDate(v))
        return std::nullopt;
    if (v.isDate())
        return v.dateValue().datePart();
    const vb::Variant fixed = core::FixDateCentury(v);
    if (fixed.isDate())
        return fixed.dateValue().datePart();
    return std::nullopt;
}

// Null and empty both read as an empty QString, so callers can compare the result with a currency
// code directly.
QString textField(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// An installed currencyTable service replaces this lookup entirely. Otherwise an empty letter
// becomes the linked application's letter. The source application's table is tried first, then the
// company's own table of that name. nullptr means neither could be opened.
std::unique_ptr<dao::Recordset> currencyTable(const QString& table, const QString& letter)
{
    const BusinessHelperServices& s = businessHelperServices();
    if (s.currencyTable)
        return s.currencyTable(table, letter);
    QString l = letter;
    if (l.isEmpty())
        l = link::SourceAppLetter(s.linkedApplicationCode ? s.linkedApplicationCode() : link::linkedAppState().CodeAppMaitre);
    // A vb::RuntimeError while opening ends like a missing table: the caller gets nullptr and no
    // error is raised.
    try {
        if (std::unique_ptr<dao::Recordset> rs = link::OpenSourceAppRecordset(l, table))
            return rs;
        // Without the linked application's tables, the company's own.
        std::shared_ptr<dao::Database> db = recordServices().Database();
        if (db && db->tableExists(table))
            return db->OpenRecordset(table, dao::dbOpenTable);
    } catch (const vb::RuntimeError&) {
    }
    return nullptr;
}

// The one converter over the given tables; without it only the Franc and the Euro convert.
vb::Currency convertWith(vb::Currency amount, const vb::Variant& date, const QString& from, const QString& to,
    dao::Recordset* devE, dao::Recordset* devL, int n)
{
    // Equal codes and a zero amount return before any date is parsed, any service is called or any
    // table is needed.
    if (from == to || amount.isZero())
        return amount;
    // A date value keeps its time; any other value goes through dateOf. A blank date reaches the
    // installed converter as today.
    const std::optional<vb::Date> d = date.isDate() ? std::optional(date.dateValue()) : dateOf(date);
    const BusinessHelperServices& s = businessHelperServices();
    if (s.convertedAmount)
        return s.convertedAmount(amount, d.value_or(vb::Today()), from, to, devE, devL, n);
    // Without a converter, only the two Franc/Euro directions convert, rounded to n decimals.
    // Every other pair raises runtime error 11, whose French message names both codes.
    if (from == QLatin1String("F") && to == QLatin1String("E"))
        return amount.scaledHalfUp(FrancsPerEuro, true, n);
    if (from == QLatin1String("E") && to == QLatin1String("F"))
        return amount.scaledHalfUp(FrancsPerEuro, false, n);
    throw vb::RuntimeError(11, QStringLiteral("Conversion impossible de la devise %1 en %2 : cours nul ou absent.").arg(from, to));
}

} // namespace

// Function-local static: one services object for the whole program, built on first use. A slot
// filled here changes every helper of this file from then on.
BusinessHelperServices& businessHelperServices()
{
    static BusinessHelperServices services;
    return services;
}

// Only the last text survives: WarnFrancAfterEuroDate and refuseEuro overwrite it on each message.
QString& lastHelperMessage()
{
    static QString message;
    return message;
}

vb::Currency ConvertAmount(vb::Currency amount, const vb::Variant& date, const QString& fromCode,
    const QString& toCode, std::optional<int> decimals, const QString& provapp)
{
    if (fromCode == toCode || amount.isZero())
        return amount;
    // An absent decimals count is read from recordServices().CompanyDecimals(). It is read only
    // after the early return above, so an unchanged amount costs no lookup.
    const int n = decimals.value_or(recordServices().CompanyDecimals());
    std::unique_ptr<dao::Recordset> devE;
    std::unique_ptr<dao::Recordset> devL;
    // Pairs made only of "E" and "F" open no table. An installed converter therefore receives two
    // null recordsets for these pairs.
    const bool fixedPair = (fromCode == QLatin1String("E") || fromCode == QLatin1String("F"))
        && (toCode == QLatin1String("E") || toCode == QLatin1String("F"));
    if (!fixedPair) {
        // provapp picks the source application whose tables are used; an empty provapp falls back
        // to the linked application inside currencyTable.
        devE = currencyTable(QStringLiteral("DeviseE"), provapp);
        devL = currencyTable(QStringLiteral("DeviseL"), provapp);
    }
    return convertWith(amount, date, fromCode, toCode, devE.get(), devL.get(), n);
}

vb::Date CurrencyCutOffDate()
{
    // An unreadable or missing profile value gives 31/12/1998. Unlike FrancDeadline, nothing is
    // written back.
    const QString text = core::ReadIni(QStringLiteral("Devise"), QStringLiteral("DateButoir"));
    if (const std::optional<vb::Date> d = dateOf(vb::Variant(text)))
        return *d;
    return vb::DateSerial(1998, 12, 31);
}

vb::Date FrancDeadline()
{
    const QString text = core::ReadIni(QStringLiteral("DATE"), QStringLiteral("DATEBUTOIRFRANC"));
    // The text must be a date and also have at least 8 characters. For example, "18/2/02" has 7,
    // so it is rejected and the default is rewritten.
    if (const std::optional<vb::Date> d = dateOf(vb::Variant(text)); d && text.size() >= 8)
        return *d;
    // Writing the default back means the next read finds a valid value in the profile.
    core::WriteIni(QStringLiteral("DATE"), QStringLiteral("DATEBUTOIRFRANC"), QStringLiteral("18/02/2002"));
    return vb::DateSerial(2002, 2, 18);
}

bool WarnFrancAfterEuroDate(const vb::Variant& dateAvt, const vb::Variant& dateDoc, const QString& name)
{
    const std::optional<vb::Date> avt = dateOf(dateAvt);
    const std::optional<vb::Date> doc = dateOf(dateDoc);
    const vb::Date euro = vb::DateSerial(2002, 1, 1);
    // The warning is shown only when both dates parse, both fall before 01/01/2002 and dateAvt is
    // strictly earlier than the document date. For example, dateAvt 01/12/2001 with document
    // 15/12/2001 warns, while document 05/01/2002 does not.
    if (!avt || !doc || !(avt->serial() < euro.serial()) || !(doc->serial() < euro.serial())
        || !(avt->serial() < doc->serial()))
        return false;
    // Kept in lastHelperMessage as well as shown, in the same prefixed, "@"-separated form as the
    // refusals below.
    lastHelperMessage() = QStringLiteral("i#La loi n'autorise plus l'utilisation du ") + name
        + QStringLiteral(" à partir du ") + QStringLiteral("01/01/2002") + QStringLiteral(".")
        + QStringLiteral("@Selon votre préférence, nous vous conseillons de ne @plus saisir de document en ")
        + name + QStringLiteral(".");
    recordServices().ShowMessage(lastHelperMessage(), QStringLiteral("Devises"));
    return true;
}

namespace {

// The one text shown whenever a Franc or in-Euro currency document reaches FrancDeadline().
QString euroLawInformation()
{
    return QStringLiteral("i#A compter du 01/01/2002, la création de pièces commerciales")
        + QStringLiteral("@en Francs (ou en monnaie des pays de la zone Euro) est interdite ;")
        + QStringLiteral("@les règlements sont soumis à la même interdiction, excepté pour les espèces.")
        + QStringLiteral("@@A compter du 18/02/2002, les règlements en espèces en Francs ")
        + QStringLiteral("@(ou en monnaie des pays de la zone Euro) sont interdits.")
        + QStringLiteral("@@A compter du 01/07/2002, les remises d'espèces en Francs ")
        + QStringLiteral("@(ou en monnaie des pays de la zone Euro) ne sont plus")
        + QStringLiteral("@acceptées par les banques (sauf Banque de France pendant 10 ans).");
}

// Records and shows the text under "Devises", then returns false so each refusal in CheckEuroLaw
// is a single return statement.
bool refuseEuro(const QString& text)
{
    lastHelperMessage() = text;
    recordServices().ShowMessage(text, QStringLiteral("Devises"));
    return false;
}

// Appended to the "no value" refusals: it names the linked application's title as the place where
// the rate must be entered.
QString valueHint()
{
    const BusinessHelperServices& s = businessHelperServices();
    const QString code = s.linkedApplicationCode ? s.linkedApplicationCode() : link::linkedAppState().CodeAppMaitre;
    return QStringLiteral("@Veuillez la saisir dans votre logiciel ")
        + link::SourceAppTitle(link::SourceAppLetter(code), true) + QStringLiteral(".");
}

} // namespace

// The checks run in this order. An empty code is refused. "E" is refused up to the cut-off date.
// "F" may warn, then is refused from the deadline on. Any other code is looked up in DeviseE: an
// in-Euro currency is treated like the Franc, and any other currency needs a rate in DeviseL. A
// blank document date skips every date test.
bool CheckEuroLaw(const QString& codeDevise, const vb::Variant& dateDoc, bool warning)
{
    const vb::Date deadline = FrancDeadline();
    // The DATEAVT preference, with its century fixed, is used only as the starting date of the
    // early warning.
    const vb::Variant dateAvt = core::FixDateCentury(vb::Variant(recordServices().GetPref(QStringLiteral("DATEAVT"))));
    const std::optional<vb::Date> doc = dateOf(dateDoc);
    if (codeDevise.isEmpty())
        return refuseEuro(QStringLiteral("!#Vous devez saisir un code devise."));
    if (codeDevise == QLatin1String("E")) {
        const vb::Date cutOff = CurrencyCutOffDate();
        // With the default cut-off 31/12/1998, a document dated 31/12/1998 is refused, and the
        // message names 01/01/99 as the first allowed day (cut-off serial + 1, formatted
        // dd/mm/yy).
        if (doc && doc->serial() <= cutOff.serial())
            return refuseEuro(QStringLiteral("!#La loi autorise l'utilisation de l'Euro à partir du ")
                + vb::Format(vb::Variant(vb::Date(cutOff.serial() + 1)), QStringLiteral("dd/mm/yy"))
                + QStringLiteral(".") + QStringLiteral("@Vous ne pouvez pas créer de document en Euro avant cette date."));
        return true;
    }
    if (codeDevise == QLatin1String("F")) {
        // The warning runs before the deadline test, so a document past the deadline can show the
        // warning and then the refusal.
        if (warning)
            WarnFrancAfterEuroDate(dateAvt, dateDoc, QStringLiteral("franc"));
        if (doc && doc->serial() >= deadline.serial())
            return refuseEuro(euroLawInformation());
        return true;
    }
    std::unique_ptr<dao::Recordset> devE = currencyTable(QStringLiteral("DeviseE"), {});
    // A missing DeviseE table is reported exactly like an unknown code.
    if (!devE)
        return refuseEuro(QStringLiteral("!#La devise ") + codeDevise + QStringLiteral(" n'existe pas."));
    devE->setIndex(QStringLiteral("Code"));
    devE->Seek(QStringLiteral("="), vb::Variant(codeDevise));
    if (devE->NoMatch())
        return refuseEuro(QStringLiteral("!#La devise ") + codeDevise + QStringLiteral(" n'existe pas."));
    const std::optional<vb::Date> dateIn = dateOf(devE->value(QStringLiteral("DateIn")));
    // An in-Euro currency follows the Franc rules when the document is undated, or dated on or
    // after its DateIn. With a document date but a blank DateIn, the test fails and the currency
    // falls through to the rate check below.
    if (devE->value(QStringLiteral("DeviseIn")).toBool() && (!doc || (dateIn && doc->serial() >= dateIn->serial()))) {
        if (warning)
            WarnFrancAfterEuroDate(dateAvt, dateDoc, textField(*devE, QStringLiteral("Nom")));
        if (doc && doc->serial() >= deadline.serial())
            return refuseEuro(euroLawInformation());
        // A zero valeuro counts as no value at all.
        if (devE->value(QStringLiteral("valeuro")).toDouble() == 0)
            return refuseEuro(QStringLiteral("!#La devise ") + codeDevise + QStringLiteral(" n'a pas de valeur.") + valueHint());
        return true;
    }
    std::unique_ptr<dao::Recordset> devL = currencyTable(QStringLiteral("DeviseL"), {});
    bool found = false;
    double euroValue = 0;
    if (devL) {
        devL->setIndex(QStringLiteral("CodeDate"));
        // A "<=" Seek on the CodeDate index lands on the last key at or below (code, date), that
        // is, the latest rate on or before the document date (today when undated). It can land on
        // another currency's row, which the code comparison on the next line rejects.
        devL->Seek(QStringLiteral("<="), vb::Variant(codeDevise), doc ? vb::Variant(*doc) : vb::Variant(vb::Today()));
        found = !devL->NoMatch() && textField(*devL, QStringLiteral("Code")) == codeDevise;
        if (found)
            euroValue = devL->value(QStringLiteral("valeuro")).toDouble();
    }
    if (!found)
        return refuseEuro(QStringLiteral("!#La devise ") + codeDevise + QStringLiteral(" n'a pas de valeur.") + valueHint());
    // A zero Euro value is refused only for documents after the cut-off. Earlier and undated
    // documents pass once a row exists.
    if (doc && doc->serial() > CurrencyCutOffDate().serial() && euroValue == 0)
        return refuseEuro(
            QStringLiteral("!#La devise ") + codeDevise + QStringLiteral(" n'a pas de valeur euro.") + valueHint());
    return true;
}

namespace {

// A null or empty amount reads as zero, so sums never see a null.
vb::Currency amountField(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
}

// A null or empty flag reads as false.
bool flagField(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return !v.isNull() && !v.isEmpty() && v.toBool();
}

// The balance of one source letter; rows of the company's tables are read by SQL in key order.
vb::Currency customerBalanceOf(const QString& code, const QString& letter)
{
    // "A" and "R" use numeric customer codes; the other accepted letters use text codes. Any other
    // letter, or a text longer than one character, gives a zero balance without an error.
    static const QString textKeys = QStringLiteral("GSLMUYN");
    const bool numeric = letter == QLatin1String("A") || letter == QLatin1String("R");
    if (letter.size() != 1 || (!numeric && !textKeys.contains(letter)))
        return {};
    // "S" reads its customer from "G"'s database; its own part of the balance comes from the
    // cash-desk payments below.
    const QString dbLetter = letter == QLatin1String("S") ? QStringLiteral("G") : letter;
    std::unique_ptr<dao::Recordset> customers = link::OpenSourceAppRecordset(dbLetter, QStringLiteral("Client"));
    if (!customers)
        return {};
    // Either currency table may be null; convertWith hands them on as they are.
    std::unique_ptr<dao::Recordset> devE = link::OpenSourceAppRecordset(dbLetter, QStringLiteral("DeviseE"));
    std::unique_ptr<dao::Recordset> devL = link::OpenSourceAppRecordset(dbLetter, QStringLiteral("DeviseL"));
    customers->setIndex(QStringLiteral("Code"));
    // Numeric letters seek the code's numeric value, so "007" finds customer 7.
    if (numeric)
        customers->Seek(QStringLiteral("="), vb::Variant(core::NumericValue(vb::Variant(code))));
    else
        customers->Seek(QStringLiteral("="), vb::Variant(code));
    if (customers->NoMatch())
        return {};
    // The letters AMLYUN keep the customer's currency in "Monnaie", the others in "Devise". An
    // empty field means the company currency. The whole balance is expressed in this currency.
    const bool monnaie = QStringLiteral("AMLYUN").contains(letter);
    QString currency = textField(*customers, monnaie ? QStringLiteral("Monnaie") : QStringLiteral("Devise"));
    if (currency.isEmpty())
        currency = recordServices().CompanyCurrency();
    const int n = recordServices().CompanyDecimals();
    auto convert = [&](vb::Currency amount, const QString& from, const vb::Variant& date) {
        // Rows with no currency, or already in the customer's currency, are added as they are.
        if (from == currency || from.isEmpty())
            return amount;
        return convertWith(amount, date, from, currency, devE.get(), devL.get(), n);
    };
    vb::Currency balance;
    std::shared_ptr<dao::Database> db = recordServices().Database();
    const QString key = jet::JetQuote::text(code.trimmed());
    // "S" starts from the customer's Caisse_TotalTTC when the table has that column (name compared
    // case-insensitively); otherwise it starts from zero. No due dates are read for "S".
    if (letter == QLatin1String("S")) {
        bool hasTotal = false;
        for (const dao::Field& f : customers->Fields())
            hasTotal = hasTotal || f.Name.compare(QLatin1String("Caisse_TotalTTC"), Qt::CaseInsensitive) == 0;
        if (hasTotal)
            balance = amountField(*customers, QStringLiteral("Caisse_TotalTTC"));
    } else {
        // The other letters add every due date of that customer and letter: MontantDev plus
        // MontantInteret, each converted at its own DateE.
        std::unique_ptr<dao::Recordset> dues = db->OpenRecordset(
            QStringLiteral("SELECT MontantDev, MontantInteret, CodeDevise, DateE FROM Echeance WHERE TypeTiers = 'C' AND Code = ")
                + key + QStringLiteral(" AND ProvApp = ") + jet::JetQuote::text(letter),
            dao::dbOpenSnapshot);
        for (; !dues->isEOF(); dues->MoveNext()) {
            const QString dev = textField(*dues, QStringLiteral("CodeDevise"));
            const vb::Variant d = dues->value(QStringLiteral("DateE"));
            balance += convert(amountField(*dues, QStringLiteral("MontantDev")), dev, d);
            balance += convert(amountField(*dues, QStringLiteral("MontantInteret")), dev, d);
        }
    }
    // "R" and "S" subtract every provisional cash-desk payment of the customer, whatever its
    // ProvApp, at its DateR. Their links are not examined, and the function returns here.
    if (letter == QLatin1String("R") || letter == QLatin1String("S")) {
        std::unique_ptr<dao::Recordset> pays = db->OpenRecordset(
            QStringLiteral("SELECT * FROM Reglement "
                           "WHERE TypeTiers = 'C' AND Code = ") + key
                + QStringLiteral(" AND flProvCaisse <> 0"),
            dao::dbOpenSnapshot);
        for (; !pays->isEOF(); pays->MoveNext()) {
            // A payment that does not count can still add back the refund a bounce left owed.
            if (!PaymentCountsInBalance(flagField(*pays, QStringLiteral("FlImpaye")),
                    flagField(*pays, QStringLiteral("flrembourse")), flagField(*pays, QStringLiteral("FlAcompte")))) {
                if (const vb::Currency refund = BouncedRefundOf(*pays); !refund.isZero())
                    balance += convert(refund, textField(*pays, QStringLiteral("CodeDevise")), pays->value(QStringLiteral("DateR")));
                continue;
            }
            balance -= convert(amountField(*pays, QStringLiteral("MontantDev")),
                textField(*pays, QStringLiteral("CodeDevise")), pays->value(QStringLiteral("DateR")));
        }
        return balance;
    }
    // The other letters read only their own payments, in NumRgl order.
    std::unique_ptr<dao::Recordset> pays = db->OpenRecordset(
        QStringLiteral("SELECT * FROM Reglement WHERE TypeTiers = 'C' AND Code = ") + key
            + QStringLiteral(" AND ProvApp = ") + jet::JetQuote::text(letter) + QStringLiteral(" ORDER BY NumRgl"),
        dao::dbOpenSnapshot);
    for (; !pays->isEOF(); pays->MoveNext()) {
        // A provisional payment of the cash desk counts with the cash desk's balance ("S").
        const bool counted = PaymentCountsInBalance(flagField(*pays, QStringLiteral("FlImpaye")),
                                 flagField(*pays, QStringLiteral("flrembourse")), flagField(*pays, QStringLiteral("FlAcompte")))
            && (flagField(*pays, QStringLiteral("FlAvoir")) || !flagField(*pays, QStringLiteral("flProvCaisse")));
        const QString payDev = textField(*pays, QStringLiteral("CodeDevise"));
        const vb::Variant dateR = pays->value(QStringLiteral("DateR"));
        if (!counted) {
            // Its refund note stays paid out: owed again once the payment bounced.
            if (const vb::Currency refund = BouncedRefundOf(*pays); !refund.isZero())
                balance += convert(refund, payDev, dateR);
            continue;
        }
        balance -= convert(amountField(*pays, QStringLiteral("MontantDev")), payDev, dateR);
        // For each counted payment, every link subtracts the linked due amount (converted from the
        // due date's currency at DateE) minus the paid amount (converted from the payment's
        // currency at DateR). For example, a due amount of 100 linked to 90 paid lowers the
        // balance by a further 10.
        std::unique_ptr<dao::Recordset> links = db->OpenRecordset(
            QStringLiteral("SELECT Lien.MontantECh, Lien.MontantRgl, Echeance.CodeDevise, Echeance.DateE FROM Lien "
                           "INNER JOIN Echeance ON Lien.NumEch = Echeance.NumEch WHERE Lien.NumRgl = ")
                + QString::number(pays->value(QStringLiteral("NumRgl")).toLong()),
            dao::dbOpenSnapshot);
        for (; !links->isEOF(); links->MoveNext()) {
            const vb::Currency diff
                = convert(amountField(*links, QStringLiteral("MontantECh")), textField(*links, QStringLiteral("CodeDevise")),
                      links->value(QStringLiteral("DateE")))
                - convert(amountField(*links, QStringLiteral("MontantRgl")), payDev, dateR);
            balance -= diff;
        }
    }
    return balance;
}

} // namespace

bool PaymentCountsInBalance(bool flImpaye, bool flRembourse, bool flAcompte)
{
    // A payment counts only when all three flags are false.
    return !flImpaye && !flRembourse && !flAcompte;
}

QLatin1String BouncedRefundColumn()
{
    return QLatin1String("MontantTropPercu");
}

vb::Currency BouncedRefundOf(const dao::Recordset& rs)
{
    // A file without the column gives an index below zero and so 0. Only an unpaid payment that is
    // not a credit note, not refunded and not a down payment yields the stored amount.
    const int at = rs.fieldIndex(BouncedRefundColumn());
    if (at < 0 || !flagField(rs, QStringLiteral("FlImpaye")) || flagField(rs, QStringLiteral("FlAvoir"))
        || flagField(rs, QStringLiteral("flrembourse")) || flagField(rs, QStringLiteral("FlAcompte")))
        return {};
    const vb::Variant v = rs.value(at);
    return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
}

vb::Currency CustomerBalanceOrThrow(const QString& code, const std::optional<QString>& provapp)
{
    // With no letter, the balance is "G" plus "S". A given letter is upper-cased, so "g" and "G"
    // give the same result.
    if (!provapp)
        return customerBalanceOf(code, QStringLiteral("G")) + customerBalanceOf(code, QStringLiteral("S"));
    return customerBalanceOf(code, provapp->toUpper());
}

vb::Currency ComputeCustomerBalance(const QString& code, const std::optional<QString>& provapp)
{
    // Only vb::RuntimeError is caught: it is reported under the "GSC" title and the balance
    // becomes 0.
    try {
        return CustomerBalanceOrThrow(code, provapp);
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Erreur lors du Calcul du solde Client (GSC)"));
        return {};
    }
}

bool CheckAccountCode(QString& code)
{
    // An empty or all-blank code returns false and leaves the argument untouched.
    QString c = code.trimmed();
    if (c.isEmpty())
        return false;
    c = c.toUpper();
    // Pads with zeros or truncates to exactly 9 characters. The result is written back before the
    // character test, so a failing code still comes back normalised. For example, " 401ab "
    // becomes "401AB0000" (true), while "A01" becomes "A01000000" (false).
    c = c.leftJustified(9, QLatin1Char('0'), true);
    code = c;
    static const QString digits = QStringLiteral("0123456789");
    static const QString more = digits + QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZÖÏÜËÄ");
    // The first two characters must be digits; the other seven may be digits, A to Z or the listed
    // accented capitals.
    for (int i = 0; i < 9; ++i) {
        if (!(i < 2 ? digits : more).contains(c.at(i)))
            return false;
    }
    return true;
}

QString TiersTypeLabel(const QString& typeTiers)
{
    if (typeTiers == QLatin1String("C"))
        return QStringLiteral("client");
    if (typeTiers == QLatin1String("F"))
        return QStringLiteral("fournisseur");
    // Any other value, including an empty one, gives "Tiers".
    return QStringLiteral("Tiers");
}

QString OptionListTexts(const QString& key)
{
    const BusinessHelperServices& s = businessHelperServices();
    // Keys are matched case-insensitively, but an unknown key is returned with its original case.
    const QString k = key.toUpper();
    if (k == QLatin1String("{TIERS}"))
        return QStringLiteral("'&Client;&Fournisseur");
    if (k == QLatin1String("{TYPEPIECE}"))
        return QStringLiteral("'&Facture;&Ecriture;&Relevé;&Bl/Réception;&Commande;&Devis");
    if (k == QLatin1String("{TYPEP}"))
        return QStringLiteral("'&Comptant;&Net;Net &Le;Fin de &Décade;&Fin de Mois;Fin de &Mois Le");
    if (k == QLatin1String("{MODEP}"))
        return QStringLiteral("'&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite;T&out");
    if (k == QLatin1String("{MODEPC}") || k == QLatin1String("{MODEPF}")) {
        const QString type = k == QLatin1String("{MODEPC}") ? QStringLiteral("C") : QStringLiteral("F");
        // Without a paymentModeChoices service, only the leading apostrophe is returned.
        return QStringLiteral("'") + (s.paymentModeChoices ? s.paymentModeChoices(type) : QString());
    }
    if (k == QLatin1String("{TYPEE}"))
        return QStringLiteral("'&Pertes et profits;&Escompte;Ecart &Conversion;&Trop perçu;&Autre");
    if (k == QLatin1String("{TYPEJOU}"))
        return QStringLiteral("'&Achat;&Vente;&Trésorerie;Opérations &Diverses");
    if (k == QLatin1String("{SENS}"))
        return QStringLiteral("'1,D:Débit;:Crédit");
    if (k == QLatin1String("{SIGNE}"))
        return QStringLiteral("'1,+:+;:-");
    // The amount formats come from the amountFormat service when one is set, else from the company
    // settings.
    if (k == QLatin1String("{MONTANT}"))
        return s.amountFormat ? s.amountFormat(true) : link::companySettings().FormatMontantSansZero;
    if (k == QLatin1String("{MONTANT0}"))
        return s.amountFormat ? s.amountFormat(false) : link::companySettings().FormatMontant;
    if (k == QLatin1String("{%}"))
        return QStringLiteral("#,0.00;;#");
    if (k == QLatin1String("{%0}"))
        return QStringLiteral("#,0.00");
    return key;
}

bool AttachLinkedTable(const QString& folder, const QString& file, const QString& table)
{
    QString path = folder;
    // A slash is added only when the folder ends in neither separator. An empty folder therefore
    // gives "/" followed by the file.
    if (!path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += file;
    // Only a vb::RuntimeError is turned into a result: the three listed numbers count as success,
    // and any other number gives false.
    try {
        link::AttachLinkedTable(path, table);
        return true;
    } catch (const vb::RuntimeError& e) {
        // Already there: the table is visible, which is what was asked.
        return e.number() == 3012 || e.number() == 3367 || e.number() == 3010;
    }
}

QString LinkedProgramTitle(const QString& code)
{
    // The profile's AppTitre/SupTitre is always read, but it is used only when the source
    // application has no title.
    const QString fromProfile = core::ReadCompanyIni(QStringLiteral("AppTitre"), QStringLiteral("SupTitre"));
    const QString title = link::SourceAppTitle(link::SourceAppLetter(code), true);
    return title.isEmpty() ? fromProfile : title;
}

bool LaunchLinkedProgram()
{
    const BusinessHelperServices& s = businessHelperServices();
    const QString code = s.linkedApplicationCode ? s.linkedApplicationCode() : link::linkedAppState().CodeAppMaitre;
    // With no linked application code there is nothing to start, so the call ends with false.
    if (code.isEmpty())
        return false;
    const QString title = LinkedProgramTitle(code);
    // A running program found by its title is brought forward instead of starting a second one.
    // With no activateProgram service, this step is skipped.
    if (s.activateProgram && !title.isEmpty() && s.activateProgram(title))
        return true;
    QString folder = s.linkedApplicationFolder ? s.linkedApplicationFolder() : link::linkedAppState().RepertAppMaitre;
    // Backslashes become slashes, and a trailing slash is added so the folder joins with the
    // program name, as in "folder/CODE.Exe".
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString user = s.userName ? s.userName() : core::programState().commandLineUser;
    win::LaunchRequest request;
    request.program = folder + code + QStringLiteral(".Exe");
    request.arguments << QStringLiteral("/Uti:") + user
                      << QStringLiteral("/DerSoc:") + (s.companyFolder ? s.companyFolder() : core::programState().companyFolder);
    request.workingFolder = folder;
    request.wait = false;
    // The local ProcessLauncher is used only when no launcher service supplies one. Because wait
    // is false, the call reports whether the process started, not how it ended.
    win::ProcessLauncher real;
    win::Launcher* launcher = s.launcher ? s.launcher() : nullptr;
    const win::LaunchResult result = (launcher ? *launcher : static_cast<win::Launcher&>(real)).launch(request);
    // A failure is shown under the program's title, or under its code when no title is known, and
    // the call returns false.
    if (!result.started)
        recordServices().ShowMessage(QStringLiteral("!#") + result.error, title.isEmpty() ? code : title);
    return result.started;
}

} // namespace fo::business
