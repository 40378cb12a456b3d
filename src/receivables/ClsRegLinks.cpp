// The links of a payment: set one, remove them, complete those of a cash-desk receipt, and the
// balance effect of a settlement difference.
#include "ClsReg.h"
#include "DueDateSettlement.h"
#include "ReceivablesRules.h"
#include "receivables/PostedFigures.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

#include <optional>
#include <vector>

namespace fo::receivables {

using business::recordServices;

namespace {

vb::Currency linkAmountOf(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

std::unique_ptr<dao::Recordset> openLinks(const QString& index)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(QStringLiteral("Lien"), dao::dbOpenTable);
    rs->setIndex(index);
    return rs;
}

bool seekLink(dao::Recordset& links, qint32 numEch, qint32 numRgl)
{
    links.Seek(QStringLiteral("="), vb::Variant(numEch), vb::Variant(numRgl));
    return !links.NoMatch();
}

struct LinkRow {
    qint32 numEch = 0;
    vb::Currency montantRgl;
    vb::Currency montantEch;
};

std::vector<LinkRow> linksOf(qint32 numRgl)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    std::unique_ptr<dao::Recordset> rs
        = db->OpenRecordset(QStringLiteral("PARAMETERS [pNumRgl] Long;\r\nSELECT NumEch, MontantRgl, MontantECh FROM Lien "
                                           "WHERE NumRgl = [pNumRgl] ORDER BY NumEch"),
            { vb::Variant(numRgl) }, dao::dbOpenSnapshot);
    std::vector<LinkRow> rows;
    for (; !rs->isEOF(); rs->MoveNext())
        rows.push_back({ rs->value(QStringLiteral("NumEch")).toLong(), linkAmountOf(*rs, "MontantRgl"),
            linkAmountOf(*rs, "MontantECh") });
    return rows;
}

QString dueDateNotWritten(qint32 numEch)
{
    return QStringLiteral("L'échéance N° %1 n'a pas pu être mise à jour.").arg(numEch)
        + QStringLiteral("@Elle a peut-être été modifiée par une autre tâche.");
}

QString beyondDueRefusal()
{
    return QStringLiteral("Ce pointage réglerait l'échéance au-delà de son montant ou à contre-sens.")
        + QStringLiteral("@Vous ne pouvez pas l'enregistrer.");
}

bool linkHasRaiseColumn()
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    return db && db->tableDef(QStringLiteral("Lien")).field(CashDeskRaiseColumn());
}

} // namespace

