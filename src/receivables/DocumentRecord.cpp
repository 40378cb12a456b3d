/*
 * Manages the keys that tie a receivables document to its source. A provApp of "C" marks an
 * accounting source, identified by the entry number numEcr; any other provApp is identified by the
 * text numGest. Class initialisation runs once and picks the user fields whose values are watched.
 * readChosenDocument looks up a source document through dueDateServices without changing the
 * record, and takeChosenDocument then copies its keys in. keepRead saves the watched values of a
 * row so that changedSinceRead can later tell whether that same row was changed by someone else.
 */
#include "DocumentRecord.h"

#include "ClsEch.h"
#include "LinkedBalancePosting.h"
#include "app/shared/ExtraFields.h"
#include "business/CodeTable.h"
#include "business/RecordServices.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

void SetDocumentKeys(DocumentKeys& keys, const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& id)
{
    keys.provApp = provApp;
    keys.provFic = provFic;
    keys.typeTiers = typeTiers;
    // An id that is not a number, such as "12a", gives numEcr 0 through toInt. The other number
    // key is left as it was.
    if (provApp == QLatin1String("C"))
        keys.numEcr = id.toInt();
    else
        keys.numGest = id;
}

QString DocumentRecord::DocumentListCode() const
{
    // Keys are trimmed and upper-cased: " c", "v", "cl" give "FACCVCL".
    return QStringLiteral("FAC") + m_provApp.trimmed().toUpper() + m_provFic.trimmed().toUpper()
        + m_typeTiers.trimmed().toUpper();
}

bool DocumentRecord::initClass(
    const std::function<std::unique_ptr<dao::Recordset>()>& open, const std::function<void()>& prepare)
{
    // Once ready, open is never called again. After a RuntimeError, the error goes to trapError
    // and false is returned, so the next call tries again.
    if (m_ready)
        return true;
    try {
        std::unique_ptr<dao::Recordset> rs = open();
        listExtraFields(*rs);
        // Cleared first, so that a retry after a failure does not add the positions twice. At most
        // vRubSupMax() user fields are examined.
        m_watchedUserFields.clear();
        const std::vector<int> positions = app::ListExtraFields(*rs, business::recordServices().Database().get());
        for (size_t i = 0; i < positions.size() && int(i) < vRubSupMax(); ++i) {
            const int position = positions[i];
            const int type = rs->Fields().at(size_t(position)).Type;
            // Those writeExtraValues writes for a due date or a payment.
            if (type == dao::dbDouble || type == dao::dbDate || type == dao::dbText)
                m_watchedUserFields.push_back(position);
        }
        if (prepare)
            prepare();
        m_ready = true;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("ClasseInit"), e);
    }
    return m_ready;
}

int DocumentRecord::decimals() const
{
    return business::recordServices().CompanyDecimals();
}

void DocumentRecord::clearDocument()
{
    m_typeTiers.clear();
    m_code.clear();
    m_compte.clear();
    m_provApp.clear();
    m_provFic.clear();
    m_numGest.clear();
    m_numEcr = 0;
    m_refDoc.clear();
    m_dateE = vb::Variant();
    m_modeP.clear();
    m_journal.clear();
    m_codeDevise.clear();
    m_note.clear();
}

void DocumentRecord::loadKeys(const dao::Recordset& rs)
{
    m_typeTiers = business::FieldText(rs, "TypeTiers");
    m_code = business::FieldText(rs, "Code");
    m_compte = business::FieldText(rs, "Compte");
    m_provApp = business::FieldText(rs, "Provapp");
    m_provFic = business::FieldText(rs, "provFic");
    m_numGest = business::FieldText(rs, "NumGest");
    m_numEcr = business::FieldLong(rs, "NumEcr");
}

void DocumentRecord::setKeys(
    const QString& provApp, const QString& provFic, const QString& typeTiers, const QString& numGest, qint32 numEcr)
{
    m_provApp = provApp;
    m_provFic = provFic;
    m_typeTiers = typeTiers;
    m_numGest = numGest;
    m_numEcr = numEcr;
}

