// Record class of a payment (table "Reglement"): load, check, write and delete a payment, and
// keep its links to due dates, its matched amount and the due dates' settled amounts in step.
#pragma once

#include "DocumentRecord.h"
#include "platform/vb/Currency.h"

#include <array>
#include <optional>
#include <map>
#include <vector>

namespace fo::receivables {

// The optional document keys of Init, Positionne and Supprime.
struct PaymentKeys : DocumentKeys {
    bool modifPiece = false;
};

class ClsReg : public DocumentRecord {
public:
    // Creation of the payment of one due date from the due-date window.
    static constexpr int ModeFromDueDate = 4;

    ClsReg();

    bool Init(qint32 idNumRgl = 0, const PaymentKeys& keys = {});
    // The document chosen in a document list: read in its linked application, the payment takes
    // its keys, third party, currency, credit rule and (when still 0) its amount.
    bool InitFacture(const QString& idNumGest, qint32 idNumEcr = 0, const QString& idRefDoc = {});
    bool InitEch(qint32 idNumEch, const std::optional<QString>& idRefDoc = std::nullopt,
        const std::optional<QString>& idCode = std::nullopt,
        const std::optional<QString>& idCompte = std::nullopt,
        const std::optional<vb::Currency>& idMontant = std::nullopt);
    bool Positionne(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& numGest, qint32 numEcr, qint32 numRgl = 0);
    bool Existe(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& idRgl, bool modifPiece = false);
    int Maj(bool flagPointage = false, bool majDuTiers = true);
    // The other stored 'Trop perçu' payments of this one's document paying over as much.
    int OtherRefundsOf(vb::Currency over) const;
    bool Ecrit(bool flagPointageAuto = false, bool majDuTiers = true);
    bool Supprime(
        qint32 idNumRgl = 0, const PaymentKeys& keys = {}, bool fromList = false, bool majDuTiers = true);
    bool VerifieReglement();
    QString CauseNonModifOk() const;
    QString CauseNonPointageOk() const;
    // Why a payment's write was undone when the third party's balance was refused: a full disk
    // says so, the rest "Erreur sur mise à jour du tiers".
    static QString balanceRefusal();
    static QString diskFullRefusal();

    bool MajLien(qint32 numEch, vb::Currency newMtPointeRgl, vb::Currency newMtPointeEch);
    bool supprimeLien(qint32 numRgl, qint32 numEcheance = 0);
    // The link of the loaded payment to a due date being deleted goes, and the difference it
    // carried leaves the third party's balance with it.
    bool SupprimeLienEcheance(qint32 numEch, bool majDuTiers = true);
    // majDuTiers: whether the difference of a matching made here reaches the third party's balance.
    void MajLienCaisse(bool majDuTiers = true);
    void ChargeEcart();

    void FromQELListe(business::RecordList* list, const QString& listType, int index) override;
    QString QelListeSql() const;
    // True when the default cash desk and bank ("CAISSEP", "BANQUEP") are both set.
    bool JournauxDefinis() const;
    // The default mode of the type of third party, then the default journal of that mode.
    void GetPrefModePJou(const QString& typeTiers, QString& mode, QString& journal) const;
    QString NomTable() const override { return QStringLiteral("Reglement"); }
    void vClasseInit(bool ready) { m_ready = ready; }

    qint32 targetDueDate() const { return m_targetEch; }

    // A link of the payment with what its settlement difference needs of its due date.
    struct WrittenLink {
        qint32 numEch = 0;
        vb::Currency montantRgl;
        vb::Currency montantEch;
        QString dueDevise;
        bool dueFound = false;
    };
    // The automatic matching tells what it wrote and committed (nothing, at its start): the
    // payment's write then counts those links without reading them back.
    void linksWritten(std::vector<WrittenLink> links) { m_matchedLinks = std::move(links); }
    // True while its own write has it matched, having read or written under the lock that it has
    // no link yet: the matching then has none to look for before writing its own.
    bool knownUnlinked() const { return m_knownUnlinked; }
    vb::Currency differenceEffect() const { return m_differenceEffect; }

