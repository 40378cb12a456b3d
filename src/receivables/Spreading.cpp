// Spreading one payment over the open due dates of its third party.
#include "Spreading.h"

#include "ClsReg.h"
#include "ClsEch.h"
#include "Currencies.h"
#include "DueDateSettlement.h"
#include "PointageAuto.h"
#include "ReceivablesRules.h"
#include "app/shared/LogAction.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "link/CompanySettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace fo::receivables {

using business::recordServices;
using jet::JetQuote;
using vb::Currency;
using vb::Variant;

namespace {

// A Null or Empty column reads as a zero amount, so a missing interest or settled amount adds
// nothing to the sums built from it.
Currency money(const dao::Recordset& rs, const QString& field)
{
    const Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? Currency() : v.toCurrency();
}

// A Null or Empty column reads as an empty string, never as the text of the Variant.
QString text(const dao::Recordset& rs, const QString& field)
{
    const Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// A text field equal to a value; an empty value also matches a Null field.
QString textIs(const QString& field, const QString& value)
{
    // Jet keeps '' and Null apart, so an empty value must match both. For example, textIs("Code",
    // "") gives "(Code = '' OR Code IS NULL)".
    if (value.isEmpty())
        return QStringLiteral("(") + field + QStringLiteral(" = '' OR ") + field + QStringLiteral(" IS NULL)");
    return field + QStringLiteral(" = ") + JetQuote::text(value);
}

Currency abs(Currency c)
{
    return c.isNegative() ? -c : c;
}

// Reads the snapshot's rows at once: read batch by batch, each batch runs the statement (and its
// sort) again from the start.
void readWhole(dao::Recordset& rs)
{
    // An empty snapshot is left alone; only one with rows is walked to its end and back to the
    // first row.
    if (!rs.isEOF()) {
        rs.MoveLast();
        rs.MoveFirst();
    }
}

// Dates go through the century fix first. A row without a date gets -1e9, so it sorts first in
// ascending order and last in descending order.
double dateKey(const Variant& v)
{
    const Variant d = core::FixDateCentury(v);
    return d.isDate() ? d.dateValue().serial() : -1e9;
}

// This is the registry of live sessions: the constructor adds each session and the destructor
// removes it. OpenOn, CloseOn and CloseAll look a payment up by address here.
std::vector<SpreadingSession*>& openSessions()
{
    static std::vector<SpreadingSession*> sessions;
    return sessions;
}

} // namespace

// Without a company format, one is built from the company's decimals. With 2 decimals,
// ".0000".left(3) gives ".00", so the format is "##########,##0.00". With 0 decimals there is no
// decimal part.
QString SpreadAmountText(Currency amount)
{
    QString format = link::companySettings().FormatMontant;
    if (format.isEmpty()) {
        const int n = recordServices().CompanyDecimals();
        format = QStringLiteral("##########,##0") + (n > 0 ? QStringLiteral(".0000").left(n + 1) : QString());
    }
    return vb::Format(Variant(amount), format).trimmed();
}

// The session keeps a reference to the payment, so the payment must outlive it.
SpreadingSession::SpreadingSession(ClsReg& payment)
    : m_payment(payment)
{
    openSessions().push_back(this);
}

// The session leaves the registry first, then gives back any due date it still holds reserved.
SpreadingSession::~SpreadingSession()
{
    auto& sessions = openSessions();
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
    ReleaseRow();
}

bool SpreadingSession::OpenOn(const ClsReg& payment)
{
    const auto& sessions = openSessions();
    return std::any_of(sessions.begin(), sessions.end(), [&](const SpreadingSession* s) { return &s->m_payment == &payment; });
}

// Each session of the copy is checked again against the live list, since an earlier closer may
// have destroyed it. Its reservation is released before its closer runs. The result is true when a
// session matched, even if it had no closer.
bool SpreadingSession::CloseOn(const ClsReg& payment)
{
    bool closed = false;
    // A closer may end its session: walk a copy.
    const std::vector<SpreadingSession*> sessions = openSessions();
    for (SpreadingSession* s : sessions) {
        const auto& live = openSessions();
        if (std::find(live.begin(), live.end(), s) == live.end() || &s->m_payment != &payment)
            continue;
        closed = true;
        s->ReleaseRow();
        if (s->m_closer)
            s->m_closer();
    }
    return closed;
}

// This works like CloseOn, for every live session whatever its payment.
void SpreadingSession::CloseAll()
{
    const std::vector<SpreadingSession*> sessions = openSessions();
    for (SpreadingSession* s : sessions) {
        const auto& live = openSessions();
        if (std::find(live.begin(), live.end(), s) == live.end())
            continue;
        s->ReleaseRow();
        if (s->m_closer)
            s->m_closer();
    }
}

// A payment without a number has no links to read, so the counted amount stays as Load took it
// from the object.
void SpreadingSession::readMatched()
{
    if (m_numRgl == 0)
        return;
    m_matched = MatchedOfPayment(m_numRgl);
    // A refused write may have left the object with the amount it computed.
    if (m_payment.vNumRgl() == m_numRgl && m_payment.vMtPointe() != m_matched && !m_payment.vFlRembourse())
        m_payment.setVMtPointe(m_matched);
}

// Rounding uses the company decimals that Load reads. Before Load, m_decimals holds whatever the
// class gives it.
Currency SpreadingSession::R(Currency v) const
{
    return core::RoundDecimals(v, m_decimals);
}

int SpreadingSession::ask(const QString& text, const QString& title, const QString& buttons) const
{
    return recordServices().ShowMessage(text, title, buttons);
}

bool SpreadingSession::customer() const
{
    // Any type but "F" counts as a customer, an empty one included.
    return m_payment.VTypeTiers() != QLatin1String("F");
}

bool SpreadingSession::fromCashDesk() const
{
    // This is the test of IsCashDeskCashReceipt, applied to this payment's own fields.
    return m_payment.vProvApp() == QLatin1String("S") && m_payment.vModeP() == QLatin1String("E")
        && !IsCashDeskPaymentKind(m_payment.vProvFic());
}

QString SpreadingSession::title() const
{
    return (customer() ? QStringLiteral("Echéances à Régler, Client ") : QStringLiteral("Echéances à Régler, Fournisseur "))
        + m_name;
}

Currency SpreadingSession::toDueDate(Currency amount, const QString& devise) const
{
    // Conversions in both directions use the payment's currency and date as set by Load.
    return receivablesServices().ConvertAmount(amount, m_date, m_currency, devise, m_decimals);
}

Currency SpreadingSession::toPayment(Currency amount, const QString& devise) const
{
    return receivablesServices().ConvertAmount(amount, m_date, devise, m_currency, m_decimals);
}

// Load fills the session. It checks the right first, then reads preferences and amounts, then the
// rows of due dates. It returns false when the right is refused or when no row is found. It throws
// when there is no open database.
bool SpreadingSession::Load()
{
    const business::RecordServices& services = recordServices();
    // Spreading writes the payment's links and totals: the payments' updating right, whichever
    // window reached the payment.
    // A linked program's payment: its user's right, never the keyboard user's.
    const int right = customer() ? 59 : 62;
    // When the payment carries its own rights check, that check alone decides. Otherwise the
    // services' RightGranted decides. Which right is tested depends on whether the payment is a
    // customer's.
    if (const auto& rightsOf = m_payment.rightsCheck(); rightsOf ? !rightsOf(right) : !services.RightGranted(right)) {
        services.ShowMessage(business::RecordServices::forbiddenText(), QStringLiteral("Droit d'accès"));
        return false;
    }
    m_decimals = services.CompanyDecimals();
    // The preference "C" sorts rows by due date in descending order; any other value sorts them
    // ascending.
    m_descending = services.GetPref(QStringLiteral("ECHPOINT")) == QLatin1String("C");
    m_defaultType = services.GetPref(QStringLiteral("ECARTYPE"));
    m_amount = m_payment.vMtDev();
    m_numRgl = m_payment.vNumRgl();
    m_matched = m_payment.vMtPointe();
    readMatched();
    // A payment without a currency code is read in the company's currency.
    m_currency = m_payment.vCodeDev().isEmpty() ? services.CompanyCurrency() : m_payment.vCodeDev();
    const Variant d = core::FixDateCentury(m_payment.vDateR());
    // An unreadable payment date falls back to today. That date drives every conversion of the
    // session.
    m_date = d.isDate() ? d.dateValue() : vb::Today();
    std::shared_ptr<dao::Database> db = services.Database();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    {
        CurrencyTables tables(db);
        try {
            m_currencyName = CurrencyName(tables, m_currency);
            m_currencySymbol = CurrencySymbol(tables, m_currency);
        } catch (const vb::RuntimeError&) {
            // A company without the currency tables shows the amounts without name or symbol.
            m_currencyName.clear();
            m_currencySymbol.clear();
        }
    }
    QString tolerance = services.GetPref(QStringLiteral("POINTOLE")).trimmed();
    // A comma becomes a dot so that "0,50" parses. The value is taken as absolute and converted
    // from the company's currency into the payment's.
    tolerance.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<Currency> t = Currency::parse(tolerance);
    // An unparsable tolerance gives zero, so any gap on settling asks for confirmation.
    m_tolerance = t ? receivablesServices().ConvertAmount(
                          abs(*t), m_date, services.CompanyCurrency(), m_currency, m_decimals)
                    : Currency();

    // The rows and the symbol cache are cleared, so a second Load starts over.
    m_rows.clear();
    m_symbols.clear();
    // Each kind of row is read by one statement whatever the number of rows: a statement per row
    // made the window take seconds to open on a customer with thousands of open due dates.
    std::unordered_set<qint32> linked;
    // The links already made by this payment first.
    if (m_payment.vNumRgl() != 0) {
        const QString numRgl = JetQuote::integer(m_payment.vNumRgl());
        // The due dates they pay, with the first link of each (the amounts the row shows).
        std::unordered_map<qint32, SpreadRow> linkedRows;
        {
            // A subquery on Lien brings every due date this payment links in one statement.
            std::unique_ptr<dao::Recordset> due = db->OpenRecordset(
                QStringLiteral("SELECT * FROM Echeance WHERE NumEch IN (SELECT NumEch FROM Lien WHERE NumRgl = ") + numRgl
                    + QStringLiteral(")"),
                dao::dbOpenSnapshot);
            readWhole(*due);
            for (; !due->isEOF(); due->MoveNext()) {
                const qint32 numEch = due->value(QStringLiteral("NumEch")).toLong();
                fillRow(linkedRows[numEch], *due, numEch);
            }
        }
        // Links are ordered by NumEch. firstLink keeps the index of the first link of each due
        // date, because emplace never overwrites a key already there.
        std::unique_ptr<dao::Recordset> links = db->OpenRecordset(
            QStringLiteral("SELECT NumEch, MontantRgl, MontantECh FROM Lien WHERE NumRgl = ") + numRgl
                + QStringLiteral(" ORDER BY NumEch"),
            dao::dbOpenSnapshot);
        readWhole(*links);
        struct Link {
            qint32 numEch;
            Currency mtRgl, mtEch;
        };
        std::vector<Link> all;
        std::unordered_map<qint32, size_t> firstLink;
        for (; !links->isEOF(); links->MoveNext()) {
            const qint32 numEch = links->value(QStringLiteral("NumEch")).toLong();
            firstLink.emplace(numEch, all.size());
            all.push_back({ numEch, money(*links, QStringLiteral("MontantRgl")), money(*links, QStringLiteral("MontantECh")) });
        }
        for (const Link& link : all) {
            // The cap of MaxRows rows applies to linked rows first and then to the open ones that
            // follow.
            if (int(m_rows.size()) >= MaxRows)
                break;
            const qint32 numEch = link.numEch;
            SpreadRow row;
            // NumEch -1 is the link of the cash difference. Its row is built from the payment
            // itself, since no due date backs it, and is read-only.
            if (numEch == -1) {
                row.numEch = -1;
                row.piece = QStringLiteral("Ecart de Caisse");
                row.libelle = QStringLiteral("Ecart règlement Espèces");
                row.dateP = m_payment.vDateR();
                row.dateE = m_payment.vDateE();
                row.devise = m_currency;
                row.symbole = m_currencySymbol;
                row.pointe = link.mtRgl;
                row.pointeEch = link.mtEch;
                row.typeEcart = m_payment.VTypeEcart();
                row.readOnly = true;
                EtatSolde(row);
                m_rows.push_back(row);
                linked.insert(numEch);
                continue;
            }
            const auto due = linkedRows.find(numEch);
            // A link whose due date is no longer in Echeance gives no row.
            if (due == linkedRows.end())
                continue;
            row = due->second;
            const Link& first = all[firstLink.at(numEch)];
            // The row takes the amounts of the due date's first link.
            settleRow(row, first.mtRgl, first.mtEch);
            m_rows.push_back(row);
            linked.insert(numEch);
        }
    }
    // Then the open due dates of the same third party not linked yet.
    const bool byAccount = m_payment.vProvApp() == QLatin1String("C");
    const QString sql = QStringLiteral("SELECT * FROM Echeance WHERE TypeTiers = ")
        + JetQuote::text(m_payment.VTypeTiers())
        + (byAccount ? QStringLiteral(" AND Compte = ") + JetQuote::text(m_payment.vCompte())
                     : QStringLiteral(" AND Code = ") + JetQuote::text(m_payment.vCode()))
        + QStringLiteral(" ORDER BY NumEch");
    std::unique_ptr<dao::Recordset> due = db->OpenRecordset(sql, dao::dbOpenSnapshot);
    readWhole(*due);
    for (; !due->isEOF() && int(m_rows.size()) < MaxRows; due->MoveNext()) {
        const qint32 numEch = due->value(QStringLiteral("NumEch")).toLong();
        const Currency left = RemainingDue(money(*due, QStringLiteral("MontantDev")),
            money(*due, QStringLiteral("MontantInteret")), money(*due, QStringLiteral("montantRglDev")), m_decimals);
        // Fully settled due dates and those already listed through a link are skipped.
        if (left.isZero() || linked.count(numEch))
            continue;
        SpreadRow row;
        fillRow(row, *due, numEch);
        // An unlinked row carries zero link amounts, so dejaPointe stays what the due date stores.
        settleRow(row, {}, {});
        m_rows.push_back(row);
    }
    // The sort is stable, so rows with equal dates keep their read order: linked rows before open
    // ones, each group by NumEch.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const SpreadRow& a, const SpreadRow& b) {
        return m_descending ? dateKey(a.dateE) > dateKey(b.dateE) : dateKey(a.dateE) < dateKey(b.dateE);
    });
    // Every row of a cash-desk receipt is shown but cannot be edited.
    if (fromCashDesk())
        for (SpreadRow& r : m_rows)
            r.readOnly = true;
    if (m_rows.empty()) {
        ask(QStringLiteral("!#Aucune échéance non soldée correspondant@aux critères de ce règlement n'a été trouvée."),
            QStringLiteral("Pointage"), {});
        return false;
    }
    return true;
}

