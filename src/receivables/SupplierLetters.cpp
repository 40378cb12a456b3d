// Supplier payment runs.
#include "SupplierLetters.h"

#include "ClsReg.h"
#include "ReceivablesRules.h"
#include "business/RecordServices.h"
#include "core/stations/StationTransactions.h"
#include "core/data/ValueHelpers.h"
#include "link/ThirdParties.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

#include <QSet>

namespace fo::receivables {

using business::recordServices;
using jet::JetQuote;

namespace {

// Null fields read as an empty string, so callers can compare or concatenate without testing for
// null first.
QString textOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() ? QString() : v.toString();
}

// Null amounts read as zero. This keeps a sum such as the amount left on a due date defined when
// interest or the paid amount was never filled.
vb::Currency currencyOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

// Falls back to "E" when the company has no currency set. Every conversion here and the grouped
// payment use this value.
QString companyCurrency()
{
    const QString c = recordServices().CompanyCurrency();
    return c.isEmpty() ? QStringLiteral("E") : c;
}

// Converts an amount from the given currency into the company currency at the given date, then
// rounds it to the company's decimals. Every caller passes the due date as the rate date.
vb::Currency toCompany(vb::Currency amount, vb::Date date, const QString& from)
{
    const int n = recordServices().CompanyDecimals();
    return core::RoundDecimals(receivablesServices().ConvertAmount(amount, date, from, companyCurrency(), n), n);
}

// Looks the supplier up through the third-party link of the application that produced the due
// date. found stays false when the supplier is not found or the lookup raises a runtime error, and
// every text field is then empty, so letters print blanks instead of stopping.
SupplierValues linkedSupplier(const QString& provApp, const QString& code, const QString& compte)
{
    SupplierValues out;
    link::DescTiers map;
    link::ReadThirdPartyRecord(provApp, QStringLiteral("F"), map);
    std::unique_ptr<dao::Recordset> tiers, adresse;
    try {
        if (!link::FindThirdParty(provApp, QStringLiteral("F"), code, compte, map, tiers, adresse))
            return out;
        link::CopyThirdPartyValues(tiers.get(), adresse.get(), map);
    } catch (const vb::RuntimeError&) {
        return out;
    }
    const link::ValeursTiers& v = map.Valeurs;
    out.found = true;
    out.nom = v.ValNom;
    out.adresse = v.ValAdresse;
    out.suite = v.ValSuite;
    out.codePostal = v.ValCodePostal;
    out.ville = v.ValVille;
    out.domiciliation = v.ValDomiciliation;
    out.banque = v.ValBanque;
    out.guichet = v.ValGuichet;
    out.compteBqe = v.ValCompteBqe;
    out.cleRib = v.ValCleRib;
    out.telephone = v.ValTelephone;
    out.fax = v.ValFax;
    out.civilite = v.ValCivilite;
    out.pays = v.ValPays;
    out.portable = v.ValPortable;
    out.email = v.ValEMail;
    out.interlocuteur = v.ValInterlocuteur;
    out.famille = v.ValFamille;
    return out;
}

// Returns empty bank details when there is no database, the code is blank or no journal has that
// code. Only the first matching journal row is read.
JournalBank journalOf(const QString& code)
{
    JournalBank out;
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db || code.trimmed().isEmpty())
        return out;
    std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
        QStringLiteral("SELECT * FROM Journaux WHERE Code = ") + JetQuote::text(code.trimmed()), dao::dbOpenSnapshot);
    if (rs->isEOF())
        return out;
    out.guichet = textOf(*rs, QStringLiteral("Guichet"));
    out.compteBqe = textOf(*rs, QStringLiteral("CompteBqe"));
    out.domi = textOf(*rs, QStringLiteral("Domi"));
    out.banque = textOf(*rs, QStringLiteral("Banque"));
    out.rib = textOf(*rs, QStringLiteral("Rib"));
    return out;
}

// Left-pads with zeros up to width and never truncates: 121 at width 6 gives "000121", while
// 1234567 at width 6 stays "1234567".
QString zeroPad(qint64 number, int width)
{
    const QString digits = QString::number(number);
    return digits.size() >= width ? digits : QString(width - digits.size(), QLatin1Char('0')) + digits;
}

} // namespace

