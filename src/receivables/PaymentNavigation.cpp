// Walks over the payments for automation clients.
#include "PaymentNavigation.h"

#include "ClsReg.h"
#include "business/RecordList.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

#include <vector>

namespace fo::receivables {

using jet::JetQuote;

namespace {

// Returns the numbers of the payments meeting where, in ascending order, or none. where is SQL
// text, so callers quote the values in it. Query errors come out as vb::RuntimeError, which the
// callers below catch.
std::vector<qint32> numbers(const QString& where)
{
    std::vector<qint32> found;
    std::unique_ptr<dao::Recordset> rs = business::recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT NumRgl FROM Reglement WHERE ") + where + QStringLiteral(" ORDER BY NumRgl"),
        dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        found.push_back(rs->value(0).toLong());
    return found;
}

// A third party is found by Compte under the letter "C" and by Code under any other letter. The
// result has the form "TypeTiers = <type> AND Compte = <code>".
QString navigationThirdPartyWhere(const QString& letter, const QString& typeTiers, const QString& codeTiers)
{
    return QStringLiteral("TypeTiers = ") + JetQuote::text(typeTiers)
        + (letter == QLatin1String("C") ? QStringLiteral(" AND Compte = ") : QStringLiteral(" AND Code = "))
        + JetQuote::text(codeTiers);
}

// The document's reference is compared with NumGest.
QString documentWhere(const QString& typeTiers, const QString& provFic, const QString& refDoc)
{
    return QStringLiteral("TypeTiers = ") + JetQuote::text(typeTiers) + QStringLiteral(" AND provFic = ")
        + JetQuote::text(provFic) + QStringLiteral(" AND NumGest = ") + JetQuote::text(refDoc);
}

// True only when the object really landed on the number asked; 0 never loads.
bool load(ClsReg& reg, qint32 number)
{
    return number != 0 && reg.Init(number) && reg.vNumRgl() == number;
}

// The number after current in the rows of where; the first when current is not among them.
qint32 following(const QString& where, qint32 current)
{
    // Gives 0 when there are no rows or current is the last. With rows {5, 9, 12}: current 9 gives
    // 12, 12 gives 0, and 7 gives 5.
    const std::vector<qint32> rows = numbers(where);
    if (rows.empty())
        return 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == current)
            return i + 1 < rows.size() ? rows[i + 1] : 0;
    return rows.front();
}

} // namespace

QString NavigationLetter(const QString& appProv)
{
    // A value that is not an application code is used as it stands, uppercased: "c" gives "C".
    const QString letter = link::SourceAppLetter(appProv);
    return letter.isEmpty() ? appProv.toUpper() : letter;
}

bool Lit(ClsReg& reg, const QString& appProv, const QString& provFic, const QString& typeTiers, const QString& idRgl,
    qint32 idNumRgl)
{
    // Messages stay off on the object after the call returns.
    reg.SetMessage(false);
    const QString letter = NavigationLetter(appProv);
    // A number given wins, and the document arguments are then ignored.
    if (idNumRgl != 0)
        return load(reg, idNumRgl);
    PaymentKeys keys;
    SetDocumentKeys(keys, letter, provFic, typeTiers, idRgl);
    keys.flagInit = ClsReg::ModeNewFree;
    // Found only when the initialisation with the document keys landed on an existing payment
    // (number not 0).
    return reg.Init(0, keys) && reg.vNumRgl() != 0;
}