// The row of a due date as the database holds it now, with the link of this payment.
bool SpreadingSession::readRow(SpreadRow& row, qint32 numEch)
{
    // The due date is re-read on its own. A deleted due date gives false. Without a saved payment
    // or a link, the link amounts stay zero.
    std::shared_ptr<dao::Database> db = recordServices().Database();
    std::unique_ptr<dao::Recordset> due = db->OpenRecordset(
        QStringLiteral("SELECT * FROM Echeance WHERE NumEch = ") + JetQuote::integer(numEch), dao::dbOpenSnapshot);
    if (due->isEOF())
        return false;
    Currency mtRgl;
    Currency mtEch;
    if (m_payment.vNumRgl() != 0) {
        std::unique_ptr<dao::Recordset> link = db->OpenRecordset(
            QStringLiteral("SELECT MontantRgl, MontantECh FROM Lien WHERE NumRgl = ") + JetQuote::integer(m_payment.vNumRgl())
                + QStringLiteral(" AND NumEch = ") + JetQuote::integer(numEch),
            dao::dbOpenSnapshot);
        if (!link->isEOF()) {
            mtRgl = money(*link, QStringLiteral("MontantRgl"));
            mtEch = money(*link, QStringLiteral("MontantECh"));
        }
    }
    fillRow(row, *due, numEch);
    settleRow(row, mtRgl, mtEch);
    return true;
}

