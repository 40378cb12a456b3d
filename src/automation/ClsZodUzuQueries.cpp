// The automation class's questions about third parties, due dates and payments. Every value of
// a client reaches SQL as a literal of the dialect.
#include "automation/ClsZodUzu.h"
#include "automation/BusNumbers.h"
#include "automation/AutomationHost.h"

#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/LinkedDocuments.h"
#include "link/SourceApplications.h"
#include "link/ThirdParties.h"

#include "app/company/CompanySession.h"
#include "app/startup/StartupServices.h"
#include "business/BusinessHelpers.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"

#include <cmath>
#include <initializer_list>

namespace fo::automation {

namespace {

using jet::JetQuote;

// Blank variants, which are also the default of every optional parameter, become an empty string,
// so callers can use isEmpty() as "not given".
QString text(const vb::Variant& v)
{
    return core::IsBlank(v) ? QString() : v.toString();
}

// True for any value core::IsBlank does not call blank, so a given false or 0 still counts as
// given.
bool given(const vb::Variant& v)
{
    return !core::IsBlank(v);
}

// An entry number of the accounting as a client sends it: within its field's range, else the
// reason.
std::optional<qint32> entryNumber(const vb::Variant& v, const QString& name, QString& reason)
{
    // Strings are passed as strings so WholeNumberFromClient judges the client's text itself, a
    // blank value becomes a null QVariant, and anything else is reduced to its number. Narrowing
    // to qint32 happens only on a value that WholeNumberFromClient accepted within KeyNumberRange;
    // on refusal, reason holds its text and nullopt is returned.
    const QVariant value = v.type() == vb::VarType::String ? QVariant(v.toString())
        : core::IsBlank(v)                                 ? QVariant()
                                                           : QVariant(core::NumericValue(v));
    const std::optional<qint64> n = WholeNumberFromClient(value, KeyNumberRange, name, &reason);
    return n ? std::optional<qint32>(static_cast<qint32>(*n)) : std::nullopt;
}

QString dateLiteral(const vb::Variant& v)
{
    // toDate raises on a value that is no date, so the query members run notADateRange on the same
    // pair before building SQL with it.
    return JetQuote::date(v.toDate());
}

// A client's date that is no date is the client's error, told through Meserreur: raised out of
// the call, it would end the program serving the bus.
QString notADate(std::initializer_list<vb::Variant> dates)
{
    // Blank dates are skipped, and the first bad one ends the walk with its message.
    for (const vb::Variant& d : dates) {
        if (!given(d))
            continue;
        // Year forces the conversion, so a date outside the program's range is caught here rather
        // than later while the SQL is being built.
        try {
            // Within the days the program's dates hold, or raised at the first use.
            (void)vb::Year(d.toDate());
        } catch (const vb::RuntimeError&) {
            // The message quotes the client's value as it was sent.
            return QStringLiteral("Date incorrecte : ") + d.toString();
        }
    }
    // An empty result means every given date converts.
    return {};
}

// A range applies only when both its ends are given: a lone end is ignored, as it always was,
// not refused.
QString notADateRange(const vb::Variant& d1, const vb::Variant& d2)
{
    // For example, with d1 "abc" and d2 blank, nothing is reported, and the queries also leave out
    // their range because they test the same given(d1) && given(d2).
    return given(d1) && given(d2) ? notADate({ d1, d2 }) : QString();
}

QString keyCondition(const QString& letter, const QString& idTiers)
{
    // For letter "C" the third party is matched on Reglement.Compte, otherwise on Reglement.Code.
    // The condition is added even when idTiers is empty; only PaymentsQuerySql skips it in that
    // case.
    return (letter == QLatin1String("C") ? QStringLiteral(" AND Reglement.Compte =") : QStringLiteral(" AND Reglement.Code ="))
        + JetQuote::text(idTiers);
}

std::shared_ptr<dao::Database> companyDb()
{
    // This is the company database of the current session, so every member calls requireCompany
    // before using it.
    return app::companySession().companyDatabase();
}

QString errorText(const std::exception& e)
{
    // Runtime errors report their description, and any other std::exception reports what() read as
    // UTF-8.
    const auto* runtime = dynamic_cast<const vb::RuntimeError*>(&e);
    return runtime ? runtime->description() : QString::fromUtf8(e.what());
}

} // namespace

// The letter of appProv is used; when appProv has none, the master application's letter is used
// instead. For example, an unknown code yields the letter of CodeAppMaitre.
QString ClsZodUzu::letterOf(const QString& appProv) const
{
    const QString letter = link::SourceAppLetter(appProv);
    return letter.isEmpty() ? link::SourceAppLetter(link::linkedAppState().CodeAppMaitre) : letter;
}

// appProv is in and out: once a company is open, it is rewritten to the resolved letter, and the
// client reads it back even when the update fails.
bool ClsZodUzu::MisAJourTiers(QString& appProv, const QString& typeTiers, const QString&, const QString& codeTiers,
    vb::Currency& soldeTiers, const vb::Variant& dateMvt, const QString& deviseMvt)
{
    // With no company open, this returns before appProv is touched.
    if (!requireCompany())
        return false;
    // Every step below uses the letter, including the special case of "C".
    appProv = letterOf(appProv);
    try {
        link::DescTiers map;
        // The link message is taken before the read, so only a message that this read sets is
        // passed on to the client.
        const QString before = link::linkedAppState().MessageLien;
        link::ReadThirdPartyRecord(appProv, typeTiers, map);
        // The client asked for a balance to move: "nothing to post" is no success to it.
        if (map.ChampSolde.isEmpty() || appProv.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
            // When the read left no new message, the generic text names the application.
            const QString why = link::linkedAppState().MessageLien;
            m_meserreur = why != before && !why.isEmpty()
                ? why
                : QStringLiteral("L'application ") + appProv + QStringLiteral(" ne tient pas de solde pour ce type de tiers : rien n'a été mis à jour.");
            return false;
        }
        // The linked record's balance moves by soldeTiers, at dateMvt and in deviseMvt.
        if (!link::AddToLinkedBalance(typeTiers, appProv, codeTiers, QString(), map, soldeTiers, dateMvt, deviseMvt)) {
            m_meserreur = QStringLiteral("Le solde du tiers ") + codeTiers + QStringLiteral(" n'a pu être mis à jour.");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return false;
    }
}

// The four amounts are reset first, so every false return leaves them at 0, as the header
// promises.
bool ClsZodUzu::Tiers_GetBalanceAgee(vb::Currency& mtDu0, vb::Currency& mtDu1, vb::Currency& mtDu2,
    vb::Currency& mtDu3, const QString& appProv, const QString& typeTiers, const QString& idTiers, const vb::Variant& d1)
{
    // Pointers to the four amounts let a single loop both reset and later fill them.
    vb::Currency* due[4] = { &mtDu0, &mtDu1, &mtDu2, &mtDu3 };
    for (vb::Currency* d : due)
        *d = vb::Currency();
    if (!requireCompany())
        return false;
    // Only d1 is checked, because it is the only date used here.
    if (const QString bad = notADate({ d1 }); !bad.isEmpty()) {
        m_meserreur = bad;
        return false;
    }
    // The limits are start, start+30, start+60 and start+90 days. For example, with d1 on 1 March
    // they are 1 March, 31 March, 30 April and 30 May.
    vb::Date limits[4];
    try {
        // A blank d1 ages the balance from today.
        const vb::Date start = given(d1) ? d1.toDate() : vb::Today();
        for (int i = 0; i < 4; ++i)
            limits[i] = vb::DateAdd(QStringLiteral("d"), 30.0 * i, start);
    } catch (const vb::RuntimeError& e) {
        m_meserreur = e.description();
        return false;
    }
    // For letter "C" the third party is found by Compte, otherwise by Code, in the filter as in
    // the loop.
    const QString letter = letterOf(appProv);
    const bool byAccount = letter == QLatin1String("C");
    const QString keyField = byAccount ? QStringLiteral("Compte") : QStringLiteral("Code");
    // Only due dates with something left to pay are selected: amount plus interest minus what has
    // been settled, all in the row's currency.
    QString sql = QStringLiteral("Select * From Echeance WHERE (Echeance.MontantDev + Echeance.MontantInteret - "
                                 "Echeance.MontantRglDev)<>0 ");
    // An empty type or key means no filter on that column.
    if (!typeTiers.isEmpty())
        sql += QStringLiteral(" AND Echeance.Typetiers = ") + JetQuote::text(typeTiers);
    if (!idTiers.isEmpty())
        sql += QStringLiteral(" AND Echeance.") + keyField + QStringLiteral(" = ") + JetQuote::text(idTiers);
    // The ordering groups the rows of each third party together, which the break in the loop
    // relies on.
    sql += QStringLiteral(" Order by TypeTiers,Code,Compte,DateE");
    vb::Currency sums[4];
    try {
        std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(sql, dao::dbOpenSnapshot);
        std::unique_ptr<dao::Recordset> tiers, address;
        const int decimals = link::companySettings().NbDecimales;
        // A failure on any row ends the whole walk in the catch below, so no partial sum is ever
        // returned.
        for (; !rs->isEOF(); rs->MoveNext()) {
            const QString rowType = rs->value(QStringLiteral("TypeTiers")).toString();
            const QString rowKey = text(rs->value(keyField));
            // Keys compare as the database compares them.
            if ((!typeTiers.isEmpty() && rowType.compare(typeTiers, Qt::CaseInsensitive) != 0)
                || (!idTiers.isEmpty() && rowKey.compare(idTiers, Qt::CaseInsensitive) != 0))
                break;
            const vb::Variant dateE = rs->value(QStringLiteral("DateE"));
            // A due date without DateE belongs to no period.
            if (dateE.isNull())
                continue;
            // A row falls in the first period whose limit is on or after its due date. With the
            // limits above, 15 March gives period 1, any date up to 1 March (overdue included)
            // gives period 0, and 10 June matches no limit.
            int period = -1;
            for (int i = 0; i < 4 && period < 0; ++i)
                if (limits[i] >= dateE.toDate())
                    period = i;
            // Due dates after the last limit are left out of every amount.
            if (period < 0)
                continue;
            const QString rowLetter = text(rs->value(QStringLiteral("Provapp")));
            // The third party's currency defaults to the company's and is replaced only when the
            // mapping has a currency field and the record is found.
            QString currency = link::companySettings().DeviseSociete;
            link::DescTiers map;
            link::ReadThirdPartyRecord(rowLetter, rowType, map);
            if (!map.ChampDevise.isEmpty()
                && link::FindThirdParty(rowLetter, rowType, text(rs->value(QStringLiteral("Code"))),
                    text(rs->value(QStringLiteral("Compte"))), map, tiers, address, true)
                && tiers) {
                // A contracts customer's field is its currency's code, not the Euro flag.
                currency = link::ThirdPartyCurrency(*tiers, map);
            }
            // The amount left is rounded to the company's decimals before conversion.
            const vb::Currency remaining = core::RoundDecimals(core::FieldValue(*rs, QStringLiteral("MontantDev")).toCurrency()
                    + core::FieldValue(*rs, QStringLiteral("MontantInteret")).toCurrency()
                    - core::FieldValue(*rs, QStringLiteral("montantRglDev")).toCurrency(),
                decimals);
            // A row without currency is in the company's, as everywhere else.
            QString rowCurrency = text(rs->value(QStringLiteral("CodeDevise"))).trimmed();
            if (rowCurrency.isEmpty())
                rowCurrency = link::companySettings().DeviseSociete;
            // The amount is converted from the row's currency to the third party's currency at
            // DateP, using the row's application letter.
            vb::Currency converted = business::ConvertAmount(
                remaining, rs->value(QStringLiteral("DateP")), rowCurrency, currency, std::nullopt, rowLetter);
            // Rows of type "F" count against the balance.
            if (rowType == QLatin1String("F"))
                converted = -converted;
            sums[period] += converted;
        }
    } catch (const std::exception& e) {
        // Partial sums would read as a true balance: nothing is given but the error.
        m_meserreur = errorText(e);
        return false;
    }
    // The amounts are written only after the walk has completed.
    for (int i = 0; i < 4; ++i)
        *due[i] = sums[i];
    return true;
}

// The query is static and depends only on its arguments, so the trace and tests see exactly the
// text that RequeteReglements runs.
QString ClsZodUzu::PaymentsQuerySql(const QString& letter, const QString& typeTiers, const QString& idTiers,
    const vb::Variant& d1, const vb::Variant& d2, bool remis, bool remCB, bool grouped)
{
    // The document number column is NumEcr for letter "C" and NumGest otherwise.
    const QString n = letter == QLatin1String("C") ? QStringLiteral("NumEcr") : QStringLiteral("NumGest");
    const bool customer = typeTiers == QLatin1String("C");
    // For customers, unless remis is set, only payments in mode 'E' and deposits are dated by
    // DateR; the others use their due date DateE.
    QString dateColumn;
    if (remis || !customer)
        dateColumn = QStringLiteral("Reglement.DateR");
    else
        dateColumn = QStringLiteral("IIF(Reglement.Modep='E' or Reglement.FlAcompte<>0 ,Reglement.DateR, Reglement.DateE)");
    // A payment linked to a due date takes its file and number from that due date, while an
    // unlinked one, where the left join finds no Lien, takes its own.
    const QString provFichier = QStringLiteral("IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic)");
    const QString numDoc = QStringLiteral("IIF(Lien.Numrgl <> 0 ,Echeance.") + n + QStringLiteral(",Reglement.") + n
        + QStringLiteral(")");
    // A linked amount is the part settled through the link, negated when FlAvoir is set; an
    // unlinked payment counts its whole MontantDev.
    const QString amount = QStringLiteral("IIF(Lien.NumRgl<>0 , (IIF(Reglement.FlAvoir=0,Lien.MontantRgl,-Lien.MontantRgl)),"
                                          "Reglement.MontantDev)");
    QString sql = QStringLiteral("SELECT ") + provFichier + QStringLiteral(" As ProvFichier,") + numDoc
        + QStringLiteral(" as NumDoc,");
    // Grouped, the query gives one total per file and document, with no date or currency columns.
    if (grouped)
        sql += QStringLiteral("Sum(") + amount + QStringLiteral(") as Mt");
    else
        sql += dateColumn + QStringLiteral(" AS DateReelle,") + amount + QStringLiteral(" as Mt,Reglement.CodeDevise as Devise");
    // The left joins keep payments that have no link. Payments of file 'R' and payments flagged
    // unpaid are excluded.
    sql += QStringLiteral(" FROM Reglement LEFT JOIN (Lien LEFT JOIN Echeance ON Lien.NumEch=Echeance.NumEch ) ON "
                          "Reglement.Numrgl=Lien.NumRgl WHERE  Reglement.Typetiers = ")
        + JetQuote::text(typeTiers) + QStringLiteral(" and Reglement.ProvFic <> 'R' AND Reglement.ProvApp= ")
        + JetQuote::text(letter) + QStringLiteral(" AND Reglement.FlImpaye = 0 ");
    // A lone date end adds no range, as notADateRange allows.
    if (given(d1) && given(d2))
        sql += QStringLiteral(" AND ") + dateColumn + QStringLiteral(" between ") + dateLiteral(d1) + QStringLiteral(" AND ")
            + dateLiteral(d2);
    // An empty idTiers leaves all third parties of the type.
    if (!idTiers.isEmpty())
        sql += keyCondition(letter, idTiers);
    QString immediate;
    QString linked;
    // For customers, a payment counts directly in modes 'E' or 'V', as a credit (Flavoir -1), and
    // in mode 'B' when remCB is set. For other types, it counts directly in any mode but 'V'.
    if (customer) {
        immediate = QStringLiteral(" (Reglement.Modep ='E' OR Reglement.Modep ='V' OR Reglement.Flavoir = -1 ")
            + (remCB ? QStringLiteral(" OR Reglement.Modep ='B'") : QString()) + QStringLiteral(")");
    } else {
        immediate = QStringLiteral(" (Reglement.Modep <>'V')");
    }
    // The other payments count only when they are linked or are deposits, and with remis they must
    // also be in a remittance (NumRemise nonzero).
    if (remis && customer)
        linked = QStringLiteral(" (Reglement.NumRemise<>0 AND Reglement.Modep<>'E' AND Reglement.Modep<>'V'")
            + (remCB ? QStringLiteral(" AND Reglement.Modep <>'B'") : QString())
            + QStringLiteral(" AND (Lien.Numrgl<>0 or reglement.flacompte))");
    else if (remis)
        linked = QStringLiteral(" (Reglement.NumRemise<>0 AND Reglement.Modep = 'V' AND (Lien.Numrgl<>0 or reglement.flacompte))");
    else
        linked = QStringLiteral(" (Lien.Numrgl<>0 or reglement.flacompte)");
    // For example, a customer's unlinked cheque that is not a deposit matches neither part and is
    // left out.
    sql += QStringLiteral(" AND ( (") + immediate + QStringLiteral(" OR ") + linked + QStringLiteral("))");
    if (grouped)
        sql += QStringLiteral(" GROUP BY ") + provFichier + QStringLiteral(",") + numDoc;
    // The ordering is on the same expressions as the grouping, so both shapes list documents in
    // the same order.
    sql += QStringLiteral(" ORDER BY ") + provFichier + QStringLiteral(" ,") + numDoc;
    return sql;
}

std::unique_ptr<dao::Recordset> ClsZodUzu::RequeteReglements(const QString& appProv, const QString& typeTiers,
    const vb::Variant& idTiers, const vb::Variant& d1, const vb::Variant& d2, bool flagEncaiss, bool grouped)
{
    if (!requireCompany())
        return nullptr;
    // Bad dates are refused before the SQL is built, because the SQL converts them.
    if (const QString bad = notADateRange(d1, d2); !bad.isEmpty()) {
        m_meserreur = bad;
        return nullptr;
    }
    const QString letter = letterOf(appProv);
    bool remis = false;
    bool remCB = false;
    // The remittance preferences are read only for collections, and REMIS or REMCB count only when
    // set to "O".
    if (flagEncaiss) {
        remis = app::startupServices().GetPref(QStringLiteral("REMIS")) == QLatin1String("O");
        remCB = app::startupServices().GetPref(QStringLiteral("REMCB")) == QLatin1String("O");
    }
    // A blank idTiers becomes an empty key, which means no key filter.
    const QString sql = PaymentsQuerySql(letter, typeTiers, text(idTiers), d1, d2, remis, remCB, grouped);
    // The trace always gets the exact text run, including when opening it fails.
    EcritTrace(sql);
    try {
        // The recordset belongs to the caller; on failure the caller gets null with Meserreur set.
        return companyDb()->OpenRecordset(sql);
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return nullptr;
    }
}

std::unique_ptr<dao::Recordset> ClsZodUzu::Tiers_GetRcsPointages(const QString& appProv, const QString& typeTiers,
    const vb::Variant& idTiers, const vb::Variant& d1, const vb::Variant& d2, const vb::Variant& flagEncaiss)
{
    // A blank flagEncaiss means no remittance preferences. The result is grouped, one total per
    // document.
    return RequeteReglements(appProv, typeTiers, idTiers, d1, d2, given(flagEncaiss) && flagEncaiss.toBool(), true);
}

std::unique_ptr<dao::Recordset> ClsZodUzu::Tiers_GetRcsEncaiss(const QString& appProv, const QString& typeTiers,
    const vb::Variant& idTiers, const vb::Variant& d1, const vb::Variant& d2)
{
    // Collections always apply the remittance preferences and list each payment with its date and
    // currency.
    return RequeteReglements(appProv, typeTiers, idTiers, d1, d2, true, false);
}

bool ClsZodUzu::Tiers_DelaiPaiement(int& delaiPrevu, int& delaiReel, const QString& appProv, const QString& typeTiers,
    const QString& idTiers, const vb::Variant& d1, const vb::Variant& d2)
{
    // The delays are reset first, so every false return leaves them at 0.
    delaiPrevu = 0;
    delaiReel = 0;
    if (!requireCompany())
        return false;
    if (const QString bad = notADateRange(d1, d2); !bad.isEmpty()) {
        m_meserreur = bad;
        return false;
    }
    const QString letter = letterOf(appProv);
    // The inner joins keep only payments linked to a due date; each linked pair is one row.
    QString sql = QStringLiteral("SELECT  Echeance.DateP, Echeance.DateE, Reglement.DateE as DateEnc,Reglement.Modep,"
                                 "Reglement.numRemise FROM Reglement INNER JOIN (Echeance INNER JOIN Lien ON "
                                 "Echeance.NumEch = Lien.NumEch) ON Reglement.NumRgl = Lien.NumRgl WHERE ");
    if (given(d1) && given(d2))
        sql += QStringLiteral(" (Reglement.DateR between ") + dateLiteral(d1) + QStringLiteral(" AND ") + dateLiteral(d2)
            + QStringLiteral(") and ");
    // The key condition is always added, even for an empty idTiers.
    sql += QStringLiteral(" Reglement.Typetiers = ") + JetQuote::text(typeTiers) + QStringLiteral(" AND Reglement.ProvApp= ")
        + JetQuote::text(letter) + keyCondition(letter, idTiers);
    try {
        std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(sql, dao::dbOpenSnapshot);
        long long planned = 0;
        long long real = 0;
        long rows = 0;
        // A missing date on either side counts as 0 days.
        auto days = [](const vb::Variant& from, const vb::Variant& to) -> long long {
            if (from.isNull() || to.isNull())
                return 0;
            return vb::DateDiff(QStringLiteral("d"), from.toDate(), to.toDate());
        };
        for (; !rs->isEOF(); rs->MoveNext()) {
            ++rows;
            const vb::Variant dateP = rs->value(QStringLiteral("DateP"));
            const vb::Variant dueDate = rs->value(QStringLiteral("DateE"));
            const vb::Variant collected = rs->value(QStringLiteral("DateEnc"));
            const QString mode = text(rs->value(QStringLiteral("Modep")));
            const bool remitted = core::NumericValue(rs->value(QStringLiteral("numRemise"))) != 0;
            planned += days(dateP, dueDate);
            vb::Variant settled;
            // The settlement date depends on the payment mode. For example, 'V' not yet remitted
            // uses the due date, while 'L' remitted and collected after its due date uses the
            // collection date.
            if (mode == QLatin1String("E") || mode == QLatin1String("C") || mode == QLatin1String("B")) {
                settled = collected;
            } else if (mode == QLatin1String("V") || mode == QLatin1String("P")) {
                settled = remitted ? collected : dueDate;
            } else if (mode == QLatin1String("L") || mode == QLatin1String("T") || mode == QLatin1String("R")) {
                if (!remitted)
                    settled = dueDate;
                else
                    settled = (!collected.isNull() && !dueDate.isNull() && collected.toDate() > dueDate.toDate()) ? collected
                                                                                                                   : dueDate;
            }
            // A mode outside these lists adds 0 days to the real delay but still counts in the
            // divisor.
            if (!settled.isEmpty())
                real += days(dateP, settled);
        }
        // With no linked payment there is no average, so false is returned while Meserreur keeps
        // whatever it held.
        if (rows == 0)
            return false;
        // The average is rounded to 2 decimals, then to the nearest whole day. For example, 95
        // days over 2 rows gives 47.5, which becomes 48.
        delaiPrevu = static_cast<int>(std::lround(core::RoundDecimals(double(planned) / rows, 2)));
        delaiReel = static_cast<int>(std::lround(core::RoundDecimals(double(real) / rows, 2)));
        return true;
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return false;
    }
}

std::optional<long> ClsZodUzu::Tiers_GetNbreImpaye(const QString& appProv, const QString& typeTiers,
    const QString& idTiers, const vb::Variant& d1, const vb::Variant& d2)
{
    if (!requireCompany())
        return std::nullopt;
    if (const QString bad = notADateRange(d1, d2); !bad.isEmpty()) {
        m_meserreur = bad;
        return std::nullopt;
    }
    const QString letter = letterOf(appProv);
    // Only payments flagged unpaid are counted.
    QString sql = QStringLiteral("SELECT Count(*) From Reglement Where Reglement.Flimpaye <> 0");
    if (given(d1) && given(d2))
        sql += QStringLiteral(" And Reglement.DateR between ") + dateLiteral(d1) + QStringLiteral(" AND ") + dateLiteral(d2);
    sql += QStringLiteral(" AND Reglement.Typetiers = ") + JetQuote::text(typeTiers)
        + QStringLiteral(" AND Reglement.ProvApp= ") + JetQuote::text(letter) + keyCondition(letter, idTiers);
    try {
        std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(sql, dao::dbOpenSnapshot);
        // Count(*) always returns one row, so a 0 here was really counted.
        return rs->value(0).toLong();
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return std::nullopt;
    }
}

vb::Variant ClsZodUzu::Tiers_GetlastDateRgl(const QString& appProv, const QString& typeTiers, const QString& idTiers,
    const vb::Variant& d1, const vb::Variant& d2)
{
    if (!requireCompany())
        return {};
    if (const QString bad = notADateRange(d1, d2); !bad.isEmpty()) {
        m_meserreur = bad;
        return {};
    }
    const QString letter = letterOf(appProv);
    // TOP 1 with the descending DateR ordering gives the latest payment.
    QString sql = QStringLiteral("SELECT TOP 1 Reglement.* From Reglement  WHERE Reglement.Typetiers = ")
        + JetQuote::text(typeTiers) + QStringLiteral(" AND Reglement.ProvApp= ") + JetQuote::text(letter)
        + keyCondition(letter, idTiers);
    if (given(d1) && given(d2))
        sql += QStringLiteral(" And Reglement.DateR between ") + dateLiteral(d1) + QStringLiteral(" AND ") + dateLiteral(d2);
    sql += QStringLiteral(" Order By Reglement.DATER DESC");
    try {
        std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(sql, dao::dbOpenSnapshot);
        // When no payment matches, a blank variant is returned and Meserreur is left untouched.
        return rs->isEOF() ? vb::Variant() : rs->value(QStringLiteral("DateR"));
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return {};
    }
}

bool ClsZodUzu::IsEcheancesModifiables(const vb::Variant& appProv, const vb::Variant& idProvFic,
    const vb::Variant& idTiers, const vb::Variant& idEch, const vb::Variant& numEch)
{
    // Without idEch, false comes back before requireCompany, with Meserreur untouched.
    if (!given(idEch) || !requireCompany())
        return false;
    // The letter comes from the client's own code, m_appClient, not from appProv.
    const QString letter = letterOf(m_appClient);
    // A type the client leaves out is the query's own default, a customer's, never "no type".
    const std::optional<QString> type = given(idTiers) ? std::optional<QString>(text(idTiers)) : std::nullopt;
    std::optional<bool> free;
    QString error;
    // For letter "C", idEch and numEch are entry numbers and must fall within the field's range.
    // numEch is optional and narrows the check to one due date.
    if (letter == QLatin1String("C")) {
        const std::optional<qint32> entry = entryNumber(idEch, QStringLiteral("idEch"), error);
        std::optional<qint32> number;
        if (entry && given(numEch))
            number = entryNumber(numEch, QStringLiteral("NumEch"), error);
        // Either parse failure leaves its reason in error.
        if (!entry || (given(numEch) && !number)) {
            m_meserreur = error;
            return false;
        }
        // Other letters pass idEch as document text.
        free = link::SettledAmountsQuery(letter, text(idProvFic), type, std::nullopt, *entry, number, &error);
    } else
        free = link::SettledAmountsQuery(letter, text(idProvFic), type, text(idEch), std::nullopt, std::nullopt, &error);
    // nullopt means the query itself failed.
    if (!free) {
        m_meserreur = error;
        return false;
    }
    // True means no amount of these due dates is settled, which is what EcheancesSuppr requires
    // before deleting.
    return *free;
}

bool ClsZodUzu::IsTiersSupprimable(const QString& typeTiers, const QString& idTiers, const vb::Variant& appProv)
{
    if (!requireCompany())
        return false;
    // The index, key column and letter all follow m_appClient.
    const QString letter = letterOf(m_appClient);
    const bool byAccount = letter == QLatin1String("C");
    const QString label = business::TiersTypeLabel(typeTiers);
    struct Table {
        const char* name;
        QString text;
    };
    const Table tables[] = {
        { "Echeance", QStringLiteral("Des échéances sont rattachées à ce ") + label },
        { "Reglement", QStringLiteral("Des règlements sont rattachés à ce ") + label },
    };
    try {
        for (const Table& t : tables) {
            // The message of the table being searched is kept in m_texteErreur.
            m_texteErreur = t.text;
            // Seek needs a table-type recordset opened with an index.
            std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(QString::fromLatin1(t.name), dao::dbOpenTable);
            rs->setIndex(byAccount ? QStringLiteral("TypeCompte") : QStringLiteral("TypeCode"));
            // Seek ">=" stops on the first key at or after the type and id, so the fields are
            // compared again to confirm an exact, case-insensitive match.
            rs->Seek(QStringLiteral(">="), vb::Variant(typeTiers), vb::Variant(idTiers));
            if (!rs->NoMatch() && !rs->isEOF()
                && rs->value(QStringLiteral("TypeTiers")).toString().compare(typeTiers, Qt::CaseInsensitive) == 0
                && text(rs->value(byAccount ? QStringLiteral("Compte") : QStringLiteral("Code")))
                        .compare(idTiers, Qt::CaseInsensitive)
                    == 0) {
                m_meserreur = m_texteErreur;
                return false;
            }
        }
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return false;
    }
    // True only when neither table holds a row for this third party.
    return true;
}

bool ClsZodUzu::EcheancesSuppr(const vb::Variant& appProv, const vb::Variant& idProvFic, const vb::Variant& idTiers,
    const vb::Variant& idEch, const vb::Variant& flagVerif, const vb::Variant& majDuTiers)
{
    if (!given(idEch) || !requireCompany())
        return false;
    // Verification is off unless asked for, while posting to the third party's balance is on
    // unless refused.
    const bool verify = given(flagVerif) && flagVerif.toBool();
    const bool post = !given(majDuTiers) || majDuTiers.toBool();
    // The letter follows m_appClient, as in IsEcheancesModifiables.
    const QString letter = letterOf(m_appClient);
    // An entry's due dates are of kind "E" when the client names none, for the check as for the
    // deletion: a walk on another kind would find nothing and report them deleted.
    QString kind = text(idProvFic);
    if (kind.isEmpty() && letter == QLatin1String("C"))
        kind = QStringLiteral("E");
    // A customer's when the client names no type, for the check as for the deletion.
    const QString type = given(idTiers) ? text(idTiers) : QStringLiteral("C");
    const QString document = text(idEch);
    std::optional<qint32> entry;
    // The entry number is parsed once here, because both the check and the selection below use it
    // for letter "C".
    if (letter == QLatin1String("C")) {
        QString reason;
        entry = entryNumber(idEch, QStringLiteral("idEch"), reason);
        if (!entry) {
            m_meserreur = reason;
            return false;
        }
    }
    // The settled-amount check runs on the same kind and type as the deletion.
    if (verify) {
        QString error;
        const std::optional<bool> free = letter == QLatin1String("C")
            ? link::SettledAmountsQuery(letter, kind, type, std::nullopt, *entry,
                  std::nullopt, &error)
            : link::SettledAmountsQuery(letter, kind, type, document, std::nullopt, std::nullopt, &error);
        if (!free) {
            m_meserreur = error;
            return false;
        }
        if (!*free) {
            m_meserreur = QStringLiteral("Des échéances de ce document sont réglées.");
            return false;
        }
    }
    // One transaction around the whole document: its due dates go together or not at all.
    business::RecordTransaction transaction(business::recordServices().Transactions());
    try {
        // The numbers are collected first, and the recordset is closed by the end of the block
        // before the deletions change Echeance.
        std::vector<qint32> numbers;
        {
            const QString sql = QStringLiteral("SELECT NumEch FROM Echeance WHERE Provapp = ") + JetQuote::text(letter)
                + QStringLiteral(" AND provFic = ") + JetQuote::text(kind) + QStringLiteral(" AND TypeTiers = ")
                + JetQuote::text(type)
                + (letter == QLatin1String("C")
                        ? QStringLiteral(" AND NumEcr = ") + JetQuote::integer(*entry)
                        : QStringLiteral(" AND NumGest = ") + JetQuote::text(document))
                + QStringLiteral(" ORDER BY NumEch");
            // When no due date matches, nothing is deleted and the result is the commit's.
            std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(sql, dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                numbers.push_back(rs->value(0).toLong());
        }
        // Each deletion uses its own record object, with messages off and the client's rights.
        for (qint32 number : numbers) {
            std::unique_ptr<receivables::ClsEch> due = Cls_Ech();
            // The check above may be stale by now: each deletion checks the row as stored.
            if (!due->Supprime(number, {}, false, post, verify)) {
                // Reading the object's error clears it: once.
                const QString refusal = due->Meserreur();
                m_meserreur = refusal.isEmpty()
                    ? QStringLiteral("L'échéance ") + QString::number(number) + QStringLiteral(" n'a pu être supprimée.")
                    : refusal;
                // A single refused due date undoes the deletions already made.
                transaction.rollback();
                return false;
            }
        }
        // The commit's own result is returned, so a failed commit reads as a failure.
        return transaction.commit();
    } catch (const std::exception& e) {
        // Errors raised mid-way also undo the whole document.
        transaction.rollback();
        m_meserreur = errorText(e);
        return false;
    }
}

bool ClsZodUzu::ExisteAcompte(const vb::Variant& appProv, const vb::Variant& idProvFic, const vb::Variant& idTiers,
    const vb::Variant& idNumGest)
{
    // Without idNumGest, false comes back with Meserreur untouched.
    if (!given(idNumGest) || !requireCompany())
        return false;
    // Unlike its neighbours, this member honours appProv and falls back to the client's code only
    // when appProv is blank.
    const QString client = text(appProv).isEmpty() ? m_appClient : text(appProv);
    const QString letter = letterOf(client);
    const QString sql = QStringLiteral("SELECT reglement.* FROM reglement WHERE reglement.provapp = ") + JetQuote::text(letter)
        + QStringLiteral(" AND reglement.provfic = ") + JetQuote::text(text(idProvFic))
        + QStringLiteral(" AND reglement.typetiers = ") + JetQuote::text(text(idTiers))
        + QStringLiteral(" AND reglement.numgest = ") + JetQuote::text(text(idNumGest))
        + QStringLiteral(" AND reglement.flacompte = true ");
    try {
        std::unique_ptr<dao::Recordset> rs = companyDb()->OpenRecordset(sql, dao::dbOpenSnapshot);
        // True when at least one deposit payment exists for this document.
        return !rs->isEOF();
    } catch (const std::exception& e) {
        m_meserreur = errorText(e);
        return false;
    }
}

} // namespace fo::automation