// A single instance, created on first call. When its supplier or journal hook is set, that hook
// replaces the database lookup used by the letters and by the payment run.
LetterServices& letterServices()
{
    static LetterServices services;
    return services;
}

// Kinds 1 and 2 are named; any other value, negative included, falls to cheque letters, and
// typeEdition is rewritten to 0 so callers can switch on it. The bank preference key appends the
// mode letter, e.g. "BQUEF" plus "V" for transfers.
LetterKind LetterKindOf(int typeEdition)
{
    LetterKind k;
    k.typeEdition = typeEdition;
    switch (typeEdition) {
    case 1:
        k.reportType = QStringLiteral("LETTRAIT");
        k.windowTitle = QStringLiteral("Edition des lettres traites");
        k.runTitle = QStringLiteral("Edition de lettres traites");
        k.modeLetter = QStringLiteral("T");
        k.helpContext = 6273;
        break;
    case 2:
        k.reportType = QStringLiteral("ORDREVIR");
        k.windowTitle = QStringLiteral("Edition des avis de virements");
        k.runTitle = QStringLiteral("Edition d'ordres de virement");
        k.modeLetter = QStringLiteral("V");
        k.helpContext = 6274;
        break;
    default:
        k.typeEdition = 0;
        k.reportType = QStringLiteral("LETCHEQU");
        k.windowTitle = QStringLiteral("Edition des lettres chèques");
        k.runTitle = QStringLiteral("Edition de lettres chèques");
        k.modeLetter = QStringLiteral("C");
        k.helpContext = 6272;
        break;
    }
    k.bankPrefKey = QStringLiteral("BQUEF") + k.modeLetter;
    return k;
}

// Builds the query of candidate supplier due dates for a letter kind. It keeps only due dates
// still owing something, in the payment modes the kind prints, due on or before the print date,
// and inside the period when one is given. Each non-blank extra condition goes in its own
// parentheses, so an OR inside it cannot widen the query.
QString LetterCandidateSql(int typeEdition, const QString& periodClause, vb::Date printDate,
    const QString& codeCondition, const QString& accountCondition, const QString& filterWhere)
{
    // A due date is a candidate when the amount paid differs from amount plus interest, both in
    // its own currency, so overpaid ones appear as well.
    QString condition = QStringLiteral("(Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) <> 0");
    // Goes through LetterKindOf so that an unknown kind selects cheque due dates, matching the
    // titles and report.
    switch (LetterKindOf(typeEdition).typeEdition) {
    case 0:
        condition += QStringLiteral(" AND Echeance.Modep = \"C\"");
        break;
    case 1:
        condition += QStringLiteral(" AND (Echeance.Modep = \"T\" or Echeance.Modep = \"R\")");
        break;
    default:
        condition += QStringLiteral(" AND Echeance.ModeP = \"V\"");
        break;
    }
    condition += QStringLiteral(" AND Echeance.TypeTiers = 'F'");
    const QString upTo = QStringLiteral("echeance.datee <= ") + JetQuote::date(printDate);
    // With a period clause, the clause and the date limit are joined by AND inside one pair of
    // parentheses, e.g. "(period and echeance.datee <= date)".
    condition += QStringLiteral(" AND ")
        + (periodClause.trimmed().isEmpty() ? QLatin1Char('(') + upTo + QLatin1Char(')')
                                            : QLatin1Char('(') + periodClause.trimmed() + QStringLiteral(" and ") + upTo + QLatin1Char(')'));
    for (const QString& extra : { codeCondition, accountCondition, filterWhere })
        if (!extra.trimmed().isEmpty())
            condition += QStringLiteral(" AND (") + extra.trimmed() + QLatin1Char(')');
    // Sorted by account without its index: ordered by it, the planner reads every supplier due
    // date even when a code criterion names a few; the number keeps the order of equal dates.
    return QStringLiteral("SELECT * from Echeance WHERE ") + condition + QStringLiteral(" ORDER BY +Compte,datee,NumEch ;");
}