// The due date's own columns; the link's amounts are given by settleRow.
void SpreadingSession::fillRow(SpreadRow& row, const dao::Recordset& due, qint32 numEch)
{
    row.numEch = numEch;
    row.piece = text(due, QStringLiteral("Refdoc"));
    row.libelle = text(due, QStringLiteral("Libelle"));
    row.dateP = due.value(QStringLiteral("DateP"));
    row.dateE = due.value(QStringLiteral("DateE"));
    row.devise = text(due, QStringLiteral("CodeDevise"));
    if (row.devise.isEmpty())
        row.devise = recordServices().CompanyCurrency();
    // A symbol is looked up once per currency. A failed lookup is cached as empty, so it is not
    // retried for every row.
    if (row.devise == m_currency) {
        row.symbole = m_currencySymbol;
    } else if (const auto known = m_symbols.constFind(row.devise); known != m_symbols.cend()) {
        row.symbole = *known;
    } else {
        try {
            CurrencyTables tables(recordServices().Database());
            row.symbole = CurrencySymbol(tables, row.devise);
        } catch (const vb::RuntimeError&) {
            row.symbole.clear();
        }
        m_symbols.insert(row.devise, row.symbole);
    }
    row.mtDoc = money(due, QStringLiteral("MontantDev"));
    row.mti = money(due, QStringLiteral("MontantInteret"));
    // duDev is the amount plus the interest, rounded.
    row.duDev = R(row.mtDoc + row.mti);
    row.dejaPointe = money(due, QStringLiteral("montantRglDev"));
}

