// The frame of the preparation: selections, pieces, amounts, accounts and differences.
#include "EntryPreparation.h"

#include "AccountNumber.h"
#include "EntryLabels.h"
#include "PreparationState.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "report/criteria/EditionCriteria.h"
#include "report/script/JoinedSelect.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/DateTime.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <set>

namespace fo::transfer {

using jet::JetQuote;
using vb::Currency;

namespace {

// The open bounds used when a criteria date is empty or null; the period runs between them.
const vb::Date OpenStart = vb::Date(0); // 30/12/1899
const vb::Date OpenEnd = vb::DateSerial(9999, 12, 31);

// In these helpers a null field reads as false, an empty string, a zero amount or a null date;
// dateOf also treats an Empty value as null.
bool flag(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return !v.isNull() && v.toBool();
}

QString text(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

Currency money(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? Currency() : v.toCurrency();
}

vb::Date dateOf(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() || v.isEmpty() ? vb::Date() : v.toDate();
}

} // namespace

// The criteria syntax of the window's check (lists, ranges, patterns); ";" also separates codes.
QString BankCriterionSql(const QString& criterion, const QString& field)
{
    // Codes may be separated by ";" as well as ",": "BQ1;BQ2" reaches CriteriaToSql as "BQ1,BQ2".
    QString c = criterion.trimmed();
    c.replace(QLatin1Char(';'), QLatin1Char(','));
    const QString sql = report::CriteriaToSql(c, {}, field);
    // Separators or an empty range name no journal: none is taken, never all of them.
    if (sql.isEmpty() && !report::IsAllCriteria(c))
        return QStringLiteral("(1 = 0)");
    // An empty result here means all journals, and the callers then add no clause.
    return sql;
}

QString PeriodSql(const QString& field, vb::Date from, vb::Date to)
{
    // Reversed bounds are swapped, so between always gets the lower date first.
    if (from > to)
        std::swap(from, to);
    return QStringLiteral("(%1 between %2 AND %3)").arg(field, JetQuote::date(from), JetQuote::date(to));
}

// --- Preparation -----------------------------------------------------------------------------

Preparation::Preparation(const TransferEnvironment& env, const TransferParameters& p, const TransferCriteria& c)
    : m_env(env), m_p(p), m_c(c)
{
    // An empty or null criterion opens that end of the period; a given date loses its time part.
    m_from = c.dateFrom.isEmpty() || c.dateFrom.isNull() ? OpenStart : c.dateFrom.toDate().datePart();
    m_to = c.dateTo.isEmpty() || c.dateTo.isNull() ? OpenEnd : c.dateTo.toDate().datePart();
    // Reversed dates are swapped before the end of the day is added to the later one.
    if (m_from > m_to)
        std::swap(m_from, m_to);
    // The whole last day of the period.
    m_toEnd = vb::Date(m_to.serial() + 0.99999);
}

void Preparation::loadLinks()
{
    // The left join keeps links without a matching due date; their currency then reads as empty,
    // and the payment's own currency is used later. The order keeps each payment's links in
    // due-date order.
    auto rs = m_env.database->OpenRecordset(
        QStringLiteral("SELECT Lien.NumRgl, Lien.NumEch, Lien.MontantRgl, Lien.MontantECh, Echeance.CodeDevise "
                       "FROM Lien LEFT JOIN Echeance ON Lien.NumEch = Echeance.NumEch ORDER BY Lien.NumRgl, Lien.NumEch"),
        dao::dbOpenForwardOnly);
    for (; !rs->isEOF(); rs->MoveNext()) {
        Link l;
        l.numEch = rs->value(1).toLong();
        l.montantRgl = rs->value(2).isNull() ? Currency() : rs->value(2).toCurrency();
        l.montantEch = rs->value(3).isNull() ? Currency() : rs->value(3).toCurrency();
        l.devise = rs->value(4).isNull() ? QString() : rs->value(4).toString();
        // Links are grouped by payment number. paymentAmounts and conversionDifferences look them
        // up there, so loadLinks must run before any piece is built.
        m_links[rs->value(0).toLong()].push_back(l);
    }
}

Payment Preparation::readPayment(const dao::Recordset& rs) const
{
    Payment p;
    // The third-party type, mode, difference type and remittance type are upper-cased, so later
    // comparisons with "F", "B", "T" and the like need no case folding. An empty currency becomes
    // the company's.
    p.numRgl = rs.value(QStringLiteral("NumRgl")).toLong();
    p.typeTiers = text(rs, "TypeTiers").toUpper();
    p.code = text(rs, "Code");
    p.compte = text(rs, "Compte");
    p.provApp = text(rs, "Provapp");
    p.refdoc = text(rs, "Refdoc");
    p.cheque = text(rs, "Cheque");
    p.journal = text(rs, "Journal");
    p.modeP = text(rs, "ModeP").toUpper();
    p.codeDevise = text(rs, "CodeDevise");
    if (p.codeDevise.isEmpty())
        p.codeDevise = m_env.companyCurrency;
    p.typeEcart = text(rs, "typeecart").toUpper();
    p.libelle = text(rs, "Libelle");
    p.typeRemise = text(rs, "TypeRemise").toUpper();
    p.dateR = dateOf(rs, "DateR");
    p.dateE = dateOf(rs, "DateE");
    p.montantDev = money(rs, "MontantDev");
    p.montantPointe = money(rs, "montantpointe");
    p.numRemise = rs.value(QStringLiteral("Numremise")).isNull() ? 0 : rs.value(QStringLiteral("Numremise")).toLong();
    p.flAvoir = flag(rs, "FlAvoir");
    p.flRembourse = flag(rs, "flrembourse");
    p.flAcompte = flag(rs, "FlAcompte");
    p.flImpaye = flag(rs, "FlImpaye");
    p.flTransfert = flag(rs, "FlTransfert");
    p.flAnnexe = flag(rs, "fltransfertannexe");
    p.flrg = flag(rs, "flrg");
    // dateRemise exists only in the query built with the remittance join; everywhere else it stays
    // null.
    if (rs.fieldIndex(QStringLiteral("dateRemise")) >= 0)
        p.dateRemise = dateOf(rs, "dateRemise");
    return p;
}

std::vector<Payment> Preparation::selectPayments(const QString& sql)
{
    std::vector<Payment> list;
    auto rs = m_env.database->OpenRecordset(sql, dao::dbOpenForwardOnly);
    for (; !rs->isEOF(); rs->MoveNext()) {
        Payment p = readPayment(*rs);
        // emplace keeps the first row read for a payment number, so a payment read again by a
        // later selection does not overwrite what was recorded for it.
        m_result.selectedTransferred.emplace(p.numRgl, p.flTransfert);
        m_result.selectedAnnex.emplace(p.numRgl, std::make_pair(p.flAnnexe, p.numRemise));
        m_result.selectedRows.emplace(p.numRgl,
            PaymentAsRead { p.typeTiers, p.code, p.compte, p.journal, p.modeP, p.codeDevise, p.dateR, p.dateE,
                p.montantDev, p.montantPointe, p.flImpaye, p.flAvoir, p.flRembourse });
        // The remittance date is recorded only when the query carried it and the payment is
        // remitted.
        if (p.numRemise != 0 && rs->fieldIndex(QStringLiteral("dateRemise")) >= 0)
            m_result.remittanceDatesRead.emplace(p.numRemise, p.dateRemise);
        list.push_back(std::move(p));
    }
    return list;
}

std::vector<Remittance> Preparation::selectRemittances(const QString& filter)
{
    // The period runs to the last instant of the end day on the remittance date, and the bank
    // criterion applies to the remittance's bank. With fromTransfer, only untransferred
    // remittances are kept.
    QStringList where;
    where << PeriodSql(QStringLiteral("Remise.Date"), m_from, m_toEnd);
    const QString bank = BankCriterionSql(m_c.bankCriterion, QStringLiteral("Remise.Banque"));
    if (!bank.isEmpty())
        where << bank;
    if (m_c.fromTransfer)
        where << QStringLiteral("Remise.FlTransfert = False");
    if (!filter.isEmpty())
        where << filter;
    return readRemittances(QStringLiteral("Select Remise.* from Remise Where ") + where.join(QStringLiteral(" AND "))
        + QStringLiteral(" order by Remise.Date,Remise.Numero"));
}

std::vector<Remittance> Preparation::readRemittances(const QString& sql)
{
    std::vector<Remittance> list;
    auto rs = m_env.database->OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        Remittance r;
        r.numero = rs->value(QStringLiteral("Numero")).toLong();
        r.date = dateOf(*rs, "Date");
        // The total of unrounded amounts (3 x 10,005) is entered as the file would write it.
        r.montant = AmountAsWritten(money(*rs, "Montant"));
        r.modeP = text(*rs, "ModeP").toUpper();
        r.banque = text(*rs, "Banque");
        r.caisse = text(*rs, "caisse");
        r.option = text(*rs, "Option").toUpper();
        r.devise = text(*rs, "Devise");
        if (r.devise.isEmpty())
            r.devise = m_env.companyCurrency;
        r.flTransfert = flag(*rs, "FlTransfert");
        m_result.remittancesRead.emplace(r.numero, r.flTransfert);
        // The row as read keeps the field's unrounded amount, while r.montant holds the amount as
        // written. A remittance read again keeps its first entry.
        m_result.remittanceRows.emplace(r.numero, RemittanceAsRead { r.date, money(*rs, "Montant"), r.modeP, r.banque, r.caisse, r.option, r.devise });
        list.push_back(r);
    }
    return list;
}

// A number that is not found is cached as empty too, so a missing remittance is queried only once
// and answers nullptr on every later call.
const Remittance* Preparation::remittance(qint32 numero)
{
    auto it = m_remittances.find(numero);
    if (it == m_remittances.end()) {
        // Reading through readRemittances also records the remittance in the result maps, just as
        // the selection does.
        auto list = readRemittances(QStringLiteral("Select * from Remise where Numero= ") + JetQuote::integer(numero));
        it = m_remittances.emplace(numero, list.empty() ? std::nullopt : std::optional<Remittance>(list.front())).first;
    }
    return it->second ? &*it->second : nullptr;
}

QString Preparation::thirdPartyTypeFilter() const
{
    // Only "C" and "F" filter the third parties; any other value, an empty one included, keeps
    // both types.
    if (m_c.thirdPartyType == QLatin1String("C"))
        return QStringLiteral("(Reglement.TypeTiers = 'C')");
    if (m_c.thirdPartyType == QLatin1String("F"))
        return QStringLiteral("(Reglement.TypeTiers = 'F')");
    return {};
}

QString Preparation::paymentsSql(
    const QString& filter, PeriodOn period, bool remittanceJoin, const QString& order, bool openRemittance)
{
    QStringList where;
    QString source = QStringLiteral("Reglement");
    QString select = QStringLiteral("Select Reglement.* From ");
    // The period clause is always the first element of where, and the remittance join below relies
    // on that when it rewrites where.last().
    switch (period) {
    case PeriodOn::DateR:
        where << PeriodSql(QStringLiteral("Reglement.DateR"), m_from, m_toEnd);
        break;
    case PeriodOn::DateE:
        where << PeriodSql(QStringLiteral("Reglement.DateE"), m_from, m_toEnd);
        break;
    case PeriodOn::PaymentOrRemittance:
        where << QStringLiteral("((%1 and Reglement.Numremise = 0) or (Reglement.Numremise in (Select Numero from Remise where %2)))")
                     .arg(PeriodSql(QStringLiteral("Reglement.DateR"), m_from, m_toEnd),
                         PeriodSql(QStringLiteral("Remise.Date"), m_from, m_toEnd));
        break;
    }
    // With the join, the period becomes the payment's date or the remittance's. Only payments tied
    // to a remittance through Numremise are kept, each with its remittance's date as dateRemise.
    if (remittanceJoin) {
        source = QStringLiteral("Reglement, Remise");
        select = QStringLiteral("Select Reglement.*, Remise.Date as dateRemise From ");
        where.last() = QStringLiteral("(%1 OR %2) AND Reglement.Numremise = Remise.Numero")
                           .arg(where.last(), PeriodSql(QStringLiteral("Remise.Date"), m_from, m_toEnd));
    }
    const QString bank = BankCriterionSql(m_c.bankCriterion, QStringLiteral("Reglement.Journal"));
    if (!bank.isEmpty())
        where << bank;
    if (!m_c.extraWhere.trimmed().isEmpty()) {
        // The window's filter may name other tables (its own is "Journaux"): they are joined to
        // the payments, before the remittances are added to the list.
        QString joined = QStringLiteral("Reglement");
        // BuildJoinedSelect may widen joined with the tables the filter names. A non-empty answer
        // refuses the filter and stops the preparation with error 3061.
        const QString refused = report::BuildJoinedSelect(m_c.extraWhere, joined, *m_env.database);
        if (!refused.isEmpty())
            throw vb::RuntimeError(3061, refused, FilterRefusalSource);
        // With the remittance join, the widened source is put in parentheses so that Remise is
        // still joined beside it.
        if (joined != QLatin1String("Reglement"))
            source = remittanceJoin ? QStringLiteral("(") + joined + QStringLiteral("), Remise") : joined;
        where << QStringLiteral("(") + m_c.extraWhere + QStringLiteral(")");
    }
    // With fromTransfer, only untransferred payments are taken. With an open remittance, a payment
    // already transferred still comes when its remittance is not.
    if (m_c.fromTransfer)
        where << (remittanceJoin && openRemittance
                ? QStringLiteral("(Reglement.FlTransfert = 0 OR Remise.FlTransfert = 0)")
                : QStringLiteral("Reglement.FlTransfert = 0"));
    // A credit note only once paid back.
    where << QStringLiteral("(Reglement.FlAvoir = 0 OR Reglement.flrembourse <> 0)");
    QString f = filter;
    const QString type = thirdPartyTypeFilter();
    // The caller's filter and the third-party type are joined by "and" and added as one
    // parenthesised clause.
    if (!type.isEmpty())
        f = f.isEmpty() ? type : f + QStringLiteral(" and ") + type;
    if (!f.isEmpty())
        where << QStringLiteral("(") + f + QStringLiteral(")");
    return select + source + QStringLiteral(" Where ") + where.join(QStringLiteral(" AND ")) + QStringLiteral(" Order by ")
        + order;
}

QString Preparation::usualOrder()
{
    // standardPiece closes a merge whenever the key changes, so this order decides which
    // consecutive payments end up in one total.
    return QStringLiteral("Reglement.TypeTiers,Reglement.DateR,Reglement.DateE,Reglement.Journal,Reglement.CodeDevise,"
                          "Reglement.Numremise,Reglement.TypeRemise,Reglement.Compte,Reglement.Refdoc,Reglement.NumRgl");
}

// --- Accounts --------------------------------------------------------------------------------

QString ThirdPartyKey(const Payment& p)
{
    // The character 1 separates the fields, so "C"+"12" and "C1"+"2" cannot give the same key. The
    // retention flag is part of the key because it changes the account readThirdParty derives.
    return p.typeTiers + QChar(1) + p.code + QChar(1) + p.compte + QChar(1) + p.provApp + QChar(1)
        + (p.flrg ? QLatin1Char('1') : QLatin1Char('0'));
}

void TotalThirdParty::add(const Payment& p)
{
    // The first payment is kept. Any later one with another key marks the total as having several
    // third parties, and that flag never goes back.
    if (!m_first)
        m_first = p;
    else if (ThirdPartyKey(*m_first) != ThirdPartyKey(p))
        m_several = true;
}

void TotalThirdParty::nameIn(LineContext& ctx) const
{
    // The pointer goes into this object, so the object must outlive any addLine that uses ctx, as
    // the local in flushMerge does.
    if (m_first && !m_several)
        ctx.thirdParty = &*m_first;
    else
        ctx.namesNoThirdParty = true;
}

void Preparation::readThirdParty(const Payment& p)
{
    const QString key = ThirdPartyKey(p);
    // Consecutive payments of the same third party reuse the last lookup; only a new key calls
    // findThirdParty again. The result also feeds the labels through m_thirdParty.name.
    if (m_thirdPartyKeyValid && key == m_thirdPartyKey)
        return;
    m_thirdPartyKey = key;
    m_thirdPartyKeyValid = true;
    ThirdPartyFound found;
    if (m_env.findThirdParty)
        found = m_env.findThirdParty(p.provApp, p.typeTiers, p.code, p.compte);
    // Without a match, or without a lookup function, the payment's own account and code are used.
    if (!found.found) {
        found.account = p.compte;
        found.code = p.code;
    }
    m_thirdParty = found;
    // For retention, a root shorter than 9 characters is completed with the rest of the found
    // account after "411", as ConvertAccountNumber widens it. A root of 9 characters or more is
    // the account itself.
    if (p.flrg) {
        const QString root = m_p.retention.account;
        m_thirdParty.account
            = root.size() < 9 ? ConvertAccountNumber(root, found.account, QStringLiteral("411")) : root;
    }
    // A blank account or name falls back to the default for the third party's type: the supplier
    // one for "F", the customer one otherwise.
    if (m_thirdParty.account.trimmed().isEmpty())
        m_thirdParty.account = p.typeTiers == QLatin1String("F") ? QStringLiteral("401000000") : QStringLiteral("411000000");
    if (m_thirdParty.name.trimmed().isEmpty())
        m_thirdParty.name = p.typeTiers == QLatin1String("F") ? QStringLiteral("Fournisseur") : QStringLiteral("Client");
}

void Preparation::readBank(const QString& journal)
{
    // The same non-empty journal reuses the last bank. An empty journal gets the defaults every
    // time, and so does a journal the lookup does not find.
    if (m_bankValid && journal == m_bankJournal && !journal.isEmpty())
        return;
    m_bankJournal = journal;
    m_bankValid = true;
    m_bank = { QStringLiteral("512000000"), QStringLiteral("Banques") };
    m_counterpart = false;
    if (journal.isEmpty() || !m_env.findJournal)
        return;
    auto cached = m_journals.find(journal);
    // Lookups are cached per journal, unfound ones included, so each journal is asked for at most
    // once per preparation.
    if (cached == m_journals.end())
        cached = m_journals.emplace(journal, m_env.findJournal(journal)).first;
    const JournalFound& j = cached->second;
    if (!j.found)
        return;
    if (!j.account.trimmed().isEmpty())
        m_bank = { j.account, j.name };
    // counterpart is kept for the merge, where groupConversionChosen reads it.
    m_counterpart = j.counterpart;
}

AccountPair Preparation::cashDeskAccount(const QString& journal)
{
    // Unlike readBank, this asks findJournal on every call and keeps nothing.
    AccountPair pair { QStringLiteral("530000000"), QStringLiteral("Caisse") };
    if (m_env.findJournal && !journal.isEmpty()) {
        const JournalFound j = m_env.findJournal(journal);
        if (j.found && !j.account.trimmed().isEmpty())
            pair = { j.account, j.name };
    }
    return pair;
}

double Preparation::currencyRate(const QString& code, vb::Date date) const
{
    // Currency "F" has rate 1 and "E" a fixed rate. Any other code asks euroRate at the line's
    // date, or gets 1 when there is no euroRate.
    if (code == QLatin1String("F"))
        return 1;
    if (code == QLatin1String("E"))
        return 6.55957;
    return m_env.euroRate ? m_env.euroRate(code, date) : 1;
}

// --- Lines -----------------------------------------------------------------------------------

void Preparation::newPiece()
{
    // Every line added after this call carries the new number until the next call.
    ++m_piece;
}

void Preparation::addLine(const QString& reference, const QString& label, const AccountPair& account,
    Currency company, Currency lineAmount, const LineContext& ctx, vb::Date date)
{
    // The piece balances on what the file carries, not on amounts it cannot write.
    lineAmount = AmountAsWritten(lineAmount);
    // The company amount is rounded to the environment's decimals. A line that is zero in both
    // amounts is dropped, so a piece may end up with fewer lines than were asked for.
    company = company.round(m_env.decimals);
    if (company == Currency() && lineAmount == Currency())
        return;
    EntryLine line;
    // A remittance line takes the remittance's cash desk or bank as its journal and the
    // remittance's number as idRgl; SetAsideUnbalancedPieces reads idRgl together with flRemise.
    if (ctx.remittance && ctx.remittanceLine) {
        line.journal = ctx.cashDesk ? ctx.remittance->caisse : ctx.remittance->banque;
        line.idRgl = ctx.remittance->numero;
        line.devise = ctx.remittance->devise;
        line.flRemise = true;
    } else if (ctx.payment) {
        const Payment& p = *ctx.payment;
        // An explicit journal wins. Otherwise the waiting journal is used, except for a refunded
        // credit note or a supplier's "L" payment, which keep the payment's journal. With neither
        // a payment nor a remittance, journal, idRgl and currency stay empty.
        if (!ctx.journal.isEmpty())
            line.journal = ctx.journal;
        else if (!ctx.waiting.isEmpty()
            && !((p.flAvoir && p.flRembourse) || (p.typeTiers == QLatin1String("F") && p.modeP == QLatin1String("L"))))
            line.journal = ctx.waiting;
        else
            line.journal = p.journal;
        line.idRgl = p.numRgl;
        line.devise = ctx.devise.isEmpty() ? p.codeDevise : ctx.devise;
    }
    // The rate is that of the line's currency at the line's date.
    line.cours = currencyRate(line.devise, date);
    line.reference = reference.right(8);
    line.compte = account.account;
    line.libelleCompte = account.label.left(60);
    line.libmanu = label.left(60);
    // The third party of the line's own payment, never the last one read: a total carries its
    // payments' one only when they share it, or the accounting package would post it to one of them.
    const Payment* named = ctx.namesNoThirdParty ? nullptr : ctx.thirdParty ? ctx.thirdParty : ctx.payment;
    // readThirdParty here also replaces the cached third party, and with it the name that the next
    // labels carry.
    if (m_p.thirdPartyDetails && named) {
        readThirdParty(*named);
        line.nomTiers = m_thirdParty.name.left(30);
        line.codeTiers = m_thirdParty.code.left(8);
    }
    line.date = date;
    // The line is a debit when either amount is positive, so a line positive in one column and
    // negative in the other stays in debit with a negative value. Otherwise both amounts are
    // entered as positive credits.
    if (lineAmount > Currency() || company > Currency()) {
        line.debitDev = lineAmount;
        line.debit = company;
    } else {
        line.creditDev = -lineAmount;
        line.credit = -company;
    }
    // These signed totals of the current piece are what differences balances; every caller resets
    // them once a piece is done.
    m_totalCompany += company;
    m_totalLine += lineAmount;
    line.piece = m_piece;
    m_result.lines.push_back(std::move(line));
}

int Preparation::sign(const Payment& p)
{
    // A credit note reverses the sign and a supplier reverses it again: a customer payment and a
    // supplier credit note give +1, a customer credit note and a supplier payment give -1.
    int s = p.flAvoir ? -1 : 1;
    return p.typeTiers == QLatin1String("F") ? -s : s;
}

std::pair<Currency, Currency> Preparation::paymentAmounts(const Payment& p) const
{
    const int decimals = m_env.decimals;
    Currency company, own;
    auto it = m_links.find(p.numRgl);
    const bool hasLinks = it != m_links.end() && !it->second.empty();
    // With links, and with a difference type other than "T", the amount is rebuilt from the due
    // dates' amounts, each converted at the payment date into the payment's currency and into the
    // company's.
    if (hasLinks && p.typeEcart != QLatin1String("T")) {
        // The rest is what the payment carries beyond what was matched: payment 100, matched 90,
        // rest 10. It is added to the first link whose converted due amount equals its paid
        // amount, so a due date of 90 paid 90 becomes 100.
        bool restAdded = p.montantDev == p.montantPointe;
        const Currency rest = p.montantDev - p.montantPointe;
        for (const Link& l : it->second) {
            const QString from = l.devise.isEmpty() ? p.codeDevise : l.devise;
            Currency inOwn = m_env.Convert(l.montantEch, p.dateR, from, p.codeDevise);
            Currency inCompany = m_env.Convert(l.montantEch, p.dateR, from, m_env.companyCurrency);
            if (!restAdded && inOwn == l.montantRgl) {
                inOwn += rest;
                inCompany += m_env.Convert(rest, p.dateR, p.codeDevise, m_env.companyCurrency);
                restAdded = true;
            }
            // Both totals are rounded half up after each link, not once at the end.
            own = (own + inOwn).roundHalfUp(decimals);
            company = (company + inCompany).roundHalfUp(decimals);
        }
        if (!restAdded) {
            // Every link carries a difference: the unmatched rest is still the third party's, not
            // a settlement difference.
            own = (own + rest).roundHalfUp(decimals);
            company = (company + m_env.Convert(rest, p.dateR, p.codeDevise, m_env.companyCurrency)).roundHalfUp(decimals);
        }
    } else {
        // Without links, or with type "T", the payment's own amount is taken. A cash link (numEch
        // -1) instead gives its amount, unconverted, to both currencies.
        own = p.montantDev;
        bool cashLink = false;
        if (hasLinks)
            for (const Link& l : it->second)
                if (l.numEch == -1) {
                    own = company = l.montantEch;
                    cashLink = true;
                    break;
                }
        if (!cashLink)
            company = m_env.Convert(p.montantDev, p.dateR, p.codeDevise, m_env.companyCurrency);
    }
    const int s = sign(p);
    // Both amounts take the payment's sign.
    return { company * int64_t(s), own * int64_t(s) };
}

QString Preparation::paymentLabel(const Payment& p, vb::Date date) const
{
    LabelInput in;
    in.kind = LabelKind::Payment;
    in.modeP = p.modeP;
    in.cheque = p.cheque;
    in.libelle = p.libelle;
    in.refdoc = p.refdoc;
    in.date = date;
    in.unpaid = p.flImpaye;
    in.translib = m_p.translib;
    // The name comes from the last third party read, so readThirdParty must have run for this
    // payment first, as thirdPartyLine ensures.
    in.thirdPartyName = m_thirdParty.name;
    return TransferEntryLabel(in);
}

QString Preparation::remittanceLabel(const QString& modeP, qint32 numero, vb::Date date) const
{
    LabelInput in;
    in.kind = LabelKind::Remittance;
    in.modeP = modeP;
    in.numRemise = numero;
    in.date = date;
    return TransferEntryLabel(in);
}

QString Preparation::totalLabel(const QString& modeP, vb::Date date) const
{
    LabelInput in;
    in.kind = LabelKind::Total;
    in.modeP = modeP;
    in.date = date;
    in.translib = m_p.translib;
    // The name is that of the last third party read.
    in.thirdPartyName = m_thirdParty.name;
    return TransferEntryLabel(in);
}

void Preparation::thirdPartyLine(const Payment& p, int passSign, const LineContext& ctx, vb::Date date)
{
    readThirdParty(p);
    const auto [company, own] = paymentAmounts(p);
    // The third-party line holds the opposite of the payment's amounts, times the pass: a customer
    // payment of 100 enters -100 here and +100 on the bank line, and a reversal pass swaps both.
    addLine(p.refdoc, paymentLabel(p, date), { m_thirdParty.account, m_thirdParty.name }, -company * int64_t(passSign),
        -own * int64_t(passSign), ctx, date);
}

// Unlike paymentAmounts, the bank side takes the payment's own amount and ignores the links; the
// gap between the two is what differences enters.
Currency Preparation::bankAmount(const Payment& p) const
{
    // Each payment as written, so that a total equals the sum of its payments' lines.
    return AmountAsWritten(p.montantDev) * int64_t(sign(p));
}

// --- Differences -----------------------------------------------------------------------------

AccountPair Preparation::differenceAccount(const Payment& p, Currency amount) const
{
    // A blank difference type counts as "C", the conversion type.
    const QString type = p.typeEcart.trimmed().isEmpty() ? QStringLiteral("C") : p.typeEcart.left(1);
    auto pref = [&](const QString& key) { return m_env.GetPref(key); };
    if (type == QLatin1String("P")) {
        // For "P" the sign of the amount chooses the account: a negative amount gives the profit
        // account, a positive one the loss account, and zero the plain one.
        if (amount < Currency())
            return { pref(QStringLiteral("ECARTPB")), QStringLiteral("Ecart de règlement, Profits (Bonis)") };
        if (amount > Currency())
            return { pref(QStringLiteral("ECARTPM")), QStringLiteral("Ecart de règlement, Pertes (Malis)") };
        return { pref(QStringLiteral("ECARTA")), QStringLiteral("Ecart de règlement") };
    }
    if (type == QLatin1String("E"))
        return { pref(QStringLiteral("ECARTE")), QStringLiteral("Ecart de règlement, Escompte") };
    if (type == QLatin1String("C")) {
        const QString account = pref(QStringLiteral("ECARTC"));
        // A supplier's conversion account is "7" followed by the last 8 characters of ECARTC.
        return { p.typeTiers == QLatin1String("F") ? QLatin1Char('7') + account.right(8) : account,
            QStringLiteral("Ecart de règlement, Ecart de Conversion") };
    }
    // Type "T" has no difference account, so an empty pair is returned.
    if (type == QLatin1String("T"))
        return {};
    // Any other letter reads the preference named ECART followed by that letter.
    return { pref(QStringLiteral("ECART") + type), QStringLiteral("Ecart de règlement") };
}

// numEch 0: over all the payment's links; otherwise over that due date's only. One difference
// per currency of the due dates, in that currency: two currencies never add up. The unmatched
// rest is no exchange result: the third-party line already gives it back to the third party.
std::map<QString, Currency> Preparation::conversionDifferences(const Payment& p, qint32 numEch) const
{
    std::map<QString, Currency> sums;
    auto it = m_links.find(p.numRgl);
    // A payment without links has no conversion difference.
    if (it == m_links.end())
        return sums;
    for (const Link& l : it->second) {
        if (numEch != 0 && l.numEch != numEch)
            continue;
        const QString to = l.devise.isEmpty() ? p.codeDevise : l.devise;
        // Each link's difference is its due amount minus its paid amount converted into the due
        // date's currency: a due amount of 100 whose payment converts to 99 gives +1 in that
        // currency.
        sums[to] += l.montantEch - m_env.Convert(l.montantRgl, p.dateR, p.codeDevise, to);
    }
    for (auto& [devise, sum] : sums)
        sum = sum.roundHalfUp(m_env.decimals) * int64_t(sign(p));
    return sums;
}

void Preparation::conversionPiece(const Payment& p, qint32 numEch, int passSign)
{
    // diff is taken by value, so it can be scaled by the pass without touching the map.
    for (auto [devise, diff] : conversionDifferences(p, numEch)) {
        if (diff == Currency())
            continue;
        diff = diff * int64_t(passSign);
        // Each nonzero currency gets a piece of its own with two opposite lines, the third party's
        // account against the conversion account, so the piece balances in both columns.
        newPiece();
        Payment asConversion = p;
        // The type is forced to "C", so the conversion account is used whatever the payment's own
        // difference type.
        asConversion.typeEcart = QStringLiteral("C");
        const AccountPair account = differenceAccount(asConversion, diff);
        LineContext ctx;
        ctx.payment = &p;
        ctx.journal = p.journal;
        ctx.devise = devise;
        readThirdParty(p);
        const QString label = QStringLiteral("Ecart de règlement");
        // The company's column holds the company's currency whatever the due dates' one.
        const Currency company = m_env.Convert(diff, p.dateR, devise, m_env.companyCurrency);
        // The third-party side uses the payment's account when it has one, under the conversion
        // account's label.
        addLine(p.refdoc, label, { p.compte.isEmpty() ? m_thirdParty.account : p.compte, account.label }, -company,
            -diff, ctx, p.dateR);
        addLine(p.refdoc, label, account, company, diff, ctx, p.dateR);
    }
    // These lines must not feed the next differences call, hence the reset.
    resetTotals();
}

// A merged group whose only imbalance is in the company currency: the exchange results of its
// payments, due date by due date. A group still open in its own currency keeps its balancing line.
bool Preparation::groupConversionChosen(const Payment& p) const
{
    // Only a group that balances in its own currency but not in the company's qualifies.
    if (m_totalCompany == Currency() || m_totalLine != Currency())
        return false;
    auto it = m_links.find(p.numRgl);
    // Once that holds, a payment with several due dates is always taken due date by due date.
    if (it != m_links.end() && it->second.size() > 1)
        return true;
    if (!m_c.fromTransfer)
        return false;
    const QString& g = m_merge.group;
    // Otherwise, with fromTransfer, groups of modes B, C, L or T on a counterpart journal with no
    // waiting journal qualify, and so do cash groups when cash payments are totalled (tcesp).
    const bool billsOrCards = g == QLatin1String("B") || g == QLatin1String("C") || g == QLatin1String("L")
        || g == QLatin1String("T");
    return (m_merge.counterpart && m_merge.ctx.waiting.isEmpty() && billsOrCards)
        || (g == QLatin1String("E") && m_p.tcesp);
}

// Limited to the payments merged into the group, so no payment gets its exchange piece twice.
void Preparation::groupConversion(const Payment& current)
{
    // The group's balancing totals are dropped first, since the conversion pieces take their
    // place.
    resetTotals();
    const std::vector<Payment> members = m_merge.members;
    for (const Payment& q : members) {
        // Suppliers, deposits, members in another currency, and card or cash payments of another
        // date get no conversion piece here.
        if (q.typeTiers == QLatin1String("F") || q.flAcompte || q.codeDevise != current.codeDevise)
            continue;
        if ((q.modeP == QLatin1String("B") || q.modeP == QLatin1String("E")) && !(q.dateR == current.dateR))
            continue;
        auto it = m_links.find(q.numRgl);
        if (it == m_links.end() || !m_c.fromTransfer)
            continue;
        const std::vector<Link> links = it->second;
        for (const Link& l : links)
            if (l.montantRgl != l.montantEch)
                conversionPiece(q, l.numEch);
    }
    resetTotals();
}

void Preparation::resetTotals()
{
    m_totalCompany = Currency();
    m_totalLine = Currency();
}

void Preparation::differences(const Payment& p, const LineContext& ctx, vb::Date date, int passSign)
{
    // The balancing amounts are the opposite of the piece's totals: a third-party line of -100 and
    // a bank line of +99.50 leave -0.50, so +0.50 is entered.
    const Currency company = -m_totalCompany;
    const Currency own = -m_totalLine;
    resetTotals();
    if (company == Currency() && own == Currency())
        return;
    // When only the company column is off and fromTransfer is set, the conversion differences of
    // all the payment's links go to pieces of their own instead of a line in this piece.
    if (own == Currency() && m_c.fromTransfer) {
        // Only the company amounts differ: the piece is whole in the written currency, and the
        // exchange result goes to a piece of its own.
        conversionPiece(p, 0, passSign);
        return;
    }
    // The account is chosen on the company amount, or on the line amount when the company amount
    // is zero.
    const AccountPair account = differenceAccount(p, company != Currency() ? company : own);
    addLine(p.refdoc, QStringLiteral("Ecart de règlement"), account, company, own, ctx, date);
    // addLine added the difference to the totals that were just reset, so they are reset again.
    resetTotals();
}

// --- Pieces ----------------------------------------------------------------------------------

std::vector<int> Preparation::passes(const Payment& p) const
{
    // A paid payment is entered once. An unpaid one already sent to the annex gets only its
    // reversal, and any other unpaid one gets its entry and then its reversal.
    if (!p.flImpaye)
        return { 1 };
    if (annexState(p))
        return { -1 };
    return { 1, -1 };
}

bool Preparation::annexState(const Payment& p) const
{
    auto it = m_result.annexMarks.find(p.numRgl);
    // A mark set during this run takes precedence over the flag read from the payment.
    return it != m_result.annexMarks.end() ? it->second : p.flAnnexe;
}

void Preparation::setAnnex(const Payment& p, bool sent)
{
    m_result.annexMarks[p.numRgl] = sent;
}

void Preparation::flushMerge()
{
    if (!m_merge.active)
        return;
    // The flag drops first, so each group is written at most once.
    m_merge.active = false;
    const Payment& p = m_merge.last;
    LineContext ctx = m_merge.ctx;
    ctx.payment = &p;
    // The total names a third party only when every member shares one key; otherwise its line
    // carries none.
    TotalThirdParty named;
    for (const Payment& member : m_merge.members)
        named.add(member);
    named.nameIn(ctx);
    // The whole total is converted at the group's date from the last member's currency; the merge
    // key built in run includes the currency, which keeps the members' currencies equal.
    const Currency company = m_env.Convert(m_merge.total, m_merge.date, p.codeDevise, m_env.companyCurrency);
    QString label = m_merge.label;
    if (label.isEmpty())
        label = p.modeP == QLatin1String("E")
            ? QStringLiteral("Total règlements en espèces (compte ") + m_merge.account.account + QLatin1Char(')')
            : totalLabel(p.modeP, m_merge.date);
    // A remitted payment gives its remittance number as the reference.
    const QString reference = p.numRemise != 0 ? QString::number(p.numRemise) : p.refdoc;
    addLine(reference, label, m_merge.account, company, m_merge.total, ctx, m_merge.date);
    // The group's imbalance then goes either to conversion pieces made due date by due date or to
    // a single difference line in the merged piece.
    if (groupConversionChosen(p))
        groupConversion(p);
    else
        differences(p, ctx, m_merge.date);
}

void Preparation::standardPiece(const Payment& p, vb::Date date, const StandardOptions& options)
{
    LineContext ctx;
    ctx.payment = &p;
    ctx.waiting = options.waiting;
    readBank(options.bankJournal.isEmpty() ? p.journal : options.bankJournal);
    const AccountPair bank = options.bankAccount.account.isEmpty() ? m_bank : options.bankAccount;
    // Unpaid payments are never merged.
    const bool mergeable = options.merge && !p.flImpaye;
    const QString key = mergeable ? options.mergeKey : QString();
    // A change of key, or a payment that cannot be merged, closes the open group before this
    // payment's lines start, so the previous group's totals stay its own.
    if (m_merge.active && (!mergeable || key != m_merge.key))
        flushMerge();
    for (int passSign : passes(p)) {
        // A payment that joins an open group gets no new piece: its third-party line goes into the
        // group's piece, and its totals add to the group's until flushMerge balances them.
        if (!(mergeable && m_merge.active))
            newPiece();
        thirdPartyLine(p, passSign, ctx, date);
        const Currency amount = bankAmount(p) * int64_t(passSign);
        if (mergeable) {
            if (!m_merge.active) {
                // A new group starts from an empty state, dropping the members of the last one.
                m_merge = {};
                m_merge.active = true;
                m_merge.key = key;
                m_merge.date = date;
                m_merge.ctx = ctx;
                m_merge.account = bank;
                m_merge.label = options.mergeLabel;
                // Without remis every group is of kind "O"; with it, the group takes the payment's
                // mode.
                m_merge.group = m_p.remis ? p.modeP : QStringLiteral("O");
                m_merge.counterpart = m_counterpart;
            }
            m_merge.total += amount;
            m_merge.last = p;
            // A member is listed once, even when it comes again straight away.
            if (m_merge.members.empty() || m_merge.members.back().numRgl != p.numRgl)
                m_merge.members.push_back(p);
            // A merged payment gets no bank line of its own; flushMerge writes one for the whole
            // group.
            continue;
        }
        const QString reference = p.numRemise != 0 ? QString::number(p.numRemise) : p.refdoc;
        const Currency company = m_env.Convert(amount, date, p.codeDevise, m_env.companyCurrency);
        LineContext bankCtx = ctx;
        // The bank line drops the waiting journal and takes options.bankJournal, or the payment's
        // journal when that is empty, by addLine's rule.
        bankCtx.waiting.clear();
        bankCtx.journal = options.bankJournal;
        addLine(reference, paymentLabel(p, date), bank, company, amount, bankCtx, date);
        differences(p, bankCtx, date, passSign);
    }
    // An unpaid payment entered here is marked as not in the annex.
    if (p.flImpaye)
        setAnnex(p, false);
    m_done.insert(p.numRgl);
}

void Preparation::movePiece(const Payment& p, const AccountPair& from, const AccountPair& to, vb::Date date,
    const QString& reference, const QString& label, const LineContext& fromCtx, const LineContext& toCtx,
    bool withDifferences, int passSign)
{
    // The payment's bank amount, turned by the pass, is what gets moved.
    moveAmount(p, bankAmount(p) * int64_t(passSign), from, to, date, reference, label, fromCtx, toCtx, withDifferences);
}

void Preparation::moveAmount(const Payment& p, Currency amount, const AccountPair& from, const AccountPair& to,
    vb::Date date, const QString& reference, const QString& label, const LineContext& fromCtx, const LineContext& toCtx,
    bool withDifferences)
{
    // Each call makes a piece of two opposite lines, from then to. With withDifferences, a gap
    // between the two amounts gets a difference line; otherwise the totals are dropped.
    newPiece();
    const Currency company = m_env.Convert(amount, date, p.codeDevise, m_env.companyCurrency);
    addLine(reference, label, from, -company, -amount, fromCtx, date);
    addLine(reference, label, to, company, amount, toCtx, date);
    if (withDifferences)
        differences(p, toCtx, date);
    else
        resetTotals();
}

void Preparation::waitingPiece(const Payment& p, const AccountPair& waitingAccount, const QString& waitingJournal,
    vb::Date date, int passSign)
{
    LineContext ctx;
    ctx.payment = &p;
    // With the waiting journal in ctx, both lines take it, unless addLine's exceptions for
    // refunded credit notes and supplier "L" payments apply.
    ctx.waiting = waitingJournal;
    newPiece();
    thirdPartyLine(p, passSign, ctx, date);
    const Currency amount = bankAmount(p) * int64_t(passSign);
    const Currency company = m_env.Convert(amount, date, p.codeDevise, m_env.companyCurrency);
    addLine(p.refdoc, paymentLabel(p, date), waitingAccount, company, amount, ctx, date);
    differences(p, ctx, date, passSign);
}

PreparationResult Preparation::run()
{
    // Links are loaded first because the amounts and the conversion pieces read them.
    loadLinks();
    m_result.remittancesToMark.clear();
    if (!m_p.remis) {
        // Mode "O" takes every mode; any other mode restricts the payments to it.
        const QString filter = m_c.mode == QLatin1String("O")
            ? QString()
            : QStringLiteral("Reglement.ModeP = ") + JetQuote::text(m_c.mode);
        // Card payments ("B") are selected on DateE when dateenc is set.
        const bool byDateE = m_p.dateenc && m_c.mode == QLatin1String("B");
        const auto list = selectPayments(paymentsSql(filter, byDateE ? PeriodOn::DateE : PeriodOn::DateR, false, usualOrder()));
        for (const Payment& p : list) {
            // Already entered by an earlier transfer, which left it waiting for its remittance:
            // entering it again, remitted or not, would credit its third party twice. Once
            // remitted, the writer marks it transferred with the run's file.
            if (p.flAnnexe && !p.flImpaye) {
                // Only the remitted ones are listed in totalledPayments; one still waiting for its
                // remittance is skipped with nothing recorded.
                if (p.numRemise != 0)
                    m_result.totalledPayments.push_back(p.numRgl);
                continue;
            }
            // The same rule dates the entry: DateE for card payments with dateenc, DateR
            // otherwise.
            const vb::Date date = p.modeP == QLatin1String("B") && m_p.dateenc ? p.dateE : p.dateR;
            StandardOptions options;
            if (p.modeP == QLatin1String("E") && m_p.tcesp) {
                // Cash payments are totalled when tcesp is set, one group per journal, date,
                // remittance and currency.
                options.merge = true;
                // One total per currency: amounts of two currencies never add up.
                options.mergeKey = p.journal + QChar(1) + QString::number(date.serial()) + QChar(1)
                    + QString::number(p.numRemise) + QChar(1) + p.codeDevise;
            }
            standardPiece(p, date, options);
        }
        // The last open group is written after the loop.
        flushMerge();
    } else {
        runSections();
    }
    // A piece that cannot balance keeps only its own payment or remittance from the file; the
    // journal edition prints it as it is.
    if (m_c.fromTransfer)
        for (const QString& message : SetAsideUnbalancedPieces(m_result, m_totalledBy))
            m_env.ShowMessage(message, QStringLiteral("Transfert comptable"));
    return std::move(m_result);
}

QStringList SetAsideUnbalancedPieces(PreparationResult& result, const std::map<qint32, qint32>& totalledBy)
{
    std::map<qint32, Currency> rest;
    // The gap of each piece is its line-currency debits minus its credits.
    for (const EntryLine& l : result.lines)
        rest[l.piece] += l.debitDev - l.creditDev;
    // What the unbalanced pieces enter: their payments and remittances, with the gap of each.
    std::map<qint32, Currency> payments, remittances;
    for (const EntryLine& l : result.lines) {
        const Currency gap = rest[l.piece];
        if (gap == Currency())
            continue;
        auto& owners = l.flRemise ? remittances : payments;
        // Each payment or remittance keeps the gap of the first unbalanced piece found for it.
        // Remittance lines are keyed by remittance number, payment lines by payment number.
        if (!owners.count(l.idRgl))
            owners[l.idRgl] = gap;
    }
    if (payments.empty() && remittances.empty())
        return {};
    // Payments totalled into a set-aside remittance are set aside with it, at a zero gap, so they
    // get no message of their own.
    for (const auto& [numRgl, numero] : totalledBy)
        if (remittances.count(numero))
            payments.emplace(numRgl, Currency());
    auto setAside = [&](const EntryLine& l) { return (l.flRemise ? remittances : payments).count(l.idRgl) != 0; };
    std::set<qint32> pieces;
    // Every piece that touches a set-aside payment or remittance is dropped, balanced ones
    // included, so none of its lines reach the file.
    for (const EntryLine& l : result.lines)
        if (setAside(l))
            pieces.insert(l.piece);
    QStringList messages;
    const QString tail = QStringLiteral(" ses écritures ne sont pas équilibrées (écart %1).@Le reste est transféré.");
    for (const auto& [numRgl, gap] : payments) {
        if (gap == Currency())
            continue;
        QString reference;
        // The reference is looked up before the lines are dropped, from the first payment line
        // that has one.
        for (const EntryLine& l : result.lines)
            if (!l.flRemise && l.idRgl == numRgl && !l.reference.trimmed().isEmpty()) {
                reference = QStringLiteral(" (réf. ") + l.reference.trimmed() + QLatin1Char(')');
                break;
            }
        messages << QStringLiteral("!#Le règlement n° %1%2 n'est pas transféré :").arg(numRgl).arg(reference)
                + tail.arg(gap.toFixed(2));
    }
    for (const auto& [numero, gap] : remittances)
        messages << QStringLiteral("!#La remise n° %1 n'est pas transférée :").arg(numero) + tail.arg(gap.toFixed(2));
    EntryLines kept;
    for (EntryLine& l : result.lines)
        if (!pieces.count(l.piece))
            kept.push_back(std::move(l));
    result.lines = std::move(kept);
    // Set-aside payments and remittances also leave the lists to mark and this run's annex marks.
    auto& totalled = result.totalledPayments;
    totalled.erase(std::remove_if(totalled.begin(), totalled.end(), [&](qint32 n) { return payments.count(n) != 0; }),
        totalled.end());
    auto& marks = result.remittancesToMark;
    marks.erase(std::remove_if(marks.begin(), marks.end(), [&](qint32 n) { return remittances.count(n) != 0; }), marks.end());
    for (const auto& [numRgl, gap] : payments)
        result.annexMarks.erase(numRgl);
    return messages;
}

// A Preparation serves a single run: it is built and run once here.
PreparationResult PrepareAccountingEntries(
    const TransferEnvironment& env, const TransferParameters& parameters, const TransferCriteria& criteria)
{
    Preparation preparation(env, parameters, criteria);
    return preparation.run();
}

} // namespace fo::transfer
