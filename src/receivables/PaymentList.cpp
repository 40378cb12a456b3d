// The payment lists' owner.
#include "PaymentList.h"

#include "ClsEch.h"
#include "Spreading.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "business/RecordWindow.h"
#include "platform/vb/DateTime.h"

namespace fo::receivables {

using business::recordServices;

namespace {

// Turns a list row's ID into a payment number; a null or empty ID gives 0, which every caller
// takes as no row.
qint32 idOf(const vb::Variant& id)
{
    return id.isNull() || id.isEmpty() ? 0 : id.toLong();
}

} // namespace

PaymentListOwner::PaymentListOwner() = default;

// Gives back any reservation still held when the owner goes, so the payment is not left reserved
// after the list and its entry window are gone.
PaymentListOwner::~PaymentListOwner()
{
    release();
}

// Asks for the record under the given type, with the paired type also checked: 59 gives {59, 61},
// 61 gives {61, 59}, 62 gives {62, 63}, and any other type gives {type, 62}. Asking again for the
// reservation already held succeeds without another request.
bool PaymentListOwner::reserve(qint32 number, int type)
{
    if (number == m_reserved && type == m_reservedType)
        return true;
    const int other = type == 59 ? 61 : type == 61 ? 59 : type == 62 ? 63 : 62;
    const QString refusal = dueDateServices().ReserveRecord(type, number, { type, other });
    // On refusal the reservation already held is kept, so the payment shown in the entry window
    // stays reserved.
    if (!refusal.isEmpty()) {
        recordServices().ShowMessage(QStringLiteral("!#") + refusal, QStringLiteral("Accès refusé"));
        return false;
    }
    // Only one reservation is held at a time, and the old one is dropped only once the new one has
    // been granted.
    release();
    m_reserved = number;
    m_reservedType = type;
    return true;
}

void PaymentListOwner::release()
{
    // With nothing reserved (0) there is nothing to give back; the reset makes a second call do
    // nothing.
    if (m_reserved != 0)
        dueDateServices().ReleaseRecord(m_reservedType, m_reserved);
    m_reserved = 0;
}

// Boxes 10 to 14 select clauses 0 to 4, and a box absent from the map counts as ticked. Each
// clause opens a group that %T% closes with the third-party condition, and the first clause joins
// three such groups. With only boxes 11 and 14 ticked and type "C", the filter is the open-amount
// group and the credit-note group, each ending "and (Reglement.TypeTiers = 'C')) ", joined by
// "or".
QString PaymentListOwner::BoxFilter() const
{
    const QString t = QStringLiteral("and (Reglement.TypeTiers = '") + m_typeTiers + QStringLiteral("')) ");
    static const char* const clauses[] = {
        "or ((reglement.MontantDev - reglement.MontantPointe) = 0 %T%or ((Reglement.Flimpaye = -1) %T%or "
        "((Reglement.Flacompte = -1) %T%",
        "or ((reglement.MontantDev - reglement.MontantPointe)<>0 and (Reglement.FlAvoir <> -1) and "
        "(Reglement.Flimpaye <> -1) and (Reglement.Flacompte <> -1) %T%",
        "or ((reglement.FlImpaye = -1) %T%",
        "or ((reglement.FlAcompte = -1) %T%",
        "or ((reglement.FlAvoir = -1) %T%",
    };
    QString filter;
    int ticked = 0;
    for (int i = 0; i < 5; ++i) {
        const auto it = m_boxes.find(10 + i);
        if (it != m_boxes.end() && !it->second)
            continue;
        ++ticked;
        filter += QString::fromUtf8(clauses[i]).replace(QStringLiteral("%T%"), t);
    }
    // With no box or every box ticked, no filter is added, and the list is then restricted only by
    // its principal condition on the third-party type. Otherwise mid(2) drops the leading "or".
    if (ticked == 0 || ticked == 5)
        return {};
    return filter.mid(2);
}

// The window is moved out of m_matching before it is closed, so a call made while it closes finds
// no window to close again.
void PaymentListOwner::closeMatching()
{
    if (m_matching) {
        std::shared_ptr<business::RecordWindow> matching = std::move(m_matching);
        matching->close();
    }
    SpreadingSession::CloseOn(m_reg);
}

// The index is the list's button or event: 1 list closing, -1 row moved, 2 new, 3 open, 4 delete,
// 5 match, 6 print, 7 unpaid, 10 to 14 the check boxes.
void PaymentListOwner::FromQELListe(core::ListWindow& list, const QString& listType, int index)
{
    // A window opened below may outlive the list: this call keeps the owner until it returns.
    const std::shared_ptr<PaymentListOwner> keep = weak_from_this().lock();
    // The comparison ignores case, and every other list type is treated as the supplier list.
    const bool customers = listType.compare(QLatin1String("LRGLC"), Qt::CaseInsensitive) == 0;
    m_typeTiers = customers ? QStringLiteral("C") : QStringLiteral("F");
    // The list type and its boxes are read on the first call only and kept for every later one.
    if (m_listType.isEmpty()) {
        m_listType = listType.toUpper();
        m_boxes = business::LoadListBoxes(m_listType);
    }
    // The wrapper is rebuilt when the call comes from another list window; on closing (1) it is
    // not rebuilt, because it is dropped below.
    if (index != 1 && (!m_list || &m_list->window() != &list)) {
        m_list = std::make_unique<business::ListWindowRecordList>(list);
        m_reg.setList(m_list.get());
    }
    const int changeType = customers ? 59 : 62;
    const qint32 number = index == 1 ? 0 : idOf(list.GetID());
    business::RecordWindow* window = m_reg.window();
    // Taken before anything below closes or loads a window, so every case sees the state at the
    // time of the call.
    const bool windowOpen = window && window->isLoaded();
    if (index == -1 && m_matching) {
        std::shared_ptr<business::RecordWindow> matching = std::move(m_matching);
        matching->close();
    }
    // The entry window's spreading works on the object: another row only moves the list meanwhile.
    if (index == -1 && SpreadingSession::OpenOn(m_reg))
        return;
    // These buttons load another payment into the object or change its rows, so a spreading window
    // still working on it is closed first.
    if (index == 2 || index == 3 || index == 5 || index == 7)
        closeMatching();
    switch (index) {
    case 1:
        if (m_matching) {
            std::shared_ptr<business::RecordWindow> matching = std::move(m_matching);
            matching->close();
        }
        // An entry window still open stays usable, with its payment reserved until it closes;
        // only the list goes.
        if (!windowOpen)
            release();
        // The boxes are saved under the list type, so the next list of that type opens with them.
        // m_reg is detached from the list before the wrapper is destroyed, so it keeps no pointer
        // to it.
        business::SaveListBoxes(m_listType, m_boxes);
        m_reg.setList(nullptr);
        m_list.reset();
        business::ReleaseListOwner(this);
        break;
    case -1:
        // A new payment being typed is not replaced by the row the list moved to.
        if (windowOpen && number != 0 && m_reg.vNumRgl() != 0 && number != m_reg.vNumRgl()
            && reserve(number, changeType) && m_reg.Init(number))
            window->AfficheDonnees(m_reg.FlagInit());
        break;
    case 2: {
        // A new payment has no number to reserve, so the previous reservation is given back.
        release();
        PaymentKeys keys;
        keys.typeTiers = m_typeTiers;
        keys.flagInit = ClsReg::ModeNew;
        if (m_reg.Init(0, keys))
            m_reg.Affiche(nullptr);
        // With no entry window left once Affiche returns, nothing holds the payment, so the
        // reservation goes too. release does nothing when none is held.
        if (!m_reg.window())
            release();
        break;
    }
    case 3:
        // Nothing to do with no row, or when the row is the payment the window already shows.
        if (number == 0 || (windowOpen && number == m_reg.vNumRgl()))
            break;
        if (reserve(number, changeType) && m_reg.Init(number)) {
            m_reg.Affiche(nullptr);
            m_reg.setChanged(false);
            // The window is closed: the payment is no longer being changed here.
            if (!m_reg.window())
                release();
        }
        break;
    case 4:
        SupprimeSelection(list);
        break;
    case 5:
        pointer(list, number);
        break;
    case 6:
        if (m_list)
            m_list->PrintList();
        break;
    case 7:
        MarqueImpayes(list);
        break;
    default:
        if (index >= 10 && index <= 14) {
            // Toggles the box; a box not yet in the map counts as ticked, so its first click
            // stores false. For example, box 12 absent becomes false.
            m_boxes[index] = !(m_boxes.count(index) ? m_boxes[index] : true);
            list.AddWherePrincipal(QStringLiteral("(reglement.TypeTiers = '") + m_typeTiers + QStringLiteral("')"));
            // The filter is empty when all or none of the boxes are ticked.
            list.AddWhere(BoxFilter());
        }
        break;
    }
}

void PaymentListOwner::pointer(core::ListWindow& list, qint32 number)
{
    // Without a selected row there is nothing to match.
    if (number == 0)
        return;
    business::RecordWindow* window = m_reg.window();
    const bool windowOpen = window && window->isLoaded();
    // The entry window keeps the payment it shows: another payment is spread on an object of
    // its own, over the list.
    ClsReg* payment = &m_reg;
    std::unique_ptr<ClsReg> other;
    QObject* parent = dynamic_cast<QObject*>(&list);
    // With no entry window, m_reg is used with the list as parent. When the window shows this
    // payment, m_reg is used with the window as parent. Any other payment gets an object of its
    // own.
    if (windowOpen) {
        if (number == m_reg.vNumRgl()) {
            parent = dynamic_cast<QObject*>(window);
        } else {
            other = std::make_unique<ClsReg>();
            payment = other.get();
        }
    }
    // A payment that cannot be loaded is silently skipped.
    if (!payment->Init(number))
        return;
    // A non-empty cause means the payment cannot be matched; it is shown and no window opens.
    if (const QString cause = payment->CauseNonPointageOk(); !cause.isEmpty()) {
        recordServices().ShowMessage(QStringLiteral("!#") + cause, QStringLiteral("Pointer"));
        return;
    }
    std::shared_ptr<business::RecordWindow> matching = recordServices().OpenWindow(QStringLiteral("FrmRglPEch"), parent);
    if (!matching)
        return;
    // The window is kept in m_matching while it runs, so a row move or the list closing can close
    // it. It is reset afterwards only if it is still the same window, because such a close has
    // already cleared it.
    m_matching = matching;
    matching->SetCls(payment);
    matching->AfficheDonnees(payment->FlagInit());
    if (m_matching == matching)
        m_matching.reset();
    matching->close();
    // What was spread shows in the entry window and in the list.
    if (payment == &m_reg && m_reg.window() && m_reg.window()->isLoaded() && m_reg.vNumRgl() == number
        && m_reg.Init(number))
        m_reg.window()->AfficheDonnees(m_reg.FlagInit());
    if (m_list)
        m_list->MajListe();
}

ClsReg& PaymentListOwner::rowsPayment(std::unique_ptr<ClsReg>& own)
{
    business::RecordWindow* window = m_reg.window();
    if (!window || !window->isLoaded())
        return m_reg;
    own = std::make_unique<ClsReg>();
    return *own;
}

void PaymentListOwner::SupprimeSelection(core::ListWindow& list)
{
    // Also called directly, without FromQELListe having built the wrapper for this window.
    if (!m_list || &m_list->window() != &list)
        m_list = std::make_unique<business::ListWindowRecordList>(list);
    if (!m_list->ConfirmListAction(QStringLiteral("suppression"), QStringLiteral("règlement"), true))
        return;
    // The deletion types 61 and 63 are paired with the change types 59 and 62. A payment reserved
    // for change elsewhere is therefore refused.
    const int type = m_typeTiers == QLatin1String("F") ? 63 : 61;
    const long marked = list.NbrSelect();
    std::unique_ptr<ClsReg> own;
    ClsReg& reg = rowsPayment(own);
    // Per-payment messages show only when fewer than two rows are marked; the earlier setting is
    // restored at the end.
    const bool messages = reg.messagesOn();
    reg.SetMessage(marked < 2);
    list.SynchroAff(false);
    // With no marked row, the current row is worked once, without moving to the first row.
    const long rows = marked > 0 ? marked : 1;
    if (marked > 0)
        list.MoveFirst();
    for (long i = 0; i < rows; ++i) {
        const qint32 number = idOf(list.GetID());
        // Stops at a row with no ID.
        if (number == 0)
            break;
        const QString refusal = dueDateServices().ReserveRecord(type, number, { type, type == 61 ? 59 : 62 });
        if (!refusal.isEmpty()) {
            recordServices().ShowMessage(QStringLiteral("!#") + refusal,
                QStringLiteral("Accès refusé - Suppression Règlement ") + QString::number(number));
            // A refused payment is skipped and reported with its number; the loop steps over its
            // row.
            list.MoveNext();
            continue;
        }
        // The payment, its links, its balance and the list's row go together or not at all.
        bool deleted = false;
        {
            business::RecordTransaction transaction(recordServices().Transactions());
            // Each step runs only when the one before succeeded, in this order: transaction begun,
            // payment deleted, list row deleted (Delete returns 0), commit.
            deleted = transaction.begun() && reg.Supprime(number, {}, true) && list.Delete() == 0
                && transaction.commit();
        }
        // The reservation is given back whether or not the deletion went through.
        dueDateServices().ReleaseRecord(type, number);
        // After a deletion the list is not moved here; only a row that was not deleted is stepped
        // over.
        if (!deleted)
            list.MoveNext();
    }
    list.SynchroAff(true);
    reg.SetMessage(messages);
}

void PaymentListOwner::MarqueImpayes(core::ListWindow& list)
{
    const long marked = list.NbrSelect();
    // Only the first button ("&Oui", returning 1) goes on.
    if (recordServices().ShowMessage(QStringLiteral("?#Confirmez-vous le changement d'état des règlements@sélectionnés ?"),
            QStringLiteral("Impayé"), QStringLiteral("&Oui;-+&Non"))
        != 1)
        return;
    std::unique_ptr<ClsReg> own;
    ClsReg& reg = rowsPayment(own);
    bool shownMarked = false;
    const long rows = marked > 0 ? marked : 1;
    if (marked > 0)
        list.MoveFirst();
    for (long i = 0; i < rows; ++i) {
        const qint32 number = idOf(list.GetID());
        // A row with no ID, or whose payment cannot be loaded, is passed over silently.
        if (number != 0 && reg.Init(number)) {
            if (reg.vFlImpaye()) {
                // The message that the payment is already unpaid shows only when a single row is
                // worked.
                if (rows == 1)
                    recordServices().ShowMessage(
                        QStringLiteral("!#Ce règlement est déjà un règlement impayé."), QStringLiteral("Impayé"));
            } else {
                // The exception marker is set only around this write and cleared right after it.
                reg.setException(QStringLiteral("*"));
                reg.setVFlImpaye(true);
                reg.setVDateR(vb::Variant(vb::Today()));
                reg.setVDateE(vb::Variant(vb::Today()));
                reg.setChanged(true);
                // The window's payment was written by another object, so it is reloaded after the
                // loop. This happens only when the write did not fail.
                if (reg.Maj() != business::MajFailed && &reg != &m_reg && number == m_reg.vNumRgl())
                    shownMarked = true;
                reg.setException(QString());
            }
        }
        // The list moves only between rows, so it ends on the last row worked.
        if (i + 1 < rows)
            list.MoveNext();
    }
    // The entry window showing a payment now unpaid shows it as written.
    if (business::RecordWindow* window = m_reg.window(); shownMarked && window && m_reg.Init(m_reg.vNumRgl()))
        window->AfficheDonnees(m_reg.FlagInit());
    list.MajListe();
}

} // namespace fo::receivables