bool ClsReg::MajLien(qint32 numEch, vb::Currency newRgl, vb::Currency newEch)
{
    // A payment not yet written has no number to link.
    if (!ready() || m_numRgl == 0 || !updatingRightGranted({}))
        return false;
    const int n = decimals();
    const WriteState before = writeState();
    bool success = false;
    bool refused = false;
    // Shown once the transaction's lock is given back.
    struct ShowRefusal {
        ClsReg* self;
        ~ShowRefusal() { self->showRefusalUnderLock(); }
    } showRefusal { this };
    forgetRefusedWrite();
    try {
        business::RecordTransaction transaction(recordServices().Transactions());
        if (!writeBegun(transaction))
            return false;
        // The link's difference and the payment's own write reach the balance as one change.
        BalanceEffect effectBefore = storedEffect(m_numRgl);
        ++m_postingDepth;
        struct Hold {
            int* depth;
            ~Hold()
            {
                if (depth)
                    --*depth;
            }
        } hold { &m_postingDepth };
        // Under the lock, from the stored rows: a due date given meanwhile to another third party
        // is never settled by this one's payment (a link taken away always may go).
        if (!(newRgl + newEch).isZero()) {
            const DueDateState due = dueDateSettlement().Load(numEch);
            std::unique_ptr<dao::Recordset> pay = openPayments();
            if (due.found && seekNumber(*pay, m_numRgl)
                && !OneThirdParty(business::FieldText(*pay, "TypeTiers"), business::FieldText(*pay, "Code"),
                    business::FieldText(*pay, "Compte"), due.typeTiers, due.code, due.compte, due.flrg)) {
                m_refusedUnderLock = OtherThirdPartyRefusal();
                m_refusedTitle = QStringLiteral("Mise à jour");
                refused = true;
            }
        }
        if (refused)
            return false;
        std::unique_ptr<dao::Recordset> links = openLinks(QStringLiteral("EcheanceReglement"));
        bool exists = seekLink(*links, numEch, m_numRgl);
        // A cash-desk raise belongs to the link as the receipt wrote it: changed or taken off, the
        // due date first owes again what it owed before.
        if (exists && (linkAmountOf(*links, "MontantRgl") != newRgl || linkAmountOf(*links, "MontantECh") != newEch)) {
            links.reset();
            if (!takeBackCashDeskRaise(m_numRgl, numEch))
                return false;
            // The raise never reached the balance on its own: the link's difference stood for it.
            effectBefore = storedEffect(m_numRgl);
            links = openLinks(QStringLiteral("EcheanceReglement"));
            exists = seekLink(*links, numEch, m_numRgl);
        }
        vb::Currency oldRgl;
        vb::Currency oldEch;
        if (exists) {
            oldRgl = linkAmountOf(*links, "MontantRgl");
            oldEch = linkAmountOf(*links, "MontantECh");
        }
        if (!(newRgl + newEch).isZero()) {
            if (exists) {
                links->Edit();
            } else {
                links->AddNew();
                links->setValue(QStringLiteral("NumRgl"), vb::Variant(m_numRgl));
                links->setValue(QStringLiteral("NumEch"), vb::Variant(numEch));
            }
            links->setValue(QStringLiteral("MontantRgl"), vb::Variant(newRgl));
            links->setValue(QStringLiteral("MontantECh"), vb::Variant(newEch));
            success = core::UpdateRecord(*links, !messagesOn()) == core::WriteOk;
        } else {
            success = !exists || core::DeleteRecord(*links, !messagesOn()) == core::WriteOk;
        }
        links.reset();
        // A difference type not yet stored is written with the link.
        const bool typeToWrite = success && storedTypeEcart(m_numRgl) != m_typeEcart;
        if (success && (!core::RoundDecimals(oldRgl - newRgl, n).isZero() || typeToWrite)) {
            m_montantPointe = core::RoundDecimals(m_montantPointe - oldRgl + newRgl, n);
            m_changed = true;
            if (Maj() == business::MajFailed) {
                success = false;
                m_changed = false;
            }
        }
        const vb::Currency deltaEch = core::RoundDecimals(newEch - oldEch, n);
        if (success && !deltaEch.isZero()) {
            DueDateState after;
            if (dueDateSettlement().Load(numEch).found) {
                // A link taken off gives back what it settled, whatever the others leave.
                const bool takenOff = (newRgl + newEch).isZero();
                if (takenOff ? dueDateSettlement().GiveBack(numEch, -deltaEch)
                             : dueDateSettlement().AddSettled(numEch, deltaEch, &after)) {
                    if (takenOff)
                        after = dueDateSettlement().Load(numEch);
                    setVflRg(after.montantRglDev == after.montantDev && after.flrg);
                    m_changed = true;
                } else {
                    // Beyond its amount or against its direction: said, never silent.
                    m_refusedUnderLock = takenOff ? dueDateNotWritten(numEch) : beyondDueRefusal();
                    m_refusedTitle = QStringLiteral("Mise à jour");
                    success = false;
                }
            }
        }
        hold.depth = nullptr;
        --m_postingDepth;
        if (success && !postEffectChange(effectBefore, storedEffect(m_numRgl), PostAndKeep)) {
            m_error = balanceRefusal();
            success = false;
        }
        if (success)
            success = transaction.commit();
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("MajLien"), e);
        success = false;
    }
    // Rolled back: the object goes back to what the database holds. Every refusal says why.
    if (!success) {
        keepRefusedWriteReason(QStringLiteral("MajLien"));
        restore(before);
    }
    return success;
}

bool ClsReg::supprimeLien(qint32 numRgl, qint32 numEcheance)
{
    bool result = true;
    vb::Currency removedRgl;
    bool anyLeft = false;
    for (const LinkRow& link : linksOf(numRgl)) {
        if (numEcheance != 0 && link.numEch != numEcheance) {
            anyLeft = true;
            continue;
        }
        // The pseudo-link of a cash payment, or a due date gone, has no settled amount to lower.
        if (dueDateSettlement().Load(link.numEch).found && !dueDateSettlement().GiveBack(link.numEch, link.montantEch)) {
            if (m_error.isEmpty())
                m_error = dueDateNotWritten(link.numEch);
            result = false;
            anyLeft = true;
            continue;
        }
        std::unique_ptr<dao::Recordset> links = openLinks(QStringLiteral("EcheanceReglement"));
        if (!seekLink(*links, link.numEch, numRgl)
            || core::DeleteRecord(*links, !messagesOn()) != core::WriteOk) {
            result = false;
            anyLeft = true;
            continue;
        }
        removedRgl += link.montantRgl;
    }
    if (numEcheance == 0 || !anyLeft) {
        m_montantPointe = {};
        m_typeEcart.clear();
    } else {
        // Only one link went: the matched amount keeps the others.
        m_montantPointe = core::RoundDecimals(m_montantPointe - removedRgl, decimals());
    }
    return result;
}

