// The rights editor's rules over SysUtil.
#include "app/rights/RightsEditor.h"
#include "app/users/PasswordHash.h"

#include "app/users/UserRightsText.h"
#include "app/users/UserStore.h"
#include "core/errors/MessageSink.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::app {

namespace {

// Title passed to m_ask with every message Validate shows.
const QString Validation = QStringLiteral("Validation");
// Code of the right that Validate and DeleteUser require at least one user to keep; losing it
// brings up controlText.
constexpr int RightsRight = 1;

} // namespace

RightsEditor::RightsEditor(std::shared_ptr<dao::Database> company, RightsCatalogue catalogue, AskFunction ask)
    : m_company(std::move(company))
    , m_catalogue(std::move(catalogue))
    , m_ask(std::move(ask))
{
}

QString RightsEditor::controlText()
{
    return QStringLiteral("Vous devez definir au moins un utilisateur qui détient@"
                          "un contrôle sur les droits d'accès de tous les utilisateurs.");
}

// Empties m_forbidden, so every leaf starts allowed. Selective is "O" only when the company
// already uses per-user protection. Name and password always start empty.
RightsEditor::Inputs RightsEditor::Reset()
{
    m_forbidden.clear();
    const ProtectionMode mode = UserStore(m_company).mode();
    if (mode == ProtectionMode::Users)
        return { QStringLiteral("O"), {}, {} };
    return { QStringLiteral("N"), {}, {} };
}

bool RightsEditor::TreeActive(const Inputs& inputs)
{
    // Both fields are trimmed, so {"O", "DUPONT", "  "} gives false: a password of blanks does not
    // count.
    return inputs.selective == QLatin1String("O") && !inputs.name.trimmed().isEmpty()
        && !inputs.password.trimmed().isEmpty();
}

void RightsEditor::ToggleLeaf(int code)
{
    // erase returns the number removed; 0 means the code was allowed, so it is inserted. Each call
    // flips one code between forbidden and allowed.
    if (!m_forbidden.erase(code))
        m_forbidden.insert(code);
}

void RightsEditor::MarkBranch(const QString& id, bool forbidden)
{
    // insert and erase do nothing on a code already in the wanted state, so marking a branch twice
    // changes nothing.
    for (int code : m_catalogue.leafCodesBelow(id)) {
        if (forbidden)
            m_forbidden.insert(code);
        else
            m_forbidden.erase(code);
    }
}

QStringList RightsEditor::UserNames() const
{
    UserStore store(m_company);
    // Outside Users mode the list is empty, whatever names the store holds.
    return store.mode() == ProtectionMode::Users ? store.names() : QStringList();
}

bool RightsEditor::LoadUser(const QString& name, Inputs& inputs)
{
    UserStore store(m_company);
    // An unknown name leaves both the inputs and the tree untouched.
    if (!store.exists(name))
        return false;
    inputs.name = name;
    // The stored password is a hash and cannot be shown; an empty password at Validate keeps it,
    // because only the rights are rewritten then.
    inputs.password.clear();
    CopyUser(name);
    return true;
}

void RightsEditor::CopyUser(const QString& name)
{
    // Replaces the whole tree with what the stored rights text forbids; unlike LoadUser, the name
    // and password inputs are not touched.
    m_forbidden = UserRightsText::ForbiddenRights(UserStore(m_company).rightsText(name));
}

QString RightsEditor::RightsText() const
{
    return UserRightsText::Build(m_forbidden);
}

QString RightsEditor::RightsTextOf(const QString& user) const
{
    return UserStore(m_company).rightsText(user);
}

bool RightsEditor::anotherUserHoldsRights(const QString& except) const
{
    UserStore store(m_company);
    for (const QString& user : store.names()) {
        // Names compare with case ignored, so "dupont" excludes "DUPONT". The loop stops at the
        // first other user whose rights text does not forbid RightsRight.
        if (user.compare(except, Qt::CaseInsensitive) != 0
            && !UserRightsText::Forbids(store.rightsText(user), RightsRight))
            return true;
    }
    return false;
}

bool RightsEditor::writeRights(const QString& name, const QString& rights)
{
    // Seek with "=" on the "Nom" index needs an exact key; callers pass the upper-cased name.
    auto records = m_company->OpenRecordset(QStringLiteral("SysUtil"), dao::dbOpenTable);
    records->setIndex(QStringLiteral("Nom"));
    records->Seek(QStringLiteral("="), name);
    if (records->NoMatch())
        return false;
    // Edit before the write and Update after it; without Update the new rights are not saved.
    records->Edit();
    WriteScrambledField(*records, QStringLiteral("Droits"), rights, core::MessageSink::silent());
    records->Update();
    return true;
}

