// Bank and cash journals: load, check, write and delete a row of "Journaux".
#include "ClsJournal.h"

#include "CodeTable.h"
#include "RecordList.h"
#include "RecordServices.h"
#include "RecordTransaction.h"
#include "RecordWindow.h"
#include "app/shared/DatabaseUtilities.h"
#include "app/shared/RibKey.h"
#include "app/shared/TextUtilities.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"

namespace fo::business {

namespace {

// Every caller gets its own fresh recordset on the journal table.
std::unique_ptr<dao::Recordset> openJournals()
{
    return OpenCodeTable(QStringLiteral("Journaux"));
}

} // namespace

ClsJournal::ClsJournal()
    : RecordClass(QStringLiteral("ClsJou"), 10)
{
    reset();
}

// Unlike clearFields, it leaves the card's values and the read snapshot as they are.
void ClsJournal::reset()
{
    m_ready = false;
    m_positionKey.clear();
    m_mode = ModeRead;
    m_messages = true;
    m_changed = false;
    m_clientQel = false;
}

// A ready object returns at once, so the extra-field list is read only on the first call or after
// a reset.
bool ClsJournal::classeInit()
{
    if (m_ready)
        return true;
    // Messages turned off by the owner (a linked program's object) stay off.
    const bool messages = m_messages;
    reset();
    m_messages = messages;
    try {
        std::unique_ptr<dao::Recordset> rs = openJournals();
        // Extra columns listed here are later read by loadFrom and written by writeUnderLock.
        listExtraFields(*rs);
        m_ready = true;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("ClasseInit"), e);
    }
    return m_ready;
}

QString ClsJournal::noun() const
{
    // Chosen by the cash flag of the loaded or typed record; it appears in refusal and deletion
    // messages.
    return m_flCaisse ? QStringLiteral("caisse") : QStringLiteral("banque");
}

// Clears every value but the code, which Init sets to the requested id.
void ClsJournal::clearFields()
{
    m_nom.clear();
    m_type.clear();
    m_note.clear();
    m_cmpt.clear();
    m_domi.clear();
    m_emet.clear();
    m_transpac.clear();
    m_flCaisse = 0;
    m_flContrepartie = 0;
    m_rib = {};
    m_cheque = 0;
    m_cardLcr.clear();
    m_cardPrel.clear();
    m_cardVir.clear();
    m_solde = {};
    clearExtraValues();
}

void ClsJournal::loadFrom(const dao::Recordset& rs)
{
    m_code = FieldText(rs, "Code");
    m_nom = FieldText(rs, "Nom");
    m_type = FieldText(rs, "Type");
    // Flags are held as -1 for true and 0 for false, and are written back as booleans.
    m_flCaisse = rs.value(QStringLiteral("FlCaisse")).toBool() ? -1 : 0;
    m_flContrepartie = rs.value(QStringLiteral("FlContrepartie")).toBool() ? -1 : 0;
    m_note = FieldText(rs, "note");
    m_cmpt = FieldText(rs, "CMPT");
    m_domi = FieldText(rs, "Domi");
    m_rib = { FieldText(rs, "Banque"), FieldText(rs, "Guichet"), FieldText(rs, "CompteBqe"), FieldText(rs, "Rib") };
    m_emet = FieldText(rs, "Emet");
    m_transpac = FieldText(rs, "Transpac");
    m_cheque = core::NumericValue(rs.value(QStringLiteral("Cheque")));
    m_cardLcr = FieldText(rs, "CarteParametreLCR");
    m_cardPrel = FieldText(rs, "CarteParametrePREL");
    m_cardVir = FieldText(rs, "CarteParametreVIR");
    const vb::Variant solde = rs.value(QStringLiteral("solde"));
    // A null balance becomes a zero currency.
    m_solde = solde.isNull() ? vb::Currency() : solde.toCurrency();
    readExtraValues(rs);
}