// Replaces the list with the query's rows in the order the query returns them. The grouping of the
// payment run relies on that order keeping a supplier's due dates together.
void SupplierLetterRun::ReadCandidates(dao::Database& db, const QString& sql)
{
    lines.clear();
    std::unique_ptr<dao::Recordset> rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        LetterLine l;
        l.numEch = rs->value(QStringLiteral("NumEch")).toLong();
        l.code = textOf(*rs, QStringLiteral("Code"));
        l.compte = textOf(*rs, QStringLiteral("Compte"));
        l.refDoc = textOf(*rs, QStringLiteral("Refdoc"));
        l.libelle = textOf(*rs, QStringLiteral("Libelle"));
        l.provApp = textOf(*rs, QStringLiteral("Provapp"));
        l.codeDevise = textOf(*rs, QStringLiteral("CodeDevise"));
        const vb::Variant d = rs->value(QStringLiteral("DateE"));
        // A null or empty due date becomes a default date, which is then used as the conversion
        // date of the company amount.
        l.dateE = d.isNull() || d.isEmpty() ? vb::Date() : d.toDate();
        // What is still owed in the due date's currency: amount plus interest, less what is paid.
        // remaining holds the same value in company currency.
        l.remainingDev = currencyOf(*rs, QStringLiteral("MontantDev")) + currencyOf(*rs, QStringLiteral("MontantInteret"))
            - currencyOf(*rs, QStringLiteral("montantRglDev"));
        l.remaining = toCompany(l.remainingDev, l.dateE, l.codeDevise);
        lines.push_back(l);
    }
}

// Linear search that returns the first line with that number, or null. The pointer stays valid
// only while lines is not changed.
const LetterLine* SupplierLetterRun::lineOf(qint32 numEch) const
{
    for (const LetterLine& l : lines)
        if (l.numEch == numEch)
            return &l;
    return nullptr;
}

// Joins the selected due dates into one OR condition. With 57 and 60 selected, " OR
// (Echeance.Numech = 57)  OR (Echeance.Numech = 60) " loses its leading " OR " and its outer
// spaces.
QString SupplierLetterRun::SelectionCondition() const
{
    QString text;
    for (const LetterLine& l : lines)
        if (l.selected)
            text += QStringLiteral(" OR (Echeance.Numech = ") + JetQuote::integer(l.numEch) + QStringLiteral(") ");
    // With nothing selected, a condition on number 0 is returned, so the caller never receives an
    // empty condition.
    if (text.isEmpty())
        text = QStringLiteral(" OR (Echeance.Numech = 0) ");
    return text.mid(4).trimmed();
}

// Sums one total over the selected lines of one account, in company currency and rounded to
// company decimals: 12 is amount, 13 interest, 14 and 15 amount plus interest, 16 what is left.
// Any other type gives zero.
vb::Currency SupplierLetterRun::GetTotal(const QString& compte, int typeTotal) const
{
    if (typeTotal < 12 || typeTotal > 16)
        return {};
    std::shared_ptr<dao::Database> db = recordServices().Database();
    vb::Currency total;
    const int n = recordServices().CompanyDecimals();
    for (const LetterLine& l : lines) {
        if (!l.selected || l.compte != compte)
            continue;
        // Read again: the letter prints what the database holds now.
        vb::Currency dev, interet, regle;
        QString devise = l.codeDevise;
        vb::Date date = l.dateE;
        // Without a database the amounts stay zero, so every total is zero, and a due date deleted
        // since loading is skipped. The currency is read again, but the conversion date is the one
        // loaded with the line.
        if (db) {
            std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
                QStringLiteral("SELECT * FROM Echeance WHERE NumEch = ") + JetQuote::integer(l.numEch), dao::dbOpenSnapshot);
            if (rs->isEOF())
                continue;
            dev = currencyOf(*rs, QStringLiteral("MontantDev"));
            interet = currencyOf(*rs, QStringLiteral("MontantInteret"));
            regle = currencyOf(*rs, QStringLiteral("montantRglDev"));
            devise = textOf(*rs, QStringLiteral("CodeDevise"));
        }
        switch (typeTotal) {
        case 12:
            total += toCompany(dev, date, devise);
            break;
        case 13:
            total += toCompany(interet, date, devise);
            break;
        case 14:
        case 15:
            total += toCompany(dev + interet, date, devise);
            break;
        default:
            total += toCompany(dev + interet - regle, date, devise);
            break;
        }
    }
    return core::RoundDecimals(total, n);
}