RightsEditor::Outcome RightsEditor::Validate(const Inputs& inputs)
{
    UserStore store(m_company);
    const ProtectionMode mode = store.mode();
    // Upper-cased so lookups and stored names agree: " dupont " becomes "DUPONT".
    const QString name = inputs.name.trimmed().toUpper();
    const QString password = inputs.password.trimmed();
    // Checked before anything is deleted: users or a company password removed for a password
    // that cannot be stored would leave the company open to anyone.
    if (!password.isEmpty() && !PasswordHash::available()) {
        m_ask(QStringLiteral("!#Les mots de passe ne peuvent être enregistrés sur ce poste :@la bibliothèque libsodium est introuvable."),
            Validation, {});
        return Outcome::Refused;
    }

    if (inputs.selective == QLatin1String("O")) {
        if (name.isEmpty()) {
            m_ask(QStringLiteral("i#Le nom de l'utilisateur doit être renseigné."), Validation, {});
            return Outcome::Refused;
        }
        // A user can only exist in Users mode; in any other mode a name always needs a password.
        const bool existing = mode == ProtectionMode::Users && store.exists(name);
        // An existing user may leave the password empty: then only its rights are rewritten and
        // its stored password stays.
        if (password.isEmpty() && !existing) {
            m_ask(QStringLiteral("i#Le mot de passe de l'utilisateur doit être renseigné."), Validation, {});
            return Outcome::Refused;
        }
        // Only nodes flagged leaf count; branches are never stored as forbidden codes.
        const std::vector<int> leaves = [this] {
            std::vector<int> codes;
            for (const RightsNode& node : m_catalogue.nodes()) {
                if (node.leaf)
                    codes.push_back(node.code);
            }
            return codes;
        }();
        // A user whose every leaf is forbidden could do nothing, so at least one leaf must stay
        // allowed.
        const bool oneAllowed
            = std::any_of(leaves.begin(), leaves.end(), [this](int c) { return !isForbidden(c); });
        if (!oneAllowed) {
            m_ask(QStringLiteral("i#Une option au moins doit être sélectionnée !"), Validation, {});
            return Outcome::Refused;
        }
        const QString rights = RightsText();
        const bool keepsControl = !isForbidden(RightsRight);
        // Outside Users mode this user will be the only one, so it must keep RightsRight itself.
        // Under a company password the store is emptied before the user is written.
        if (mode != ProtectionMode::Users) {
            if (!keepsControl) {
                m_ask(QStringLiteral("i#") + controlText(), Validation, {});
                return Outcome::Refused;
            }
            if (mode == ProtectionMode::CompanyPassword)
                store.deleteAll();
        } else if (!keepsControl && !anotherUserHoldsRights(name)) {
            m_ask(QStringLiteral("!#") + controlText(), Validation, {});
            return Outcome::Refused;
        }
        const bool written
            = password.isEmpty() ? writeRights(name, rights) : store.writeUser(name, password, rights);
        return written ? Outcome::Written : Outcome::Refused;
    }

    // Choosing "N" while users exist deletes them all, so it needs a confirmation; answer 1 is the
    // first button, "&Confirmer".
    if (mode == ProtectionMode::Users) {
        const int answer = m_ask(QStringLiteral("?#Des droits d'accès ont déjà été définis pour")
                + QStringLiteral("@un ou plusieurs utilisateurs de la société.")
                + QStringLiteral("@Ce nouveau droit implique leur suppression.")
                + QStringLiteral("@@Confirmez-vous ce choix ?"),
            Validation, QStringLiteral("&Confirmer;+-&Annuler"));
        if (answer != 1)
            return Outcome::Refused;
        store.deleteAll();
    }
    // An empty password leaves the stored company password as it is; the outcome is Closed either
    // way.
    if (!password.isEmpty())
        store.writeCompanyPassword(password);
    return Outcome::Closed;
}

bool RightsEditor::DeleteUser(const QString& name)
{
    // Upper-cased the same way as in Validate, so the same user is found.
    const QString user = name.trimmed().toUpper();
    UserStore store(m_company);
    if (user.isEmpty() || store.mode() != ProtectionMode::Users || !store.exists(user))
        return false;
    // Checked even when the user being deleted does not hold the right itself.
    if (!anotherUserHoldsRights(user)) {
        m_ask(QStringLiteral("i#Impossible de supprimer le dernier utilisateur")
                + QStringLiteral("@qui détient un contrôle sur les droits d'accès")
                + QStringLiteral("@de tous les utilisateurs."),
            QStringLiteral("Suppression"), {});
        return false;
    }
    // Any answer other than 1, the "&Confirmer" button, cancels the deletion.
    if (m_ask(QStringLiteral("?#Confirmez-vous la suppression des")
                + QStringLiteral("@droits d'accès de cet utilisateur ?"),
            QStringLiteral("Suppression"), QStringLiteral("&Confirmer;+-&Annuler"))
        != 1)
        return false;
    auto records = m_company->OpenRecordset(QStringLiteral("SysUtil"), dao::dbOpenTable);
    records->setIndex(QStringLiteral("Nom"));
    records->Seek(QStringLiteral("="), user);
    // The record may have gone since the exists check; nothing is deleted then.
    if (records->NoMatch())
        return false;
    records->Delete();
    return true;
}

} // namespace fo::app