    // Field properties.
    qint32 vNumRgl() const { return m_numRgl; }
    void setVNumRgl(qint32 v) { setField(m_numRgl, v); }
    vb::Variant vDateR() const { return m_dateR; }
    void setVDateR(const vb::Variant& v) { setDateField(m_dateR, v); }
    vb::Variant vDateA() const { return m_dateA; }
    void setVDateA(const vb::Variant& v) { setDateField(m_dateA, v); }
    vb::Currency vMtDev() const { return m_montantDev; }
    void setVMtDev(vb::Currency v);
    vb::Currency vMtPointe() const { return m_montantPointe; }
    void setVMtPointe(vb::Currency v) { setField(m_montantPointe, v); }
    QString VTypeEcart() const { return m_typeEcart; }
    void setVTypeEcart(const QString& v) { setField(m_typeEcart, v); }
    QString vCheque() const { return m_cheque; }
    void setVCheque(const QString& v) { setField(m_cheque, v); }
    QString vRefbqe() const { return m_refBancaire; }
    void setVRefbqe(const QString& v) { setField(m_refBancaire, v); }
    QString vDomi() const { return m_domi; }
    void setVDomi(const QString& v)
    {
        setField(m_domi, v);
        m_bankDetailsOf = thirdPartyKey();
    }
    QString vAccept() const { return m_accept; }
    void setVAccept(const QString& v) { setField(m_accept, v); }
    QString vHsplace() const { return m_hsPlace; }
    void setVHsplace(const QString& v);
    // 0 the domiciliation, 1 to 4 the bank details.
    QString vRib(int i) const { return i >= 0 && i <= 4 ? m_rib[size_t(i)] : QString(); }
    void setVRib(int i, const QString& v)
    {
        if (i >= 0 && i <= 4)
            setField(m_rib[size_t(i)], v);
        m_bankDetailsOf = thirdPartyKey();
    }
    qint32 vNumRemise() const { return m_numRemise; }
    void setVNumRemise(qint32 v) { setField(m_numRemise, v); }
    QString vTypeRemise() const { return m_typeRemise; }
    void setVTypeRemise(const QString& v) { setField(m_typeRemise, v); }
    bool vFlAvoir() const { return m_flAvoir; }
    void setVFlAvoir(bool v) { setField(m_flAvoir, v); }
    bool vFlRembourse() const { return m_flRembourse; }
    void setVFlRembourse(bool v) { setField(m_flRembourse, v); }
    bool vFlAcompte() const { return m_flAcompte; }
    void setVFlAcompte(bool v) { setField(m_flAcompte, v); }
    bool vFlImpaye() const { return m_flImpaye; }
    // Marking a transferred payment unpaid sends its reversal to the next transfer.
    void setVFlImpaye(bool v);
    bool vFlTransfert() const { return m_flTransfert; }
    void setVFlTransfert(bool v) { setField(m_flTransfert, v); }
    bool vFlPurge() const { return m_flPurge; }
    void setVFlPurge(bool v) { setField(m_flPurge, v); }
    bool vFlCaisse() const { return m_flProvCaisse; }
    void setVFlCaisse(bool v) { setField(m_flProvCaisse, v); }
    bool vflRg() const { return m_flRg; }
    void setVflRg(bool v) { setField(m_flRg, v); }
    bool vFlLien() const { return m_flLien; }
    QString vLibelle() const { return m_libelle; }
    void setVLibelle(const QString& v) { setField(m_libelle, v.left(60)); }
    int vNbEch() const { return m_nbEch; }
    bool annexTransfer() const { return m_annexTransfer; }

    // Values the entry and matching windows exchange through the object.
    QString vLibelleComp() const { return m_libelleComp; }
    void setVLibelleComp(const QString& v) { m_libelleComp = v.left(60); }
    QString vNoteComp() const { return m_noteComp; }
    void setVNoteComp(const QString& v) { m_noteComp = v; }
    // The payment of selected due dates, shown in the entry window's settlement mode.
    void setSettlementMode()
    {
        m_mode = ModeFromDueDate;
        m_settling = true;
    }
    // A payment made for chosen due dates: its first write links exactly those, in their order,
    // for what each still owes, and never runs the automatic matching.
    void setChosenDueDates(std::vector<qint32> numEchs) { m_chosen = std::move(numEchs); }
    const std::vector<qint32>& chosenDueDates() const { return m_chosen; }
    // The caller links the payment itself: no automatic matching on its first write.
    void setLinksByCaller(bool on) { m_linksByCaller = on; }
    // The caller's own option checked its right and writes or deletes the payment as part of it
    // (a bank remittance stamping what it remits, a due date its bill's payment): the payments'
    // rights are not asked again. Kept for the object's life.
    void setWrittenUnderCallersRight(bool on) { m_underCallersRight = on; }
    // Deleted along with another record (a due date its bill's payment): a remitted or
    // transferred payment is refused whatever the exception letters and "SUPRGL" say, as the bank
    // file and the accounting entry keep it.
    void setKeptOnceAccounted(bool on) { m_keptOnceAccounted = on; }
    // Its whole document changes number, its refund notes with it: a bounced payment's notes,
    // told by its document, follow it there.
    void setMovedWithItsDocument(bool on) { m_movedWithItsDocument = on; }
    // The title of the last refusal given under the write's lock.
    QString refusedTitle() const { return m_refusedTitle; }
    vb::Currency vMtRglAuto() const { return m_mtRglAuto; }
    void setVMtRglAuto(vb::Currency v) { m_mtRglAuto = v; }
    bool vFlRegAuto() const { return m_flRegAuto; }
    void setVFlRegAuto(bool v) { m_flRegAuto = v; }
    vb::Currency vMontantEcart() const { return m_montantEcart; }
    void setVMontantEcart(vb::Currency v) { m_montantEcart = v; }