// An account's cheque number is the first number typed plus the account's rank among the selected
// lines' accounts, padded to the typed width: with "000120" typed, the second account gets
// "000121". Returns empty when the typed text is not a whole number or the account has no selected
// line.
QString SupplierLetterRun::GetNumCheque(const QString& compte) const
{
    const QString typed = settings.firstCheque.trimmed();
    bool ok = false;
    const qint64 first = typed.toLongLong(&ok);
    if (!ok)
        return {};
    QStringList order;
    for (const LetterLine& l : lines)
        if (l.selected && !order.contains(l.compte))
            order << l.compte;
    const qsizetype index = order.indexOf(compte);
    if (index < 0)
        return {};
    return zeroPad(first + index, int(typed.size()));
}

// Fills the five totals for types 12 to 16 in order, so fieldValue finds type t at index t - 12,
// then sets the account's cheque number.
void SupplierLetterRun::computeSupplier(const QString& compte)
{
    for (int t = 0; t < 5; ++t)
        m_totals[t] = GetTotal(compte, 12 + t);
    m_cheque = GetNumCheque(compte);
}

// Keeps only the last supplier read, so consecutive lines of one supplier cost a single lookup.
// The key joins code, account and application with a unit separator to keep the parts apart.
const SupplierValues& SupplierLetterRun::supplierOf(const LetterLine& line)
{
    const QString key = line.code + QLatin1Char('\x1f') + line.compte + QLatin1Char('\x1f') + line.provApp;
    if (key != m_supplierKey) {
        m_supplierKey = key;
        m_supplier = letterServices().supplier ? letterServices().supplier(line.provApp, line.code, line.compte)
                                               : linkedSupplier(line.provApp, line.code, line.compte);
    }
    return m_supplier;
}

// The report engine's message protocol. 0 resets the run state, 1 starts a printing, 8 and 9 give
// the selection condition and order, 2 carries an action with a value, 6 refreshes the current
// supplier, and 3 asks for a field value. 4 and 5 are answered with 0, and any other message
// returns an empty variant.
vb::Variant SupplierLetterRun::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    // A missing argument reads as an empty variant instead of going out of range.
    auto arg = [&](size_t i) { return i < ARG.size() ? ARG[i] : vb::Variant(); };
    switch (Msg) {
    case 0:
        m_cheque.clear();
        m_currentSupplier.clear();
        for (vb::Currency& t : m_totals)
            t = {};
        m_printFlag = false;
        m_currentEch = 0;
        return vb::Variant(qint16(0));
    case 1:
        // Forgetting the cached supplier makes the first letter of a printing read its supplier
        // again.
        m_supplierKey.clear();
        // For kinds that number cheques, the number starts at the first one typed, before any
        // supplier is computed.
        if (LetterKindOf(settings.typeEdition).chequeNumber())
            m_cheque = settings.firstCheque;
        return vb::Variant(qint16(0));
    case 8:
        return vb::Variant(SelectionCondition());
    case 9:
        return vb::Variant(SelectionOrder());
    case 2: {
        const QString action = arg(0).isNull() ? QString() : arg(0).toString().trimmed().toUpper();
        const vb::Variant value = arg(1);
        if (action == QLatin1String("TESTER")) {
            const QString compte = value.isNull() ? QString() : value.toString();
            // Each new supplier gets its totals and number when its letter starts.
            if (m_currentSupplier.isEmpty() || compte != m_currentSupplier)
                computeSupplier(compte);
            m_currentSupplier = compte;
        } else if (action == QLatin1String("LIRE")) {
            const qint32 n = value.isNull() ? 0 : value.toLong();
            if (n != 0)
                m_currentEch = n;
        } else if (action == QLatin1String("FLAGIMPR")) {
            m_printFlag = true;
        } else if (action == QLatin1String("FLAGNONIMPR")) {
            // The flag is set only when the value names the current due date, which must not be 0.
            // Any other value clears it, which masks the amounts again.
            m_printFlag = !value.isNull() && value.toLong() == m_currentEch && m_currentEch != 0;
        }
        return vb::Variant(qint16(0));
    }
    case 6:
        // Computing again picks up what the database holds now for the current account.
        if (!m_currentSupplier.isEmpty())
            computeSupplier(m_currentSupplier);
        m_printFlag = true;
        return vb::Variant(qint16(0));
    case 3:
        return fieldValue(arg(0).isNull() ? 0 : arg(0).toLong(), arg(1));
    case 4:
    case 5:
        return vb::Variant(qint16(0));
    default:
        return {};
    }
}