bool ClsJournal::Init(const QString& requested, std::optional<int> flagInit)
{
    // Reuses the ready state, so a quiet mode set by the owner survives each load.
    if (!classeInit())
        return false;
    QString id = requested;
    // An empty id means a new record and any other id a read, unless the caller names a mode.
    m_mode = flagInit.value_or(id.isEmpty() ? ModeNew : ModeRead);
    bool found = false;
    try {
        if (m_mode == ModeNewFree && id.isEmpty())
            id = NextFreeCode(QString());
        std::unique_ptr<dao::Recordset> rs = openJournals();
        found = SeekCode(*rs, id);
        // The snapshot always belongs to the latest load, never to an earlier card.
        m_read.reset();
        if (found) {
            loadFrom(*rs);
            // Keeps every stored value so that writeUnderLock can compare them with the row under
            // the lock.
            keepRead(*rs);
        } else {
            m_code = id;
            clearFields();
            // Read as missing: a row another station adds meanwhile is not written over.
            m_read.emplace(id, std::vector<vb::Variant>());
        }
        // A copy needs a new code and starts with a zero balance.
        if (m_mode == ModeCopy) {
            m_code.clear();
            m_solde = {};
        }
        // Type defaults to "T", the one type for which validate requires an account.
        if (m_type.isEmpty())
            m_type = QStringLiteral("T");
        // An empty account takes the cash preference (CMPTCP) or the bank one (CMPTBP) by the
        // flag; a new record has the flag at 0 here, so it gets the bank one.
        if (m_cmpt.isEmpty())
            m_cmpt
                = recordServices().GetPref(m_flCaisse ? QStringLiteral("CMPTCP") : QStringLiteral("CMPTBP"));
        m_positionKey = id;
        // Any mode but read counts as a pending change, so Maj writes even an untouched new card.
        m_changed = m_mode != ModeRead;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("Init"), e);
        return false;
    }
    // False only for a read that found nothing or a trapped error.
    return found || m_mode != ModeRead;
}

void ClsJournal::keepRead(const dao::Recordset& rs)
{
    // Values are kept by position in field order, under the code as stored rather than as
    // requested.
    std::vector<vb::Variant> values;
    values.reserve(rs.Fields().size());
    for (int i = 0; i < int(rs.Fields().size()); ++i)
        values.push_back(rs.value(i));
    m_read.emplace(FieldText(rs, "Code"), std::move(values));
}

bool ClsJournal::changedSinceRead(const dao::Recordset& rs) const
{
    // No snapshot, or a different field count, counts as changed, so the write is refused rather
    // than risked.
    if (!m_read || m_read->second.size() != rs.Fields().size())
        return true;
    // One differing value is enough: a balance another station changed on the same row refuses the
    // write.
    for (int i = 0; i < int(rs.Fields().size()); ++i)
        if (!(rs.value(i) == m_read->second[size_t(i)]))
            return true;
    return false;
}

bool ClsJournal::Existe(const QString& id)
{
    // Quiet read: true only when the code is stored.
    m_messages = false;
    return Init(id, ModeRead);
}

bool ClsJournal::Lit(const QString& id)
{
    // Quiet load for creation: the row if stored, otherwise a new record with that id or with the
    // next free code.
    m_messages = false;
    return Init(id, ModeNewFree);
}