// The amounts of the row once the payment's link (mtRgl, mtEch) is known; dejaPointe holds what
// the due date's stored total says is settled.
void SpreadingSession::settleRow(SpreadRow& row, Currency mtRgl, Currency mtEch)
{
    // This payment's own link is taken out of the stored settled total. With a due of 100, a
    // stored total of 60 and this link at 40, dejaPointe becomes 20 and resteDuDev 80. The row
    // therefore offers what this payment may take, its own link included.
    row.dejaPointe = R(row.dejaPointe - mtEch);
    row.resteDuDev = R(row.duDev - row.dejaPointe);
    row.resteDu = toPayment(row.resteDuDev, row.devise);
    row.pointe = mtRgl;
    row.pointeEch = mtEch;
    row.typeEcart = m_payment.VTypeEcart();
    row.readOnly = false;
    EtatSolde(row);
}

// The state compares the typed amount, or the linked one, with the rest due. Matching the
// payment-side rest gives Settled only once a due-side amount is linked, and Open while none is.
// Matching the due-side rest with the linked amount gives Settled. Otherwise the row is Partly
// settled, or Open when the amount is zero.
void SpreadingSession::EtatSolde(SpreadRow& row, std::optional<Currency> typed)
{
    const Currency mtp = typed ? *typed : row.pointe;
    const Currency pe = row.pointeEch;
    if (R(row.resteDu - mtp).isZero())
        row.etat = pe.isZero() ? spreadstate::Open : spreadstate::Settled;
    else if (R(row.resteDuDev - pe).isZero())
        row.etat = spreadstate::Settled;
    else
        row.etat = mtp.isZero() ? spreadstate::Open : spreadstate::Partly;

    Currency d;
    bool computed = false;
    // A difference exists only when a due-side amount is linked and the typed amount is not the
    // due-side rest.
    if (!pe.isZero() && !R(row.resteDuDev - mtp).isZero()) {
        computed = true;
        // In the same currency, linking 100 on the due side against 98 typed gives d = 2. For a
        // foreign due date, the larger of the two ways of converting is kept.
        const Currency a = toPayment(R(pe - toDueDate(mtp, row.devise)), row.devise);
        d = a;
        if (row.devise != m_currency) {
            const Currency b = R(toPayment(pe, row.devise) - mtp);
            d = abs(a) < abs(b) ? b : a;
        }
    }
    row.boni = {};
    row.mali = {};
    if (computed && !d.isZero()) {
        // A positive d is a loss (Mali) for a customer and a profit (Boni) for a supplier. A
        // negative d is the reverse, stored as a positive amount.
        if (d.isNegative()) {
            (customer() ? row.boni : row.mali) = -d;
        } else {
            (customer() ? row.mali : row.boni) = d;
        }
        // A row with a difference hands its type to the payment.
        m_payment.setVTypeEcart(row.typeEcart);
    } else {
        row.typeEcart.clear();
    }
}

Currency SpreadingSession::LeftToSpread() const
{
    // Every row's difference counts, so the amount is the same whichever row is current.
    Currency differences;
    for (const SpreadRow& r : m_rows)
        differences += r.boni + r.mali;
    // With an amount of 500, 480 matched and one row with a Mali of 2, 18 is left. The result may
    // be negative.
    return R(m_amount - m_matched - differences);
}

Currency SpreadingSession::LeftShown() const
{
    const Currency left = LeftToSpread();
    // What is shown never goes below zero, while LeftToSpread itself may.
    return left.isNegative() ? Currency() : left;
}

bool SpreadingSession::EnterRow(int index, QString* refusal)
{
    SpreadRow& row = m_rows.at(size_t(index));
    // The cash difference row, and a due date already reserved, need no new reservation; only the
    // editability is returned.
    if (row.numEch <= 0 || row.numEch == m_reserved)
        return !row.readOnly;
    const int type = customer() ? 13 : 16;
    const std::vector<int> related = customer() ? std::vector<int> { 13, 14 } : std::vector<int> { 16, 17 };
    // The new due date is reserved before the previous one is released. On refusal the previous
    // one is released too, and the row becomes read-only.
    const QString refused = dueDateServices().ReserveRecord(type, row.numEch, related);
    if (!refused.isEmpty()) {
        ReleaseRow();
        row.readOnly = true;
        if (refusal) {
            *refusal = refused + QStringLiteral(" Aucune modification n'est possible sur cette ligne.");
            refusal->replace(QLatin1Char('@'), QLatin1Char(' '));
        }
        return false;
    }
    ReleaseRow();
    m_reserved = row.numEch;
    // Given meanwhile to another third party: this payment settles none of it.
    const DueDateState due = dueDateSettlement().Load(row.numEch);
    if (due.found
        && !OneThirdParty(m_payment.VTypeTiers(), m_payment.vCode(), m_payment.vCompte(), due.typeTiers, due.code,
            due.compte, due.flrg)) {
        ReleaseRow();
        row.readOnly = true;
        if (refusal)
            *refusal = OtherThirdPartyRefusal().replace(QLatin1Char('@'), QLatin1Char(' '));
        return false;
    }
    // What another station settled meanwhile is taken in before anything is typed.
    SpreadRow fresh;
    if (readRow(fresh, row.numEch)) {
        fresh.typeEcart = row.typeEcart;
        // readOnly is reset to the cash-desk state, which lifts any earlier refusal on this row
        // now that the reservation is held.
        fresh.readOnly = fromCashDesk();
        row = fresh;
        EtatSolde(row);
    }
    return !row.readOnly;
}

void SpreadingSession::ReleaseRow()
{
    if (m_reserved <= 0)
        return;
    // m_reserved set to -1 marks that nothing is held. A value of 0 is treated as nothing held as
    // well.
    dueDateServices().ReleaseRecord(customer() ? 13 : 16, m_reserved);
    m_reserved = -1;
}

