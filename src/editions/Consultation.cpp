// The account statement: its query, its balances and the amounts of its rows.
#include "editions/Consultation.h"

#include "core/data/CriteriaSql.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"

#include <QStringList>

namespace fo::editions {

namespace {

using jet::JetQuote;

// What the links of a payment settle beyond it: due-date amounts less payment amounts. Null
// (no link) reads 0, so that an unlinked payment keeps its amount.
const QString linkDifference = QStringLiteral(
    "Nz((select sum(Lien.MontantEch - Lien.MontantRgl) from Lien where Lien.NumRgl = Reglement.NumRgl), 0)");

// The seven SELECTs that make up the statement's union. DueDates reads Echeance, and every other
// part reads Reglement.
enum class Part { DueDates, Payments, DownPayments, Refunds, Unpaid, FaceValue, Differences };

// Mode "O" or an empty mode keeps every payment mode and adds nothing. Any other mode adds a
// condition that starts with " AND ", so callers can append the result directly.
QString modeCondition(const QString& table, const QString& mode)
{
    if (mode.isEmpty() || mode == QLatin1String("O"))
        return {};
    return QStringLiteral(" AND ") + table + QStringLiteral(".Modep = ") + JetQuote::text(mode);
}

// Both ends of the range are inclusive. Without a start date the condition keeps everything up to
// the end date, as in "(column <= to)", so earlier rows are counted too.
QString periodCondition(const QString& column, const std::optional<vb::Date>& from, const vb::Date& to)
{
    if (from)
        return QLatin1Char('(') + column + QStringLiteral(" >= ") + JetQuote::date(*from) + QStringLiteral(" AND ") + column
            + QStringLiteral(" <= ") + JetQuote::date(to) + QLatin1Char(')');
    return QLatin1Char('(') + column + QStringLiteral(" <= ") + JetQuote::date(to) + QLatin1Char(')');
}

// The customer's value goes in Debit and the supplier's value in Credit, with 0 on the other side.
// The result ends with ", " so that the Pointe column can follow.
QString sidesOf(const QString& table, const QString& customerSide, const QString& supplierSide)
{
    return QStringLiteral("IIF(") + table + QStringLiteral(".TypeTiers = 'C', ") + customerSide
        + QStringLiteral(", 0) AS Debit, IIF(") + table + QStringLiteral(".TypeTiers = 'F', ") + supplierSide
        + QStringLiteral(", 0) AS Credit, ");
}

// Every part yields the same columns in the same order (Code, Compte, Provapp, provFic, Refdoc,
// Libelle, CodeDevise, DateE, Journal, NumEch, DateP, Debit, Credit, Pointe). UNION ALL in
// StatementQuery matches the parts by position, so a new column must be added to all of them.
QString selectPart(Part part, const ConsultationCriteria& c)
{
    const bool due = part == Part::DueDates;
    const QString t = due ? QStringLiteral("Echeance") : QStringLiteral("Reglement");
    QString sql = QStringLiteral("SELECT ") + t + QStringLiteral(".Code, ") + t + QStringLiteral(".Compte, ") + t
        + QStringLiteral(".Provapp, ") + t + QStringLiteral(".provFic, ");
    // Puts a fixed label in front of the row's own label, joined with Jet's "&", and keeps the
    // column name Libelle.
    auto prefixed = [&](const char* text) {
        return t + QStringLiteral(".Refdoc, '") + QString::fromUtf8(text) + QStringLiteral("' & ") + t
            + QStringLiteral(".Libelle AS Libelle, ");
    };
    switch (part) {
    case Part::DownPayments: sql += prefixed("Réglé par Acompte, "); break;
    case Part::Refunds: sql += prefixed("Avoir remboursé, "); break;
    case Part::Unpaid: sql += prefixed("Règlement impayé, "); break;
    // Difference lines get a fixed label, and the payment's own label is not shown.
    case Part::Differences:
        sql += t + QStringLiteral(".Refdoc, 'Ecriture Ecart de règlement' AS Libelle, ");
        break;
    default: sql += t + QStringLiteral(".Refdoc, ") + t + QStringLiteral(".Libelle, "); break;
    }
    sql += t + QStringLiteral(".CodeDevise, ") + t + QStringLiteral(".DateE, ");
    // The payment's amount plus what its links settle beyond it. Because linkDifference reads 0
    // without links, an unlinked payment shows MontantDev alone.
    const QString amount = QStringLiteral("(Reglement.MontantDev + ") + linkDifference + QLatin1Char(')');
    const QString d = linkDifference;
    switch (part) {
    case Part::DueDates: {
        const QString value = QStringLiteral("(Echeance.MontantDev + Echeance.MontantInteret)");
        // The row key is "E" followed by Str of the number. ParseRowKey trims whatever follows the
        // letter. Pointe is -1 (Jet's true) only when amount plus interest less paid is exactly 0.
        sql += QStringLiteral("Echeance.Journal AS Journal, 'E' & Str(Echeance.NumEch) AS NumEch, Echeance.DateP AS DateP, ")
            + sidesOf(t, value, value)
            + QStringLiteral("IIF(Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev <> 0, 0, -1) AS Pointe");
        break;
    }
    case Part::Payments:
    case Part::DownPayments:
    case Part::Refunds:
    case Part::Unpaid:
    case Part::FaceValue: {
        // Payment and face-value rows share the key letter "R" and refunds use "B". Down payments
        // and unpaid payments both use "A", so the key alone cannot tell these two apart.
        const char* letter = part == Part::Payments || part == Part::FaceValue ? "R" : part == Part::Refunds ? "B" : "A";
        sql += QStringLiteral("Reglement.Journal AS Journal, '") + QLatin1String(letter)
            + QStringLiteral("' & Str(Reglement.NumRgl) AS NumEch, Reglement.DateR AS DateP, ");
        // A plain payment sits on the side opposite to a due date: a customer's payment goes to
        // Credit and a supplier's to Debit. Its link difference is folded in.
        if (part == Part::Payments)
            sql += QStringLiteral("IIF(Reglement.TypeTiers = 'C', 0, ") + amount + QStringLiteral(") AS Debit, IIF(Reglement.TypeTiers = 'F', 0, ")
                + amount + QStringLiteral(") AS Credit, ");
        else if (part == Part::FaceValue)
            sql += QStringLiteral("IIF(Reglement.TypeTiers = 'C', 0, Reglement.MontantDev) AS Debit, "
                                  "IIF(Reglement.TypeTiers = 'F', 0, Reglement.MontantDev) AS Credit, ");
        else
            sql += sidesOf(t, amount, amount);
        // Marked -1 when the payment is fully pointed or is a down payment, and 0 otherwise.
        sql += QStringLiteral("IIF((Reglement.MontantDev - Reglement.MontantPointe <> 0) AND Reglement.FlAcompte = 0, 0, -1) AS Pointe");
        break;
    }
    case Part::Differences:
        // The row key is "C" followed by the payment number, and LedgerAmounts reads it back as a
        // difference line.
        sql += QStringLiteral("Reglement.Journal AS Journal, 'C' & Str(Reglement.NumRgl) AS NumEch, Reglement.DateR AS DateP, ");
        // A customer's difference below 0 is a debit, above 0 a credit; a supplier's the other way.
        sql += QStringLiteral("IIF(Reglement.TypeTiers = 'C', IIF(") + d + QStringLiteral(" < 0, -") + d + QStringLiteral(", 0), IIF(")
            + d + QStringLiteral(" < 0, 0, ") + d + QStringLiteral(")) AS Debit, ");
        // Worked case: a supplier with a difference of -5 gives Debit 0 and Credit 5. A customer
        // with +5 gives Debit 0 and Credit 5.
        sql += QStringLiteral("IIF(Reglement.TypeTiers = 'F', IIF(") + d + QStringLiteral(" < 0, -") + d + QStringLiteral(", 0), IIF(")
            + d + QStringLiteral(" < 0, 0, ") + d + QStringLiteral(")) AS Credit, ");
        sql += QStringLiteral("IIF((Reglement.MontantDev - Reglement.MontantPointe <> 0) AND Reglement.FlAcompte = 0, 0, -1) AS Pointe");
        break;
    }
    // The third-party type always filters the rows. The period applies to DateP for due dates and
    // to DateR for payments.
    sql += QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") + t + QStringLiteral(".TypeTiers = ") + JetQuote::text(c.typeTiers);
    sql += QStringLiteral(" AND ") + periodCondition(t + (due ? QStringLiteral(".DateP") : QStringLiteral(".DateR")), c.from, c.to);
    // The free filter applies only to the Reglement parts. Due dates ignore it.
    if (!due && !c.filterWhere.trimmed().isEmpty())
        sql += QStringLiteral(" AND (") + c.filterWhere.trimmed() + QLatin1Char(')');
    switch (part) {
    case Part::DownPayments: sql += QStringLiteral(" AND Reglement.FlAcompte <> 0"); break;
    case Part::Refunds: sql += QStringLiteral(" AND Reglement.FlRembourse <> 0"); break;
    case Part::Unpaid: sql += QStringLiteral(" AND Reglement.FlImpaye <> 0"); break;
    case Part::Differences:
        // Difference lines exist only for payments that have a difference type and a link
        // difference other than 0. hasDifferenceLine mirrors this test.
        sql += QStringLiteral(" AND Reglement.TypeEcart <> '' AND ") + d + QStringLiteral(" <> 0");
        break;
    default: break;
    }
    sql += modeCondition(t, c.mode);
    // An empty criteria result adds no condition, so "Tout" or an empty criterion keeps every
    // third party or account.
    const QString tiers = core::CriteriaToSql(c.tiers, t, QStringLiteral("Code"));
    if (!tiers.isEmpty())
        sql += QStringLiteral(" AND ") + tiers;
    const QString compte = core::CriteriaToSql(c.compte, t, QStringLiteral("Compte"), true, false, 9);
    if (!compte.isEmpty())
        sql += QStringLiteral(" AND ") + compte;
    return sql;
}

// Null or Empty reads as zero, so missing columns add nothing to the sums.
vb::Currency amountOf(const vb::Variant& v)
{
    return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
}

// Stored rows may hold Null where a value was never written.
QString textOf(const vb::Variant& v)
{
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// Null or Empty reads as false.
bool flagOf(const vb::Variant& v)
{
    return !v.isNull() && !v.isEmpty() && v.toBool();
}

// Null or Empty reads as 0.
qint32 numberOf(const vb::Variant& v)
{
    return v.isNull() || v.isEmpty() ? 0 : v.toLong();
}

} // namespace

// The union is due dates first, then either face values plus difference lines or payments with
// their differences folded in, then down payments, refunds and unpaid payments. The sort text is
// inserted as given and orders the whole union.
QString StatementQuery(const ConsultationCriteria& criteria, bool separateDifferences, const QString& sortText)
{
    // The due-date part always comes first.
    QStringList parts { selectPart(Part::DueDates, criteria) };
    if (separateDifferences)
        parts << selectPart(Part::FaceValue, criteria) << selectPart(Part::Differences, criteria);
    else
        parts << selectPart(Part::Payments, criteria);
    parts << selectPart(Part::DownPayments, criteria) << selectPart(Part::Refunds, criteria)
          << selectPart(Part::Unpaid, criteria);
    QString sql = parts.join(QStringLiteral(" UNION ALL "));
    if (!sortText.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + sortText.trimmed();
    return sql;
}

// Accepts a key whose first character is E, R, A, B or C in either case, followed by an integer
// that may be padded. Example: "r  42" gives kind 'R' and number 42. "E" alone, "X5" or "Eab" give
// nullopt. The kind is returned upper case.
std::optional<ConsultationRowKey> ParseRowKey(const QString& key)
{
    const QString k = key.trimmed();
    if (k.size() < 2 || !QStringLiteral("ERABC").contains(k.at(0).toUpper()))
        return std::nullopt;
    bool ok = false;
    const qint32 number = k.mid(1).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return ConsultationRowKey { k.at(0).toUpper(), number };
}

// Fields read from one Reglement row. The amount is MontantDev in the payment's own currency.
struct Consultation::Payment {
    qint32 number = 0;
    QString typeTiers, currency, provapp, typeEcart;
    vb::Variant dateE;
    vb::Currency amount;
    bool downPayment = false, refunded = false, unpaid = false;
};

// One Lien row: the due date it settles, the amount on the due date's side and the amount on the
// payment's side.
struct Consultation::Link {
    qint32 dueDate = 0;
    vb::Currency dueAmount, paymentAmount;
};

// The services can supply their own day. Otherwise the system date is used for conversions at
// "today".
Consultation::Consultation(ConsultationServices services) : m_services(std::move(services))
{
    if (!m_services.today)
        m_services.today = [] { return vb::Today(); };
}

// Clears the group keys and every total and turns both modes off. The GDL and GDLBM commands turn
// the modes back on for the run.
void Consultation::beginRun()
{
    m_currentKey.clear();
    m_previousKey.clear();
    m_groupDebit = m_groupCredit = m_debitBalance = m_creditBalance = m_totalBalance = vb::Currency();
    m_runningDebit = m_runningCredit = vb::Currency();
    m_ledger = false;
    m_separate = false;
}

// Acts only in separate mode: it ends that mode and clears the balances. Group totals, running
// totals and the ledger flag stay as they are.
void Consultation::documentEnd()
{
    if (m_separate) {
        m_separate = false;
        m_debitBalance = m_creditBalance = vb::Currency();
    }
}

// Returns the amount unchanged when its currency is empty, when it equals the company currency
// ignoring case, or when there is no converter. Otherwise it converts at the given date.
vb::Currency Consultation::toCompany(vb::Currency amount, const vb::Variant& date, const QString& currency,
                                     const QString& provapp) const
{
    if (currency.isEmpty() || currency.compare(m_services.companyCurrency, Qt::CaseInsensitive) == 0
        || !m_services.convert)
        return amount;
    return m_services.convert(amount, date, currency, m_services.companyCurrency, provapp);
}

// Returns nullopt without a database or when no payment has that number.
std::optional<Consultation::Payment> Consultation::readPayment(qint32 number) const
{
    if (!m_services.database)
        return std::nullopt;
    auto rs = m_services.database->OpenRecordset(
        QStringLiteral("SELECT * FROM Reglement WHERE NumRgl = ") + JetQuote::integer(number), dao::dbOpenSnapshot);
    if (rs->isEOF())
        return std::nullopt;
    Payment p;
    p.number = number;
    p.typeTiers = textOf(rs->value(QStringLiteral("TypeTiers")));
    p.currency = textOf(rs->value(QStringLiteral("CodeDevise")));
    p.provapp = textOf(rs->value(QStringLiteral("Provapp")));
    p.typeEcart = textOf(rs->value(QStringLiteral("typeecart")));
    p.dateE = rs->value(QStringLiteral("DateE"));
    p.amount = amountOf(rs->value(QStringLiteral("MontantDev")));
    p.downPayment = flagOf(rs->value(QStringLiteral("FlAcompte")));
    p.refunded = flagOf(rs->value(QStringLiteral("flrembourse")));
    p.unpaid = flagOf(rs->value(QStringLiteral("FlImpaye")));
    return p;
}

// Returns the links in due-date order. The list is empty without a database or when the payment
// has no links.
std::vector<Consultation::Link> Consultation::linksOf(qint32 payment) const
{
    std::vector<Link> links;
    if (!m_services.database)
        return links;
    auto rs = m_services.database->OpenRecordset(
        QStringLiteral("SELECT NumEch, MontantEch, MontantRgl FROM Lien WHERE NumRgl = ") + JetQuote::integer(payment)
            + QStringLiteral(" ORDER BY NumEch"),
        dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        links.push_back({ numberOf(rs->value(0)), amountOf(rs->value(1)), amountOf(rs->value(2)) });
    return links;
}

// found is false before any early return and becomes true only once the row exists. A missing due
// date is worth zero.
vb::Currency Consultation::dueValue(qint32 number, bool* found) const
{
    if (found)
        *found = false;
    if (!m_services.database)
        return {};
    auto rs = m_services.database->OpenRecordset(
        QStringLiteral("SELECT MontantDev, MontantInteret, CodeDevise, DateE, Provapp FROM Echeance WHERE NumEch = ")
            + JetQuote::integer(number),
        dao::dbOpenSnapshot);
    if (rs->isEOF())
        return {};
    if (found)
        *found = true;
    // The interest belongs to the amount owed, as in the statement's columns and the balances.
    return toCompany(amountOf(rs->value(0)) + amountOf(rs->value(1)), rs->value(3), textOf(rs->value(2)),
                     textOf(rs->value(4)));
}

vb::Currency Consultation::faceValue(const Payment& p) const
{
    return toCompany(p.amount, p.dateE, p.currency, p.provapp);
}

// For each link, adds due minus paid, both in company currency. A link whose due date is gone adds
// its raw difference without conversion. A link whose payment, converted into the due date's
// currency, equals the due amount adds nothing. For example, a due date of 100 and a payment
// converting to exactly 100 add 0.
vb::Currency Consultation::linkAdjustment(const Payment& p) const
{
    vb::Currency total;
    for (const Link& link : linksOf(p.number)) {
        auto rs = m_services.database->OpenRecordset(
            QStringLiteral("SELECT CodeDevise, DateE, Provapp FROM Echeance WHERE NumEch = ") + JetQuote::integer(link.dueDate),
            dao::dbOpenSnapshot);
        if (rs->isEOF()) {
            total += link.dueAmount - link.paymentAmount;
            continue;
        }
        const QString dueCurrency = textOf(rs->value(0));
        vb::Currency paidInDueCurrency = link.paymentAmount;
        if (m_services.convert && !dueCurrency.isEmpty() && !p.currency.isEmpty()
            && dueCurrency.compare(p.currency, Qt::CaseInsensitive) != 0)
            paidInDueCurrency = m_services.convert(link.paymentAmount, p.dateE, p.currency, dueCurrency, p.provapp);
        if (paidInDueCurrency == link.dueAmount)
            continue;
        total += toCompany(link.dueAmount, rs->value(1), dueCurrency, textOf(rs->value(2)))
            - toCompany(link.paymentAmount, p.dateE, p.currency, p.provapp);
    }
    return total;
}

// Uses the same test as the Differences part: a difference type and a raw, unconverted sum of link
// differences other than zero. A payment counted here shows its difference as a separate line.
bool Consultation::hasDifferenceLine(const Payment& p) const
{
    if (p.typeEcart.trimmed().isEmpty())
        return false;
    vb::Currency d;
    for (const Link& link : linksOf(p.number))
        d += link.dueAmount - link.paymentAmount;
    return !d.isZero();
}

vb::Currency Consultation::paymentValue(const Payment& p) const
{
    // With the differences on lines of their own, a payment that has such a line shows its face
    // value; any other keeps what its links add, so that nothing is left out of the statement.
    if (m_separate && hasDifferenceLine(p))
        return faceValue(p);
    return faceValue(p) + linkAdjustment(p);
}

// Recomputes a row's debit and credit in company currency from its key alone. An unreadable key or
// a missing payment gives zero on both sides. Any type other than "F" counts as customer.
std::pair<vb::Currency, vb::Currency> Consultation::LedgerAmounts(const QString& key)
{
    const std::optional<ConsultationRowKey> k = ParseRowKey(key);
    if (!k)
        return {};
    const bool customer = m_criteria.typeTiers != QLatin1String("F");
    if (k->kind == QLatin1Char('E')) {
        const vb::Currency v = dueValue(k->number);
        return customer ? std::pair { v, vb::Currency() } : std::pair { vb::Currency(), v };
    }
    const std::optional<Payment> p = readPayment(k->number);
    if (!p)
        return {};
    // Example: a customer with d = -5 gives (5, 0) and with d = 5 gives (0, 5). A supplier gets
    // the mirror of each.
    if (k->kind == QLatin1Char('C')) {
        const vb::Currency d = linkAdjustment(*p);
        vb::Currency debit, credit;
        if (customer)
            (d.isNegative() ? debit : credit) = d.isNegative() ? -d : d;
        else
            (d.isNegative() ? credit : debit) = d.isNegative() ? -d : d;
        return { debit, credit };
    }
    // A second line takes back all its payment line gave, the difference line included: the
    // pair nets to nothing, as the balances count it.
    const vb::Currency v = k->kind == QLatin1Char('R') ? paymentValue(*p) : faceValue(*p) + linkAdjustment(*p);
    // Example: a customer's "R7" is not on the debit side, since true != true is false, so it goes
    // to credit. A customer's "A" or "B" row goes to debit. Supplier rows flip both.
    const bool onDebit = (k->kind == QLatin1Char('R')) != customer;
    return onDebit ? std::pair { v, vb::Currency() } : std::pair { vb::Currency(), v };
}

// A non-blank key passed in wins. Otherwise the key comes from NumEch of the current row of the
// list "Mvt" through listField. Without either, the key is empty.
QString Consultation::rowKey(const vb::Variant& given) const
{
    if (!textOf(given).trimmed().isEmpty())
        return textOf(given);
    if (m_services.listField)
        if (const std::optional<vb::Variant> v = m_services.listField(QStringLiteral("Mvt"), QStringLiteral("NumEch")))
            return textOf(*v);
    return {};
}

// Adds one row to the group totals in company currency. A payment row with links is rebuilt from
// its links instead of the debit and credit passed in, then the method returns early.
void Consultation::accumulate(const QString& rowKeyText, vb::Currency debit, vb::Currency credit,
                              const QString& currency, const QString& provapp)
{
    const vb::Date today = m_services.today();
    const std::optional<ConsultationRowKey> k = ParseRowKey(rowKeyText);
    if (k && k->kind == QLatin1Char('R')) {
        if (const std::optional<Payment> p = readPayment(k->number)) {
            const std::vector<Link> links = linksOf(p->number);
            if (!links.empty()) {
                // A row with no debit, such as a customer's payment, feeds the credit total.
                // Otherwise it feeds the debit total.
                vb::Currency& side = debit.isZero() ? m_groupCredit : m_groupDebit;
                vb::Currency linkedPayment;
                for (const Link& link : links) {
                    linkedPayment += link.paymentAmount;
                    auto rs = m_services.database->OpenRecordset(
                        QStringLiteral("SELECT CodeDevise, DateE, Provapp FROM Echeance WHERE NumEch = ")
                            + JetQuote::integer(link.dueDate),
                        dao::dbOpenSnapshot);
                    // If the due date no longer exists, both link amounts go to their own sides,
                    // converted from the payment's currency at today's date.
                    if (rs->isEOF()) {
                        m_groupDebit += toCompany(link.dueAmount, vb::Variant(today), p->currency, p->provapp);
                        m_groupCredit += toCompany(link.paymentAmount, vb::Variant(today), p->currency, p->provapp);
                        continue;
                    }
                    const QString dueCurrency = textOf(rs->value(0));
                    vb::Currency paidInDueCurrency = link.paymentAmount;
                    if (m_services.convert && !dueCurrency.isEmpty() && !p->currency.isEmpty()
                        && dueCurrency.compare(p->currency, Qt::CaseInsensitive) != 0)
                        paidInDueCurrency = m_services.convert(link.paymentAmount, p->dateE, p->currency, dueCurrency, p->provapp);
                    // A foreign due date that the converted payment does not match exactly counts
                    // the payment's amount at the payment's date. Otherwise the due amount is
                    // counted at the due date's own rate.
                    const bool foreign = !dueCurrency.isEmpty()
                        && dueCurrency.compare(m_services.companyCurrency, Qt::CaseInsensitive) != 0;
                    if (foreign && paidInDueCurrency != link.dueAmount)
                        side += toCompany(link.paymentAmount, p->dateE, p->currency, p->provapp);
                    else
                        side += toCompany(link.dueAmount, rs->value(1), dueCurrency, textOf(rs->value(2)));
                }
                // The part of the payment that no link settles still counts.
                side += toCompany(p->amount - linkedPayment, p->dateE, p->currency, p->provapp);
                return;
            }
        }
    }
    // Rows that are not payments, and payments without links, are converted at today's date.
    m_groupDebit += toCompany(debit, vb::Variant(today), currency, provapp);
    m_groupCredit += toCompany(credit, vb::Variant(today), currency, provapp);
}

// At the first row of a new key the method only switches the key and returns true, without adding
// that row. The next call with that key resets the group totals and then adds the row.
bool Consultation::Estok(const QString& key, vb::Currency debit, vb::Currency credit, const QString& currency,
                         const QString& provapp, bool byCurrency)
{
    // By currency, the currency text is appended to the key, so each third party and currency pair
    // forms its own group.
    const QString groupKey = byCurrency ? key + currency : key;
    if (groupKey != m_currentKey && !m_currentKey.isEmpty()) {
        m_currentKey = groupKey;
        return true;
    }
    if (m_currentKey.isEmpty())
        m_currentKey = groupKey;
    if (m_previousKey != m_currentKey) {
        m_previousKey = m_currentKey;
        m_groupDebit = m_groupCredit = vb::Currency();
    }
    // By currency, amounts are summed as given, with no conversion into the company currency.
    if (byCurrency) {
        m_groupDebit += debit;
        m_groupCredit += credit;
    } else {
        accumulate(rowKey(vb::Variant()), debit, credit, currency, provapp);
    }
    // Only the net shows, on one side. Example: debit 150 and credit 100 give a debit balance of
    // 50 and a credit balance of 0. The reverse amounts give a credit balance of 50.
    const vb::Currency balance = m_groupDebit - m_groupCredit;
    if (balance.isNegative()) {
        m_debitBalance = vb::Currency();
        m_creditBalance = -balance;
    } else {
        m_debitBalance = balance;
        m_creditBalance = vb::Currency();
    }
    return false;
}

// Starts with " WHERE ". An empty code or account adds no condition for it.
QString Consultation::thirdPartyCondition(const QString& table, const QString& code, const QString& compte) const
{
    QString sql = QStringLiteral(" WHERE ") + table + QStringLiteral(".TypeTiers = ") + JetQuote::text(m_criteria.typeTiers);
    if (!compte.isEmpty())
        sql += QStringLiteral(" AND ") + table + QStringLiteral(".Compte = ") + JetQuote::text(compte);
    if (!code.isEmpty())
        sql += QStringLiteral(" AND ") + table + QStringLiteral(".Code = ") + JetQuote::text(code);
    sql += modeCondition(table, m_criteria.mode);
    return sql;
}

// Due dates (amount plus interest, in company currency) less each payment's face value and link
// adjustment. Without a database the result is zero. The two conditions are appended after " AND
// ".
vb::Currency Consultation::movements(const QString& code, const QString& compte, const QString& dueDates,
                                     const QString& payments) const
{
    vb::Currency total;
    if (!m_services.database)
        return total;
    auto due = m_services.database->OpenRecordset(
        QStringLiteral("SELECT NumEch FROM Echeance") + thirdPartyCondition(QStringLiteral("Echeance"), code, compte)
            + QStringLiteral(" AND ") + dueDates,
        dao::dbOpenSnapshot);
    for (; !due->isEOF(); due->MoveNext())
        total += dueValue(numberOf(due->value(0)));
    // The filter of the payments selects in both passes what the statement shows.
    QString paymentSql = QStringLiteral("SELECT NumRgl FROM Reglement") + thirdPartyCondition(QStringLiteral("Reglement"), code, compte)
        + QStringLiteral(" AND ") + payments;
    if (!m_criteria.filterWhere.trimmed().isEmpty())
        paymentSql += QStringLiteral(" AND (") + m_criteria.filterWhere.trimmed() + QLatin1Char(')');
    auto pay = m_services.database->OpenRecordset(paymentSql, dao::dbOpenSnapshot);
    for (; !pay->isEOF(); pay->MoveNext()) {
        const std::optional<Payment> p = readPayment(numberOf(pay->value(0)));
        // A down payment used, a refund or an unpaid payment shows on both sides.
        if (!p || p->downPayment || p->refunded || p->unpaid)
            continue;
        total -= faceValue(*p) + linkAdjustment(*p);
    }
    return total;
}

// Makes two passes: everything up to the end date, and the period alone. The balance before the
// period is their difference. Example: 500 at the end and 200 in the period return 300. A
// supplier's signs are reversed.
vb::Currency Consultation::SoldeAnterieur(const QString& code, const QString& compte)
{
    m_ledger = true;
    const QString end = JetQuote::date(m_criteria.to);
    const vb::Currency atEnd = movements(code, compte, QStringLiteral("Echeance.DateP <= ") + end,
                                         QStringLiteral("Reglement.DateR <= ") + end);
    const vb::Currency period = movements(code, compte, periodCondition(QStringLiteral("Echeance.DateP"), m_criteria.from, m_criteria.to),
                                          periodCondition(QStringLiteral("Reglement.DateR"), m_criteria.from, m_criteria.to));
    const bool supplier = m_criteria.typeTiers == QLatin1String("F");
    // Debit positive: what a supplier is owed is a credit.
    m_totalBalance = supplier ? -atEnd : atEnd;
    const vb::Currency before = atEnd - period;
    return supplier ? -before : before;
}

// The first argument is the command word, trimmed and case-insensitive. Missing arguments read as
// empty. An unknown word returns an empty Variant.
vb::Variant Consultation::command(const std::vector<vb::Variant>& args)
{
    if (args.empty())
        return {};
    const QString word = textOf(args.at(0)).trimmed().toUpper();
    auto arg = [&](size_t i) { return i < args.size() ? args.at(i) : vb::Variant(); };
    if (word == QLatin1String("GDL")) {
        m_ledger = true;
        return {};
    }
    if (word == QLatin1String("GDLBM")) {
        m_separate = true;
        m_ledger = false;
        return {};
    }
    // The query uses the separate mode as it stands, so GDLBM must come before it to split out the
    // differences.
    if (word == QLatin1String("INITSQL") || word == QLatin1String("MYSQL"))
        return vb::Variant(StatementQuery(m_criteria, m_separate, textOf(arg(1))));
    if (word == QLatin1String("ESTOK") || word == QLatin1String("ESTOKDEVISE")) {
        const bool byCurrency = word == QLatin1String("ESTOKDEVISE");
        // The currency-keyed variant passes no provapp. Its amounts are summed without conversion.
        return vb::Variant(Estok(textOf(arg(1)), amountOf(arg(2)), amountOf(arg(3)), textOf(arg(4)),
                                 byCurrency ? QString() : textOf(arg(5)), byCurrency));
    }
    if (word == QLatin1String("SOLDEANTERIEUR")) {
        // The script names its list of rows; the third party is the one of its current row.
        // A list handed over itself arrives as its query text: the statement's list "Mvt" then.
        QString code, compte;
        // Without listField, code and account stay empty, so the balance covers every third party
        // of the type.
        if (m_services.listField) {
            QString list = textOf(arg(1)).trimmed();
            if (list.isEmpty() || !m_services.listField(list, QStringLiteral("Code")))
                list = QStringLiteral("Mvt");
            code = textOf(m_services.listField(list, QStringLiteral("Code")).value_or(vb::Variant()));
            compte = textOf(m_services.listField(list, QStringLiteral("Compte")).value_or(vb::Variant()));
        }
        return vb::Variant(SoldeAnterieur(code, compte));
    }
    // Holds the value from the last SOLDEANTERIEUR and is zero after beginRun.
    if (word == QLatin1String("SOLDETOTAL"))
        return vb::Variant(m_totalBalance);
    return {};
}

// Numbers 44 and 45 give a row's debit and credit, and 46 and 47 give the balances. Any other
// number gives nullopt.
std::optional<vb::Variant> Consultation::rubric(int number, const QString& key)
{
    switch (number) {
    case 44:
    case 45: {
        // Outside ledger mode these are the group totals built by Estok.
        if (!m_ledger)
            return vb::Variant(number == 44 ? m_groupDebit : m_groupCredit);
        const std::optional<ConsultationRowKey> k = ParseRowKey(key);
        if (!k)
            return vb::Variant(vb::Currency());
        const auto [debit, credit] = LedgerAmounts(key);
        const vb::Currency v = number == 44 ? debit : credit;
        // The running totals are those of the columns printed, whatever the kind of row.
        if (m_separate && !v.isZero())
            (number == 44 ? m_runningDebit : m_runningCredit) += v;
        return vb::Variant(v);
    }
    // In separate mode each read returns what the columns have added since the previous read and
    // then resets it to zero. Otherwise it returns Estok's balances.
    case 46:
    case 47:
        if (m_separate) {
            vb::Currency& running = number == 46 ? m_runningDebit : m_runningCredit;
            const vb::Currency v = running;
            running = vb::Currency();
            return vb::Variant(v);
        }
        return vb::Variant(number == 46 ? m_debitBalance : m_creditBalance);
    default: return std::nullopt;
    }
}

} // namespace fo::editions
