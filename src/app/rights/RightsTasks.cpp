// Exclusive tasks, record reservations and their refusal texts over the task file.
#include "app/rights/RightsTasks.h"

#include "app/shared/FamilyProducts.h"
#include "app/rights/RightsTable.h"
#include "core/state/AppState.h"
#include "core/errors/MessageSink.h"
#include "core/stations/TaskFile.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"

namespace fo::app {

namespace {

// Used when the caller passes no patterns; taskText gives exclusive rights the same "X " prefix.
const QString DefaultConflicts = QStringLiteral("X ");

// The company opened by this program never stands in the way of its own options; the patterns
// that speak of another running program leave every entry of this station aside.
class CheckScope {
public:
    // Built around each RegisterTask call. The destructor undoes both settings even when
    // RegisterTask throws, so no later call of the task file inherits them.
    CheckScope(core::TaskFile& file, const QString& conflicts)
        : m_file(file)
    {
        m_file.SetOwnTaskEntry(QString::number(RightsTasks::CompanyOpenTask));
        // Station entries are set aside only when the patterns are exactly "{" or the company-open
        // task number as text ("-1"). Any other list, "X " included, is also checked against this
        // station's entries.
        m_file.SetIgnoreStationEntries(
            conflicts == QLatin1String("{") || conflicts == QString::number(RightsTasks::CompanyOpenTask));
    }
    ~CheckScope()
    {
        m_file.ClearOwnTaskEntry();
        m_file.SetIgnoreStationEntries(false);
    }

private:
    core::TaskFile& m_file;
};

// The type and id joined by "=", e.g. type 12 and id 345 give "12=345". CheckProductSessions cuts
// at "=" to get the type back.
QString recordTask(int type, qint64 id)
{
    return QString::number(type) + QLatin1Char('=') + QString::number(id);
}

} // namespace

RightsTasks::RightsTasks(RightsTable& table, core::MessageSink& messages)
    : m_table(table)
    , m_messages(messages)
{
}

// Shown when the right itself is not granted. notNowText is shown when it is granted but not
// available at this moment, and CheckOptionAccess chooses between them.
QString RightsTasks::forbiddenText()
{
    return QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.");
}

QString RightsTasks::notNowText()
{
    return QStringLiteral("!#L'accès à cette option n'est pas@autorisé pour l'instant.");
}

// ReleaseTask rebuilds the task text here, so registration and release always produce the same
// string for the same n.
QString RightsTasks::taskText(int n) const
{
    return m_table.isExclusive(n) ? QStringLiteral("X ") + QString::number(n) : QString::number(n);
}

void RightsTasks::reportError(const std::exception& error, const QString& tag) const
{
    // A vb::RuntimeError keeps its own number and description. Any other exception is journalled
    // as number 0 with its what() text, under the program title followed by the tag.
    const auto* runtime = dynamic_cast<const vb::RuntimeError*>(&error);
    m_messages.reportError(runtime ? runtime->number() : 0,
        runtime ? runtime->description() : QString::fromUtf8(error.what()), core::appState().title + tag);
}

bool RightsTasks::CheckOptionAccess(int n, const QString& conflicts)
{
    try {
        // When the right is unavailable, RightGranted picks the refusal: a granted right gets
        // notNowText, a right that is not granted gets forbiddenText.
        if (!m_table.RightAvailable(n)) {
            m_messages.showMessage(
                m_table.RightGranted(n) ? notNowText() : forbiddenText(), QStringLiteral("Droit d'accès"));
            return false;
        }
    } catch (const std::exception& error) {
        // A failure while reading the table refuses the option; it never lets the option start.
        reportError(error, QStringLiteral(" - Droits (IAM)"));
        return false;
    }
    // The task is registered only after the right has passed, so a refused right leaves nothing in
    // the task file.
    return CheckTaskAllowed(n, conflicts);
}

// Only RightGranted is consulted, not RightAvailable.
bool RightsTasks::CheckRightGranted(int n)
{
    if (m_table.RightGranted(n))
        return true;
    m_messages.showMessage(forbiddenText(), QStringLiteral("Droit d'accès"));
    return false;
}

bool RightsTasks::CheckTaskAllowed(int n, const QString& conflicts)
{
    // With no task file this returns true, and ReleaseTask then has nothing to undo.
    if (!m_taskFile)
        return true;
    try {
        const QString patterns = conflicts.isEmpty() ? DefaultConflicts : conflicts;
        core::TaskRegistration registration;
        {
            // The scope closes before the result is examined, so the own-task and ignore settings
            // cover this RegisterTask call alone.
            CheckScope scope(*m_taskFile, patterns);
            registration = m_taskFile->RegisterTask(taskText(n), patterns);
        }
        // On a conflict the entry in the way is explained under "Accès refusé" with the "i#"
        // prefix, and the option is refused.
        if (registration.status == core::TaskRegistration::Status::Conflict) {
            const QString text = CheckProductSessions(registration.entry);
            if (!text.isEmpty())
                m_messages.showMessage(QStringLiteral("i#") + text, QStringLiteral("Accès refusé"));
            return false;
        }
        // A task file that could not be consulted has already said so.
        return registration.registered();
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral(" - Droits (AT)"));
        return false;
    }
}

