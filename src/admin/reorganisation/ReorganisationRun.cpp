// The reorganisation of the open company.
#include "admin/reorganisation/ReorganisationRun.h"

#include "admin/reorganisation/StructureAlignment.h"
#include "app/company/CompanyFolders.h"
#include "app/company/CompanyVersions.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/dao/DatabaseMaintenance.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QFileInfo>

namespace fo::admin {

namespace {

// Files handled by run; reorganiseFile and structureCheck act differently for Parameters, Calendar
// and Company, while PostalCodes and Fax are only repaired, compacted and stamped, and Fax also
// restarts the fax service in run.
enum FileKind { PostalCodes, Fax, Parameters, Calendar, Company };

// When app::FileInFolder finds nothing, folder plus name is returned anyway; reorganiseFile then
// counts that missing path as Done.
QString fileIn(const QString& folder, const QString& name)
{
    const QString found = app::FileInFolder(folder, name);
    return found.isEmpty() ? folder + name : found;
}

} // namespace

ReorganisationRun::ReorganisationRun(ReorganisationEnvironment environment) : m_env(std::move(environment)) {}

// Shown through contextFailure in run whenever closing the databases or a file step ends in
// Outcome::Context.
QString ReorganisationRun::contextFailureText()
{
    return QStringLiteral("!#La réorganisation ne peut s'effectuer@dans le contexte actuel.")
        + QStringLiteral("@@Veuillez sortir du logiciel, puis tenter") + QStringLiteral("@une nouvelle réorganisation.");
}

// The runtime error number goes into the text, so the user sees which error stopped repair or the
// extended steps.
QString ReorganisationRun::damagedText(int error)
{
    return QStringLiteral("!#Base de données endommagée (Erreur ") + QString::number(error) + QStringLiteral(") !")
        + QStringLiteral("@@Veuillez sortir du logiciel puis tenter") + QStringLiteral("@une nouvelle réorganisation.");
}

// Does nothing without an avancement callback; the failure flag lets the final "Procédure
// interrompue" text be shown as a failure.
void ReorganisationRun::setText(const QString& text, bool failure) const
{
    if (m_env.avancement)
        m_env.avancement(text, failure);
}

// With no ask callback every question answers 0. For example, the fax warning in run then counts
// as not continued, because 0 is not 1.
int ReorganisationRun::ask(const QString& text, const QString& title, const QString& buttons) const
{
    return m_env.ask ? m_env.ask(text, title, buttons) : 0;
}

// Adds the property when it is missing and rewrites it only when it differs, so a file already
// stamped gets no write. Any std::exception is swallowed, so a file that cannot be opened simply
// stays unstamped; the workspace is closed either way.
void ReorganisationRun::stampAccessVersion(const QString& path)
{
    dao::Workspace ws;
    try {
        auto db = ws.OpenDatabase(path);
        const auto owner = dao::PropertyOwner::database();
        const auto current = db->findProperty(owner, QStringLiteral("AccessVersion"));
        if (!current)
            db->appendProperty(owner, dao::Property {QStringLiteral("AccessVersion"), dao::dbText, vb::Variant(accessVersion())});
        else if (current->Value.toString() != accessVersion())
            db->setProperty(owner, QStringLiteral("AccessVersion"), vb::Variant(accessVersion()));
        db->Close();
    } catch (const std::exception&) {
    }
    ws.Close();
}

QString ReorganisationRun::upgradeFailedText(const QString& reason)
{
    return QStringLiteral("!#La mise à niveau des données de la société a échoué :@") + reason
        + QStringLiteral("@@Les données sont restées dans leur version précédente ;@elle sera reprise à la prochaine réorganisation.");
}

// An empty code or an empty version-file path writes nothing. Only the first three lines are
// written back, so any later lines in the file are dropped.
void ReorganisationRun::StampCompanyDataVersion(const QString& code)
{
    const QString data = core::programState().dataFolder;
    const QString path = app::VersionFileOf(data, code);
    if (code.isEmpty() || path.isEmpty())
        return;
    QStringList lines = app::SteDat::read(path);
    // Pads the list so lines[1] exists and mid(0, 3) yields three lines; a one-line file gains two
    // empty lines.
    while (lines.size() < 3)
        lines << QString();
    lines[1] = app::SteDat::companyLine() + app::FormatVersion(app::ReadDataVersion(data, {}, 2));
    app::SteDat::write(path, lines.mid(0, 3));
}

// The reference is the file of the same name one folder up. If it is missing, a message is shown
// and the file is not checked, which the caller counts as success.
void ReorganisationRun::structureCheck(const QString& path, int kind)
{
    const QString referencePath = StructureAlignment::referencePath(path);
    if (!QFileInfo::exists(referencePath)) {
        ask(QStringLiteral("!#Base de données du logiciel inexistante !"), QStringLiteral("Erreur"));
        return;
    }
    dao::Workspace ws;
    auto target = ws.OpenDatabase(path);
    int maximum = StructureAlignment::CountStructure(*target);
    int value = 0;
    // The progress maximum is the target's field and index count. The step hook raises it with
    // std::max when the check does more steps, for example 55 steps against 50 counted after a
    // table is created from the reference.
    if (m_env.progress)
        m_env.progress(maximum, 0);
    setText(QStringLiteral("Vérification : ") + path);
    dao::Structure reference;
    {
        // The reference structure is read into memory and its file closed before the target is
        // changed.
        auto ref = ws.OpenDatabase(referencePath, false, true);
        reference = StructureAlignment::readStructure(*ref);
        ref->Close();
    }
    StructureCheckHooks hooks;
    hooks.ask = m_env.ask;
    hooks.processEvents = m_env.processEvents;
    hooks.step = [&] {
        if (m_env.progress) {
            ++value;
            m_env.progress(std::max(maximum, value), value);
        }
    };
    // Only the company file has its leftover TMP work tables dropped before the check.
    if (kind == Company)
        StructureAlignment::EffaceTablesTemporaires(*target, reference);
    StructureAlignment(hooks).CheckStructure(*target, reference);
    if (m_env.status)
        m_env.status(QStringLiteral("Contrôle des fichiers réorganisés en cours (le traitement peut durer plusieurs minutes) ..."));
    target->Close();
    ws.Close();
    if (m_env.status)
        m_env.status(QStringLiteral("Réorganisation en cours ..."));
}

// The company's speed indexes take seconds on a large file under the write lock: here, where the
// user waits for a long step anyway, rather than at an ordinary opening.
void ReorganisationRun::buildSpeedIndexes(const QString& path)
{
    try {
        dao::Workspace ws;
        auto company = ws.OpenDatabase(path);
        company->ensureSpeedIndexes();
        company->Close();
        ws.Close();
    } catch (const vb::RuntimeError&) {
        // Only slower without them; the file's own faults are the structure check's to report.
    }
}

// Order: repair, compaction, the AccessVersion stamp, speed indexes for the company file, then,
// only with the extended check, the structure check and the version steps. A missing file counts
// as Done.
ReorganisationRun::Outcome ReorganisationRun::reorganiseFile(const QString& path, bool extended, int kind)
{
    if (!QFileInfo::exists(path))
        return Outcome::Done;
    try {
        setText(QStringLiteral("Réorganisation : ") + path);
        if (m_env.progress)
            m_env.progress(100, 40);
        dao::DatabaseMaintenance::RepairDatabase(path);
    } catch (const vb::RuntimeError& error) {
        // These error numbers abort the whole run through contextFailure; any other repair error
        // shows the damaged-database text and fails only this file.
        if (error.number() == 5 || error.number() == 13 || error.number() == 3356 || error.number() == 3045)
            return Outcome::Context;
        ask(damagedText(error.number()), QStringLiteral("Réorganisation"));
        return Outcome::Failed;
    }
    try {
        setText(QStringLiteral("Compactage : ") + path);
        if (m_env.progress)
            m_env.progress(100, 70);
        // Compacted into a copy that is checked before it replaces the file: a failure leaves
        // the file as it was.
        dao::DatabaseMaintenance::compactInPlace(path);
        if (m_env.progress)
            m_env.progress(100, 100);
    } catch (const vb::RuntimeError& error) {
        // Any compaction error other than these two is taken as a full disk, which changes the
        // final text run shows.
        if (error.number() == 3356 || error.number() == 3045)
            return Outcome::Context;
        m_diskFull = true;
        return Outcome::Failed;
    }
    // The stamp comes after compaction, so the file that replaced the original carries it.
    stampAccessVersion(path);
    if (kind == Company)
        buildSpeedIndexes(path);
    if (!extended)
        return Outcome::Done;
    try {
        if (kind == Parameters || kind == Calendar || kind == Company)
            structureCheck(path, kind);
        // A version is stamped only once its upgrade went through, so a failed one runs again.
        if (kind == Parameters && !app::CheckDatabaseVersion(m_env.companyCode, {}).paramUpToDate) {
            const int old = app::ReadParamDataVersion(m_env.companyCode);
            QString reason;
            if (!m_env.upgradeStandardEditionParams)
                app::StampParamDataVersion(m_env.companyCode);
            else if (!m_env.upgradeStandardEditionParams(old, &reason)) {
                ask(upgradeFailedText(reason), QStringLiteral("Réorganisation"));
                return Outcome::Failed;
            }
        }
        // Same rule for the company file's data version. Parameters come earlier in run's list, so
        // their step has already run by this point.
        if (kind == Company && !app::CheckDatabaseVersion(m_env.companyCode, {}).companyUpToDate) {
            const int old = app::ReadCompanyDataVersion(m_env.companyCode);
            QString reason;
            if (!m_env.upgradeForVersion)
                StampCompanyDataVersion(m_env.companyCode);
            else if (!m_env.upgradeForVersion(old, &reason)) {
                ask(upgradeFailedText(reason), QStringLiteral("Réorganisation"));
                return Outcome::Failed;
            }
        }
    } catch (const vb::RuntimeError& error) {
        // Here only 5, 13 and 3356 abort the run; any other number, 3045 included, shows the
        // damaged text and fails the file.
        if (error.number() == 5 || error.number() == 13 || error.number() == 3356)
            return Outcome::Context;
        ask(damagedText(error.number()), QStringLiteral("Réorganisation"));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

bool ReorganisationRun::run(bool extended)
{
    // Both flags are reset, so failed() and diskFull() report only the latest run of a reused
    // object.
    m_failed = m_diskFull = false;
    if (m_env.status)
        m_env.status(QStringLiteral("Réorganisation en cours ..."));
    // An opening status of 2 lets a failure to close the databases pass; the status becomes 3 only
    // when the run succeeds.
    const bool passErrors = m_env.openingStatus && m_env.openingStatus() == 2;
    auto reopen = [&] {
        if (m_env.reopenDatabases)
            m_env.reopenDatabases();
    };
    // The fax service stopped for the check is started again even when the run ends before its file.
    bool faxStopped = false;
    auto restartFax = [&] {
        if (faxStopped && m_env.initFaxDatabase)
            m_env.initFaxDatabase();
        faxStopped = false;
    };
    // Always returns false, which becomes run's result, after restarting fax if it was stopped and
    // reopening the databases.
    auto contextFailure = [&] {
        ask(contextFailureText(), QStringLiteral("Réorganisation"));
        restartFax();
        reopen();
        m_failed = true;
        if (m_env.status)
            m_env.status({});
        return false;
    };
    try {
        if (m_env.closeDatabases)
            m_env.closeDatabases();
    } catch (const std::exception&) {
        if (!passErrors)
            return contextFailure();
    }
    // Four cases. Without extended, the fax file is skipped. With extended and a true stopMailing,
    // it is checked and the service is restarted afterwards. With extended and a false
    // stopMailing, it is skipped and the user is warned. With extended and no stopMailing
    // callback, it is checked without stopping anything.
    bool withFax = extended;
    if (extended && m_env.stopMailing && m_env.stopMailing()) {
        faxStopped = true;
    } else if (extended && m_env.stopMailing) {
        withFax = false;
        // Only answer 1 (Continuer) goes on. Any other answer sets m_failed, so the loop breaks
        // before its first file and the run ends as interrupted.
        if (ask(QStringLiteral("!#Le gestionnaire de fax ne peut être arrêter") + QStringLiteral("@dans le contexte actuel (travaux en cours).")
                    + QStringLiteral("@@Le fichier correspondant (Fax.Mdb)") + QStringLiteral("@ne peut donc pas être contrôlé."),
                QStringLiteral("Avertissement"), QStringLiteral("&Continuer;+-Arrêter"))
            != 1)
            m_failed = true;
    }
    struct File {
        QString path;
        int kind;
        bool wanted;
    };
    // Order matters: the shared data-root files come first, then the company's parameters,
    // calendar and main file. The postal-code file is included only with the extended check.
    const File files[] = {
        {fileIn(m_env.dataRoot, QStringLiteral("Cedex.mdb")), PostalCodes, extended},
        {fileIn(m_env.dataRoot, QStringLiteral("Fax.mdb")), Fax, withFax},
        {fileIn(m_env.companyFolder, QStringLiteral("PrmEdt.mdb")), Parameters, true},
        {fileIn(m_env.companyFolder, QStringLiteral("Date.mdb")), Calendar, true},
        {fileIn(m_env.companyFolder, QStringLiteral("Vestrel.mdb")), Company, true},
    };
    // A Failed file stops the files after it through the m_failed check at the next turn; a
    // Context outcome returns at once.
    for (const File& file : files) {
        if (m_failed)
            break;
        if (!file.wanted)
            continue;
        const Outcome outcome = reorganiseFile(file.path, extended, file.kind);
        if (outcome == Outcome::Context)
            return contextFailure();
        if (outcome == Outcome::Failed)
            m_failed = true;
        // Once the fax file has been handled, whatever its outcome, initFaxDatabase runs, even
        // when no stopMailing callback stopped the service. Clearing faxStopped keeps the later
        // restartFax from running it a second time.
        if (file.kind == Fax) {
            faxStopped = true;
            restartFax();
        }
    }
    // Covers a loop that broke before reaching the fax file while the service was stopped.
    restartFax();
    reopen();
    // The link check runs only after a run with no failure.
    if (m_env.verifyApplicationLink && !m_failed)
        m_env.verifyApplicationLink();
    if (m_env.status)
        m_env.status({});
    if (m_failed) {
        setText(m_diskFull ? QStringLiteral("Procédure interrompue ! Libérer de la place sur votre disque dur.")
                           : QStringLiteral("Procédure interrompue !"),
            true);
        return false;
    }
    if (passErrors && m_env.setOpeningStatus)
        m_env.setOpeningStatus(3);
    setText(QStringLiteral("Procédure terminée"));
    if (m_env.progress)
        m_env.progress(100, 0);
    return true;
}

} // namespace fo::admin
