// The sections of a company that manages remittances: one per payment mode, in their order.
#include "PreparationState.h"

#include "platform/dao/jet/JetQuote.h"

namespace fo::transfer {

using jet::JetQuote;
using vb::Currency;

namespace {

QString modeFilter(const QString& letter)
{
    return QStringLiteral("(Reglement.ModeP = ") + JetQuote::text(letter) + QLatin1Char(')');
}

bool isSupplier(const Payment& p)
{
    return p.typeTiers == QLatin1String("F");
}

bool remittedOnDateE(const Payment& p)
{
    return p.typeRemise == QLatin1String("F") || p.typeRemise == QLatin1String("C");
}

} // namespace

// Keeps remittancesToMark free of duplicates with a linear search, so a remittance reached from
// several totals is listed once, in the order it was first marked.
void Preparation::markRemittance(qint32 numero)
{
    if (std::find(m_result.remittancesToMark.begin(), m_result.remittancesToMark.end(), numero)
        == m_result.remittancesToMark.end())
        m_result.remittancesToMark.push_back(numero);
}

// A nonzero remittance number makes the payment remitted, so it is kept only if the remitted box
// is set. A remittance number of 0 needs the not-remitted box instead.
bool Preparation::boxAllows(const Payment& p) const
{
    return p.numRemise != 0 ? m_c.remitted : m_c.notRemitted;
}

// Runs every section whose letters include the chosen mode. Mode "O" runs all six in this fixed
// order. All sections share m_done, so a payment entered by an earlier section is skipped by a
// later one.
void Preparation::runSections()
{
    const QString m = m_c.mode;
    // Returns true for "O" or for any listed letter. For example, mode "V" makes runs({ "P", "V"
    // }) true and every other call false, so only sectionDebitsAndTransfers runs.
    auto runs = [&](std::initializer_list<const char*> letters) {
        if (m == QLatin1String("O"))
            return true;
        for (const char* l : letters)
            if (m == QLatin1String(l))
                return true;
        return false;
    };
    if (runs({ "B" }))
        sectionCards();
    if (runs({ "P", "V" }))
        sectionDebitsAndTransfers();
    if (runs({ "L", "R" }))
        sectionBills();
    if (runs({ "T" }))
        sectionDrawnBills();
    if (runs({ "E" }))
        sectionCash();
    if (runs({ "C" }))
        sectionCheques();
}

void Preparation::sectionCards()
{
    // Card payments whose remittance number is -3 are left out of the selection.
    const QString filter = QStringLiteral("(Reglement.ModeP = 'B' and Reglement.Numremise <> -3)");
    // The dateenc flag chooses both the period column and the entry date: DateE when it is set,
    // DateR otherwise. FlImpaye is appended as the last sort key after the usual order.
    const auto list = selectPayments(paymentsSql(filter, m_p.dateenc ? PeriodOn::DateE : PeriodOn::DateR, false,
        usualOrder() + QStringLiteral(",Reglement.FlImpaye")));
    for (const Payment& p : list) {
        // Skips cards whose remitted state is unchecked, and cards already entered by an earlier
        // step.
        if (!boxAllows(p) || m_done.count(p.numRgl))
            continue;
        const vb::Date date = m_p.dateenc ? p.dateE : p.dateR;
        readBank(p.journal);
        StandardOptions options;
        // Cards merge only when a counterpart journal is set, and never for suppliers, so each
        // supplier card keeps its own piece.
        options.merge = m_counterpart && !isSupplier(p);
        // QChar(1) separates the journal, remittance, date serial, third-party type and currency
        // so that fields cannot run into each other. Two customer cards of the same journal,
        // remittance 12, same date and same currency get equal keys and can merge.
        options.mergeKey = p.journal + QChar(1) + QString::number(p.numRemise) + QChar(1) + QString::number(date.serial())
            + QChar(1) + p.typeTiers + QChar(1) + p.codeDevise;
        standardPiece(p, date, options);
    }
    // Writes any merged total still pending after the last card.
    flushMerge();
}

void Preparation::sectionDebitsAndTransfers()
{
    // Debits and transfers are entered only as remitted payments, so the section does nothing
    // unless the remitted box is set.
    if (!m_c.remitted)
        return;
    // A customer debit passes only once remitted; a debit of any other third-party type passes
    // whatever its remittance. Transfers apply the same rule to suppliers instead of customers.
    const QString debits = QStringLiteral("(Reglement.ModeP = 'P' AND (Reglement.TypeTiers <> 'C' OR Reglement.Numremise <> 0))");
    const QString transfers = QStringLiteral("(Reglement.ModeP = 'V' AND (Reglement.TypeTiers <> 'F' OR Reglement.Numremise <> 0))");
    // Mode "P" or "V" uses its own condition. Any other mode reaching here (only "O" from
    // runSections) ORs both conditions together.
    QString filter = m_c.mode == QLatin1String("P") ? debits
        : m_c.mode == QLatin1String("V")            ? transfers
                                                    : QStringLiteral("(") + debits + QStringLiteral(" OR ") + transfers + QLatin1Char(')');
    for (const Payment& p : selectPayments(paymentsSql(filter, PeriodOn::DateE, false, usualOrder())))
        if (!m_done.count(p.numRgl))
            standardPiece(p, p.dateE, {});
}

void Preparation::sectionBills()
{
    // Mode "O" selects both bill letters, L and R; any other mode selects just its own letter
    // through modeFilter.
    const QString mode = m_c.mode == QLatin1String("O")
        ? QStringLiteral("(Reglement.ModeP = 'L' or Reglement.ModeP = 'R')")
        : modeFilter(m_c.mode);
    // Waiting step: customer bills at receipt, to CMPTATT in the waiting journal.
    if (!m_p.jattlcr.isEmpty()) {
        QString filter = mode;
        // Only customer bills take the waiting step. When exactly one of the remitted boxes is
        // set, the remittance number narrows the selection further; with both boxes or neither, it
        // does not.
        if (m_c.notRemitted && !m_c.remitted)
            filter += QStringLiteral(" and (Reglement.Numremise = 0) and Reglement.TypeTiers = 'C'");
        else if (m_c.remitted && !m_c.notRemitted)
            filter += QStringLiteral(" and (Reglement.Numremise <> 0) and Reglement.TypeTiers = 'C'");
        else
            filter += QStringLiteral(" and Reglement.TypeTiers = 'C'");
        // Without LCR differentiation and when run from a transfer, only remitted bills are taken.
        // Otherwise only unremitted bills whose two transfer flags are both 0 are taken.
        if (!m_p.lcrDifferenciation && m_c.fromTransfer)
            filter += QStringLiteral(" and Reglement.Numremise <> 0");
        else
            filter += QStringLiteral(" and Reglement.Numremise = 0 and Reglement.FlTransfert = 0 and Reglement.fltransfertannexe = 0");
        // Unpaid bills, and bills whose annex transfer flag is set, never take the waiting step.
        filter += QStringLiteral(" and Reglement.fltransfertannexe = 0 and Reglement.FlImpaye = 0");
        for (const Payment& p : selectPayments(paymentsSql(filter, PeriodOn::DateR, false, usualOrder()))) {
            // A bill in annex state already went through the waiting account, so it does not get a
            // second waiting piece.
            if (annexState(p))
                continue;
            // The waiting piece is dated at receipt (DateR) and goes to cmptAtt in the jattlcr
            // journal.
            waitingPiece(p, m_p.cmptAtt, m_p.jattlcr, p.dateR);
            // The annex flag is set only when run from a transfer; later runs then see annexState
            // and skip the waiting piece.
            if (m_c.fromTransfer)
                setAnnex(p, true);
        }
    }
    // Everything below deals with remitted bills and needs the remitted box.
    if (!m_c.remitted)
        return;
    // Remitted bills.
    QString filter = mode;
    // Without differentiation a customer bill must be remitted, while a bill of any other
    // third-party type passes either way.
    if (!m_p.lcrDifferenciation)
        filter += QStringLiteral(" AND (Reglement.TypeTiers <> 'C' OR Reglement.Numremise <> 0)");
    // Accumulates consecutive remitted customer bills that share a bank journal, date and
    // remittance while a counterpart journal is set. The active field tells whether a total is
    // open.
    struct BillTotal {
        bool active = false;
        QString key, journal, modeP;
        vb::Date date;
        const Remittance* remittance = nullptr;
        AccountPair bank;
        Currency total;
        TotalThirdParty thirdParty;
    } billTotal;
    // Writes the open total as one two-line piece: cmptAtt, with its label prefixed "Total compte
    // : ", takes the negated total and the bank takes the total. A zero total closes the
    // accumulator but writes nothing and marks nothing.
    auto flushBills = [&] {
        if (!billTotal.active)
            return;
        billTotal.active = false;
        if (billTotal.total == Currency())
            return;
        const Remittance& r = *billTotal.remittance;
        LineContext ctx;
        ctx.remittance = &r;
        ctx.remittanceLine = true;
        billTotal.thirdParty.nameIn(ctx);
        const QString reference = QString::number(r.numero);
        const QString label = remittanceLabel(billTotal.modeP, r.numero, billTotal.date);
        // The whole total is converted once, from the remittance currency to the company currency,
        // at the total's date.
        const Currency company = m_env.Convert(billTotal.total, billTotal.date, r.devise, m_env.companyCurrency);
        newPiece();
        addLine(reference, label, { m_p.cmptAtt.account, QStringLiteral("Total compte : ") + m_p.cmptAtt.label }, -company,
            -billTotal.total, ctx, billTotal.date);
        addLine(reference, label, billTotal.bank, company, billTotal.total, ctx, billTotal.date);
        resetTotals();
        // The remittance is marked only after a nonzero total has been written.
        markRemittance(r.numero);
    };
    const auto remitted = selectPayments(paymentsSql(filter, PeriodOn::DateE, true,
        QStringLiteral("Reglement.DateR,Reglement.DateE,Reglement.Journal,Reglement.CodeDevise,Reglement.Numremise,"
                       "Reglement.TypeRemise,Reglement.Refdoc,Reglement.NumRgl"),
        true));
    // Bills already handled earlier in this run, including those that took their waiting step
    // above, are not entered again here.
    for (const Payment& p : remitted) {
        if (m_done.count(p.numRgl))
            continue;
        // Transferred at receipt through the waiting account: only its remittance's piece is left.
        const bool enteredAtReceipt = m_c.fromTransfer && p.flTransfert;
        // When a bill was transferred at receipt, an unpaid one or a supplier's is left out
        // entirely here.
        if (enteredAtReceipt && (p.flImpaye || isSupplier(p)))
            continue;
        // Remittance types "F" and "C" use the payment's own DateE. Any other type, for example
        // "E", uses the remittance date.
        const vb::Date date = remittedOnDateE(p) ? p.dateE : p.dateRemise;
        // An unpaid bill gets a standard piece on that date and nothing more.
        if (p.flImpaye) {
            standardPiece(p, date, {});
            continue;
        }
        // A non-supplier bill goes through the waiting account when a waiting journal exists, when
        // it is in annex state, or when it was transferred at receipt.
        const bool waitingStep = !isSupplier(p) && (!m_p.jattlcr.isEmpty() || annexState(p) || enteredAtReceipt);
        if (waitingStep) {
            // A bill that missed its waiting piece at receipt gets it now, dated DateR, before its
            // remittance piece.
            if (m_c.fromTransfer && !enteredAtReceipt && !annexState(p) && !m_p.jattlcr.isEmpty()) {
                waitingPiece(p, m_p.cmptAtt, m_p.jattlcr, p.dateR);
                setAnnex(p, true);
            }
            const Remittance* r = remittance(p.numRemise);
            // A missing remittance, or one already transferred, writes nothing, and the bill stays
            // out of m_done.
            if (r && !r->flTransfert) {
                // The remittance's bank journal is used when it is set; otherwise the payment's
                // own journal is used.
                const QString bankJournal = r->banque.isEmpty() ? p.journal : r->banque;
                readBank(bankJournal);
                LineContext ctx;
                ctx.payment = &p;
                ctx.journal = bankJournal;
                const vb::Date second = remittedOnDateE(p) ? p.dateE : r->date;
                if (m_counterpart) {
                    // Bills of one journal, date and remittance leave CMPTATT as one total.
                    const QString key = bankJournal + QChar(1) + QString::number(second.serial()) + QChar(1)
                        + QString::number(p.numRemise);
                    // A change of key closes the previous total before a new one opens. Bills with
                    // the same key that are not consecutive in the sort therefore form separate
                    // totals.
                    if (billTotal.active && billTotal.key != key)
                        flushBills();
                    if (!billTotal.active) {
                        // Clears the previous total, including its amount and third parties,
                        // before the new key is filled in.
                        billTotal = {};
                        billTotal.active = true;
                        billTotal.key = key;
                        billTotal.date = second;
                        billTotal.journal = bankJournal;
                        billTotal.remittance = r;
                        // m_bank is copied now because each readBank call overwrites it, and later
                        // bills may read another journal before the flush.
                        billTotal.bank = m_bank;
                        billTotal.modeP = p.modeP;
                    }
                    billTotal.total += bankAmount(p);
                    billTotal.thirdParty.add(p);
                    // Each bill in a total is recorded as totalled, and its remittance number is
                    // kept in m_totalledBy.
                    m_result.totalledPayments.push_back(p.numRgl);
                    m_totalledBy[p.numRgl] = r->numero;
                } else {
                    // Without a counterpart journal, each bill moves from cmptAtt to the bank in
                    // its own piece, referenced by its remittance number.
                    movePiece(p, m_p.cmptAtt, m_bank, second, QString::number(p.numRemise),
                        remittanceLabel(p.modeP, p.numRemise, second), ctx, ctx, false);
                }
                setAnnex(p, false);
                m_done.insert(p.numRgl);
            }
            continue;
        }
        // Supplier bills are handled by the supplier loop after the flush.
        if (isSupplier(p))
            continue; // the supplier step below
        // Remaining customer bills whose remittance date falls outside m_from..m_toEnd are
        // skipped.
        if (p.dateRemise < m_from || p.dateRemise > m_toEnd)
            continue;
        standardPiece(p, date, {});
    }
    // Closes the last open total, which no later bill broke.
    flushBills();
    // Supplier bills.
    for (const Payment& p : selectPayments(
             paymentsSql(mode + QStringLiteral(" and Reglement.TypeTiers = 'F'"), PeriodOn::DateE, false, usualOrder()))) {
        if (m_done.count(p.numRgl))
            continue;
        // With lcrTransfert, a paid supplier bill gets a waiting piece on cmptFeff at DateR (with
        // an empty journal argument), then moves from cmptFeff to the bank at DateE. Otherwise it
        // gets a standard piece at DateE.
        if (m_p.lcrTransfert && !p.flImpaye) {
            waitingPiece(p, m_p.cmptFeff, {}, p.dateR);
            readBank(p.journal);
            LineContext ctx;
            ctx.payment = &p;
            movePiece(p, m_p.cmptFeff, m_bank, p.dateE, p.refdoc, paymentLabel(p, p.dateE), ctx, ctx, true);
            m_done.insert(p.numRgl);
        } else {
            standardPiece(p, p.dateE, {});
        }
    }
}

void Preparation::sectionDrawnBills()
{
    QString filter = QStringLiteral("Reglement.ModeP = 'T'");
    // When exactly one remitted box is set, it narrows the selection by remittance number; with
    // both boxes or neither, no remittance condition is added.
    if (m_c.remitted && !m_c.notRemitted)
        filter += QStringLiteral(" and Reglement.Numremise <> 0");
    else if (m_c.notRemitted && !m_c.remitted)
        filter += QStringLiteral(" and (Reglement.Numremise = 0)");
    // Supplier drawn bills wait on cmptFeff and all others on cmptCeff.
    auto waitingAccount = [&](const Payment& p) { return isSupplier(p) ? m_p.cmptFeff : m_p.cmptCeff; };
    // Without a drawn-bills waiting journal, each selected bill gets a single standard piece and
    // the section ends there. In that case customer bills must be remitted.
    if (m_p.jatttr.isEmpty()) {
        const auto list = selectPayments(paymentsSql(filter + QStringLiteral(" AND (Reglement.TypeTiers <> 'C' OR Reglement.Numremise <> 0)"),
            PeriodOn::DateE, true, usualOrder()));
        for (const Payment& p : list) {
            if (m_done.count(p.numRgl))
                continue;
            // Suppliers, and bills of remittance type "C", use DateE; all others use the
            // remittance date.
            const vb::Date date = isSupplier(p) || p.typeRemise == QLatin1String("C") ? p.dateE : p.dateRemise;
            standardPiece(p, date, {});
        }
        return;
    }
    // Waiting step at receipt.
    QString waitingFilter = filter;
    // When run from a transfer, bills whose annex transfer flag is set are already kept out by the
    // query.
    if (m_c.fromTransfer)
        waitingFilter += QStringLiteral(" and Reglement.fltransfertannexe = 0");
    for (const Payment& p : selectPayments(paymentsSql(waitingFilter, PeriodOn::PaymentOrRemittance, false, usualOrder()))) {
        // Unpaid bills and bills already in annex state get no waiting piece.
        if (p.flImpaye || annexState(p))
            continue;
        waitingPiece(p, waitingAccount(p), m_p.jatttr, p.dateR);
        // A supplier bill leaves cmptFeff for the bank at DateE straight away and is done. A
        // customer bill waits for its remittance.
        if (isSupplier(p)) {
            readBank(p.journal);
            LineContext ctx;
            ctx.payment = &p;
            movePiece(p, m_p.cmptFeff, m_bank, p.dateE, p.refdoc, paymentLabel(p, p.dateE), ctx, ctx, true);
            m_done.insert(p.numRgl);
        }
        // Every bill that got a waiting piece is annexed, suppliers included.
        setAnnex(p, true);
    }
    if (!m_c.remitted)
        return;
    // Only remitted drawn bills of remittance type "E" or "C" are taken.
    const QString remittedFilter = QStringLiteral("(Remise.ModeP = 'T' AND (Reglement.TypeRemise = 'E' or Reglement.TypeRemise = 'C') "
                                                  "AND Reglement.Numremise <> 0)");
    // With a counterpart journal, consecutive bills of one journal, remittance, kind and date move
    // as one total, written when the next bill breaks the key and at the end of the section.
    struct DrawnTotal {
        bool active = false;
        QString key, kind, bankJournal;
        const Remittance* remittance = nullptr;
        AccountPair bank, waiting;
        vb::Date creditDate;
        // Holds a copy of the total's latest bill, whose label and data the flushed lines point to
        // after the loop variable is gone.
        Payment last;
        Currency total;
        TotalThirdParty thirdParty;
    } drawnTotal;
    // The same account with its label prefixed "Total compte : ".
    auto totalPair = [](const AccountPair& pair) {
        return AccountPair { pair.account, QStringLiteral("Total compte : ") + pair.label };
    };
    // For kind "C", the total moves from the waiting account to cmptEffe at the remittance date,
    // then from cmptEffe to the bank at creditDate. For any other kind it moves from the waiting
    // account to the bank in one step. A zero total writes nothing.
    auto flushDrawn = [&] {
        if (!drawnTotal.active)
            return;
        drawnTotal.active = false;
        if (drawnTotal.total == Currency())
            return;
        const Payment& p = drawnTotal.last;
        const Remittance& r = *drawnTotal.remittance;
        LineContext ctx;
        ctx.payment = &p;
        ctx.journal = drawnTotal.bankJournal;
        drawnTotal.thirdParty.nameIn(ctx);
        LineContext bankCtx;
        bankCtx.payment = &p;
        bankCtx.remittance = &r;
        bankCtx.remittanceLine = true;
        drawnTotal.thirdParty.nameIn(bankCtx);
        const QString reference = QString::number(r.numero);
        // With translib set the bill's own label is used; otherwise the fixed text "Avis de
        // crédit".
        const QString advice = m_p.translib ? p.libelle : QStringLiteral("Avis de crédit");
        if (drawnTotal.kind == QLatin1String("C")) {
            moveAmount(p, drawnTotal.total, totalPair(drawnTotal.waiting), totalPair(m_p.cmptEffe), r.date, reference,
                remittanceLabel(p.modeP, r.numero, r.date), ctx, ctx, true);
            moveAmount(p, drawnTotal.total, totalPair(m_p.cmptEffe), drawnTotal.bank, drawnTotal.creditDate, reference,
                advice, ctx, bankCtx, true);
        } else {
            moveAmount(p, drawnTotal.total, totalPair(drawnTotal.waiting), drawnTotal.bank, r.date, reference, advice, ctx,
                bankCtx, true);
        }
    };
    // A remitted drawn bill by its kind of remittance: "C" through the bills-for-collection account.
    auto enterRemitted = [&](const Payment& p, const QString& kind, bool enteredAtReceipt) {
        // An unpaid bill gets only a standard piece at DateR. It is neither unannexed nor added to
        // m_done.
        if (p.flImpaye) {
            standardPiece(p, p.dateR, {});
            return;
        }
        // A bill that has not been through the waiting account gets its waiting piece now. Only
        // kind "E" is annexed here, and setAnnex(p, false) at the end clears the flag in every
        // case.
        if (!annexState(p) && !enteredAtReceipt) {
            waitingPiece(p, waitingAccount(p), m_p.jatttr, p.dateR);
            if (kind == QLatin1String("E"))
                setAnnex(p, true);
        }
        const Remittance* r = remittance(p.numRemise);
        // With no remittance found, no move is written, but the bill is still unannexed and marked
        // done.
        if (r) {
            const QString bankJournal = r->banque.isEmpty() ? p.journal : r->banque;
            readBank(bankJournal);
            const AccountPair bank = m_bank;
            if (m_counterpart) {
                // The key joins six fields: journal, remittance, kind, date (DateE for "C", DateR
                // otherwise), third-party type and currency. Two customer bills of remittance 7,
                // kind "E", the same DateR and the same currency share one total.
                const vb::Date keyDate = kind == QLatin1String("C") ? p.dateE : p.dateR;
                const QString key = bankJournal + QChar(1) + QString::number(p.numRemise) + QChar(1) + kind + QChar(1)
                    + QString::number(keyDate.serial()) + QChar(1) + p.typeTiers + QChar(1) + p.codeDevise;
                if (drawnTotal.active && drawnTotal.key != key)
                    flushDrawn();
                if (!drawnTotal.active) {
                    drawnTotal = {};
                    drawnTotal.active = true;
                    drawnTotal.key = key;
                    drawnTotal.kind = kind;
                    drawnTotal.bankJournal = bankJournal;
                    drawnTotal.remittance = r;
                    drawnTotal.bank = bank;
                    drawnTotal.waiting = waitingAccount(p);
                    // The bank date of a "C" total is the DateE of the first bill in that total.
                    drawnTotal.creditDate = p.dateE;
                }
                drawnTotal.total += bankAmount(p);
                drawnTotal.thirdParty.add(p);
                drawnTotal.last = p;
                m_result.totalledPayments.push_back(p.numRgl);
                m_totalledBy[p.numRgl] = r->numero;
            } else {
                LineContext ctx;
                ctx.payment = &p;
                ctx.journal = bankJournal;
                LineContext bankCtx;
                bankCtx.payment = &p;
                bankCtx.remittance = r;
                bankCtx.remittanceLine = true;
                const QString advice = m_p.translib ? p.libelle : QStringLiteral("Avis de crédit");
                // Without a counterpart journal, a "C" bill moves to cmptEffe at the remittance
                // date, then to the bank at its DateE. Any other kind moves straight to the bank
                // at the remittance date.
                if (kind == QLatin1String("C")) {
                    movePiece(p, waitingAccount(p), m_p.cmptEffe, r->date, QString::number(p.numRemise),
                        remittanceLabel(p.modeP, p.numRemise, r->date), ctx, ctx, true);
                    movePiece(p, m_p.cmptEffe, bank, p.dateE, p.refdoc, advice, ctx, bankCtx, true);
                } else {
                    movePiece(p, waitingAccount(p), bank, r->date, p.refdoc, advice, ctx, bankCtx, true);
                }
            }
        }
        setAnnex(p, false);
        m_done.insert(p.numRgl);
    };
    for (const Payment& p : selectPayments(paymentsSql(remittedFilter, PeriodOn::DateE, true, usualOrder(), true))) {
        if (m_done.count(p.numRgl))
            continue;
        // Transferred at receipt through the waiting account (a supplier's also left it then):
        // only its remittance's pieces are left.
        const bool enteredAtReceipt = m_c.fromTransfer && p.flTransfert;
        // When a bill was transferred at receipt, an unpaid one or a supplier's is left out
        // entirely.
        if (enteredAtReceipt && (p.flImpaye || isSupplier(p)))
            continue;
        // The payment's own remittance type decides the kind.
        enterRemitted(p, p.typeRemise, enteredAtReceipt);
    }
    // Remittances of drawn bills for collection: their payments not entered above.
    for (const Remittance& r : selectRemittances(QStringLiteral("Remise.ModeP = 'T' AND Remise.Option = 'C'"))) {
        QString sql = QStringLiteral("Select Reglement.* from Reglement where Numremise = ") + JetQuote::integer(r.numero);
        // When run from a transfer, payments already transferred are excluded.
        if (m_c.fromTransfer)
            sql += QStringLiteral(" AND Reglement.FlTransfert = 0");
        for (const Payment& p : selectPayments(sql + QStringLiteral(" Order by Reglement.NumRgl")))
            if (!m_done.count(p.numRgl))
                enterRemitted(p, QStringLiteral("C"), false);
    }
    // Called after both loops, so a total still open from the first loop can take bills from the
    // second when their keys match.
    flushDrawn();
}

void Preparation::sectionCash()
{
    if (m_c.notRemitted) {
        // When run from a transfer, cash already transferred is excluded.
        const QString filter = m_c.fromTransfer
            ? QStringLiteral("Reglement.FlTransfert = 0 and Reglement.Numremise = 0 And Reglement.ModeP = 'E'")
            : QStringLiteral("Reglement.Numremise = 0 And Reglement.ModeP = 'E'");
        for (const Payment& p : selectPayments(paymentsSql(filter, PeriodOn::DateR, false, usualOrder()))) {
            if (m_done.count(p.numRgl))
                continue;
            StandardOptions options;
            // Cash merges per key only when tcesp is set.
            options.merge = m_p.tcesp;
            // One total per currency: amounts of two currencies never add up.
            options.mergeKey = p.journal + QChar(1) + QString::number(p.dateR.serial()) + QChar(1) + p.codeDevise;
            standardPiece(p, p.dateR, options);
        }
        // Writes the merged cash total still pending after the loop.
        flushMerge();
    }
    if (!m_c.remitted)
        return;
    // For each cash remittance, two pieces are written at the remittance date: the cash desk to
    // cmptVir, then cmptVir to the bank. cmptVir takes the amount in the first piece and its
    // negation in the second.
    for (const Remittance& r : selectRemittances(QStringLiteral("Remise.ModeP = 'E'"))) {
        markRemittance(r.numero);
        const QString label = remittanceLabel(QStringLiteral("E"), r.numero, r.date);
        // The remittance amount is converted from the remittance currency to the company currency
        // at the remittance date.
        const Currency company = m_env.Convert(r.montant, r.date, r.devise, m_env.companyCurrency);
        const QString reference = QString::number(r.numero);
        LineContext cash;
        cash.remittance = &r;
        cash.remittanceLine = true;
        cash.cashDesk = true;
        newPiece();
        addLine(reference, label, m_p.cmptVir, company, r.montant, cash, r.date);
        addLine(reference, label, cashDeskAccount(r.caisse), -company, -r.montant, cash, r.date);
        resetTotals();
        // The bank piece copies the cash context and only clears cashDesk.
        LineContext bank = cash;
        bank.cashDesk = false;
        // The second piece needs m_bank for the remittance's bank journal, so the bank is read
        // just before it.
        readBank(r.banque);
        newPiece();
        addLine(reference, label, m_p.cmptVir, -company, -r.montant, bank, r.date);
        addLine(reference, label, m_bank, company, r.montant, bank, r.date);
        resetTotals();
    }
}

void Preparation::sectionCheques()
{
    if (m_c.notRemitted) {
        // Takes unremitted, untransferred cheques of customers. Cheques of other third-party types
        // are taken only when both the credit-note and refund flags are set.
        QString filter = QStringLiteral(
            "((Reglement.TypeTiers = 'C' AND Reglement.FlTransfert = 0 AND Reglement.Numremise = 0 AND Reglement.ModeP = 'C') "
            "OR (Reglement.TypeTiers <> 'C' AND Reglement.FlTransfert = 0 AND Reglement.Numremise = 0 AND Reglement.ModeP = 'C' "
            "AND Reglement.FlAvoir <> 0 AND Reglement.flrembourse <> 0))");
        // When run from a transfer, an unpaid cheque passes even if annexed; any other cheque
        // passes only while its annex transfer flag is 0.
        if (m_c.fromTransfer)
            filter += QStringLiteral(" and (Reglement.FlImpaye <> 0 OR Reglement.fltransfertannexe = 0)");
        for (const Payment& p : selectPayments(paymentsSql(filter, PeriodOn::DateR, false, usualOrder()))) {
            if (m_done.count(p.numRgl))
                continue;
            const bool creditNote = p.flAvoir && p.flRembourse;
            // With a cheque waiting journal, customer cheques that are not refunded credit notes
            // go to cmptAttc. Supplier cheques and refunded credit notes get a standard piece.
            if (!m_p.jattch.isEmpty()) {
                if (!isSupplier(p) && !creditNote) {
                    // An unpaid cheque gets its waiting piece unless it is already in annex state,
                    // then the same call with -1, and it is unannexed.
                    if (p.flImpaye) {
                        if (!annexState(p))
                            waitingPiece(p, m_p.cmptAttc, m_p.jattch, p.dateR);
                        waitingPiece(p, m_p.cmptAttc, m_p.jattch, p.dateR, -1);
                        setAnnex(p, false);
                    } else {
                        waitingPiece(p, m_p.cmptAttc, m_p.jattch, p.dateR);
                        setAnnex(p, true);
                    }
                } else {
                    standardPiece(p, p.dateR, {});
                }
            } else if (!m_c.fromTransfer || (creditNote && !isSupplier(p))) {
                standardPiece(p, p.dateR, {});
            }
        }
    }
    // Supplier cheques that are neither credit notes nor refunds are entered at DateE whichever
    // remitted boxes are set.
    const QString suppliers = QStringLiteral(
        "Reglement.TypeTiers = 'F' and Reglement.ModeP = 'C' and (Reglement.FlAvoir = 0 and Reglement.flrembourse = 0)");
    for (const Payment& p : selectPayments(paymentsSql(suppliers, PeriodOn::DateE, false, usualOrder())))
        if (!m_done.count(p.numRgl))
            standardPiece(p, p.dateE, {});
    if (!m_c.remitted)
        return;
    // Each cheque remittance is written by chequeRemittance.
    for (const Remittance& r : selectRemittances(QStringLiteral("Remise.ModeP = 'C'")))
        chequeRemittance(r);
}

void Preparation::chequeRemittance(const Remittance& r)
{
    // The remittance's own bank journal is read, with no fallback to the payment journal.
    const QString bankJournal = r.banque;
    readBank(bankJournal);
    const AccountPair bank = m_bank;
    // Both the bank and the counterpart flag are taken once, so every piece of this remittance
    // uses the same values.
    const bool counterpart = m_counterpart;
    const QString reference = QString::number(r.numero);
    const QString label = remittanceLabel(QStringLiteral("C"), r.numero, r.date);
    LineContext remittanceBase;
    remittanceBase.remittance = &r;
    remittanceBase.remittanceLine = true;
    const QString base = QStringLiteral("Select * from Reglement Where Numremise = ") + JetQuote::integer(r.numero);

    // Cheques already sent to the waiting account at receipt.
    const auto sent = selectPayments(base + QStringLiteral(" AND Reglement.FlTransfert <> 0 Order by Reglement.NumRgl"));
    // For a remittance not yet transferred, cheques sent at receipt leave cmptAttc for the bank.
    // Without a counterpart journal each gets its own piece; with one, they form a single total.
    if (!r.flTransfert) {
        Currency total;
        TotalThirdParty thirdParty;
        for (const Payment& p : sent) {
            LineContext ctx;
            ctx.payment = &p;
            ctx.journal = bankJournal;
            if (!counterpart) {
                newPiece();
                const Currency amount = bankAmount(p);
                // Each cheque converts from its own currency at the remittance date.
                const Currency company = m_env.Convert(amount, r.date, p.codeDevise, m_env.companyCurrency);
                addLine(p.refdoc, paymentLabel(p, r.date), m_p.cmptAttc, -company, -amount, ctx, r.date);
                addLine(reference, paymentLabel(p, r.date), bank, company, amount, ctx, r.date);
                // After each cheque's two lines, differences is called with that cheque's context.
                differences(p, ctx, r.date);
            } else {
                total += bankAmount(p);
                thirdParty.add(p);
            }
        }
        if (counterpart && total != Currency()) {
            LineContext remittanceCtx = remittanceBase;
            thirdParty.nameIn(remittanceCtx);
            newPiece();
            const Currency company = m_env.Convert(total, r.date, r.devise, m_env.companyCurrency);
            // The cheques went to CMPTATTC at receipt: the total leaves it, whatever the waiting journal now.
            addLine(reference, label, { m_p.cmptAttc.account, QStringLiteral("Total compte : ") + m_p.cmptAttc.label },
                -company, -total, remittanceCtx, r.date);
            addLine(reference, label, bank, company, total, remittanceCtx, r.date);
            resetTotals();
            markRemittance(r.numero);
        }
    } else {
        // For a remittance already transferred, sent cheques that are not done yet get a standard
        // piece at DateR.
        for (const Payment& p : sent)
            if (!m_done.count(p.numRgl))
                standardPiece(p, p.dateR, {});
    }

    // Cheques received and remitted since the last transfer.
    const auto fresh = selectPayments(base + QStringLiteral(" AND Reglement.FlTransfert = 0 Order by Reglement.NumRgl"));
    Currency total;
    TotalThirdParty thirdParty;
    bool sharedPiece = false;
    const Payment* last = nullptr;
    std::vector<const Payment*> shared; // the cheques whose third-party lines the total balances
    std::vector<const Payment*> unpaid;
    for (const Payment& p : fresh) {
        // When run from a transfer, cheques in annex state are skipped.
        if (m_done.count(p.numRgl) || (m_c.fromTransfer && annexState(p)))
            continue;
        // Unpaid cheques are held back and entered after the remittance pieces.
        if (p.flImpaye) {
            unpaid.push_back(&p);
            continue;
        }
        LineContext ctx;
        ctx.payment = &p;
        // With a waiting journal, each cheque first gets a waiting piece at DateR. It then either
        // moves alone from cmptAttc to the bank at DateE, or joins the total.
        if (!m_p.jattch.isEmpty()) {
            waitingPiece(p, m_p.cmptAttc, m_p.jattch, p.dateR);
            if (!counterpart) {
                ctx.journal = bankJournal;
                movePiece(p, m_p.cmptAttc, bank, p.dateE, reference, paymentLabel(p, p.dateE), ctx, ctx, false);
            } else {
                total += bankAmount(p);
                thirdParty.add(p);
            }
        } else if (!counterpart) {
            // With neither a waiting journal nor a counterpart journal, the cheque gets a standard
            // piece in the remittance's bank journal.
            StandardOptions options;
            options.bankJournal = bankJournal;
            standardPiece(p, p.dateR, options);
            m_done.insert(p.numRgl);
            setAnnex(p, false);
            continue;
        } else {
            // Without a waiting account the third-party lines and their total share one piece.
            if (!sharedPiece) {
                // The first such cheque opens the piece; the third-party lines of later cheques
                // are added to it.
                newPiece();
                sharedPiece = true;
            }
            thirdPartyLine(p, 1, ctx, p.dateR);
            total += bankAmount(p);
            thirdParty.add(p);
            last = &p;
            shared.push_back(&p);
        }
        setAnnex(p, false);
        m_done.insert(p.numRgl);
    }
    if (counterpart && total != Currency()) {
        LineContext remittanceCtx = remittanceBase;
        thirdParty.nameIn(remittanceCtx);
        const Currency company = m_env.Convert(total, r.date, r.devise, m_env.companyCurrency);
        // With a waiting journal, the total leaves cmptAttc in its own two-line piece.
        if (!m_p.jattch.isEmpty()) {
            newPiece();
            addLine(reference, label, { m_p.cmptAttc.account, QStringLiteral("Total compte : ") + m_p.cmptAttc.label },
                -company, -total, remittanceCtx, r.date);
            addLine(reference, label, bank, company, total, remittanceCtx, r.date);
            resetTotals();
        } else {
            // Without a waiting journal, the bank total line closes the shared piece opened in the
            // loop.
            addLine(reference, label, bank, company, total, remittanceCtx, r.date);
            // When run from a transfer, if the piece balances in line currency but not in company
            // currency, conversionPiece is written for each shared non-supplier cheque without
            // flAcompte in the last cheque's currency. Otherwise differences runs for the last
            // cheque.
            if (last && m_c.fromTransfer && m_totalLine == Currency() && m_totalCompany != Currency()) {
                // Whole in its currency: the exchange result of every cheque of the total, not
                // the last one's alone.
                resetTotals();
                for (const Payment* q : shared)
                    if (q->typeTiers != QLatin1String("F") && !q->flAcompte && q->codeDevise == last->codeDevise)
                        conversionPiece(*q);
            } else if (last) {
                differences(*last, remittanceCtx, r.date);
            }
            resetTotals();
        }
        // The remittance is marked only when a nonzero total was written.
        markRemittance(r.numero);
    }
    // Unpaid cheques: their piece and its reversal, each whole.
    for (const Payment* p : unpaid) {
        StandardOptions options;
        options.bankJournal = bankJournal;
        standardPiece(*p, p->dateR, options);
    }
}

} // namespace fo::transfer