// Pass the same n as the successful check. Errors are journalled and not rethrown, so the code
// that closes an option carries on.
void RightsTasks::ReleaseTask(int n)
{
    if (!m_taskFile)
        return;
    try {
        m_taskFile->UnregisterTask(taskText(n));
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral(" - Droits (ET)"));
    }
}

QString RightsTasks::ReserveRecordTask(int type, qint64 id, const std::vector<int>& relatedTypes)
{
    if (!m_taskFile)
        return {};
    try {
        const QString task = recordTask(type, id);
        // The record's own task comes first, then the related types with the same id, separated by
        // tabs: type 3, id 40 and related {7} give "3=40\t7=40".
        QString conflicts = task;
        for (int related : relatedTypes)
            conflicts += QLatin1Char('\t') + recordTask(related, id);
        core::TaskRegistration registration;
        {
            CheckScope scope(*m_taskFile, conflicts);
            // Only the record's own task is registered; the related types act as conflict patterns
            // and are not reserved.
            registration = m_taskFile->RegisterTask(task, conflicts);
        }
        switch (registration.status) {
        case core::TaskRegistration::Status::Registered:
            // An empty string means the reservation is held. The caller must release it later with
            // ReleaseRecordTask and the same type and id.
            return {};
        case core::TaskRegistration::Status::Conflict:
            return CheckProductSessions(registration.entry);
        case core::TaskRegistration::Status::Failed:
            // Granting the record without a reservation would let two stations change it at once.
            return QStringLiteral("Traitement non autorisé pour l'instant.")
                + (registration.error.isEmpty() ? QString() : QStringLiteral("@") + registration.error);
        }
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral(" - Droits (ATP)"));
        // An exception refuses the record with the same text as a failed registration, minus the
        // error detail.
        return QStringLiteral("Traitement non autorisé pour l'instant.");
    }
    return {};
}

void RightsTasks::ReleaseRecordTask(int type, qint64 id)
{
    if (!m_taskFile)
        return;
    try {
        // Only the record's own task is removed, because the related types were never registered.
        m_taskFile->UnregisterTask(recordTask(type, id));
    } catch (const std::exception& error) {
        reportError(error, QStringLiteral(" - Droits (ET)"));
    }
}

QString RightsTasks::CheckProductSessions(const QString& entry) const
{
    core::TaskEntryParts parts;
    if (m_taskFile) {
        parts = m_taskFile->ParseTaskEntry(entry);
    } else {
        // With no task file the entry is split directly, after conversion to the Windows-1252 code
        // page.
        parts = core::SplitTaskEntry(win::toCp1252(entry));
    }
    // The task part is reduced to its number: "X " is dropped, anything from "=" onward is cut,
    // and the rest is trimmed. So "X 12" gives 12 and "12=345" gives 12.
    QString task = parts.task;
    if (task.startsWith(QLatin1String("X ")))
        task = task.mid(2);
    const int equals = task.indexOf(QLatin1Char('='));
    if (equals >= 0)
        task = task.left(equals);
    task = task.trimmed();

    QString label = QStringLiteral("Travail en cours");
    bool number = false;
    const int n = task.toInt(&number);
    // The company-open task only adds a space to the label. Numbers 4 to LastRight get the right's
    // name in parentheses when the callback is set and returns a non-empty name. Every other entry
    // keeps the bare label.
    if (number && n == CompanyOpenTask) {
        label += QLatin1Char(' ');
    } else if (number && n >= 4 && n <= RightsTable::LastRight && m_names) {
        const QString name = m_names(n);
        if (!name.isEmpty())
            label += QStringLiteral(" (") + name + QLatin1Char(')');
    }
    QString text = QStringLiteral("Traitement non autorisé pour l'instant.@") + label;

    QString identifier = parts.identifier;
    // NUL characters are removed before the identifier is matched against the family products or
    // shown.
    identifier.remove(QChar(0));
    if (const FamilyProduct* product = FamilyProducts::ofIdentifier(identifier)) {
        const QString name = QString::fromUtf8(product->name);
        // The user is shown as the identifier from its sixth character onward, followed by the
        // product's name.
        return text + QStringLiteral("@L'utilisateur ") + identifier.mid(5) + QStringLiteral(" du produit ")
            + name
            + QStringLiteral(
                "@est connecté au Fondral. Si vous désirez@utiliser cette option, tous les utilisateurs@")
            + QStringLiteral("doivent quitter le logiciel ") + name + QLatin1Char('.');
    }
    // The same slot letter as this station's says "sur votre poste". A blank identifier says
    // "another station" without a name. Otherwise the identifier is quoted.
    if (m_taskFile && parts.letter == m_taskFile->slotLetter())
        return text + QStringLiteral(" sur votre poste.");
    if (identifier.trimmed().isEmpty())
        return text + QStringLiteral(" sur un autre poste.");
    return text + QStringLiteral(" sur le poste '") + identifier + QStringLiteral("'.");
}

} // namespace fo::app