bool ClsReg::SupprimeLienEcheance(qint32 numEch, bool majDuTiers)
{
    const BalanceEffect before = storedEffect(m_numRgl);
    // A refunded overpayment's note follows what the links left pay over.
    std::optional<vb::Currency> overBefore;
    {
        std::unique_ptr<dao::Recordset> rs = openPayments();
        if (seekNumber(*rs, m_numRgl) && business::FieldText(*rs, "typeecart") == QLatin1String("T") && !business::FieldFlag(*rs, "FlAvoir"))
            overBefore = refundedOverpayment(*rs, m_numRgl);
    }
    if (!supprimeLien(m_numRgl, numEch))
        return false;
    if (overBefore) {
        std::unique_ptr<dao::Recordset> rs = openPayments();
        if (seekNumber(*rs, m_numRgl)
            && !refundFollowsLinks(*rs, *overBefore, refundedOverpayment(*rs, m_numRgl), QStringLiteral("@Son échéance ne peut pas être supprimée."))) {
            m_error = m_refusedUnderLock;
            m_refusedUnderLock.clear();
            return false;
        }
    }
    if (!postEffectChange(before, storedEffect(m_numRgl), majDuTiers ? PostAndKeep : KeepOnly)) {
        m_error = balanceRefusal();
        return false;
    }
    return true;
}

void ClsReg::MajLienCaisse(bool majDuTiers)
{
    if (m_provApp != QLatin1String("S") || IsCashDeskPaymentKind(m_provFic) || m_numRgl == 0)
        return;
    if (m_modeP == QLatin1String("E") && m_typeEcart.isEmpty())
        return;
    try {
        std::vector<LinkRow> existing = linksOf(m_numRgl);
        if (!existing.empty())
            return;
        if (m_modeP == QLatin1String("E")) {
            business::RecordTransaction transaction(recordServices().Transactions());
            if (!transaction.begun())
                return;
            // A pseudo-link carrying a difference makes the receipt count: posted with it.
            const BalanceEffect before = storedEffect(m_numRgl);
            std::unique_ptr<dao::Recordset> links = openLinks(QStringLiteral("LienNumRgl"));
            links->AddNew();
            links->setValue(QStringLiteral("NumRgl"), vb::Variant(m_numRgl));
            links->setValue(QStringLiteral("NumEch"), vb::Variant(qint32(-1)));
            links->setValue(QStringLiteral("MontantRgl"), vb::Variant(m_montantDev));
            links->setValue(QStringLiteral("MontantECh"), vb::Variant(m_montantDev + m_montantEcart));
            if (core::UpdateRecord(*links, true) != core::WriteOk)
                return;
            links.reset();
            if (!postEffectChange(before, storedEffect(m_numRgl), majDuTiers ? PostAndKeep : KeepOnly)) {
                m_error = balanceRefusal();
                return;
            }
            transaction.commit();
        } else if (!matchWritten(majDuTiers)) {
            return;
        }
        if (m_montantEcart.isZero())
            return;
        existing = linksOf(m_numRgl);
        if (existing.empty())
            return;
        const LinkRow first = existing.front();
        std::shared_ptr<dao::Database> db = recordServices().Database();
        std::unique_ptr<dao::Recordset> due = db->OpenRecordset(QStringLiteral("Echeance"), dao::dbOpenTable);
        due->setIndex(QStringLiteral("NumEch"));
        due->Seek(QStringLiteral("="), vb::Variant(first.numEch));
        if (due->NoMatch())
            return;
        business::RecordTransaction transaction(recordServices().Transactions());
        if (!transaction.begun())
            return;
        // The raise is taken back with the link: marked on the receipt, and noted on the link,
        // whatever the due date's currency (else, on a file without the column, known only while
        // the link carried no difference of its own, so that all of its difference is the raise).
        const bool noted = linkHasRaiseColumn();
        const QString dueDevise = business::FieldText(*due, "CodeDevise");
        const bool raiseKnown = noted || (first.montantEch == first.montantRgl && dueDevise == m_codeDevise);
        // The difference is in the receipt's currency: the due date grows by what it is worth in
        // its own, as a link's two sides are converted.
        const int n = decimals();
        const QString company = recordServices().CompanyCurrency();
        const QString from = m_codeDevise.isEmpty() ? company : m_codeDevise;
        const QString to = dueDevise.isEmpty() ? company : dueDevise;
        const vb::Currency raise = from == to
            ? m_montantEcart
            : core::RoundDecimals(DueDateSideAmount(receivablesServices(), m_montantEcart, from, to,
                                      m_dateR.isDate() ? m_dateR.dateValue() : vb::Today(), n),
                n);
        due->Edit();
        due->setValue(QStringLiteral("MontantDev"), vb::Variant(linkAmountOf(*due, "MontantDev") + raise));
        due->setValue(QStringLiteral("montantRglDev"), vb::Variant(linkAmountOf(*due, "montantRglDev") + raise));
        if (core::UpdateRecord(*due, true) != core::WriteOk)
            return;
        std::unique_ptr<dao::Recordset> links = openLinks(QStringLiteral("EcheanceReglement"));
        if (!seekLink(*links, first.numEch, m_numRgl))
            return;
        links->Edit();
        links->setValue(QStringLiteral("MontantECh"), vb::Variant(first.montantEch + raise));
        if (raiseKnown && noted)
            links->setValue(CashDeskRaiseColumn(), vb::Variant(raise));
        if (core::UpdateRecord(*links, true) != core::WriteOk)
            return;
        links.reset();
        due.reset();
        if (raiseKnown) {
            std::unique_ptr<dao::Recordset> rs = openPayments();
            if (!seekNumber(*rs, m_numRgl))
                return;
            rs->Edit();
            rs->setValue(QStringLiteral("FlLien"), vb::Variant(true));
            if (core::UpdateRecord(*rs, true) != core::WriteOk)
                return;
        }
        if (transaction.commit())
            m_flLien = raiseKnown;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("MajLienCaisse"), e);
    }
}