// Answers one field of the letter for the due date named by key, or for the current due date when
// key is null or empty.
vb::Variant SupplierLetterRun::fieldValue(int field, const vb::Variant& key)
{
    // Masked fields are the print date, the cheque number, the five totals and the bank details.
    // Until the print flag is set they return X strings of fixed width: 10 for fields 10, 71 and
    // 74, 15 for 11, 7 for 70, 72 and 73, and 13 for the totals.
    const bool masked = (field >= 10 && field <= 16) || (field >= 70 && field <= 74);
    if (masked && !m_printFlag) {
        int width = 13;
        if (field == 10 || field == 71 || field == 74)
            width = 10;
        else if (field == 11)
            width = 15;
        else if (field == 70 || field == 72 || field == 73)
            width = 7;
        return vb::Variant(QString(width, QLatin1Char('X')));
    }
    switch (field) {
    case 1:
        return vb::Variant(settings.periodName);
    case 2:
        return vb::Variant(settings.dateFrom);
    case 3:
        return vb::Variant(settings.dateTo);
    case 5:
        return vb::Variant(settings.codeCriteria);
    case 6:
        return vb::Variant(settings.accountCriteria);
    case 10:
        return vb::Variant(settings.printDate);
    case 11:
        return vb::Variant(m_cheque);
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return vb::Variant(m_totals[field - 12]);
    default:
        break;
    }
    if (field >= 70 && field <= 74) {
        // The bank journal is read on the first request and kept for the rest of the run. Fields
        // 70 to 74 then give guichet, compteBqe, domi, banque and rib, in that order.
        if (!m_journalRead) {
            m_journal = letterServices().journal ? letterServices().journal(settings.bank) : journalOf(settings.bank);
            m_journalRead = true;
        }
        const QString values[] = { m_journal.guichet, m_journal.compteBqe, m_journal.domi, m_journal.banque, m_journal.rib };
        return vb::Variant(values[field - 70]);
    }
    const qint32 numEch = key.isNull() || key.isEmpty() ? m_currentEch : key.toLong();
    // Fields 20 to 24 read the due date again at each request. 20 and 21 convert amount and
    // interest. 22 converts each part separately and then rounds the sum, so it can differ by one
    // rounding unit from converting the sum. 23 and 24 stay in the due date's currency but are
    // rounded to the company's decimals.
    if (field >= 20 && field <= 24) {
        std::shared_ptr<dao::Database> db = recordServices().Database();
        if (!db)
            return {};
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM Echeance WHERE NumEch = ") + JetQuote::integer(numEch), dao::dbOpenSnapshot);
        if (rs->isEOF())
            return vb::Variant(vb::Currency());
        const vb::Currency dev = currencyOf(*rs, QStringLiteral("MontantDev"));
        const vb::Currency interet = currencyOf(*rs, QStringLiteral("MontantInteret"));
        const vb::Currency regle = currencyOf(*rs, QStringLiteral("montantRglDev"));
        const QString devise = textOf(*rs, QStringLiteral("CodeDevise"));
        const vb::Variant d = rs->value(QStringLiteral("DateE"));
        const vb::Date date = d.isNull() || d.isEmpty() ? vb::Date() : d.toDate();
        const int n = recordServices().CompanyDecimals();
        switch (field) {
        case 20:
            return vb::Variant(toCompany(dev, date, devise));
        case 21:
            return vb::Variant(toCompany(interet, date, devise));
        case 22:
            return vb::Variant(core::RoundDecimals(toCompany(dev, date, devise) + toCompany(interet, date, devise), n));
        case 23:
            return vb::Variant(core::RoundDecimals(dev + interet, n));
        default:
            return vb::Variant(core::RoundDecimals(dev + interet - regle, n));
        }
    }
    // Supplier fields are answered only for due dates in the loaded list, through the one-supplier
    // cache.
    const LetterLine* line = lineOf(numEch);
    if (line && ((field >= 32 && field <= 43) || (field >= 60 && field <= 65))) {
        const SupplierValues& s = supplierOf(*line);
        switch (field) {
        case 32: return vb::Variant(s.nom);
        case 33: return vb::Variant(s.adresse);
        case 34: return vb::Variant(s.suite);
        case 35: return vb::Variant(s.codePostal);
        case 36: return vb::Variant(s.ville);
        case 37: return vb::Variant(s.domiciliation);
        case 38: return vb::Variant(s.banque);
        case 39: return vb::Variant(s.guichet);
        case 40: return vb::Variant(s.compteBqe);
        case 41: return vb::Variant(s.cleRib);
        case 42: return vb::Variant(s.telephone);
        case 43: return vb::Variant(s.fax);
        case 60: return vb::Variant(s.civilite);
        case 61: return vb::Variant(s.pays);
        case 62: return vb::Variant(s.portable);
        case 63: return vb::Variant(s.email);
        case 64: return vb::Variant(s.interlocuteur);
        case 65: return vb::Variant(s.famille);
        default: break;
        }
    }
    // Any field not answered above returns the key unchanged, or the field number as a 16-bit
    // integer when there is no key.
    return key.isNull() ? vb::Variant(qint16(field)) : key;
}