// This handles leaving the amount cell. It returns false only when a write is refused or a
// confirmation is cancelled; every other path returns true.
bool SpreadingSession::AmountLeft(int index, const AmountEntry& e)
{
    SpreadRow& row = m_rows.at(size_t(index));
    // A row another station holds, or of a cash-desk receipt, is never written.
    if (row.readOnly)
        return true;
    Currency a = e.typed;
    // Nothing changed since the cell was entered (settling by F3 always goes on).
    if (!e.solder && !e.valueOnEntry.isZero() && a == e.valueOnEntry && row.etat == e.stateOnEntry)
        return true;
    bool changed = e.changed || e.validatedByKey;
    const Currency left = LeftShown();
    if (e.solder) {
        // With F3, if the amount left to spread does not cover the rest due, the row takes its
        // current amount plus what is left, but only when it carries a difference or nothing is
        // left. For example, 50 already linked plus 30 left gives 80. Otherwise the whole rest due
        // is taken.
        if (left < row.resteDu) {
            if (row.hasDifference() || left.isZero())
                a = row.pointe + left;
        } else {
            a = row.resteDu;
        }
        changed = true;
    }
    // An amount typed over the entry value drops the row's differences; a prefilled amount keeps
    // them.
    if (a != e.valueOnEntry && !e.prefilled) {
        changed = true;
        row.boni = {};
        row.mali = {};
        row.typeEcart.clear();
    }
    if (!changed) {
        if (e.prefilled && !e.validatedByKey) {
            // An amount offered or copied and not kept: the row shows again what its link holds,
            // never 0 over a stored amount (which would also count it as a difference).
            SpreadRow fresh;
            if (row.numEch > 0 && readRow(fresh, row.numEch)) {
                fresh.readOnly = row.readOnly;
                fresh.typeEcart = row.typeEcart;
                row = fresh;
            } else {
                row.pointe = {};
                row.typeEcart.clear();
            }
            EtatSolde(row);
        }
        return true;
    }
    // A zero amount removes the due-side amount and writes the link as zero.
    if (a.isZero()) {
        row.pointeEch = {};
        row.typeEcart.clear();
        return WriteRow(index, a);
    }
    const Currency e1 = R(row.resteDu - a);
    Currency e2 = R(row.resteDuDev - toDueDate(a, row.devise));
    // For a foreign due date, an exact fit on the due side alone is not enough: the rest due
    // converted back must also equal the typed amount.
    if (e2.isZero() && row.devise != m_currency)
        e2 = R(toPayment(row.resteDuDev, row.devise) - a);
    if (e1.isZero() || e2.isZero()) {
        row.pointeEch = row.resteDuDev;
        row.typeEcart.clear();
        return WriteRow(index, a);
    }
    // An overpayment, or F3 with a gap either way, settles the due date with a difference. An
    // overpayment by a customer is a Boni, while an underpayment by a customer or an overpayment
    // to a supplier is a Mali.
    if (e1.isNegative() || e.solder) {
        const bool under = e1.isNegative();
        const QString word = under ? QStringLiteral("inférieur") : QStringLiteral("supérieur");
        const QString kind = (under == customer()) ? QStringLiteral("Boni") : QStringLiteral("Mali");
        // Only a gap above the tolerance, in the payment's currency, asks for confirmation.
        // Answers other than 1 keep nothing.
        if (abs(e1) > m_tolerance) {
            const QString question = QStringLiteral("!#Le montant restant dû sur cette échéance est ") + word
                + QStringLiteral(" au montant réglé. ") + QStringLiteral("Solder cette échéance implique l'enregistrement d'un ")
                + kind + QStringLiteral(" de ") + SpreadAmountText(abs(e1)) + QLatin1Char(' ') + m_currencyName
                + QStringLiteral(". L'écart toléré est de ") + SpreadAmountText(m_tolerance) + QLatin1Char('.')
                + QStringLiteral("@@Vous devez confirmer ce dépassement.");
            if (ask(question, QStringLiteral("Solder échéance"), QStringLiteral("&Confirmer;-+&Annuler")) != 1)
                return false;
        }
        row.pointeEch = row.resteDuDev;
        // "Trop perçu" stands for a refund only the type's own choice creates, once confirmed: as
        // the default it would store the type with nothing refunded, and a loss with no refund at all.
        // A payment has one type: one already refunded keeps it, its note following the overpayment.
        const QString typeEcart = storedType() == QLatin1String("T") ? QStringLiteral("T")
            : m_defaultType == QLatin1String("T")                    ? QStringLiteral("P")
                                                                     : m_defaultType;
        row.typeEcart = typeEcart;
        m_payment.setVTypeEcart(typeEcart);
        return WriteRow(index, a);
    }
    // A partial payment.
    if (row.hasDifference())
        return true;
    // A partial link settles, on the due side, the typed amount converted into the due date's
    // currency.
    row.pointeEch = toDueDate(a, row.devise);
    row.typeEcart.clear();
    return WriteRow(index, a);
}