bool ClsReg::takeBackCashDeskRaise(qint32 numRgl, qint32 onlyWithLinkTo)
{
    std::unique_ptr<dao::Recordset> rs = openPayments();
    if (!seekNumber(*rs, numRgl) || !business::FieldFlag(*rs, "FlLien") || business::FieldText(*rs, "Provapp") != QLatin1String("S")
        || IsCashDeskPaymentKind(business::FieldText(*rs, "provFic")))
        return true;
    const int n = decimals();
    std::shared_ptr<dao::Database> db = recordServices().Database();
    // The raise as noted on its link; a receipt raised before the links noted it has it as the
    // whole difference of its first link that has one.
    struct Raised {
        qint32 numEch = 0;
        vb::Currency raise;
    };
    std::optional<Raised> noted, whole;
    for (const LinkRow& link : linksOf(numRgl)) {
        std::unique_ptr<dao::Recordset> links = openLinks(QStringLiteral("EcheanceReglement"));
        const int at = seekLink(*links, link.numEch, numRgl) ? links->fieldIndex(CashDeskRaiseColumn()) : -1;
        const vb::Variant mark = at >= 0 ? links->value(at) : vb::Variant();
        if (!mark.isNull() && !noted)
            noted = Raised { link.numEch, mark.toCurrency() };
        if (link.montantEch != link.montantRgl && !whole)
            whole = Raised { link.numEch, link.montantEch - link.montantRgl };
    }
    const std::optional<Raised> raised = noted ? noted : whole;
    // The raise went on its link: another link's change leaves it where it is.
    if (raised && onlyWithLinkTo != 0 && raised->numEch != onlyWithLinkTo)
        return true;
    if (raised && !raised->raise.isZero()) {
        std::unique_ptr<dao::Recordset> due = db->OpenRecordset(QStringLiteral("Echeance"), dao::dbOpenTable);
        due->setIndex(QStringLiteral("NumEch"));
        due->Seek(QStringLiteral("="), vb::Variant(raised->numEch));
        if (!due->NoMatch()) {
            const vb::Currency raise = raised->raise;
            due->Edit();
            due->setValue(QStringLiteral("MontantDev"), vb::Variant(core::RoundDecimals(linkAmountOf(*due, "MontantDev") - raise, n)));
            due->setValue(
                QStringLiteral("montantRglDev"), vb::Variant(core::RoundDecimals(linkAmountOf(*due, "montantRglDev") - raise, n)));
            if (core::UpdateRecord(*due, !messagesOn()) != core::WriteOk)
                return false;
            std::unique_ptr<dao::Recordset> links = openLinks(QStringLiteral("EcheanceReglement"));
            if (!seekLink(*links, raised->numEch, numRgl))
                return false;
            links->Edit();
            links->setValue(QStringLiteral("MontantECh"), vb::Variant(core::RoundDecimals(linkAmountOf(*links, "MontantECh") - raise, n)));
            if (links->fieldIndex(CashDeskRaiseColumn()) >= 0)
                links->setValue(CashDeskRaiseColumn(), vb::Variant());
            if (core::UpdateRecord(*links, !messagesOn()) != core::WriteOk)
                return false;
        }
    }
    rs->Edit();
    rs->setValue(QStringLiteral("FlLien"), vb::Variant(false));
    if (core::UpdateRecord(*rs, !messagesOn()) != core::WriteOk)
        return false;
    if (numRgl == m_numRgl)
        m_flLien = false;
    return true;
}

void ClsReg::ChargeEcart()
{
    // Every link counts its own difference, so that clearing the difference gives back exactly
    // what setting it had added.
    m_differenceEffect = {};
    if (m_numRgl == 0)
        return;
    for (const LinkRow& link : linksOf(m_numRgl))
        m_differenceEffect += link.montantRgl - link.montantEch;
}

} // namespace fo::receivables
