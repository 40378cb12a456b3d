// Opening and closing the company, and the last-company mark of the workstation.
#include "app/company/CompanySession.h"

#include "app/company/CompanyFolders.h"
#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/errors/Journal.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/FileDoor.h"

#include <QFile>
#include <cerrno>
#include <exception>

namespace fo::app {

namespace {

// Runs a hook only when it is set, so every empty slot is a no-op here.
void call(const std::function<void()>& slot)
{
    if (slot)
        slot();
}

dao::Workspace& workspace()
{
    return dao::DBEngine::instance().Workspaces();
}

// Null is a no-op. An exception from Close is swallowed and the pointer is still reset, so callers
// can close m_company and m_param whatever state an opening left them in.
void closeDatabase(std::shared_ptr<dao::Database>& database)
{
    if (!database)
        return;
    try {
        database->Close();
    } catch (const std::exception&) {
        // Closing is best effort: the file is released with the last reference anyway.
    }
    database.reset();
}

// The Nom value of the SysUtil row that IsProtected and ProtectedByCompanyPassword treat as the
// company password rather than a named user. It is eight spaces then 'Z', compared exactly and
// never trimmed.
QString companyPasswordName()
{
    return QString(8, QLatin1Char(' ')) + QLatin1Char('Z');
}

} // namespace

// Built on first use; the default CompanySession constructor takes this same object, so the
// session and the program share one set of hooks.
CompanyHooks& companyHooks()
{
    static CompanyHooks hooks;
    return hooks;
}

CompanySession& companySession()
{
    static CompanySession session;
    return session;
}

// The first character is the mark and the next CompanyCodeSize characters, trimmed, are the code.
// For example "#ABC" gives mark '#' and code "ABC". An empty value gives a null mark and an empty
// code, which OpenLastCompany then finds no folder for.
LastCompanyMark LastCompanyMark::parse(const QString& stored)
{
    LastCompanyMark mark;
    if (stored.isEmpty())
        return mark;
    mark.mark = stored.at(0);
    mark.code = stored.mid(1, CompanyCodeSize).trimmed();
    return mark;
}

CompanySession::CompanySession(CompanyHooks& hooks)
    : m_hooks(hooks)
{
}

// Keyed by station number, so each workstation keeps its own last-company mark in the shared ini.
QString CompanySession::workstationSection()
{
    return QStringLiteral("Poste : ") + core::stationState().stationNumber;
}

QString CompanySession::unfinishedSessionText(const QString& code)
{
    return QStringLiteral("!##La précédente session de travail ne s'est")
        + QStringLiteral("@pas terminée normalement (société ") + code + QStringLiteral(") !")
        + QStringLiteral("@@Assurez l'intégrité de vos données en lançant l'option")
        + QStringLiteral("@de réorganisation des fichiers (menu UTILITAIRES).");
}

QString CompanySession::openErrorText()
{
    return QStringLiteral("!#Une Erreur est survenue à l'ouverture de la Société.@@")
        + QStringLiteral("Vous pouvez soit poursuivre pour réorganiser ou@")
        + QStringLiteral("restaurer, soit abandonner.@");
}

// Without an ask hook the answer is 0, which every caller here treats as neither "Poursuivre" nor
// a chosen button.
int CompanySession::ask(const QString& text, const QString& title, const QString& buttons) const
{
    return m_hooks.ask ? m_hooks.ask(text, title, buttons) : 0;
}

// Stored as mark then code. For example '#' with "ABC" gives "#ABC", and '-' with no code gives
// "-".
void CompanySession::writeMark(QChar mark, const QString& code) const
{
    core::WriteIni(workstationSection(), lastCompanyKey(), QString(mark) + code);
}

void CompanySession::OpenLastCompany()
{
    core::ProgramState& state = core::programState();
    try {
        const QString stored = core::ReadIni(workstationSection(), lastCompanyKey());
        const LastCompanyMark mark = LastCompanyMark::parse(stored);
        // The command line is searched case-insensitively. When it names a company, that code
        // replaces the mark's code, but the mark's character still decides the unfinished-session
        // warning.
        const bool fromCommandLine
            = core::stationState().commandLine.toUpper().contains(QStringLiteral("/DERSOC:"));
        QString code = fromCommandLine ? state.requestedCompany.trimmed() : mark.code;
        const QString user = state.commandLineUser;
        const QString password = state.commandLinePassword;

        auto noCompany = [&] {
            writeMark(QLatin1Char('-'), {});
            state.companyCode.clear();
        };

        // A '#' means an interactive opening wrote its mark and no CloseCompany or ForgetCompany
        // replaced it with '-'. The user is warned and nothing opens. The mark is reset to "-", so
        // the next start opens nothing and does not warn again.
        if (mark.mark == QLatin1Char('#') && !code.isEmpty()) {
            ask(unfinishedSessionText(code), QStringLiteral("Attention !"), QStringLiteral("-+&Ok"));
            noCompany();
            return;
        }
        // A code that is not a plain folder name of the data folder never reaches a path.
        const QString folder = CompanyFolderOf(state.dataFolder, code);
        if (folder.isEmpty() || !FileExistsInFolder(folder, companyDatabaseName())) {
            noCompany();
            return;
        }
        // The code goes into the program state before the task and rights checks because
        // OpenCompany reads it from there, not from a parameter.
        state.companyCode = code;
        if (core::StationServices* station = state.stationServices)
            station->tasks().SetTaskCompany(code);
        if (m_hooks.checkTaskAllowed && !m_hooks.checkTaskAllowed(code)) {
            noCompany();
            return;
        }
        const int status = OpenCompany(true, user, password);
        // After a passed-over error the company counts as opened but its menus are disabled. A
        // failure resets the mark and clears the code, so the next start does not retry it.
        if (status == CompanyOpenedAfterError) {
            call(m_hooks.disableCompanyMenus);
        } else if (status == CompanyFailed) {
            noCompany();
        }
    } catch (const vb::RuntimeError& error) {
        // Only runtime errors are caught here. The code is cleared but the stored mark is left as
        // it was.
        if (m_hooks.reportError)
            m_hooks.reportError(error.number(), error.description(), core::appState().title + QStringLiteral(" (DS)"));
        state.companyCode.clear();
    }
}

int CompanySession::OpenCompanyAs(const QString& code, const QString& user, const QString& password)
{
    core::ProgramState& state = core::programState();
    // Folders are repaired first so that a company set aside by an interrupted restore is found. A
    // code with no folder fails before the program state changes.
    RepairCompanyFolders(state.dataFolder);
    if (CompanyFolderOf(state.dataFolder, code).isEmpty()) {
        m_status = CompanyFailed;
        return m_status;
    }
    state.companyCode = code;
    const int status = OpenCompany(true, user, password);
    // Only a failure clears the code; an opening after error keeps it set.
    if (status == CompanyFailed)
        state.companyCode.clear();
    return status;
}

int CompanySession::OpenCompany(bool login, const QString& user, const QString& password)
{
    const int status = openCompany(login, user, password);
    // Every result is published in the program state. Both kinds of opening count in m_openings,
    // but companyOpened fires only for a clean one.
    core::programState().companyStatus = status;
    if (status != CompanyFailed)
        ++m_openings;
    if (status == CompanyOpened)
        call(m_hooks.companyOpened);
    // The program builds them at its loading, where its window shows the progress; serving a
    // linked program alone, no loading runs.
    if (status == CompanyOpened && core::appState().automationServer && m_company) {
        // Same order as the loading: added columns first, then the indexes that may use them.
        call(m_hooks.upgradeCompany);
        m_company->buildMissingSpeedIndexes();
    }
    return status;
}

int CompanySession::openCompany(bool login, const QString& user, const QString& password)
{
    core::ProgramState& state = core::programState();
    const bool automation = core::appState().automationServer;
    // Starts as opened; each failing step below overwrites it, and the final value is the result.
    m_status = CompanyOpened;
    try {
        // A restore killed between its two renames leaves the company's folder aside.
        RepairCompanyFolders(state.dataFolder);
        state.companyFolder = CompanyFolderOf(state.dataFolder, state.companyCode);
        if (state.companyFolder.isEmpty()) {
            m_status = CompanyFailed;
            return m_status;
        }
        // Each opening resets the profile path and the default output "E".
        state.companyProfile = FileInFolder(state.companyFolder, QStringLiteral("Ste.ini"));
        state.defaultOutput = QStringLiteral("E");

        // A company lacking its parameter database gets a copy of the data folder's reference one.
        // With no reference file, nothing is copied and the open below throws.
        if (!FileExistsInFolder(state.companyFolder, paramDatabaseName())) {
            const QString reference = FileInFolder(state.dataFolder, paramDatabaseName());
            if (!reference.isEmpty()) {
                if (const QString refused = CopyMissingDatabase(reference, state.companyFolder, paramDatabaseName()); !refused.isEmpty()) {
                    ask(QStringLiteral("!#") + refused + QStringLiteral("@La société n'est pas ouverte."), QStringLiteral("ATTENTION"), QString());
                    m_status = CompanyFailed;
                    return m_status;
                }
            }
        }

        QString opening;
        try {
            // opening always holds the path being opened, so the disk-full message names the
            // database that failed.
            opening = FileInFolder(state.companyFolder, companyDatabaseName());
            m_company = workspace().OpenDatabase(opening);
            opening = FileInFolder(state.companyFolder, paramDatabaseName());
            m_param = workspace().OpenDatabase(opening);
        } catch (const vb::RuntimeError& error) {
            // Both are closed so that neither stays half-open, whichever of the two opens threw.
            closeDatabase(m_param);
            closeDatabase(m_company);
            m_status = CompanyFailed;
            core::WriteIni(QStringLiteral("Ole"), QStringLiteral("Erreur"),
                QStringLiteral("OuvreSte_1: ") + error.description());
            // A full disk is no damage to repair: its reason, naming the database, and nothing to go on with.
            if (error.number() == dao::err::DiskFull) {
                ask(QStringLiteral("!#") + win::FileReasonText(ENOSPC, opening) + QStringLiteral("@La société n'est pas ouverte."),
                    QStringLiteral("ATTENTION"), QString());
                return m_status;
            }
            // Only answer 2 ("Poursuivre") gives an opening after error. That status still returns
            // at the next check, with both databases closed and with no journal, login or company
            // record.
            if (ask(openErrorText(), QStringLiteral("ATTENTION"), QStringLiteral("-+&Abandonner;&Poursuivre")) == 2)
                m_status = CompanyOpenedAfterError;
        }
        if (m_status != CompanyOpened)
            return m_status;
        // Published to data access before the journal opens.
        core::dataAccessSettings().companyDatabase = m_company;
        // Without its journal the company still opens: writing to it then says so.
        core::OpenJournal();

        call(m_hooks.openCalendar);
        // A given user, or any automation opening, is checked without a window first.
        // Interactively a refusal falls back to the login window; automation never shows one. With
        // no user given, the window is the only check.
        if (login) {
            LoginResult result;
            if (automation || !user.isEmpty()) {
                result = CheckGivenUser(*m_company, user, password);
                if (!result.accepted && !automation)
                    result = loginWindow(*m_company);
            } else {
                result = loginWindow(*m_company);
            }
            if (!result.accepted) {
                m_status = CompanyFailed;
            } else {
                state.currentUser = result.user;
                m_password = result.password;
                // The rights are loaded here only when the login did not already load them. An
                // accepted user may be "" when no user was needed.
                if (m_hooks.loadUserRights && !result.rightsLoaded)
                    m_hooks.loadUserRights(result.rightsText);
                if (m_hooks.loginAccepted)
                    m_hooks.loginAccepted(result);
            }
        }
        if (m_status == CompanyFailed) {
            // A refused login unloads the databases but leaves the code set; OpenLastCompany and
            // OpenCompanyAs clear it on failure.
            UnloadCompany();
            return m_status;
        }
        if (m_hooks.verifyApplicationLink && !m_hooks.verifyApplicationLink()) {
            m_status = CompanyFailed;
            UnloadCompany();
            return m_status;
        }
        if (m_hooks.loadCompanyRecord)
            m_hooks.loadCompanyRecord();
        else
            loadDefaultCompanyRecord();
        // Only an interactive login opening writes '#'. If the program stops before CloseCompany
        // or ForgetCompany writes '-', the next start shows the unfinished-session warning.
        if (login && !automation)
            writeMark(QLatin1Char('#'), state.companyCode);
        call(m_hooks.rebuildTitle);
    } catch (const std::exception& error) {
        // Any standard exception that escapes the steps above ends here. Unloading runs only when
        // the company database was opened, and its own exceptions are ignored so the report still
        // goes out. Errors other than runtime ones are reported with number 0 and their what()
        // text.
        m_status = CompanyFailed;
        // A failed opening leaves nothing loaded, whatever step threw.
        if (m_company) {
            try {
                UnloadCompany();
            } catch (const std::exception&) {
            }
        }
        const auto* runtime = dynamic_cast<const vb::RuntimeError*>(&error);
        if (m_hooks.reportError)
            m_hooks.reportError(runtime ? runtime->number() : 0,
                runtime ? runtime->description() : QString::fromUtf8(error.what()), QStringLiteral("Ouvre société"));
    }
    return m_status;
}

bool CompanySession::IsProtected(dao::Database& company)
{
    // Without a SysUtil table the company is open to anyone.
    if (!company.tableNames().contains(QStringLiteral("SysUtil"), Qt::CaseInsensitive))
        return false;
    auto users = company.OpenRecordset(QStringLiteral("SysUtil"), dao::dbOpenSnapshot);
    for (; !users->isEOF(); users->MoveNext()) {
        const QString name = users->value(QStringLiteral("Nom")).toString();
        // Any row other than the company-password row is a named user and protects the company.
        // The company-password row protects it only when its CodeUtil is not blank. An empty table
        // gives false.
        if (name != companyPasswordName())
            return true;
        if (!users->value(QStringLiteral("CodeUtil")).toString().trimmed().isEmpty())
            return true;
    }
    return false;
}

bool CompanySession::ProtectedByCompanyPassword(dao::Database& company)
{
    if (!company.tableNames().contains(QStringLiteral("SysUtil"), Qt::CaseInsensitive))
        return false;
    auto users = company.OpenRecordset(QStringLiteral("SysUtil"), dao::dbOpenSnapshot);
    bool password = false;
    // True only when every row is the company-password row and at least one has a non-blank
    // CodeUtil. A single named row gives false, and so does an empty table.
    for (; !users->isEOF(); users->MoveNext()) {
        if (users->value(QStringLiteral("Nom")).toString() != companyPasswordName())
            return false;
        password = password || !users->value(QStringLiteral("CodeUtil")).toString().trimmed().isEmpty();
    }
    return password;
}

LoginResult CompanySession::CheckGivenUser(dao::Database& db, const QString& user, const QString& password) const
{
    LoginResult open;
    // An unprotected company is accepted with an empty user and no password, without calling any
    // hook.
    if (!IsProtected(db)) {
        open.accepted = true;
        return open;
    }
    // A protected company with no checkUser hook is refused.
    if (!m_hooks.checkUser)
        return open;
    // Without a name only the company password can be given; named users are never passed over.
    if (user.trimmed().isEmpty() && !ProtectedByCompanyPassword(db))
        return open;
    return m_hooks.checkUser(db, user, password);
}

LoginResult CompanySession::loginWindow(dao::Database& db) const
{
    // Without a window hook, access is granted with an empty user only when the company is
    // unprotected.
    if (m_hooks.loginWindow)
        return m_hooks.loginWindow(db);
    LoginResult open;
    open.accepted = !IsProtected(db);
    return open;
}

void CompanySession::loadDefaultCompanyRecord() const
{
    core::ProgramState& state = core::programState();
    bool ok = false;
    const QStringList lines = SteDat::read(FileInFolder(state.companyFolder, SteDat::companyFileName()), &ok);
    state.companyName = ok && !lines.isEmpty() && !lines.first().isEmpty() ? lines.first() : state.companyCode;
}

void CompanySession::UnloadCompany()
{
    core::ProgramState& state = core::programState();
    try {
        // AncienMaitre is written while the profile path is still set; UnloadCompany never clears
        // it.
        if (!state.companyProfile.isEmpty())
            core::WriteCompanyIni(QStringLiteral("RELATION"), QStringLiteral("AncienMaitre"),
                m_hooks.sourceAppLetter ? m_hooks.sourceAppLetter() : QString());
    } catch (const std::exception&) {
    }
    if (state.companyOpen()) {
        try {
            // The bound state is saved, then shared recordsets closed, before the databases close.
            // Each hook's exception is swallowed so the closing goes on.
            call(m_hooks.companyUnloaded);
        } catch (const std::exception&) {
        }
        try {
            call(m_hooks.closeSourceAppRecordsets);
        } catch (const std::exception&) {
        }
        core::CloseRecordsetAndDatabase();
        closeDatabase(m_company);
        closeDatabase(m_param);
        try {
            call(m_hooks.closeCalendar);
            call(m_hooks.closeSourceAppDatabases);
        } catch (const std::exception&) {
        }
    }
    // Data access and the journal are released even when no company counted as open. The code,
    // folder and profile stay set.
    core::dataAccessSettings().companyDatabase.reset();
    core::CloseJournal();
    if (!core::appState().automationServer)
        call(m_hooks.removeCompanyFromTitle);
}

void CompanySession::CloseCompany()
{
    core::ProgramState& state = core::programState();
    // The '-' mark is written before the code is cleared, and only outside automation.
    if (!core::appState().automationServer && state.companyOpen())
        writeMark(QLatin1Char('-'), state.companyCode);
    core::dataAccessSettings().companyDatabase.reset();
    core::CloseJournal();
    core::CloseRecordsetAndDatabase();
    closeDatabase(m_company);
    closeDatabase(m_param);
    dao::Workspace& ws = workspace();
    // Each pass closes the first database listed. The size check stops the loop when a pass leaves
    // the list no shorter.
    while (!ws.Databases().empty()) {
        std::shared_ptr<dao::Database> first = ws.Databases().front();
        const size_t before = ws.Databases().size();
        closeDatabase(first);
        if (ws.Databases().size() >= before)
            break; // a database that refuses to close must not hold the program
    }
    // m_status and m_openings are kept, so openings() still counts across closings.
    state.companyCode.clear();
    state.companyFolder.clear();
    state.companyProfile.clear();
    state.companyName.clear();
    state.currentUser.clear();
    m_password.clear();
}

void CompanySession::ForgetCompany()
{
    core::ProgramState& state = core::programState();
    try {
        // The hook runs before the fields are cleared, so it can still read them. Databases, data
        // access and the current user are left untouched.
        call(m_hooks.companyForgotten);
    } catch (const std::exception&) {
    }
    // The mark is reset only while the program state still counts a company as open.
    if (!core::appState().automationServer && state.companyOpen())
        writeMark(QLatin1Char('-'), state.companyCode);
    state.companyCode.clear();
    state.companyFolder.clear();
    state.companyProfile.clear();
    state.companyName.clear();
}

} // namespace fo::app