bool SpreadingSession::WriteRow(int index, Currency amount)
{
    SpreadRow& row = m_rows.at(size_t(index));
    // The exception "R" is set on the payment before any write.
    m_payment.setException(QStringLiteral("R"));
    const QString typeEcart = row.typeEcart;
    const Currency pointeEch = row.pointeEch;
    const Currency amountBefore = m_payment.vMtDev();
    bool written = false;
    QString why;
    try {
        // Never more than what is still due, whatever another station settled meanwhile.
        SpreadRow now;
        // The payment shown has changed since Load, so nothing is written.
        if (m_payment.vNumRgl() != m_numRgl) {
            why = QStringLiteral("Le règlement affiché a changé.");
        } else if (row.numEch > 0 && readRow(now, row.numEch) && pointeEch > now.resteDuDev) {
            why = QStringLiteral("Le reste dû de cette échéance a été modifié par une autre tâche.");
        } else {
            business::RecordTransaction transaction(recordServices().Transactions());
            // When the services give no transaction object, the write goes on without one. When
            // they give one that cannot begin, nothing is written.
            const bool inTransaction = transaction.begun() || !recordServices().Transactions();
            if (inTransaction) {
                // Discount rows scheduled by TypeLeft are deleted in the same transaction as the
                // link.
                if (m_discountRowsToDelete) {
                    recordServices().Database()->Execute(QStringLiteral("DELETE FROM ecartescompte WHERE NumRgl = ")
                        + JetQuote::integer(m_payment.vNumRgl()));
                }
                // A refunded payment's note follows its links, or goes with the type.
                const bool refunded = storedType() == QLatin1String("T");
                const Currency overBefore = refunded ? storedOverpayment() : Currency();
                // A link larger than the payment raises the payment's amount to match.
                if (amount > m_payment.vMtDev())
                    m_payment.setVMtDev(amount);
                written = m_payment.MajLien(row.numEch, amount, pointeEch);
                if (written && refunded)
                    written = refundFollows(overBefore, &why);
                if (written && transaction.begun())
                    written = transaction.commit();
            }
        }
    } catch (const vb::RuntimeError& e) {
        why = e.description();
        written = false;
    }
    if (!written) {
        // On failure the payment's amount, its matched total and its stored type are put back
        // before the message.
        if (m_payment.vMtDev() != amountBefore)
            m_payment.setVMtDev(amountBefore);
        readMatched();
        // The type goes back to the stored one, and so does every row showing it.
        try {
            const QString stored = storedType();
            if (m_payment.VTypeEcart() != stored) {
                m_payment.setVTypeEcart(stored);
                m_typeChanged = false;
            }
        } catch (const vb::RuntimeError&) {
        }
        ask(QStringLiteral("!#Le pointage de l'échéance ") + row.piece + QStringLiteral(" n'a pas pu être enregistré.")
                + (why.isEmpty() ? QString() : QStringLiteral("@") + why),
            QStringLiteral("Pointage"), {});
        // The row shows again what the database holds.
        SpreadRow fresh;
        if (row.numEch > 0 && readRow(fresh, row.numEch)) {
            fresh.readOnly = row.readOnly;
            row = fresh;
        }
        EtatSolde(row);
        return false;
    }
    // After success the pending discount deletion and type change are done. The pointing is marked
    // for WritePayment to log.
    m_discountRowsToDelete = false;
    m_typeChanged = false;
    m_pointedUnlogged = true;
    readMatched();
    if (m_payment.vMtDev() > m_amount)
        m_amount = m_payment.vMtDev();
    SpreadRow fresh;
    if (row.numEch > 0 && readRow(fresh, row.numEch)) {
        fresh.readOnly = row.readOnly;
        row = fresh;
    } else {
        row.pointe = amount;
    }
    row.typeEcart = typeEcart;
    EtatSolde(row);
    return true;
}

bool SpreadingSession::TypeTyped(int index, const QString& typed)
{
    SpreadRow& row = m_rows.at(size_t(index));
    // The same type is accepted at once, except when the default type is "H", which is always
    // examined again.
    if (m_defaultType != QLatin1String("H") && typed == row.typeEcart)
        return true;
    return typed != QLatin1String("T") || !overpaymentRefused(row);
}

bool SpreadingSession::overpaymentRefused(SpreadRow& row)
{
    // "Trop perçu" may go only on a row with a Boni for a customer, or a Mali for a supplier.
    if (!(customer() ? row.boni : row.mali).isZero())
        return false;
    ask(QStringLiteral("!#Ce type d'écart ne peut pas être affecté à un ")
            + (row.boni.isZero() ? QStringLiteral("Mali ") : QStringLiteral("Boni "))
            + (customer() ? QStringLiteral("Client !") : QStringLiteral("Fournisseur !")),
        {}, {});
    // The cell shows the type the payment keeps.
    row.typeEcart = m_payment.VTypeEcart();
    return true;
}

bool SpreadingSession::TypeLeft(int index, const QString& oldType, const QString& newType)
{
    SpreadRow& row = m_rows.at(size_t(index));
    const QString title = QStringLiteral("Modification de pointage");
    const QString buttons = QStringLiteral("&Confirmer;-+&Annuler");
    const bool changedType = oldType != newType;
    bool deleteDiscounts = false;
    // Leaving "T" asks first. If the user cancels, the cell goes back to "T".
    if (oldType == QLatin1String("T")) {
        if (changedType
            && ask(QStringLiteral("!#L'écart de type 'Trop Perçu' a généré un avoir remboursé.@")
                       + QStringLiteral("Si vous le modifiez, il vous faudra supprimer l'avoir remboursé@ associé à ce 'Trop Perçu'.")
                       + QStringLiteral("@@Confirmer-vous cette modification ?"),
                   title, buttons)
                != 1) {
            row.typeEcart = oldType;
            return false;
        }
    } else if (oldType == QLatin1String("H")) {
        // Leaving "H" asks first. The deletion of the discount rows only happens in a later write.
        if (changedType) {
            if (ask(QStringLiteral("!#L'écart de type 'Escompte HT' a généré un pointage @particulier selon les différents taux de TVA.@")
                        + QStringLiteral("Si vous le modifiez, les écarts enregistrés vont être supprimés.@")
                        + QStringLiteral("@@Confirmer-vous cette modification ?"),
                    title, buttons)
                != 1) {
                row.typeEcart = oldType;
                return false;
            }
            // Deleted with the change of type, in the transaction that writes it.
            deleteDiscounts = true;
        }
    }
    // From any type but itself: a "Trop perçu" left without its refund would book nothing.
    if (changedType && oldType != QLatin1String("T") && newType == QLatin1String("T")) {
        // Only what was paid over is refunded, however the cell was filled.
        if (overpaymentRefused(row))
            return false;
        const QString question = customer()
            ? QStringLiteral("i#Vous allez générer un avoir remboursé Client @correspondant à l'écart trop perçu de ce règlement.")
            : QStringLiteral("i#Vous allez générer un avoir remboursé Fournisseur @correspondant à l'écart trop perçu de ce règlement.");
        if (ask(question, QStringLiteral("Attention"), buttons) != 1)
            return false;
        // The discount flag is kept so that every failure path can restore it.
        const bool discountsBefore = m_discountRowsToDelete;
        m_discountRowsToDelete = discountsBefore || deleteDiscounts;
        const Currency differenceBefore = m_payment.vMontantEcart();
        // The refund and the type it stands for are stored together: a note left beside a
        // payment still carrying a profit would book the overpayment twice.
        business::RecordTransaction transaction(recordServices().Transactions());
        const bool inTransaction = transaction.begun() || !recordServices().Transactions();
        // The type is the payment's: the note refunds what all its due dates leave over.
        const Currency over = inTransaction ? storedOverpayment() : Currency();
        // Nothing over on the due dates: the transaction is rolled back and the type stays
        // unchanged.
        if (inTransaction && over <= Currency()) {
            transaction.rollback();
            ask(QStringLiteral("!#Les échéances de ce règlement ne laissent aucun trop perçu à rembourser."),
                QStringLiteral("Attention"), {});
            m_discountRowsToDelete = discountsBefore;
            return false;
        }
        m_payment.setVMontantEcart(inTransaction ? over : (customer() ? row.boni : row.mali));
        row.typeEcart = newType;
        m_payment.setVTypeEcart(newType);
        // The note, the link rewritten with the current amount and the commit must all succeed.
        // Otherwise everything rolls back, and the type, the difference and the discount flag are
        // restored.
        if (!inTransaction || !CreditNote() || !WriteRow(index, row.pointe)
            || (transaction.begun() && !transaction.commit())) {
            transaction.rollback();
            row.typeEcart = oldType;
            m_payment.setVTypeEcart(oldType);
            m_discountRowsToDelete = discountsBefore;
            m_payment.setVMontantEcart(differenceBefore);
            return false;
        }
        m_typeChanged = false;
        return true;
    }
    // For any other change, the payment takes the type at once. The pending deletion and the
    // change flag wait for the next WriteRow.
    if (deleteDiscounts)
        m_discountRowsToDelete = true;
    row.typeEcart = newType;
    m_payment.setVTypeEcart(newType);
    m_typeChanged = changedType;
    return true;
}

