// Source documents of due dates, read through the linked applications' field maps.
#include "DueDateDocuments.h"

#include "ReceivablesRules.h"
#include "link/LinkedAppAccess.h"
#include "link/LinkedDocuments.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

using jet::JetQuote;

// The accounting application "C" gives "Ecriture" whatever its kind. Otherwise the kind must be
// exactly one letter of the table, so "FA", an empty kind or an unknown letter all give
// "Document", and "U" is named "Facture" like "F".
QString DocumentKindName(const QString& provApp, const QString& provFic)
{
    if (provApp == QLatin1String("C"))
        return QStringLiteral("Ecriture");
    static const struct {
        char kind;
        const char* name;
    } names[] = { { 'F', "Facture" }, { 'A', "Avoir" }, { 'D', "Devis" }, { 'C', "Commande" },
        { 'B', "Bon Livraison" }, { 'R', "Relevé" }, { 'E', "Ecriture" }, { 'U', "Facture" } };
    // Blanks and case are ignored, so " a " matches 'A' and gives "Avoir".
    const QString kind = provFic.trimmed().toUpper();
    for (const auto& n : names)
        if (kind == QString(QLatin1Char(n.kind)))
            return QString::fromUtf8(n.name);
    return QStringLiteral("Document");
}

// Every failure below returns the document as it was built, without setting found, so callers only
// need to test found.
SourceDocument ReadSourceDocument(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& numGest, qint32 numEcr, const QString& refDoc, bool)
{
    SourceDocument doc;
    link::DescPiece map;
    // The map gives the table and its field names. A kind without a table ends the read here.
    if (!link::LinkedDocumentSql(provApp, provFic, typeTiers, map) || map.TablePiece.isEmpty())
        return doc;
    // Only a database the linked application already holds open is read; none is opened here.
    std::shared_ptr<dao::Database>* handle = link::linkedAppState().handleOf(provApp);
    if (!handle || !*handle || !(*handle)->isOpen())
        return doc;
    QString field;
    QString value;
    // The key is chosen in three steps. The accounting application goes by entry number when it
    // has a non-zero one and a number field. It and the management applications otherwise go by
    // reference field (else the key field), using refDoc or, if empty, numGest. Any other
    // application goes by key field and numGest. For example, "C" with numEcr 0, refDoc "" and
    // numGest "F12" searches the reference field for 'F12'.
    if (provApp == QLatin1String("C") && numEcr != 0 && !map.ChampNumero.isEmpty()) {
        field = map.ChampNumero;
        value = JetQuote::integer(numEcr);
    } else if (provApp == QLatin1String("C") || IsManagementApplication(provApp)) {
        field = map.ChampReference.isEmpty() ? map.ChampCle : map.ChampReference;
        value = JetQuote::text(refDoc.isEmpty() ? numGest : refDoc);
        if (refDoc.isEmpty() && numGest.isEmpty())
            return doc;
    } else {
        field = map.ChampCle;
        value = JetQuote::text(numGest);
        if (numGest.isEmpty())
            return doc;
    }
    // The name quoting gives nothing for a name it cannot quote, and such a document counts as not
    // found, as does an empty field name.
    const std::optional<QString> table = JetQuote::name(map.TablePiece);
    const std::optional<QString> column = JetQuote::name(field);
    if (field.isEmpty() || !table || !column)
        return doc;
    try {
        std::unique_ptr<dao::Recordset> rs = (*handle)->OpenRecordset(
            QStringLiteral("SELECT * FROM ") + *table + QStringLiteral(" WHERE ") + *column + QStringLiteral(" = ") + value,
            dao::dbOpenSnapshot);
        // Only the first matching row is read when several match.
        if (rs->isEOF())
            return doc;
        // This fills map.Valeurs from the current row; the fields copied below come from there.
        link::ReadLinkedFields(*rs, map);
    } catch (const vb::RuntimeError&) {
        return doc;
    }
    const link::ValeursPiece& v = map.Valeurs;
    doc.found = true;
    doc.amount = v.ValMontantPiece;
    doc.kindName = DocumentKindName(provApp, provFic);
    // The reference falls back to the document code when the row has none.
    doc.reference = v.ValReference.isEmpty() ? v.ValCodePiece : v.ValReference;
    doc.date = v.ValDatePiece;
    doc.code = v.ValTiersPiece;
    doc.account = v.ValComptePiece;
    doc.number = v.ValNumeroPiece;
    doc.codePiece = v.ValCodePiece;
    doc.currency = v.ValDevisePiece;
    doc.credit = v.ValAvoir;
    return doc;
}

} // namespace fo::receivables