    // What the stored payment takes off its third party's balance: its amount and the settlement
    // difference of its links that settle a due date; nothing for an unpaid payment (but for the
    // 'Trop perçu' refund its bounce kept, given back: business::BouncedRefundOf), a refunded
    // credit note, a down payment (business::PaymentCountsInBalance), nor for a cash receipt of
    // the cash desk none of whose links settles a due date or carries a difference. Every write,
    // link update and deletion posts the change of this, so that any path back leaves the balance
    // as it was.
    struct BalanceEffect {
        vb::Currency amount;
        QString devise;
        vb::Variant date;
        // Whose balance it is: a payment moved to another third party gives it back to the first.
        QString typeTiers, provApp, code, compte;
        // In the company's currency: the difference of its links across currencies or rates, the
        // due date's side at its own date's rate less the payment's side at the payment's (the
        // balance counts a due date at its own date's rate, which the customer owes whatever the
        // rate did since).
        vb::Currency exchange;
        // What the stored row's last posting counted, in the company's currency: given back as it
        // is. Empty for a row whose last write did not post (figured again at today's rates).
        std::optional<vb::Currency> posted;
        qint32 numRgl = 0;
        // It or a due date it settles is in another currency than the company's: only then can a
        // rate make it count otherwise than it was posted.
        bool foreign = false;
    };
    // What each stored payment counts on its balance at the rates of its dates (a file made
    // before the figures were kept gets them from this), by number; empty when it cannot be told.
    std::map<qint32, std::optional<vb::Currency>> countedFigures() const;
    // The effect of every stored payment, by number.
    std::map<qint32, BalanceEffect> storedEffects() const;
    // Posts what goes from one effect to the other (a payment the company's data no longer holds
    // gives its amount back); false when the linked application refused it.
    bool postEffectChangeOf(const BalanceEffect& before, const BalanceEffect& after) { return postEffectChange(before, after, RestoredFigures); }
    // A payment whose linked due date was written again: posts (or, without posting, only keeps)
    // what its effect moved by, its kept figure following.
    bool followLinkedDueDate(const BalanceEffect& before, const BalanceEffect& after, bool posting)
    {
        return postEffectChange(before, after, posting ? PostAndKeep : KeepOnly);
    }
    // The effect of one stored payment, by number.
    BalanceEffect storedEffectOf(qint32 numRgl) const { return storedEffect(numRgl); }

protected:
    QString entryWindowName() const override { return QStringLiteral("FrmRglMaj"); }
    bool continueAfterValidation() override;

private:
    // What a write or a link update changes on the object, put back when the database is
    // rolled back, so that the object never holds totals the database does not.
    struct WriteState {
        qint32 numRgl = 0;
        qint32 origin = 0;
        int mode = 0;
        vb::Currency montantPointe;
        QString typeEcart;
        bool flRg = false;
        bool annexTransfer = false;
        bool changed = false;
        std::optional<ReadRow> read;
    };
    WriteState writeState() const;
    void restore(const WriteState& state);
    bool classeInit();
    void razVarLoc();
    void clearFields();
    void loadFrom(const dao::Recordset& rs);
    void initDefauts();
    std::unique_ptr<dao::Recordset> openPayments() const;
    bool seekNumber(dao::Recordset& rs, qint32 numRgl) const;
    // True when the document's keys can find a payment (seekDocument seeks only then).
    static bool hasDocumentKey(const QString& provApp, const QString& numGest, qint32 numEcr);
    bool seekDocument(dao::Recordset& rs, const QString& provApp, const QString& provFic,
        const QString& typeTiers, const QString& numGest, qint32 numEcr) const;
    int write(bool flagPointage, bool majDuTiers);
    // The automatic matching of the payment already written, in a transaction of its own.
    bool matchWritten(bool majDuTiers);
    // The matched amount and the settled flag stored for the object's values.
    vb::Currency pointeToWrite() const;
    // The matched part of due dates a purge took (no link left), kept through every write.
    vb::Currency purgedPartOf(const dao::Recordset& rs, const std::vector<WrittenLink>& storedLinks) const;
    bool flrgToWrite(vb::Currency pointe) const;
    vb::Currency exchangeOf(const std::vector<WrittenLink>& links, const vb::Variant& dateR) const;
    // What, in the company's currency, the balance rule counts of a payment in or settling another
    // currency beyond its effect's amount converted whole.
    vb::Currency ruleGap(vb::Currency montantDev, const std::vector<WrittenLink>& links, const BalanceEffect& effect,
        const vb::Variant& dateR) const;
    BalanceEffect storedEffect(qint32 numRgl) const;
    // The same for the payment's row current in rs.
    BalanceEffect storedEffect(const dao::Recordset& rs, qint32 numRgl) const;
    // The effect of the payment's row current in rs, its links given (the effect's amount is
    // worked out only when it is to be posted).
    BalanceEffect effectOf(const dao::Recordset& rs, const std::vector<WrittenLink>& links, bool withAmount) const;
    std::vector<WrittenLink> storedLinks(qint32 numRgl, bool withDueDates) const;
    vb::Currency differenceOf(const std::vector<WrittenLink>& links, const QString& devise, const vb::Variant& date) const;
    QString storedTypeEcart(qint32 numRgl) const;
    // Posts, in the company's currency, what the row stopped counting (as posted) less what it
    // counts now, and keeps that with the row; a restored company keeps the figures it has.
    // KeepOnly posts nothing and moves the row's figure by what the change would have posted.
    enum PostingMode { PostAndKeep, KeepOnly, RestoredFigures };
    // keepInRow false: the caller writes the figure with the row (keepFigureIn) itself.
    bool postEffectChange(const BalanceEffect& before, const BalanceEffect& after, PostingMode mode, bool keepInRow = true);
    // What the row counts after the change: what the posting took, or (KeepOnly) what it counted
    // moved by the change; empty when a currency has no rate today.
    std::optional<vb::Currency> keptFigure(const BalanceEffect& before, const BalanceEffect& after, PostingMode mode) const;
    std::optional<vb::Currency> knownFigure(const BalanceEffect& effect) const;
    bool keepFigureIn(dao::Recordset& rs, std::optional<vb::Currency> figure) const;
    // The effect in the company's currency: its amount at the rate of its date, and its exchange.
    vb::Currency figureOf(const BalanceEffect& effect) const;
    bool linkChosenDueDates(std::vector<WrittenLink>& written);
    // A cash-desk receipt whose difference raised the due date it settles (marked by FlLien)
    // gives that raise back before its link goes: the due date owes what it owed before.
    // Given a due date, only the change of the link to it takes the raise back.
    bool takeBackCashDeskRaise(qint32 numRgl, qint32 onlyWithLinkTo = 0);
    void matchUnlinked();
    // The refusals of a deletion, shown when messages are on.
    bool deletionAllowed();
    bool deleteRow(bool fromList, bool majDuTiers);
    // The payment's row current in rs loses all its links: the refund note of its 'Trop perçu'
    // goes with them; false (refusal kept) while that note is remitted or transferred.
    bool refundGoesWithLinks(const dao::Recordset& rs, qint32 numRgl, const QString& refusedAs);
    // The refund note of the payment current in rs, of the overpayment before, follows the one
    // after (gone when nothing is left); false (refusal kept) while it is remitted or transferred.
    bool refundFollowsLinks(const dao::Recordset& rs, vb::Currency before, vb::Currency after, const QString& refusedAs);
    // What the stored links of the payment current in rs pay over their due dates, in its currency.
    vb::Currency refundedOverpayment(const dao::Recordset& rs, qint32 numRgl) const;
    // The other 'Trop perçu' payments of the document of the payment current in rs that pay over
    // as much: as many notes of that amount are theirs.
    int otherRefunds(const dao::Recordset& rs, qint32 numRgl, vb::Currency over) const;
    // The refunded credit note current in rs refunds a 'Trop perçu' payment of its document.
    bool refundsAnOverpayment(const dao::Recordset& note) const;
    // The 'Trop perçu' refunds of the document of the bounced payment current in rs beyond what
    // its other 'Trop perçu' payments pay over: paid out of this one, which stays their record.
    vb::Currency refundsLeftByBounce(const dao::Recordset& rs, qint32 numRgl) const;
    // The other bounced payments of the document of the payment current in rs that keep a refund
    // note of that amount.
    int bouncedRefunds(const dao::Recordset& rs, qint32 numRgl, vb::Currency amount) const;
    // What the payment current in rs, about to bounce, leaves refunded by its 'Trop perçu' note
    // (0 when its note was taken back already).
    vb::Currency refundKeptByBounce(const dao::Recordset& rs, qint32 numRgl) const;
    // The refund note current in rs stands for what a bounced payment of its document kept.
    bool noteKeptByBounce(const dao::Recordset& note) const;
    // Why this object may not write over (or, deleted, delete) the stored row current in rs: a
    // refund note kept by a bounce, changed, or a bounced payment keeping one given back its
    // payment, its third party or its currency. Empty when it may.
    QString bouncedRefundRefusal(const dao::Recordset& rs, bool movedAway, bool deleted = false) const;
    bool post(vb::Currency amount, const BalanceEffect& at);
    const std::vector<QLatin1String>& watchedFields() const override;
    // Why the stored row current in rs may not be written over by this object: a remittance, an
    // unpaid mark, or any change made since the object read it. Empty when it may.
    QString storedRefusal(const dao::Recordset& rs) const;
    // True when the object would change what the bank was given for the stored row in rs.
    bool remittedValuesChanged(const dao::Recordset& rs) const;
    // The letters lift checks for the row they were given on, for one write.
    void dropExceptionOnMove(qint32 numRgl);
    void showRefusalUnderLock();
    // False, with the refusal shown or kept for Meserreur, when the user may not update the
    // payments of this type of third party (and of the stored row's type when it differs).
    bool updatingRightGranted(const QString& storedTypeTiers);
    bool paymentRightGranted(int customerRight, int supplierRight, const QString& storedTypeTiers);
    QString deletionRefusal(qint32 numRemise, bool flPurge, bool flAcompte, bool flTransfert, QString& title) const;
    bool hasException(QChar letter) const
    {
        return m_exception.contains(letter) || m_exception.contains(QLatin1Char('*'));
    }