QString SpreadingSession::storedType() const
{
    std::unique_ptr<dao::Recordset> stored = recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT typeecart FROM Reglement WHERE NumRgl = ") + JetQuote::integer(m_numRgl), dao::dbOpenSnapshot);
    // When the payment has no stored row, the object's own type stands in.
    return stored->isEOF() ? m_payment.VTypeEcart() : text(*stored, QStringLiteral("typeecart"));
}

Currency SpreadingSession::storedOverpayment()
{
    // NumEch > 0 leaves out the cash difference link.
    std::unique_ptr<dao::Recordset> links = recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT NumEch FROM Lien WHERE NumEch > 0 AND NumRgl = ") + JetQuote::integer(m_numRgl),
        dao::dbOpenSnapshot);
    const QString typeBefore = m_payment.VTypeEcart();
    Currency over;
    for (; !links->isEOF(); links->MoveNext()) {
        SpreadRow r;
        // readRow runs EtatSolde, which may rewrite the payment's type. That is why the type is
        // saved before the loop and restored after it.
        if (readRow(r, links->value(QStringLiteral("NumEch")).toLong()))
            over += customer() ? r.boni - r.mali : r.mali - r.boni;
    }
    m_payment.setVTypeEcart(typeBefore);
    // For a customer, the overpayment is Boni minus Mali; for a supplier it is Mali minus Boni.
    return R(over);
}

// The payment's refunded credit notes: same third party, reference and origin.
QString SpreadingSession::refundNotesSql() const
{
    const ClsReg& p = m_payment;
    QString sql = QStringLiteral("SELECT * FROM Reglement WHERE ") + textIs(QStringLiteral("TypeTiers"), p.VTypeTiers())
        + QStringLiteral(" AND ") + textIs(QStringLiteral("provFic"), p.vProvFic())
        + QStringLiteral(" AND FlAvoir <> 0 AND flrembourse <> 0");
    // Payments from "C" find their notes by entry number; the others find them by their document
    // reference.
    if (p.vProvApp() == QLatin1String("C"))
        sql += QStringLiteral(" AND NumEcr = ") + JetQuote::integer(p.vNumEcr());
    else
        sql += QStringLiteral(" AND ") + textIs(QStringLiteral("NumGest"), p.vRefDoc());
    // The third party's own note of this amount: its code and account (either may be empty).
    sql += QStringLiteral(" AND ") + textIs(QStringLiteral("Code"), p.vCode()) + QStringLiteral(" AND ")
        + textIs(QStringLiteral("Compte"), p.vCompte()) + QStringLiteral(" ORDER BY NumRgl");
    return sql;
}

bool SpreadingSession::refundFollows(Currency before, QString* why)
{
    // before is the overpayment as it stood before the link was written.
    const bool stays = m_payment.VTypeEcart() == QLatin1String("T");
    const Currency after = stays ? storedOverpayment() : Currency();
    if (stays && after == before)
        return true;
    // Under type "T", no overpayment left is refused: the type must change first.
    if (stays && after <= Currency()) {
        *why = QStringLiteral("Ce pointage ne laisse plus de trop perçu à rembourser : changez d'abord "
                              "le type d'écart 'Trop perçu' de ce règlement.");
        return false;
    }
    std::unique_ptr<dao::Recordset> rs = recordServices().Database()->OpenRecordset(refundNotesSql(), dao::dbOpenDynaset);
    // Notes of one amount are alike: as many as the document's other payments refund are theirs.
    int held = 0;
    for (; !rs->isEOF(); rs->MoveNext())
        if (money(*rs, QStringLiteral("montantpointe")) == before)
            ++held;
    // The note is the payment's own only when there are more notes of the previous amount than
    // other payments refund. For example, 2 notes of 20 against 1 other refund means one is its
    // own, and the first note of 20 is used.
    const bool own = held > m_payment.OtherRefundsOf(before);
    if (own)
        for (rs->MoveFirst(); money(*rs, QStringLiteral("montantpointe")) != before;)
            rs->MoveNext();
    if (!own) {
        // Taken back by hand already: the type goes alone.
        if (!stays)
            return true;
        *why = QStringLiteral("L'avoir remboursé de ce 'Trop perçu' n'a pas été trouvé.");
        return false;
    }
    const Variant transferred = rs->value(QStringLiteral("FlTransfert"));
    // A note that is transferred, or that carries a remittance number, stays as it is and the link
    // is refused.
    if ((!transferred.isNull() && transferred.toBool()) || rs->value(QStringLiteral("Numremise")).toLong() != 0) {
        *why = QStringLiteral("L'avoir remboursé de ce 'Trop perçu' a été remis en banque ou transféré en comptabilité : "
                              "il ne peut plus être modifié.");
        return false;
    }
    // When the type is no longer "T", the note is deleted. Otherwise its amount and pointed amount
    // both take the new overpayment.
    if (!stays)
        return core::DeleteRecord(*rs, false) == core::WriteOk;
    rs->Edit();
    rs->setValue(QStringLiteral("MontantDev"), Variant(after));
    rs->setValue(QStringLiteral("montantpointe"), Variant(after));
    return core::UpdateRecord(*rs, false) == core::WriteOk;
}

