// What due dates and payments hold alike as rows of a linked application's document: the
// document's keys and third party with their properties, and the reads, writes and postings that
// handle them the same way.
#pragma once

#include "business/RecordClass.h"
#include "platform/dao/FieldPlaces.h"

#include <optional>
#include <vector>

namespace fo::vb {
class Currency;
}

namespace fo::receivables {

struct SourceDocument;

// The optional document keys of Init, Positionne and Supprime, and the mode of Init.
struct DocumentKeys {
    std::optional<QString> provApp;
    std::optional<QString> provFic;
    std::optional<QString> typeTiers;
    std::optional<QString> numGest;
    std::optional<qint32> numEcr;
    std::optional<int> flagInit;
};

// The keys of a document the linked application names by id: its entry number for the
// accounting application, its document number for the others.
void SetDocumentKeys(DocumentKeys& keys, const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& id);

class DocumentRecord : public business::RecordClass {
public:
    // The document list of the record's application, kind and type ("FAC" + letters).
    QString DocumentListCode() const;
    bool ready() const { return m_ready; }
    // Letters lifting checks for the next calls (a payment's: "*", "R", "A", "I", "B", "T"), upper-cased.
    QString Exception() const { return m_exception; }
    void setException(const QString& letters) { m_exception = letters.toUpper(); }
    qint32 numberOfOrigin() const { return m_origin; }

    // Field properties.
    QString VTypeTiers() const { return m_typeTiers; }
    void setVTypeTiers(const QString& v) { setField(m_typeTiers, v); }
    QString vCode() const { return m_code; }
    void setVCode(const QString& v) { setField(m_code, v); }
    QString vCompte() const { return m_compte; }
    void setVCompte(const QString& v) { setField(m_compte, v); }
    QString vProvApp() const { return m_provApp; }
    void setVProvApp(const QString& v) { setField(m_provApp, v); }
    QString vProvFic() const { return m_provFic; }
    void setVProvFic(const QString& v) { setField(m_provFic, v); }
    QString vNumGest() const { return m_numGest; }
    void setVNumGest(const QString& v) { setField(m_numGest, v); }
    qint32 vNumEcr() const { return m_numEcr; }
    void setVNumEcr(qint32 v) { setField(m_numEcr, v); }
    QString vRefDoc() const { return m_refDoc; }
    void setVRefDoc(const QString& v) { setField(m_refDoc, v); }
    vb::Variant vDateE() const { return m_dateE; }
    void setVDateE(const vb::Variant& v) { setDateField(m_dateE, v); }
    QString vModeP() const { return m_modeP; }
    void setVModeP(const QString& v) { setField(m_modeP, v); }
    QString vJournal() const { return m_journal; }
    void setVJournal(const QString& v) { setField(m_journal, v); }
    QString vCodeDev() const { return m_codeDevise; }
    void setVCodeDev(const QString& v) { setField(m_codeDevise, v); }
    QString vNote() const { return m_note; }
    void setVNote(const QString& v) { setField(m_note, v); }

protected:
    using RecordClass::RecordClass;

    // Once: the user-defined fields of the table open gives, then what prepare reads; false, the
    // error trapped, when either fails.
    bool initClass(const std::function<std::unique_ptr<dao::Recordset>()>& open,
        const std::function<void()>& prepare = {});
    int decimals() const;
    // Every field held here cleared.
    void clearDocument();
    // The third party and document keys, from TypeTiers to NumEcr: read from a row, or set.
    void loadKeys(const dao::Recordset& rs);
    void setKeys(const QString& provApp, const QString& provFic, const QString& typeTiers, const QString& numGest,
        qint32 numEcr);
    // The payment mode, journal and currency read from a row.
    void loadTerms(const dao::Recordset& rs);
    // The keys and reference a chosen document goes by.
    struct ChosenKeys {
        QString numGest;
        qint32 numEcr = 0;
        QString refDoc;
    };
    // Reads the document chosen in a document list (its number, or its entry number for the
    // accounting application) and the keys it goes by. False when not found.
    bool readChosenDocument(const QString& idNumGest, qint32 idNumEcr, const QString& idRefDoc, SourceDocument& doc,
        ChosenKeys& chosen) const;
    // The record takes the chosen document's keys, reference and third party.
    void takeChosenDocument(const SourceDocument& doc, const ChosenKeys& chosen);
    // Adds amount to the third party's balance in the linked application, dated date (today when
    // it is none).
    static bool postBalance(const QString& typeTiers, const QString& provApp, const QString& code,
        const QString& compte, vb::Currency amount, const vb::Variant& date, const QString& codeDevise);

    // The row as this object read it: a write over it first checks, under its lock, that the
    // stored row still holds those values, so that a screen read earlier never undoes what
    // another station wrote since (a remittance, a transfer, an unpaid mark, a new amount).
    // The fields are those the object writes back, less the totals its links keep.
    struct ReadRow {
        qint32 number = 0;
        std::vector<vb::Variant> values;
    };
    void keepRead(const dao::Recordset& rs, qint32 number);
    void forgetRead() { m_read.reset(); }
    // True when rs, current on the object's row, holds other values than those read; false for
    // a row the object never read.
    bool changedSinceRead(const dao::Recordset& rs, qint32 number) const;
    virtual const std::vector<QLatin1String>& watchedFields() const = 0;
    mutable dao::FieldPlaces m_watchedPlaces; // of watchedFields()
    std::optional<ReadRow> m_read;
    // The user fields the object writes back, by position: watched as the named fields are.
    std::vector<int> m_watchedUserFields;

    bool m_ready = false;
    qint32 m_origin = 0;
    QString m_exception;

    QString m_typeTiers, m_code, m_compte, m_provApp, m_provFic, m_numGest, m_refDoc;
    qint32 m_numEcr = 0;
    vb::Variant m_dateE;
    QString m_modeP, m_journal, m_codeDevise, m_note;
};

} // namespace fo::receivables