void DocumentRecord::loadTerms(const dao::Recordset& rs)
{
    m_modeP = business::FieldText(rs, "ModeP");
    m_journal = business::FieldText(rs, "Journal");
    m_codeDevise = business::FieldText(rs, "CodeDevise");
}

bool DocumentRecord::readChosenDocument(const QString& idNumGest, qint32 idNumEcr, const QString& idRefDoc,
    SourceDocument& doc, ChosenKeys& chosen) const
{
    const bool accounting = m_provApp == QLatin1String("C");
    // For an accounting source, idNumEcr wins; if it is 0, "  120" in idNumGest gives entry 120.
    // refDoc is then left empty so that the lookup goes by number.
    const qint32 numEcr = accounting ? (idNumEcr != 0 ? idNumEcr : idNumGest.trimmed().toInt()) : 0;
    const QString numGest = accounting ? QString() : idNumGest.trimmed();
    const QString refDoc = accounting && numEcr != 0 ? QString() : (idRefDoc.isEmpty() ? numGest : idRefDoc);
    // The last argument is true when the document has no currency or uses the company's currency.
    doc = dueDateServices().ReadDocument(m_provApp, m_provFic, m_typeTiers, numGest, numEcr, refDoc,
        m_codeDevise.isEmpty() || m_codeDevise == business::recordServices().CompanyCurrency());
    if (!doc.found)
        return false;
    // The document's own codePiece, number and reference take precedence. An accounting document
    // without a reference gets its number as text, for example "120".
    chosen.numGest = accounting ? QString() : (doc.codePiece.isEmpty() ? numGest : doc.codePiece);
    chosen.numEcr = accounting ? (doc.number != 0 ? doc.number : numEcr) : 0;
    chosen.refDoc = doc.reference.isEmpty() ? (accounting ? QString::number(chosen.numEcr) : chosen.numGest)
                                            : doc.reference;
    return true;
}

void DocumentRecord::takeChosenDocument(const SourceDocument& doc, const ChosenKeys& chosen)
{
    setField(m_numGest, chosen.numGest);
    setField(m_numEcr, chosen.numEcr);
    setField(m_refDoc, chosen.refDoc);
    // The code and account are only overwritten when the document supplies them.
    if (!doc.code.isEmpty())
        setField(m_code, doc.code);
    if (!doc.account.isEmpty())
        setField(m_compte, doc.account);
}

bool DocumentRecord::postBalance(const QString& typeTiers, const QString& provApp, const QString& code,
    const QString& compte, vb::Currency amount, const vb::Variant& date, const QString& codeDevise)
{
    // A date that is not a date posts the balance at today.
    return linkedBalancePosting().AddToLinkedBalance(
        { typeTiers, provApp, code, compte, amount, date.isDate() ? date.dateValue() : vb::Today(), codeDevise });
}

} // namespace fo::receivables

namespace fo::receivables {

void DocumentRecord::keepRead(const dao::Recordset& rs, qint32 number)
{
    ReadRow row;
    row.number = number;
    const std::vector<int>& places = m_watchedPlaces.of(rs, watchedFields());
    // Values are stored with the watchedFields places first and the user fields after them, the
    // order in which changedSinceRead compares them. Any earlier snapshot is replaced.
    row.values.reserve(places.size() + m_watchedUserFields.size());
    for (int place : places)
        row.values.push_back(rs.value(place));
    for (int position : m_watchedUserFields)
        row.values.push_back(rs.value(position));
    m_read = std::move(row);
}

bool DocumentRecord::changedSinceRead(const dao::Recordset& rs, qint32 number) const
{
    // With no snapshot, or one taken for another number, the row counts as unchanged.
    if (!m_read || m_read->number != number)
        return false;
    const std::vector<int>& places = m_watchedPlaces.of(rs, watchedFields());
    for (size_t i = 0; i < places.size(); ++i) {
        if (!(rs.value(places[i]) == m_read->values[i]))
            return true;
    }
    // The bound on the saved values stops the comparison at the values the snapshot actually
    // holds.
    for (size_t i = 0; i < m_watchedUserFields.size() && places.size() + i < m_read->values.size(); ++i) {
        if (!(rs.value(m_watchedUserFields[i]) == m_read->values[places.size() + i]))
            return true;
    }
    return false;
}

} // namespace fo::receivables