// --- Payments ----------------------------------------------------------------------------------

bool SupplierLetterRun::CheckLetterRight() const
{
    // Kinds outside 0 to 2 check the cheque letter right, as LetterKindOf treats them.
    const int kind = settings.typeEdition >= 0 && settings.typeEdition <= 2 ? settings.typeEdition : 0;
    return recordServices().CheckRight(21 + kind);
}

bool SupplierLetterRun::CheckPaymentRight() const
{
    // Without payment generation, no right is needed.
    return !settings.generate || recordServices().CheckRight(62);
}

// Walks the selected lines in order and starts a new group each time code or account changes, then
// generates each group. A supplier whose lines are not consecutive is therefore handled as two
// groups. suppliers counts every group tried; payments counts only committed ones.
GenerationReport SupplierLetterRun::GenereReglement()
{
    GenerationReport report;
    if (!settings.generate)
        return report;
    std::vector<const LetterLine*> group;
    auto flush = [&] {
        if (!group.empty()) {
            ++report.suppliers;
            generateSupplier(group, report);
        }
        group.clear();
    };
    for (const LetterLine& l : lines) {
        if (!l.selected)
            continue;
        if (!group.empty() && (group.front()->code != l.code || group.front()->compte != l.compte))
            flush();
        group.push_back(&l);
    }
    flush();
    return report;
}