bool LitFirst(ClsReg& reg, const QString& appProv, const QString& typeTiers, const QString& codeTiers)
{
    reg.SetMessage(false);
    if (typeTiers.isEmpty())
        return false;
    try {
        const std::vector<qint32> rows = numbers(navigationThirdPartyWhere(NavigationLetter(appProv), typeTiers, codeTiers));
        return !rows.empty() && load(reg, rows.front());
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

bool SUIVANT(ClsReg& reg, const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumRgl)
{
    reg.SetMessage(false);
    // With a list attached, the list moves and its new row's ID is returned. The object is not
    // loaded here (LitSuivant does that), and the third-party arguments are ignored.
    if (business::RecordList* list = reg.list()) {
        list->MoveNext();
        const vb::Variant id = list->GetID();
        idNumRgl = id.isNull() || id.isEmpty() ? 0 : id.toLong();
        return idNumRgl != 0;
    }
    try {
        // idNumRgl is both the current number and the result; a number not among the rows, 0
        // included, gives the third party's first payment.
        idNumRgl = following(navigationThirdPartyWhere(NavigationLetter(appProv), typeTiers, codeTiers), idNumRgl);
    } catch (const vb::RuntimeError&) {
        idNumRgl = 0;
    }
    return idNumRgl != 0;
}

bool LitSuivant(ClsReg& reg, const QString& appProv, const QString& typeTiers, const QString& codeTiers, qint32& idNumRgl)
{
    return SUIVANT(reg, appProv, typeTiers, codeTiers, idNumRgl) && load(reg, idNumRgl);
}

bool Precedent(ClsReg& reg)
{
    reg.SetMessage(false);
    // With a list, the move is reported as done even at the list's first row.
    if (business::RecordList* list = reg.list()) {
        list->MovePrevious();
        return true;
    }
    try {
        // Without a list, the previous payment is the one with the greatest number below the
        // current one among all payments, not only those of the same third party.
        const std::vector<qint32> rows
            = numbers(QStringLiteral("NumRgl < ") + JetQuote::integer(reg.vNumRgl()));
        if (rows.empty() || !load(reg, rows.back()))
            return false;
        // The entry window, when there is one, is redrawn on the payment reached.
        if (business::RecordWindow* window = reg.window())
            window->AfficheDonnees(reg.FlagInit());
        return true;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

bool LitFirstDranvel(ClsReg& reg, const QString& typeTiers, const QString& provFic, const QString& refDoc)
{
    reg.SetMessage(false);
    try {
        const std::vector<qint32> rows = numbers(documentWhere(typeTiers, provFic, refDoc));
        return !rows.empty() && load(reg, rows.front());
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

bool SuivantDranvel(ClsReg& reg, const QString& typeTiers, const QString& provFic, const QString& refDoc, qint32& idNumRgl)
{
    reg.SetMessage(false);
    try {
        idNumRgl = following(documentWhere(typeTiers, provFic, refDoc), idNumRgl);
    } catch (const vb::RuntimeError&) {
        idNumRgl = 0;
    }
    return idNumRgl != 0;
}

bool LitSuivantDranvel(
    ClsReg& reg, const QString& typeTiers, const QString& provFic, const QString& refDoc, qint32& idNumRgl)
{
    // Loads only when a following number was found.
    return SuivantDranvel(reg, typeTiers, provFic, refDoc, idNumRgl) && load(reg, idNumRgl);
}

bool BasculeVersAutrePiece(ClsReg& reg, const QString& appProv, const QString& codeTiers, const QString& typeTiers,
    const QString& typePieceOrig, const QString& typePieceDest, const QString& numGestOrig, const QString& numGestDest)
{
    (void)codeTiers;
    reg.SetMessage(false);
    const QString letter = NavigationLetter(appProv);
    try {
        // The rows are also restricted to the source letter, and their numbers are read once
        // before any write.
        const std::vector<qint32> rows = numbers(documentWhere(typeTiers, typePieceOrig, numGestOrig)
            + QStringLiteral(" AND ProvApp = ") + JetQuote::text(letter));
        for (qint32 number : rows) {
            if (!load(reg, number))
                continue;
            // Moved meanwhile by another caller: left where it is.
            if (reg.VTypeTiers() != typeTiers || reg.vProvApp() != letter || reg.vProvFic() != typePieceOrig
                || reg.vNumGest() != numGestOrig)
                continue;
            reg.setVNumGest(numGestDest);
            reg.setVRefDoc(numGestDest);
            reg.setVProvFic(typePieceDest);
            // The exception marker and the moved flag are set only around the write and cleared
            // whether or not it succeeds.
            reg.setException(QStringLiteral("*"));
            reg.setMovedWithItsDocument(true);
            const bool written = reg.Ecrit();
            reg.setMovedWithItsDocument(false);
            reg.setException(QString());
            // The first failed write stops the move; the payments already written are not undone
            // here.
            if (!written)
                return false;
        }
        return true;
    } catch (const vb::RuntimeError& e) {
        reg.SetMessage(false);
        // The error's number and description go into the last error text, after the "ClsReg
        // (BAVP)" heading.
        business::lastErrorText() = QStringLiteral("ClsReg (BAVP)") + QStringLiteral("\r\r") + QStringLiteral("Erreur :")
            + QString::number(e.number()) + QStringLiteral("\r") + e.description();
        return false;
    }
}

} // namespace fo::receivables
