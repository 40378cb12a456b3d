// Record class of a due date (table "Echeance"): numbering within its document, checks against
// the payments already linked, the automatic payment of bill and direct-debit due dates, the
// third party's balance, the document-total check and the settlement of selected due dates.
#pragma once

#include "DocumentRecord.h"
#include "platform/vb/Currency.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace fo::receivables {

class ClsReg;

// The optional document keys of Init, NextFreeCode, Positionne and Supprime.
struct DueDateKeys : DocumentKeys {
    std::optional<int> numero;
};

// The source document of a due date as the linked application holds it.
struct SourceDocument {
    bool found = false;
    vb::Currency amount;
    QString kindName;
    QString reference;
    vb::Variant date;
    // Third party, entry number, document code, currency and credit rule of the document.
    QString code, account;
    qint32 number = 0;
    QString codePiece, currency;
    bool credit = false;
};

// What the due-date class needs from the linked applications and the program.
struct DueDateServices {
    // Reads the source document of a due date (by NumGest, NumEcr or RefDoc). Empty: none found.
    std::function<SourceDocument(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& numGest, qint32 numEcr, const QString& refDoc, bool companyCurrency)>
        readDocument;
    // Reserves a record for this station ("" granted, else the refusal); releases it.
    std::function<QString(int type, qint64 id, const std::vector<int>& related)> reserveRecord;
    std::function<void(int type, qint64 id)> releaseRecord;
    // The currency of a third party ("E" or "F"); "" when it cannot be read.
    std::function<QString(const QString& typeTiers, const QString& provApp, const QString& compte)> thirdPartyCurrency;
    // Copies the third party's bank details onto a payment.
    std::function<void(ClsReg& payment)> copyBankDetails;
    // Profile writes of the traces ("ClsEch" section of the company profile). Empty: the profile.
    std::function<void(const QString& key, const QString& value)> trace;

    // readDocument, or the linked application's map when it is not set.
    SourceDocument ReadDocument(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& numGest, qint32 numEcr, const QString& refDoc, bool companyCurrency) const;
    QString ReserveRecord(int type, qint64 id, const std::vector<int>& related) const;
    void ReleaseRecord(int type, qint64 id) const;
};
DueDateServices& dueDateServices();

class ClsEch : public DocumentRecord {
public:
    static constexpr int MaxNumero = 9999;

    ClsEch();
    ~ClsEch() override;

    bool Init(qint32 idNumEch = 0, const DueDateKeys& keys = {}, bool flagFacture = true);
    bool InitFacture();
    // The document chosen in a document list (its number, or its entry number for the
    // accounting application): read, and the due date takes its keys and third party.
    bool InitFacture(const QString& idNumGest, qint32 idNumEcr = 0, const QString& idRefDoc = {});
    // Opens that list for a selection over parent; the document chosen is read (InitFacture) and
    // then chosen is called with the result.
    bool PrepareQelliste(QWidget* parent, std::function<void(bool found)> chosen = {});
    int NextFreeCode(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& numGest, qint32 numEcr, int numero = 0);
    bool Positionne(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& numGest, qint32 numEcr, int numero, qint32 numEch = 0);
    bool VerifieEcheance();
    QString CauseNonModifOk(bool flagExiste) const;
    int Maj(bool appelExterne = false, bool majDuTiers = true);
    bool Ecrit(bool majDuTiers = true);
    bool Supprime(qint32 idNumEch = 0, const DueDateKeys& keys = {}, bool fromList = false, bool majDuTiers = true,
        bool flagVerif = true);
    bool SupprimeLiens(qint32 numEch, bool majDuTiers = true);
    bool AddMajFacture(const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& idEch, int numero, vb::Currency amount);
    void MajSession();
    bool VerifieRepartition();
    void SupprimeFromQelListe(business::RecordList* list);
    // Settles the selected due dates of the list with one payment; the stop message, "" when done.
    QString RegleSelection(business::RecordList* list);
    // The new payment of the list's selected due dates, ready to be shown; the refusal text, or
    // firstNumber 0 when nothing was prepared.
    QString PrepareSettlement(business::RecordList* list, qint32& firstNumber);

    // Reads and walks of automation clients (messages off); true when a due date was loaded.
    bool Existe(const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idEch, int numero);
    bool Lit(const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idEch, int numero,
        qint32 idNumEch = 0);
    bool LitFirst(const QString& appProv, const QString& typeTiers, const QString& codeTiers);
    // The due date after idNumEch of the third party (its first when not found); idNumEch receives it.
    bool SUIVANT(const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumEch);
    bool LitSuivante(const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumEch);
    // The first due date of a document.
    bool PositFirst(const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idEch);
    bool Precedent();