// Writes the group's payments in one transaction per supplier. Everything is checked again, then
// the payments and links are written and the bank's cheque counter is advanced. Any failure rolls
// the whole supplier back and adds one line to leftOut naming the supplier and the reason.
bool SupplierLetterRun::generateSupplier(const std::vector<const LetterLine*>& group, GenerationReport& report)
{
    const LetterKind kind = LetterKindOf(settings.typeEdition);
    const LetterLine& first = *group.front();
    // The supplier is named by its code, or by its account when the code is empty.
    const QString who = first.code.isEmpty() ? first.compte : first.code;
    business::RecordServices& services = recordServices();
    std::shared_ptr<dao::Database> db = services.Database();
    core::StationTransactions* transactions = services.Transactions();
    if (!db || !transactions || transactions->BeginTransaction() != core::StatusOk) {
        report.leftOut << who + QStringLiteral(" : la transaction n'a pas pu être ouverte");
        return false;
    }
    QString failure;
    int created = 0;
    try {
        // Inside the transaction nobody else writes: each due date is read again and must still
        // owe what its letter printed.
        const QString cheque = kind.chequeNumber() ? GetNumCheque(first.compte) : QString();
        struct Due {
            const LetterLine* line;
            vb::Currency remainingDev, remaining;
        };
        std::vector<Due> dues;
        for (const LetterLine* l : group) {
            std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
                QStringLiteral("SELECT * FROM Echeance WHERE NumEch = ") + JetQuote::integer(l->numEch), dao::dbOpenSnapshot);
            if (rs->isEOF()) {
                failure = QStringLiteral("l'échéance %1 n'existe plus").arg(l->refDoc);
                break;
            }
            const vb::Currency now = currencyOf(*rs, QStringLiteral("MontantDev"))
                + currencyOf(*rs, QStringLiteral("MontantInteret")) - currencyOf(*rs, QStringLiteral("montantRglDev"));
            // Any difference, up or down, from what was loaded stops the supplier, so a payment is
            // never written for an amount other than the one printed.
            if (now != l->remainingDev) {
                failure = QStringLiteral("l'échéance %1 a été réglée entre-temps").arg(l->refDoc);
                break;
            }
            dues.push_back({ l, now, toCompany(now, l->dateE, l->codeDevise) });
        }
        if (failure.isEmpty()) {
            // The bank was checked when the run was asked for; another station may have deleted
            // it or made it a cash desk since: no payment goes to a journal that is not a bank.
            std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
                QStringLiteral("SELECT Count(*) FROM Journaux WHERE FlCaisse = 0 AND Code = ")
                    + JetQuote::text(settings.bank.trimmed()),
                dao::dbOpenSnapshot);
            // An empty result and a count of 0 both mean there is no bank journal with that code.
            if (rs->isEOF() || rs->value(0).toLong() == 0)
                failure = QStringLiteral("la banque %1 n'existe plus").arg(settings.bank.trimmed());
        }
        if (failure.isEmpty() && !cheque.isEmpty()) {
            // Counts the supplier payments already recorded on this bank with the same cheque
            // number; a single one is enough to refuse.
            const long used = [&] {
                std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
                    QStringLiteral("SELECT Count(*) FROM Reglement WHERE TypeTiers = 'F' AND Journal = ")
                        + JetQuote::text(settings.bank.trimmed()) + QStringLiteral(" AND Cheque = ") + JetQuote::text(cheque),
                    dao::dbOpenSnapshot);
                return rs->isEOF() ? 0L : long(rs->value(0).toLong());
            }();
            if (used > 0)
                failure = QStringLiteral("le chèque N° %1 existe déjà").arg(cheque);
        }
        // The supplier is read only when every check passed. Its name goes into the label and its
        // bank details onto the payment.
        const SupplierValues supplier = failure.isEmpty()
            ? (letterServices().supplier ? letterServices().supplier(first.provApp, first.code, first.compte)
                                         : linkedSupplier(first.provApp, first.code, first.compte))
            : SupplierValues();
        // Creates and writes one supplier payment for the amount in the given currency, taking
        // reference, code, account and application from the line. Returns null when initialisation
        // fails, when the write does not report MajWritten, or when no payment number was given.
        auto newPayment = [&](vb::Currency amount, const QString& devise, const LetterLine& l) -> std::unique_ptr<ClsReg> {
            auto reg = std::make_unique<ClsReg>();
            reg->SetMessage(false);
            PaymentKeys keys;
            keys.typeTiers = QStringLiteral("F");
            keys.provApp = l.provApp;
            if (!reg->Init(0, keys))
                return nullptr;
            // The run links exactly the due dates chosen, whatever the matching preference says.
            reg->setLinksByCaller(true);
            reg->setVRefDoc(l.refDoc);
            reg->setVCode(l.code);
            reg->setVCompte(l.compte);
            reg->setVDateR(vb::Variant(settings.printDate));
            reg->setVModeP(kind.modeLetter);
            QString label;
            // A cheque payment takes the cheque number and falls due on the print date; drafts and
            // transfers fall due on the line's due date.
            if (kind.modeLetter == QLatin1String("C")) {
                reg->setVCheque(cheque);
                label = QStringLiteral("Règlement chèque N° ") + cheque + QStringLiteral(" (") + supplier.nom + QLatin1Char(')');
                reg->setVDateE(vb::Variant(settings.printDate));
            } else {
                label = (kind.modeLetter == QLatin1String("T") ? QStringLiteral("Règlement Traite (") : QStringLiteral("Règlement Virement ("))
                    + supplier.nom + QLatin1Char(')');
                reg->setVDateE(vb::Variant(l.dateE));
            }
            reg->setVLibelle(label.left(50));
            reg->setVDomi(supplier.domiciliation);
            reg->setVRib(1, supplier.banque);
            reg->setVRib(2, supplier.guichet);
            reg->setVRib(3, supplier.compteBqe);
            reg->setVRib(4, supplier.cleRib);
            reg->setVCodeDev(devise);
            reg->setVMtDev(amount);
            reg->setVJournal(settings.bank.trimmed());
            if (reg->Maj() != business::MajWritten || reg->vNumRgl() == 0)
                return nullptr;
            return reg;
        };
        // Grouped mode writes one payment for the sum of the company amounts, then links each due
        // date with its company amount and its own-currency amount. Two due dates left at 100 and
        // 50 in company currency give one payment of 150.
        if (failure.isEmpty() && settings.grouping) {
            // One payment in the company currency for the whole letter.
            vb::Currency total;
            for (const Due& d : dues)
                total += d.remaining;
            std::unique_ptr<ClsReg> reg = newPayment(total, companyCurrency(), first);
            if (!reg)
                failure = QStringLiteral("le règlement n'a pas pu être écrit");
            // The loop stops at the first refused link. When no payment was written it does not
            // run, because failure is already set.
            for (size_t i = 0; failure.isEmpty() && i < dues.size(); ++i)
                if (!reg->MajLien(dues[i].line->numEch, dues[i].remaining, dues[i].remainingDev))
                    failure = QStringLiteral("le lien avec l'échéance %1 n'a pas pu être écrit").arg(dues[i].line->refDoc);
            if (failure.isEmpty())
                created = 1;
        } else if (failure.isEmpty()) {
            // Otherwise each due date gets its own payment, in its own currency, for what it still
            // owes, and the link uses that amount on both sides. The first refusal stops the
            // supplier.
            for (const Due& d : dues) {
                std::unique_ptr<ClsReg> reg = newPayment(d.remainingDev, d.line->codeDevise, *d.line);
                if (!reg || !reg->MajLien(d.line->numEch, d.remainingDev, d.remainingDev)) {
                    failure = QStringLiteral("le règlement de l'échéance %1 n'a pas pu être écrit").arg(d.line->refDoc);
                    break;
                }
                ++created;
            }
        }
        // Runs only when a cheque number was used. The journal's stored counter is raised to the
        // used number plus one when it is lower, and report.nextCheque receives the larger of the
        // two.
        if (failure.isEmpty() && !cheque.isEmpty()) {
            // The journal's next number never goes back.
            std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(QStringLiteral("Journaux"), dao::dbOpenTable);
            rs->setIndex(QStringLiteral("Code"));
            rs->Seek(QStringLiteral("="), vb::Variant(settings.bank.trimmed()));
            if (!rs->NoMatch()) {
                const qint64 next = cheque.toLongLong() + 1;
                const vb::Variant stored = rs->value(QStringLiteral("Cheque"));
                // The counter is stored as a floating-point number and read back as a whole one; a
                // null counter counts as 0.
                const qint64 current = stored.isNull() ? 0 : qint64(stored.toDouble());
                if (next > current) {
                    rs->Edit();
                    rs->setValue(QStringLiteral("Cheque"), vb::Variant(double(next)));
                    rs->Update();
                }
                report.nextCheque = std::max(next, current);
            }
        }
    } catch (const vb::RuntimeError& e) {
        // A runtime error anywhere in the checks or writes becomes a failure, so the transaction
        // is rolled back below.
        failure = QStringLiteral("Erreur :%1 %2").arg(e.number()).arg(e.description());
    }
    // The payments are counted only once the commit succeeds. A failed commit is reported and
    // rolled back like any other failure.
    if (failure.isEmpty() && transactions->CommitTransaction(true) == core::StatusOk) {
        report.payments += created;
        return true;
    }
    if (failure.isEmpty())
        failure = QStringLiteral("la validation a échoué");
    transactions->RollbackTransaction();
    report.leftOut << who + QStringLiteral(" : ") + failure;
    return false;
}

} // namespace fo::receivables
