// Usual banks: load, check, write a row of "BqUsuelle".
#include "ClsGroupe.h"

#include "CodeTable.h"
#include "RecordList.h"
#include "RecordServices.h"
#include "RecordTransaction.h"
#include "RecordWindow.h"
#include "app/shared/DatabaseUtilities.h"
#include "app/shared/TextUtilities.h"
#include "core/data/DataAccess.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::business {

namespace {

// List type this class serves; classeInit and FromQELListe compare against it without regard to
// case.
const QString UsualBanks = QStringLiteral("LBQEUSU");
// Right number that CheckRight must grant before majBody writes anything.
constexpr int UsualBanksRight = 8;

std::unique_ptr<dao::Recordset> openBanks()
{
    return OpenCodeTable(QStringLiteral("BqUsuelle"));
}

} // namespace

ClsGroupe::ClsGroupe()
    : RecordClass(QStringLiteral("ClsGroupe"), 0)
{
    reset();
}

// Leaves m_code and m_nom as they are; Init sets both on every load.
void ClsGroupe::reset()
{
    m_ready = false;
    m_positionKey.clear();
    m_mode = ModeRead;
    m_messages = true;
    m_changed = false;
    m_noun.clear();
    m_listType.clear();
    m_feminine = false;
    m_clientQel = false;
}

// Calls reset first, so messages come back on; Init saves and restores m_messages around this
// call. Any other list type leaves the object not ready. Opening the table only probes it, and a
// trapped error keeps m_ready false.
bool ClsGroupe::classeInit(const QString& listType)
{
    reset();
    if (listType.compare(UsualBanks, Qt::CaseInsensitive) != 0)
        return false;
    try {
        openBanks();
        m_listType = UsualBanks;
        m_noun = QStringLiteral("banque");
        m_feminine = true;
        m_ready = true;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("ClasseInit"), e);
    }
    return m_ready;
}

bool ClsGroupe::Init(const QString& listType, const QString& requested, std::optional<int> flagInit)
{
    // An empty list type stands for the current one; a different type starts the class again.
    if (!m_ready || (!listType.isEmpty() && listType.compare(m_listType, Qt::CaseInsensitive) != 0)) {
        const bool messages = m_messages;
        if (!classeInit(listType.isEmpty() ? m_listType : listType))
            return false;
        m_messages = messages;
    }
    QString id = requested;
    // Without an explicit mode, an empty id means a new record and any other id means a read.
    m_mode = flagInit.value_or(id.isEmpty() ? ModeNew : ModeRead);
    bool found = false;
    try {
        // Only a free-code creation with no id draws the next unused code.
        if (m_mode == ModeNewFree && id.isEmpty())
            id = NextFreeCode(QString());
        std::unique_ptr<dao::Recordset> rs = openBanks();
        found = SeekCode(*rs, id);
        if (found) {
            m_code = FieldText(*rs, "Code");
            m_nom = FieldText(*rs, "Nom");
        } else {
            // A missing row keeps the requested id as the code, so the new and free-code modes
            // start from it.
            m_code = id;
            m_nom.clear();
        }
        // A copy keeps the loaded name but needs a new code.
        if (m_mode == ModeCopy)
            m_code.clear();
        // The key the row was looked up under; in read mode Maj edits that row even if the code
        // was changed since.
        m_positionKey = id;
        m_changed = m_mode != ModeRead;
    } catch (const vb::RuntimeError& e) {
        trapError(QStringLiteral("Init"), e);
        return false;
    }
    // False only for a read that found nothing or a trapped error; every other mode succeeds
    // without a stored row.
    return found || m_mode != ModeRead;
}

// Quiet read: true only when the code is stored.
bool ClsGroupe::Existe(const QString& id)
{
    m_messages = false;
    return Init(UsualBanks, id, ModeRead);
}

// Quiet load for creation: a stored row is loaded, otherwise the id, or the next free code when it
// is empty, becomes a new record.
bool ClsGroupe::Lit(const QString& id)
{
    m_messages = false;
    return Init(UsualBanks, id, ModeNewFree);
}