    void FromQELListe(business::RecordList* list, const QString& listType, int index) override;
    QString QelListeSql() const;
    QString NomTable() const override { return QStringLiteral("Echeance"); }

    const QStringList& changedDocuments() const { return m_changedDocuments; }
    // The payment prepared by RegleSelection, shown in the payment window.
    ClsReg* payment() const { return m_payment.get(); }
    // The check boxes of the list (10 to 19) as they stand.
    const std::map<int, bool>& boxes() const { return m_boxes; }

    // Field properties.
    qint32 vNumEch() const { return m_numEch; }
    int vNumero() const { return m_numero; }
    void setVNumero(int v) { setField(m_numero, v); }
    vb::Variant vDateP() const { return m_dateP; }
    void setVDateP(const vb::Variant& v) { setDateField(m_dateP, v); }
    vb::Variant vDateTraite() const { return m_dateTraite; }
    void setVDateTraite(const vb::Variant& v) { setDateField(m_dateTraite, v); }
    QString vLibelle() const { return m_libelle; }
    void setVLibelle(const QString& v) { setField(m_libelle, v.left(50)); }
    vb::Currency vMtDev() const { return m_montantDev; }
    void setVMtDev(vb::Currency v) { setField(m_montantDev, v); }
    vb::Currency vMtIDev() const { return m_montantInteret; }
    void setVMtIDev(vb::Currency v) { setField(m_montantInteret, v); }
    vb::Currency vMtRglDev() const { return m_montantRglDev; }
    void setVMtRglDev(vb::Currency v) { setField(m_montantRglDev, v); }
    int vNumRela() const { return m_numRela; }
    void setVNumRela(int v) { setField(m_numRela, v); }
    bool vflRg() const { return m_flRg; }
    // A retention guarantee takes the retention account.
    void setVflRg(bool v);
    bool vFllien() const { return m_flLien; }
    void setVFllien(bool v) { setField(m_flLien, v); }
    vb::Currency vMontantFacDev() const { return m_document.amount; }
    QString VFicNomEnclair() const { return m_document.kindName; }
    QString retentionAccount() const { return m_retentionAccount; }

protected:
    QString entryWindowName() const override { return QStringLiteral("FrmEchMaj"); }

private:
    // The payment window in its settlement mode, then the due date read again.
    void showSettlement(qint32 numEch);
    bool classeInit();
    // The customer's or the supplier's right of the due date, refused with its message.
    bool dueDateRightGranted(int customerRight, int supplierRight);
    void clearFields();
    void loadFrom(const dao::Recordset& rs);
    std::unique_ptr<dao::Recordset> openDueDates() const;
    bool seekNumber(dao::Recordset& rs, qint32 numEch) const;
    bool seekDocument(dao::Recordset& rs, const QString& provApp, const QString& provFic, const QString& typeTiers,
        const QString& numGest, qint32 numEcr, int numero) const;
    int write(bool appelExterne, bool majDuTiers, const QString& echRpl);
    bool autoPayment(bool majDuTiers);
    bool post(vb::Currency amount, const vb::Variant& date, const QString& codeDevise);
    struct Party {
        QString typeTiers, provApp, code, compte;
    };
    bool postTo(const Party& party, vb::Currency amount, const vb::Variant& date, const QString& codeDevise);
    bool deleteInTransaction(bool fromList, bool majDuTiers, bool flagVerif);
    const std::vector<QLatin1String>& watchedFields() const override;
    // Why the stored row current in rs may not take the object's values: changed since it was
    // read, or settled by links the change would contradict. Empty when it may.
    QString storedRefusal(const dao::Recordset& rs, vb::Currency settled) const;
    bool hasLinks(qint32 numEch) const;
    // A refusal met under the write lock, shown once the lock is given back.
    QString m_refusedUnderLock;
    QString m_refusedTitle;
    void showRefusalUnderLock();
    // The refusal of a payment deleted with the due date becomes the due date's.
    void refuseUnderLock(ClsReg& payment);
    QString documentKey() const;
    void trace(const QString& key, const QString& value) const;
    void saveBoxes(const QString& listType) const;

    QString m_retentionAccount;
    SourceDocument m_document;
    QStringList m_changedDocuments;
    std::unique_ptr<ClsReg> m_payment;
    std::map<int, bool> m_boxes;
    qint32 m_reserved = 0;
    int m_reservedType = 0;

    qint32 m_numEch = 0;
    int m_numero = 0;
    vb::Variant m_dateP, m_dateTraite;
    QString m_libelle;
    vb::Currency m_montantDev, m_montantInteret, m_montantRglDev;
    // The settled amount as read: left so, the write keeps what the row holds by then (a payment
    // matched on the due date meanwhile).
    vb::Currency m_montantRglDevRead;
    int m_numRela = 0;
    bool m_flRg = false, m_flLien = false;
};

} // namespace fo::receivables