    bool m_annexTransfer = false;
    qint32 m_targetEch = 0;
    vb::Currency m_differenceEffect;
    int m_nbEch = 0;
    bool m_lastWriteCreated = false;
    std::vector<qint32> m_chosen;
    std::optional<std::vector<WrittenLink>> m_matchedLinks;
    bool m_knownUnlinked = false;
    bool m_linksByCaller = false;
    bool m_underCallersRight = false;
    bool m_keptOnceAccounted = false;
    bool m_movedWithItsDocument = false;
    // Made for due dates chosen in their list: once written, the window closes.
    bool m_settling = false;
    // Nested writes leave the posting to the outermost one.
    int m_postingDepth = 0;
    // A refusal met under the write lock, shown once the lock is given back.
    QString m_refusedUnderLock;
    QString m_refusedTitle;

    qint32 m_numRgl = 0;
    vb::Variant m_dateR, m_dateA;
    vb::Currency m_montantDev, m_montantPointe;
    vb::Currency m_purgedPart; // matched to purged due dates, as the row was read
    QString m_typeEcart, m_cheque, m_refBancaire, m_domi, m_accept, m_hsPlace;
    // The third party whose bank details the payment holds: its code, or its account when it has
    // none (a collective account is shared by many codes); empty for none.
    QString m_bankDetailsOf;
    QString thirdPartyKey() const
    {
        if (!m_code.isEmpty())
            return m_code;
        return m_compte.isEmpty() ? QString() : QLatin1Char('\n') + m_compte;
    }
    std::array<QString, 5> m_rib;
    qint32 m_numRemise = 0;
    QString m_typeRemise;
    bool m_flAvoir = false, m_flRembourse = false, m_flAcompte = false, m_flImpaye = false,
         m_flTransfert = false, m_flPurge = false, m_flProvCaisse = false, m_flRg = false, m_flLien = false;
    QString m_libelle;

    QString m_libelleComp, m_noteComp;
    vb::Currency m_mtRglAuto, m_montantEcart;
    bool m_flRegAuto = false;
    dao::FieldPlaces m_writtenPlaces; // of the fields the write sets
    mutable dao::FieldPlaces m_effectPlaces; // of those effectOf reads
};

} // namespace fo::receivables