// Only tells whether the code is stored; nothing is loaded, and errors read as absent.
bool ClsJournal::Positionne(const QString& id)
{
    if (id.isEmpty())
        return false;
    try {
        std::unique_ptr<dao::Recordset> rs = openJournals();
        return SeekCode(*rs, id);
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

void ClsJournal::Precedent()
{
    if (!m_ready)
        return;
    // Steps backwards from m_positionKey and reloads the neighbour in read mode; nothing happens
    // before the class is ready.
    stepRecord(false, m_positionKey, openJournals, [this](const QString& code) { Init(code, ModeRead); });
}

void ClsJournal::SUIVANT()
{
    if (!m_ready)
        return;
    // Same as Precedent, stepping forwards.
    stepRecord(true, m_positionKey, openJournals, [this](const QString& code) { Init(code, ModeRead); });
}

// Unlike the banks' version it traps nothing: an error reaches the caller, where Init's handler
// catches it.
QString ClsJournal::NextFreeCode(const QString& id)
{
    if (!m_ready)
        return {};
    std::unique_ptr<dao::Recordset> rs = openJournals();
    // 5 is the code length used when the field size cannot be read.
    const vb::Variant code = app::FirstFreeCode(*rs, QStringLiteral("Code"),
        id.isEmpty() ? std::nullopt : std::optional<QString>(id), FieldSize(*rs, "Code", 5), !m_messages);
    return code.isNull() || code.isEmpty() ? QString() : code.toString();
}

bool ClsJournal::validate()
{
    QString missing;
    if (m_code.isEmpty())
        missing += QStringLiteral("le code,");
    if (m_nom.isEmpty())
        missing += QStringLiteral("la désignation,");
    if (m_type.isEmpty())
        missing += QStringLiteral("le type de la trésorerie,");
    // Only type "T" needs an account.
    if (m_type == QLatin1String("T") && m_cmpt.isEmpty())
        missing += QStringLiteral("le compte comptable associé,");
    if (!missing.isEmpty()) {
        // Drops the last comma, so with code and name empty the text is "Veuillez renseigner le
        // code,la désignation.".
        missing.chop(1);
        refuse(QStringLiteral("Veuillez renseigner ") + missing + QLatin1Char('.'),
            QStringLiteral("Mise à jour"));
        return false;
    }
    // The subscriber and the cards go to the bank link's profile and card, both Windows-1252 and
    // one line: a character they lack would reach the bank as "?", a line end as a blank.
    const std::pair<const QString*, const char*> bankTexts[] = { { &m_transpac, "Le numéro d'abonné" },
        { &m_cardLcr, "La carte paramètre LCR" }, { &m_cardPrel, "La carte paramètre PRELEVEMENT" },
        { &m_cardVir, "La carte paramètre VIREMENT" } };
    for (const auto& [text, name] : bankTexts) {
        QString reason;
        // The first text that cannot be encoded or holds a line end stops the check and is named;
        // a subscriber number with a newline gives "Le numéro d'abonné ne peut pas contenir de fin
        // de ligne.".
        if (const win::Cp1252Bytes bytes = win::encodeCp1252(*text); !bytes.ok())
            reason = QStringLiteral(" :@") + bytes.refusal;
        else if (text->contains(QLatin1Char('\r')) || text->contains(QLatin1Char('\n')))
            reason = QStringLiteral(" ne peut pas contenir de fin de ligne.");
        if (!reason.isEmpty()) {
            refuse(QString::fromUtf8(name) + reason, QStringLiteral("Mise à jour"));
            return false;
        }
    }
    // A key left empty stays empty and untested: padded to "00" it would fail every later check.
    const bool keyGiven = !m_rib[3].trimmed().isEmpty();
    // The padding stays in m_rib, so the padded parts are what gets written.
    app::PadRibFields(m_rib[0], m_rib[1], m_rib[2], m_rib[3]);
    if (!keyGiven)
        m_rib[3].clear();
    // The key is checked against the bank, branch, account and key parts joined in that order.
    if (keyGiven && !app::CheckRibKey(m_rib[0] + m_rib[1] + m_rib[2] + m_rib[3], false)) {
        refuse(QStringLiteral("Vérifiez les éléments du R.I.B,@ la clef n'est pas correcte !"),
            QStringLiteral("Mise à jour"));
        return false;
    }
    return true;
}

void ClsJournal::setDefaultJournalPreferences()
{
    // Keys filled for a cash journal; the second list serves bank journals.
    static const char* const cash[] = { "CAISSEP", "BQUECE", "BQUEFE" };
    static const char* const bank[] = { "BANQUEP", "BQUECB", "BQUEFB", "BQUECC", "BQUEFC", "BQUECP", "BQUEFP",
        "BQUECV", "BQUEFV", "BQUECT", "BQUEFT", "BQUECL", "BQUEFL", "BQUECR", "BQUEFR" };
    const RecordServices& s = recordServices();
    // Only empty preferences take this journal's code; those already set are kept.
    auto fill = [&](const char* key) {
        if (s.GetPref(QLatin1String(key)).isEmpty())
            s.PutPref(QLatin1String(key), m_code);
    };
    if (m_flCaisse) {
        for (const char* key : cash)
            fill(key);
    } else {
        for (const char* key : bank)
            fill(key);
    }
}

int ClsJournal::Maj()
{
    if (!m_ready)
        return MajFailed;
    if (!m_changed)
        return MajWritten;
    int outcome = MajFailed;
    // Reset before each try; majBody sets it only once every check has passed and the locked write
    // begins.
    m_writeAttempted = false;
    forgetRefusedWrite();
    try {
        outcome = majBody();
    } catch (const vb::RuntimeError& e) {
        // A trapped error is a failure: the guard of majBody has rolled the write back.
        trapError(QStringLiteral("MAJ"), e);
        outcome = MajFailed;
    }
    if (outcome == MajFailed)
        keepRefusedWriteReason(QStringLiteral("MAJ"));
    // A failed write keeps its changes pending: a second try must not answer "nothing to write"
    // and let the window close as if it had been written.
    if (m_writeAttempted && outcome != MajFailed)
        m_changed = false;
    return outcome;
}

int ClsJournal::majBody()
{
    const RecordServices& s = recordServices();
    // A linked program's own rights check replaces the option access test when one is set.
    if (m_rightsCheck ? !m_rightsCheck(9) : !s.OptionAccess(9)) {
        m_error = QStringLiteral("Droit d'accès refusé");
        return MajFailed;
    }
    // A linked program's user meets the other stations' exclusive tasks as the keyboard user does.
    if (m_rightsCheck && !s.TaskAllowed(9)) {
        // Only the linked program's path asks whether the task is free.
        m_error = QStringLiteral("L'accès à cette option n'est pas autorisé pour l'instant.");
        return MajFailed;
    }
    // Registered by the check above, the task lasts as long as this write, however it ends.
    struct TaskHeld {
        const RecordServices& services;
        ~TaskHeld() { services.ReleaseTask(9); }
    } held { s };
    // Read mode targets the row that was loaded, so a code changed on the card renames that row;
    // other modes target the typed code.
    const QString key = m_mode == ModeRead ? m_positionKey : m_code;
    // Existence is taken before the replacement question and passed on, so writeUnderLock can spot
    // a row created by another station since.
    const bool exists = Positionne(key);
    if (!validate())
        return MajFailed;
    int outcome = MajWritten;
    // Only a new, free-code or copied record over an existing code asks; an automation server
    // writes over it without asking.
    if (m_mode != ModeRead && !s.AutomationServer() && exists) {
        if (!confirmReplace(QStringLiteral("La ") + noun() + m_code + QStringLiteral(" existe déjà.")))
            return MajFailed;
        outcome = MajReplaced;
    }

    m_writeAttempted = true;
    // Refusals found under the lock are shown once it is released.
    QString refusedUnderLock;
    // The lock is gone once writeUnderLock returns, before any refusal is shown.
    const int written = writeUnderLock(key, exists, outcome, refusedUnderLock);
    if (!refusedUnderLock.isEmpty())
        refuse(refusedUnderLock, QStringLiteral("Mise à jour"));
    return written;
}

int ClsJournal::writeUnderLock(const QString& key, bool existed, int outcome, QString& refusal)
{
    const RecordServices& s = recordServices();
    RecordTransaction transaction(s.Transactions());
    // Unlike the banks, a guard that could not begin always refuses the write.
    if (!transaction.begun()) {
        m_error = QStringLiteral("Mise à jour impossible : les autres postes n'ont pas libéré la base.");
        return MajFailed;
    }
    std::unique_ptr<dao::Recordset> rs = openJournals();
    // Looked up again under the lock, since the earlier check ran before it was taken.
    const bool found = SeekCode(*rs, key);
    // The row read must still be the stored one: a card read earlier never undoes what another
    // station wrote since, nor brings back a journal it deleted.
    const bool readHere = m_mode == ModeRead && m_read && m_read->first.compare(key, Qt::CaseInsensitive) == 0;
    // The checks apply only to a read-mode write of the row last loaded, matched without case; an
    // empty snapshot means it was read as missing, so a row found now was created elsewhere.
    if (readHere && found && m_read->second.empty()) {
        refusal = QStringLiteral("La ") + noun() + m_code + QStringLiteral(" existe déjà.");
        return MajFailed;
    }
    if (readHere && !found) {
        refusal = QStringLiteral("Les données à mettre à jour@ ont été effacées par une autre tâche.");
        return MajFailed;
    }
    if (readHere && changedSinceRead(*rs)) {
        refusal = QStringLiteral("Les données ont été mises à jour par une autre tâche.");
        return MajFailed;
    }
    // Renamed while a payment uses it, the payment would name a journal that no longer exists.
    if (found && m_mode == ModeRead && FieldText(*rs, "Code").compare(m_code, Qt::CaseInsensitive) != 0 && usedByPayments(FieldText(*rs, "Code"))) {
        // Row "BQ1" renamed to "BQ2" on the card is refused while any payment names "BQ1".
        refusal = QStringLiteral("Vous ne pouvez pas modifier le code@de ") + noun()
            + QStringLiteral(" car il est utilisé dans les règlements.");
        return MajFailed;
    }
    // Renamed onto another journal's code, the write would take that journal's place.
    if (found && m_mode == ModeRead && key.compare(m_code, Qt::CaseInsensitive) != 0) {
        // A second recordset checks that the new code is free, leaving the edited row current.
        std::unique_ptr<dao::Recordset> other = openJournals();
        if (SeekCode(*other, m_code)) {
            refusal = QStringLiteral("La ") + noun() + m_code + QStringLiteral(" existe déjà.");
            return MajFailed;
        }
    }
    // A code another station created after the replacement question was not asked is not replaced.
    if (m_mode != ModeRead && found && !existed && !s.AutomationServer()) {
        // existed was taken before the question; a row found now but not then was created by
        // another station in between.
        refusal = QStringLiteral("La ") + noun() + m_code + QStringLiteral(" existe déjà.");
        return MajFailed;
    }
    // A read-mode rename edits the old row in place; every other case edits the row found or adds
    // one.
    if (found)
        rs->Edit();
    else
        rs->AddNew();
    rs->setValue(QStringLiteral("Code"), vb::Variant(m_code));
    // The name is clipped to the column size, or to 50 when that cannot be read.
    rs->setValue(QStringLiteral("Nom"), vb::Variant(app::ClipText(FieldSize(*rs, "Nom", 50), vb::Variant(m_nom))));
    rs->setValue(QStringLiteral("note"), vb::Variant(m_note));
    rs->setValue(QStringLiteral("Type"), vb::Variant(m_type));
    rs->setValue(QStringLiteral("FlCaisse"), vb::Variant(m_flCaisse != 0));
    rs->setValue(QStringLiteral("FlContrepartie"), vb::Variant(m_flContrepartie != 0));
    rs->setValue(QStringLiteral("CMPT"), vb::Variant(m_cmpt));
    rs->setValue(QStringLiteral("Domi"), vb::Variant(m_domi));
    rs->setValue(QStringLiteral("Banque"), vb::Variant(m_rib[0]));
    rs->setValue(QStringLiteral("Guichet"), vb::Variant(m_rib[1]));
    rs->setValue(QStringLiteral("CompteBqe"), vb::Variant(m_rib[2]));
    rs->setValue(QStringLiteral("Rib"), vb::Variant(m_rib[3]));
    rs->setValue(QStringLiteral("Emet"), vb::Variant(m_emet));
    rs->setValue(QStringLiteral("Transpac"), vb::Variant(m_transpac));
    rs->setValue(QStringLiteral("CarteParametreLCR"), vb::Variant(m_cardLcr));
    rs->setValue(QStringLiteral("CarteParametrePREL"), vb::Variant(m_cardPrel));
    rs->setValue(QStringLiteral("CarteParametreVIR"), vb::Variant(m_cardVir));
    rs->setValue(QStringLiteral("Cheque"), vb::Variant(m_cheque));
    rs->setValue(QStringLiteral("solde"), vb::Variant(m_solde));
    // Every write stamps the modification date with the current time.
    rs->setValue(QStringLiteral("datedermodif"), vb::Variant(vb::Now()));
    // The extra columns listed by classeInit are written too.
    writeExtraValues(*rs, true);
    if (core::UpdateRecord(*rs, !m_messages) != core::WriteOk)
        return MajFailed;
    // Re-read before the commit, still under the lock, so the new snapshot holds exactly what was
    // written.
    std::unique_ptr<dao::Recordset> after = openJournals();
    const bool reread = SeekCode(*after, m_code);
    if (!transaction.commit())
        return MajFailed;
    // Only a journal that was written becomes a default one.
    if (s.GetPref(QStringLiteral("RGLBQE")) == QLatin1String("O"))
        setDefaultJournalPreferences();
    // A fresh snapshot lets the next write from this card pass the conflict checks; without a
    // re-read none is kept, and a read-mode write then skips them.
    if (reread)
        keepRead(*after);
    else
        m_read.reset();
    m_positionKey = m_code;
    // A replacement reloads the whole list; any other write refreshes only the current line.
    if (m_list) {
        if (outcome == MajReplaced)
            m_list->MajListe();
        else
            m_list->MajLigne();
    }
    return outcome;
}

bool ClsJournal::Ecrit()
{
    // Quiet write; written and replaced both count as success.
    m_messages = false;
    return Maj() != MajFailed;
}

bool ClsJournal::usedByPayments(const QString& code) const
{
    // One payment row naming the code is enough; the code is quoted into the query text.
    std::unique_ptr<dao::Recordset> used = recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT TOP 1 NumRgl FROM Reglement WHERE Journal = ") + jet::JetQuote::text(code), dao::dbOpenSnapshot);
    return !used->isEOF();
}

bool ClsJournal::Supprime(const QString& id, bool fromList)
{
    bool outcome = true;
    // With an id the row is first loaded in read mode; an empty id deletes the current record.
    if (!id.isEmpty())
        outcome = Init(id);
    if (!m_ready || !outcome)
        return false;
    // The deletion right of banks and cash desks, whichever list, window or linked program asked.
    if (!rightGranted(10)) {
        // Drops the first two characters of the shared text, as m_error does below.
        refuse(RecordServices::forbiddenText().mid(2), QStringLiteral("Droit d'accès"));
        return false;
    }
    try {
        // Under the lock: another station may be writing a payment on this journal.
        RecordTransaction transaction(recordServices().Transactions());
        if (!transaction.begun())
            return false;
        if (usedByPayments(m_code)) {
            // Kept for SupprimeFromQelListe, which shows a single message after the loop.
            m_pendingMessage = QStringLiteral("!#Vous ne pouvez pas supprimer certains codes@de ") + noun()
                + QStringLiteral(" car") + QStringLiteral(" ils sont utilisés dans les règlements.");
            m_error = m_pendingMessage.mid(2);
            return false;
        }
        m_pendingMessage.clear();
        // From the list, the list deletes the row itself, so here only the payment check runs
        // before the commit.
        if (!fromList) {
            // A row gone meanwhile or a failed delete ends without a commit.
            std::unique_ptr<dao::Recordset> rs = openJournals();
            if (!SeekCode(*rs, m_code) || core::DeleteRecord(*rs, !m_messages) != core::WriteOk)
                return false;
        }
        return transaction.commit();
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("Supprime"), e);
        return false;
    }
}

void ClsJournal::SupprimeFromQelListe(RecordList* list)
{
    if (!list || !classeInit())
        return;
    if (!list->ConfirmListAction(QStringLiteral("suppression"), QStringLiteral("journal"), true))
        return;
    const bool messages = m_messages;
    const int marked = list->NbrSelect();
    // Messages show only for a single deletion; with several marked rows the refusals are gathered
    // instead.
    m_messages = marked < 2;
    // Display is suspended during the loop and restored after it.
    list->SynchroAff(false);
    QString pending;
    if (marked > 0) {
        list->MoveFirst();
        // Visits as many rows as are marked, from the first; after a deletion the loop goes on
        // without MoveNext.
        for (int i = 0; i < marked; ++i) {
            const vb::Variant id = list->GetID();
            if (id.isNull()) {
                list->MoveNext();
                continue;
            }
            // The check that no payment uses it and the row's deletion go together or not at all.
            bool deleted = false;
            {
                RecordTransaction transaction(recordServices().Transactions());
                // Stops at the first failing step: no lock, a refusal, a list delete not returning
                // 0, or a failed commit.
                deleted = transaction.begun() && Supprime(id.toString(), true) && list->Delete() == 0 && transaction.commit();
            }
            if (deleted)
                continue;
            // Only the last refusal is kept and shown once.
            if (!m_pendingMessage.isEmpty())
                pending = m_pendingMessage;
            list->MoveNext();
        }
    } else {
        // No marked row: Supprime deletes the current row from the table itself.
        const vb::Variant id = list->GetID();
        if (!id.isNull() && !Supprime(id.toString()))
            pending = m_pendingMessage;
    }
    list->SynchroAff(true);
    if (!pending.isEmpty())
        recordServices().ShowMessage(pending, QStringLiteral("Suppression"));
    m_messages = messages;
    // Yields before the window is refreshed.
    recordServices().Yield();
    // An open entry window then shows the list's current row.
    if (m_window && m_window->isLoaded()) {
        const vb::Variant id = list->GetID();
        if (!id.isNull() && Init(id.toString()))
            m_window->AfficheDonnees(m_mode);
    }
}

bool ClsJournal::continueAfterValidation()
{
    // Only after a new record: a blank new one is loaded for the next entry, and true tells the
    // caller to go on.
    if (m_mode != ModeNew)
        return false;
    Init();
    return true;
}

void ClsJournal::FromQELListe(RecordList* list, const QString& listType, int index)
{
    // Buttons from other lists are ignored.
    if (listType.compare(QLatin1String("LJOURN"), Qt::CaseInsensitive) != 0)
        return;
    m_list = list;
    // Shared buttons are answered by answerListButton; only close and delete reach the switch.
    if (answerListButton(
            list, index, [&](const QString& id, std::optional<int> mode) { return Init(id, mode); }))
        return;
    switch (index) {
    // Close: the windows shut, the object is reset and forgets the list.
    case 1:
        FermeFenetres();
        reset();
        m_list = nullptr;
        break;
    case 4:
        SupprimeFromQelListe(list);
        break;
    default:
        break;
    }
}

QString ClsJournal::QelListeSql() const
{
    return QStringLiteral("SELECT Journaux.* FROM Journaux ORDER BY Journaux.Code");
}

// The third argument is unused; cashJournal, when given, demands a cash desk (true) or a bank
// (false).
bool ClsJournal::InitIdSaisi(
    QString& code, QObject* parent, const vb::Variant&, std::optional<bool> cashJournal, bool noCreate)
{
    if (code.isEmpty())
        return false;
    bool result = true;
    while (!Init(code, ModeRead)) {
        const QString missing = QStringLiteral("!#Le code '") + code + QStringLiteral("' n'existe pas.");
        // With noCreate the missing code is only reported.
        if (noCreate) {
            recordServices().ShowMessage(missing, QStringLiteral("Banque/caisse"));
            result = false;
            break;
        }
        if (ask(missing + QStringLiteral("@Voulez-vous le créer ?"), QStringLiteral("Banque/Caisse"),
                QStringLiteral("&Oui;+-&Non"))
            != 1) {
            result = false;
            break;
        }
        Init(code, ModeNewFree);
        // A new record asked for as cash starts flagged as a cash desk.
        if (cashJournal && *cashJournal)
            setVFlCaisse(-1);
        Affiche(parent);
    }
    // The journal found or created must be of the kind asked: cashJournal true with a bank journal
    // shows "vous devez saisir une Caisse.".
    if (result && cashJournal && (m_flCaisse != 0) != *cashJournal) {
        recordServices().ShowMessage(*cashJournal ? QStringLiteral("!#vous devez saisir une Caisse.")
                                                  : QStringLiteral("!#vous devez saisir une banque."),
            QStringLiteral("Trésorerie"));
        result = false;
    }
    // On failure the type and name are cleared so the caller shows nothing for the code.
    if (!result) {
        m_type.clear();
        m_nom.clear();
    }
    return result;
}

} // namespace fo::business