// Only tells whether the code is stored: it neither loads the row nor moves the position key, and
// any error reads as absent.
bool ClsGroupe::Positionne(const QString& id)
{
    if (id.isEmpty())
        return false;
    try {
        std::unique_ptr<dao::Recordset> rs = openBanks();
        return SeekCode(*rs, id);
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

void ClsGroupe::Precedent()
{
    if (!m_ready)
        return;
    // Steps backwards from m_positionKey and reloads the neighbour in read mode; nothing happens
    // before classeInit has succeeded.
    stepRecord(false, m_positionKey, openBanks, [this](const QString& code) { Init(m_listType, code, ModeRead); });
}

void ClsGroupe::SUIVANT()
{
    if (!m_ready)
        return;
    // Same as Precedent, stepping forwards.
    stepRecord(true, m_positionKey, openBanks, [this](const QString& code) { Init(m_listType, code, ModeRead); });
}

QString ClsGroupe::NextFreeCode(const QString& id)
{
    if (!m_ready)
        return {};
    try {
        std::unique_ptr<dao::Recordset> rs = openBanks();
        // Starts from id when one is given; 2 is the code length used when the field size cannot
        // be read, and quiet mode follows m_messages.
        const vb::Variant code = app::FirstFreeCode(*rs, QStringLiteral("Code"),
            id.isEmpty() ? std::nullopt : std::optional<QString>(id), FieldSize(*rs, "Code", 2), !m_messages);
        // A null or empty answer gives an empty string, as does any trapped error.
        return code.isNull() || code.isEmpty() ? QString() : code.toString();
    } catch (const vb::RuntimeError&) {
        return {};
    }
}

int ClsGroupe::Maj()
{
    if (!m_ready)
        return MajFailed;
    // Nothing changed: reported as written without touching the table.
    if (!m_changed)
        return MajWritten;
    int outcome = MajFailed;
    forgetRefusedWrite();
    try {
        outcome = majBody();
    } catch (const vb::RuntimeError& e) {
        // A failed write is a failure: the transaction guard has rolled it back.
        trapError(QStringLiteral("Maj"), e);
        outcome = MajFailed;
    }
    if (outcome == MajFailed)
        keepRefusedWriteReason(QStringLiteral("Maj"));
    // A failure keeps m_changed set, so a retry still writes.
    if (outcome != MajFailed)
        m_changed = false;
    return outcome;
}

int ClsGroupe::majBody()
{
    const RecordServices& s = recordServices();
    // Whatever window created or changed it (a lookup list's create icon among them).
    if (!s.CheckRight(UsualBanksRight)) {
        m_error = QStringLiteral("Droit d'accès refusé");
        return MajFailed;
    }
    // Read mode edits the row it was loaded from, so a code changed on the card renames that row;
    // the other modes target the typed code.
    const QString key = m_mode == ModeRead ? m_positionKey : m_code;
    const bool exists = Positionne(key);
    QString missing;
    if (m_code.isEmpty())
        missing += QStringLiteral("le code,");
    if (m_nom.isEmpty())
        missing += QStringLiteral("la désignation,");
    if (!missing.isEmpty()) {
        // Drops the last comma: with both fields empty the text reads "Veuillez renseigner le
        // code,la désignation.".
        missing.chop(1);
        refuse(QStringLiteral("Veuillez renseigner ") + missing + QLatin1Char('.'), QStringLiteral("Mise à jour"));
        return MajFailed;
    }
    int outcome = MajWritten;
    // Only a new, free-code or copied record over an existing code asks; an automation server
    // writes over it without asking.
    if (m_mode != ModeRead && !s.AutomationServer() && exists) {
        if (!confirmReplace(QStringLiteral("La fiche ") + m_code + QStringLiteral(" existe déjà.")))
            return MajFailed;
        outcome = MajReplaced;
    }
    RecordTransaction transaction(s.Transactions());
    // With transactions off the guard is not checked and the write goes ahead directly.
    if (s.Transactions() && !transaction.begun()) {
        m_error = QStringLiteral("Mise à jour impossible : les autres postes n'ont pas libéré la base.");
        return MajFailed;
    }
    std::unique_ptr<dao::Recordset> rs = openBanks();
    // A changed code in modification mode moves the row: the old key is the one to edit.
    if (SeekCode(*rs, key))
        rs->Edit();
    else
        rs->AddNew();
    rs->setValue(QStringLiteral("Code"), vb::Variant(m_code));
    // The name is clipped to the column size, or to 30 when that cannot be read.
    rs->setValue(QStringLiteral("Nom"), vb::Variant(app::ClipText(FieldSize(*rs, "Nom", 30), vb::Variant(m_nom))));
    if (core::UpdateRecord(*rs, !m_messages) != core::WriteOk)
        return MajFailed;
    // Commits only when transactions are on; a failed commit counts as a failed write.
    if (s.Transactions() && !transaction.commit())
        return MajFailed;
    // The written code becomes the key for Precedent, SUIVANT and the next read-mode write.
    m_positionKey = m_code;
    if (m_list) {
        // A replacement reloads the whole list; any other write refreshes only the current line.
        if (outcome == MajReplaced)
            m_list->MajListe();
        else
            m_list->MajLigne();
    }
    return outcome;
}

bool ClsGroupe::Ecrit()
{
    m_messages = false;
    // Quiet write; written and replaced both count as success.
    return Maj() != MajFailed;
}

bool ClsGroupe::continueAfterValidation()
{
    // Only after a new record: a blank new one is loaded for the next entry, and true tells the
    // caller to go on.
    if (m_mode != ModeNew)
        return false;
    Init(m_listType);
    return true;
}

void ClsGroupe::FromQELListe(RecordList* list, const QString& listType, int index)
{
    // Buttons from other lists are ignored.
    if (listType.compare(UsualBanks, Qt::CaseInsensitive) != 0)
        return;
    m_list = list;
    // Shared buttons are answered by answerListButton, which loads with the given id and mode;
    // only the rest reach the switch.
    if (answerListButton(list, index,
            [&](const QString& id, std::optional<int> mode) { return Init(listType, id, mode); }))
        return;
    switch (index) {
    // Close: the windows shut, the object is reset and forgets the list.
    case 1:
        FermeFenetres();
        reset();
        m_list = nullptr;
        break;
    case 4:
        // The list deletes the marked rows itself once the user confirmed; usual banks are used
        // by no other record.
        if (!m_ready && !classeInit(listType))
            break;
        // The confirmation is asked only once the class is ready.
        if (list)
            list->ConfirmListAction(QStringLiteral("suppression"), QStringLiteral("banque"), false);
        break;
    default:
        break;
    }
}

QString ClsGroupe::QelListeSql() const
{
    // All columns, ordered by code.
    return QStringLiteral("SELECT BqUsuelle.* FROM BqUsuelle ORDER BY BqUsuelle.Code");
}

bool ClsGroupe::InitIdSaisi(const QString& listType, QString& code, QObject* parent)
{
    if (code.isEmpty())
        return false;
    bool found = true;
    // Retries the read after each creation offer, so the loop ends once the row is stored, the
    // class is not ready, or the user declines.
    while (!Init(listType, code, ModeRead)) {
        if (!m_ready) {
            found = false;
            break;
        }
        // Any answer but 1 declines the creation.
        if (ask(QStringLiteral("!#Le code '") + code + QStringLiteral("' n'existe pas.") + QStringLiteral("@Voulez-vous le créer ?"),
                QStringLiteral("banque"), QStringLiteral("&Oui;+-&Non"))
            != 1) {
            found = false;
            break;
        }
        // Opens the entry window on a new record carrying the typed code.
        Init(listType, code, ModeNewFree);
        Affiche(parent);
    }
    // The stored form of the code replaces what was typed, unless no code was loaded.
    code = m_code.isEmpty() ? code : m_code;
    return found;
}

QString UsualBankName(const QString& code)
{
    ClsGroupe bank;
    bank.SetMessage(false);
    // Blank codes give an empty name; the code is trimmed and upper-cased first, so " ab " looks
    // up "AB".
    if (code.trimmed().isEmpty() || !bank.Init(QStringLiteral("LBQEUSU"), code.trimmed().toUpper(), RecordClass::ModeRead))
        return {};
    return bank.vNom();
}

} // namespace fo::business