bool SpreadingSession::CreditNote()
{
    const ClsReg& p = m_payment;
    const bool accounting = p.vProvApp() == QLatin1String("C");
    const Currency amount = p.vMontantEcart();
    // No overpayment, nothing to refund: a note of nothing would be written over by any change.
    if (amount.isZero())
        return true;
    try {
        business::RecordTransaction transaction(recordServices().Transactions());
        if (!transaction.begun() && recordServices().Transactions())
            return false;
        std::shared_ptr<dao::Database> db = recordServices().Database();
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(refundNotesSql(), dao::dbOpenDynaset);
        // Without a reference a note of this amount may be another payment's: this one's own only
        // once the payment is stored as refunded.
        const bool referenced = accounting ? p.vNumEcr() != 0 : !p.vRefDoc().isEmpty();
        bool mayBeOwn = referenced;
        if (!mayBeOwn) {
            std::unique_ptr<dao::Recordset> stored = db->OpenRecordset(
                QStringLiteral("SELECT typeecart FROM Reglement WHERE NumRgl = ") + JetQuote::integer(p.vNumRgl()),
                dao::dbOpenSnapshot);
            mayBeOwn = !stored->isEOF() && text(*stored, QStringLiteral("typeecart")) == QLatin1String("T");
        }
        // Notes of one amount are alike: as many as the document's other payments refund are theirs.
        int others = mayBeOwn ? p.OtherRefundsOf(amount) : 0;
        // The first matching notes, as many as the other payments refund, are skipped. With others
        // at 1 and two notes of this amount, the second one is found, so no new note is written.
        for (; mayBeOwn && !rs->isEOF(); rs->MoveNext())
            if (money(*rs, QStringLiteral("montantpointe")) == amount && others-- <= 0)
                return transaction.begun() ? transaction.commit() : true;
        // None of this amount: a new note. Every other row is someone's refund, left as it is.
        rs->AddNew();
        rs->setValue(QStringLiteral("Journal"), Variant(p.vJournal()));
        rs->setValue(QStringLiteral("Refdoc"), Variant(p.vRefDoc()));
        if (accounting)
            rs->setValue(QStringLiteral("NumEcr"), Variant(p.vNumEcr()));
        else
            rs->setValue(QStringLiteral("NumGest"), Variant(p.vRefDoc()));
        rs->setValue(QStringLiteral("Code"), Variant(p.vCode()));
        rs->setValue(QStringLiteral("Compte"), Variant(p.vCompte()));
        rs->setValue(QStringLiteral("FlAvoir"), Variant(true));
        rs->setValue(QStringLiteral("flrembourse"), Variant(true));
        const Variant today(vb::Today());
        rs->setValue(QStringLiteral("DateA"), today);
        rs->setValue(QStringLiteral("DateE"), today);
        rs->setValue(QStringLiteral("DateR"), today);
        // The label is cut to 60 characters. The note is written with payment mode "C" and today's
        // date in all three date columns.
        rs->setValue(QStringLiteral("Libelle"), Variant((QStringLiteral("Trop perçu ") + p.vLibelle()).left(60)));
        rs->setValue(QStringLiteral("CodeDevise"), Variant(p.vCodeDev()));
        rs->setValue(QStringLiteral("ModeP"), Variant(QStringLiteral("C")));
        rs->setValue(QStringLiteral("TypeTiers"), Variant(p.VTypeTiers()));
        rs->setValue(QStringLiteral("Provapp"), Variant(p.vProvApp()));
        rs->setValue(QStringLiteral("provFic"), Variant(p.vProvFic()));
        rs->setValue(QStringLiteral("Domi"), Variant(p.vRib(0)));
        for (int i = 1; i <= 4; ++i)
            rs->setValue(QStringLiteral("Rib%1").arg(i), Variant(p.vRib(i)));
        rs->setValue(QStringLiteral("MontantDev"), Variant(amount));
        rs->setValue(QStringLiteral("montantpointe"), Variant(amount));
        if (core::UpdateRecord(*rs, false) != core::WriteOk)
            return false;
        rs.reset();
        return transaction.begun() ? transaction.commit() : true;
    } catch (const vb::RuntimeError& e) {
        ask(QStringLiteral("!#L'avoir remboursé n'a pas pu être enregistré.@") + e.description(),
            QStringLiteral("Attention"), {});
        return false;
    }
}

bool SpreadingSession::WritePayment()
{
    // The history holds what was written: the payment, or the rows already pointed when the payment's
    // own write is refused.
    const bool written = m_payment.Maj(false, false) != business::MajFailed;
    if (written || m_pointedUnlogged) {
        app::LogAction(QStringLiteral("Règlement ") + (customer() ? QStringLiteral("client") : QStringLiteral("fournisseur")),
            QStringLiteral("Pointage règlement N° ") + QString::number(m_payment.vNumRgl()));
        m_pointedUnlogged = false;
    }
    return written;
}

bool SpreadingSession::MayLeave(const QString& title)
{
    const Currency left = LeftToSpread();
    // Nothing left, or an amount spread beyond the payment, lets the user leave without a
    // question. Otherwise the user leaves only on answer 1.
    if (left.isZero() || left.isNegative())
        return true;
    return ask(QStringLiteral("!Le montant du règlement n'a pas fait l'objet d'un pointage complet.")
                   + QStringLiteral("@Il reste ") + SpreadAmountText(left) + QLatin1Char(' ') + m_currencyName
                   + QStringLiteral(" à répartir sur l'échéancier;") + QStringLiteral("@Souhaitez-vous quitter le pointage ? "),
               title, QStringLiteral("&Oui;+-&Non"))
        == 1;
}

} // namespace fo::receivables
