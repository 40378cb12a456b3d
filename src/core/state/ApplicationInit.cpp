// The steps of InitApplication in the order the rest of the program relies on.
#include "core/state/ApplicationInit.h"

#include "core/state/AppState.h"
#include "core/data/DataFolderFile.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/dao/Connection.h"
#include "platform/win/ByteLockFile.h"
#include "platform/win/CommandLine.h"
#include "platform/win/PathResolver.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/StaleFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace fo::core {

namespace {

// Runs the program's start-up. InitApplication fills ProgramState and StationState with fixed
// defaults and forces the regional settings. It then picks the data folder through
// LocateDataFolder, records that choice in ZODUZU.INI and clears what dead processes left behind.
// Next it checks disk space and file locking, completes the application profile and places
// SeqTexte.ini. Path tests, free space, the question dialog, the failure box and the locking test
// all go through the InitEnvironment held by ApplicationInitializer, whose constructor fills any
// empty callback from defaults. The first failing step ends the start and leaves its text and
// title for failureText() and failureTitle(); state written by earlier steps stays written.
const QString ChoiceSection = QStringLiteral("Chemin");
const QString UncKey = QStringLiteral("UNC");
const QString NomKey = QStringLiteral("Nom");

// Trims the path, turns backslashes into slashes and adds a final "/" unless one is there, so "
// C:\Data " gives "C:/Data/". An empty path gives "/", so callers test emptiness on the raw path,
// not on the result.
QString withSlash(QString path)
{
    path = QDir::fromNativeSeparators(path.trimmed());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

InitEnvironment InitEnvironment::defaults(const QString& commandLine, const QString& programFolder)
{
    InitEnvironment env;
    env.commandLine = commandLine;
    env.programFolder = programFolder;
    env.pathExists = [](const QString& path) { return PathExists(path); };
    env.freeDiskSpace = [](const QString& folder) { return win::PathResolver::freeDiskSpace(folder); };
    // Answering 0 means no dialog was shown, and CheckDiskSpace then treats a low disk as a choice
    // to stop.
    env.ask = [](const QString&, const QString&, const QString&) { return 0; };
    env.failureMessage = [](const QString&, const QString&) {};
    env.fileLockingWorks = [] { return FileLockingWorks(); };
    return env;
}

ApplicationInitializer::ApplicationInitializer(InitEnvironment environment)
    : m_env(std::move(environment))
{
    // Only the std::function members left empty are replaced. commandLine, programFolder and
    // automationServer keep the caller's values, so a test can swap one callback and keep the real
    // others.
    const InitEnvironment fallback = InitEnvironment::defaults(m_env.commandLine, m_env.programFolder);
    if (!m_env.pathExists)
        m_env.pathExists = fallback.pathExists;
    if (!m_env.freeDiskSpace)
        m_env.freeDiskSpace = fallback.freeDiskSpace;
    if (!m_env.ask)
        m_env.ask = fallback.ask;
    if (!m_env.failureMessage)
        m_env.failureMessage = fallback.failureMessage;
    if (!m_env.fileLockingWorks)
        m_env.fileLockingWorks = fallback.fileLockingWorks;
}

vb::Regional ForcedRegional(const vb::Regional& settings)
{
    vb::Regional forced = settings;
    const QChar decimal = settings.decimalSeparator;
    // Any decimal separator other than "." or "," becomes ",", so ";" gives ",".
    forced.decimalSeparator
        = (decimal == QLatin1Char('.') || decimal == QLatin1Char(',')) ? decimal : QLatin1Char(',');
    QChar thousands = settings.thousandsSeparator;
    // A thousands separator equal to the decimal one is dropped first, so it falls to a blank
    // below: decimal "," with thousands "," gives thousands " ".
    if (thousands == forced.decimalSeparator)
        thousands = QChar();
    if (thousands.isNull()
        || (thousands != QLatin1Char(' ') && thousands != QLatin1Char(',') && thousands != QLatin1Char('.')))
        thousands = QLatin1Char(' ');
    forced.thousandsSeparator = thousands;
    forced.dateSeparator = QLatin1Char('/');
    forced.shortDateFormat = QStringLiteral("dd/mm/yy");
    return forced;
}

bool FileLockingWorks()
{
    const QString path = win::PathResolver::createTempFile(QStringLiteral("qel"));
    if (path.isEmpty())
        return true; // no temporary file: the check cannot run, as the original went on
    bool locked = false;
    {
        win::ByteLockFile file;
        // Byte 1 is written before it is locked so that the locked range lies inside the file. If
        // the file cannot be opened or written, the check counts as passed, as it does when no
        // temporary file could be made.
        if (file.open(path).ok() && file.writeAt(1, QByteArrayLiteral("A"))) {
            const win::LockResult result = file.lock(1, 1);
            // Only a lock actually taken counts, and it is released at once so the file can be
            // removed.
            locked = result.done();
            if (locked)
                file.unlock(1, 1);
        } else {
            locked = true;
        }
    }
    // The removal comes after ByteLockFile has left its scope, so the file is no longer held open.
    QFile::remove(path);
    return locked;
}

QString ApplicationInitializer::zoduzuFile() const
{
    return DataFolderFile(m_env.programFolder, QStringLiteral("ZODUZU.INI"));
}

// Precedence: "/CH:" on the command line, then the UNC entry of ZODUZU.INI when it names an
// existing path, then its Nom entry, then the program folder when Nom is empty.
DataFolderChoice ApplicationInitializer::LocateDataFolder() const
{
    DataFolderChoice choice;
    const win::CommandLine line(m_env.commandLine);
    QString path;
    QString reason;
    if (const auto value = line.value(QStringLiteral("/CH:"))) {
        choice.source = DataFolderChoice::Source::CommandLine;
        path = value->trimmed();
        reason = QStringLiteral("indiqué sur la ligne de commande n'est pas correct.");
    } else {
        const win::PrivateProfile zoduzu(zoduzuFile());
        const QString unc = zoduzu.read(ChoiceSection, UncKey).trimmed();
        // A UNC entry naming a path that does not exist is passed over silently for Nom, so the
        // UNC source never carries a reason text.
        if (!unc.isEmpty() && m_env.pathExists(unc)) {
            choice.source = DataFolderChoice::Source::ZoduzuUnc;
            path = unc;
        } else {
            path = zoduzu.read(ChoiceSection, NomKey).trimmed();
            choice.source = path.isEmpty() ? DataFolderChoice::Source::ProgramFolder
                                           : DataFolderChoice::Source::ZoduzuNom;
            reason = QStringLiteral("indiqué dans le fichier ") + QDir::toNativeSeparators(zoduzuFile())
                + QStringLiteral("\nSection Chemin, entrée Nom n'est pas correct.");
        }
    }
    // The program folder is taken without an existence test and never sets an error.
    if (choice.source == DataFolderChoice::Source::ProgramFolder) {
        choice.folder = withSlash(m_env.programFolder);
        return choice;
    }
    choice.folder = withSlash(path);
    // The existence test runs on the "/"-ended folder. An empty "/CH:" or Nom value is refused
    // before that test, since withSlash would turn it into "/".
    if (path.isEmpty() || !m_env.pathExists(choice.folder))
        choice.error = QStringLiteral("Le répertoire ") + path + QLatin1Char('\n') + reason
            + QStringLiteral("\nVeuillez le modifier.");
    return choice;
}

QString ApplicationInitializer::lowDiskSpaceText()
{
    return QStringLiteral("!#Attention ! Votre disque dur arrive à saturation.")
        + QStringLiteral("@Nous vous invitons à supprimer les fichiers ou")
        + QStringLiteral("@les documents devenus inutiles.");
}

QString ApplicationInitializer::outputChoicesText()
{
    return QStringLiteral("&Ecran;&Imprimante Soignée;Imprimante &Rapide;Archi&ve;&Télécopie;#F");
}

// A size of 0 or less is taken as unknown and lets the start go on. Below LowDiskSpaceBytes the
// user is asked, and only the second button, Continuer, returns true. With 500000 bytes free,
// answer 2 goes on, while 1 (Quitter) or 0 (no dialog, as in defaults) stops.
bool ApplicationInitializer::CheckDiskSpace(const QString& folder) const
{
    const qint64 free = m_env.freeDiskSpace(folder);
    if (free <= 0 || free >= LowDiskSpaceBytes)
        return true;
    return m_env.ask(
               lowDiskSpaceText(), QStringLiteral("Place Disque"), QStringLiteral("+-&Quitter;&Continuer"))
        == 2;
}

// Keeps the failure for failureText() and failureTitle() even when nothing is shown because the
// program runs as automation server. Returns false so that a step can end InitApplication with
// return fail(...).
bool ApplicationInitializer::fail(const QString& text, const QString& title)
{
    m_failureText = text;
    m_failureTitle = title;
    if (!m_env.automationServer)
        m_env.failureMessage(text, title);
    return false;
}

void ApplicationInitializer::completeIsamSection(const QString& profile) const
{
    win::PrivateProfile isam(profile);
    const QString section = QStringLiteral("ISAM");
    // Only keys that are missing or empty are written; existing values, even non-numeric ones, are
    // left as they are.
    static const std::pair<const char*, const char*> defaults[]
        = { { "LockRetry", "1" }, { "CommitLockRetry", "1" }, { "Pause", "2" } };
    for (const auto& [key, value] : defaults) {
        if (isam.read(section, QLatin1String(key)).isEmpty())
            isam.write(section, QLatin1String(key), QLatin1String(value));
    }
    bool ok = false;
    const int pause = isam.read(section, QStringLiteral("Pause")).toInt(&ok);
    // A Pause value that does not parse as an integer, such as "abc", falls back to 2 seconds.
    programState().lockPauseSeconds = ok ? pause : 2;
}

void ApplicationInitializer::placeSeqTexte(const QString& dataFolder) const
{
    // Kept in the data folder: the program writes nowhere else beside its configuration.
    const QString target = DataFolderFile(dataFolder, QStringLiteral("SeqTexte.ini"));
    // The path is recorded even when the file cannot be put there.
    programState().seqTexteFile = target;
    // An existing copy is never overwritten, so changes made in the data folder survive later
    // starts.
    if (QFileInfo::exists(target))
        return;
    const win::ResolvedPath source
        = win::PathResolver(programState().programFolder).resolve(QStringLiteral("SeqTexte.ini"));
    if (source.ok && source.exists)
        QFile::copy(source.path, target);
}

bool ApplicationInitializer::InitApplication()
{
    // Cleared first so that failureText() describes only this run.
    m_failureText.clear();
    m_failureTitle.clear();
    ProgramState& program = programState();
    StationState& station = stationState();

    program.automationRetryMs = 25000;
    program.automationBusyMs = 15000;
    station.stationNumber = QStringLiteral("01");
    program.defaultOutput = QStringLiteral("E");
    // A width set before start-up is kept; only 0 gets the default 2.
    if (program.companyCodeWidth == 0)
        program.companyCodeWidth = 2;

    vb::Regional::setCurrent(ForcedRegional(vb::Regional::current()));

    program.programFolder = withSlash(m_env.programFolder);
    const DataFolderChoice choice = LocateDataFolder();
    // A wrong data folder stops the start before anything is written to ZODUZU.INI or to the
    // folder fields of the state.
    if (!choice.ok())
        return fail(choice.error, QStringLiteral("Client/Serveur"));
    if (choice.source != DataFolderChoice::Source::CommandLine) {
        // Writes the folder back under the key it came from. The program-folder fallback is
        // written under Nom, so the next start finds it there. A "/CH:" folder is never written.
        const QString key = choice.source == DataFolderChoice::Source::ZoduzuUnc ? UncKey : NomKey;
        WriteProfile(zoduzuFile(), ChoiceSection, key, QDir::toNativeSeparators(choice.folder));
    }
    program.dataFolder = choice.folder;
    station.dataFolder = choice.folder;
    // What this machine's killed processes left: their workspaces' files and profile rewrites.
    // The temporary folder holds whatever every program of the machine left there (tens of
    // thousands of names on a busy one), and nothing of the start-up needs it tidied: it is
    // looked through a second after the start.
    if (QCoreApplication::instance())
        QTimer::singleShot(TempFolderCleanUpDelayMs, QCoreApplication::instance(),
            [temp = QDir::tempPath()] { dao::removeDeadWorkspaceFiles(temp); });
    else
        dao::removeDeadWorkspaceFiles(QDir::tempPath());
    // The data folder's own leftovers are removed at once, before its profile and files are used.
    dao::removeDeadWorkspaceFiles(choice.folder);
    win::RemoveDeadTempFiles(choice.folder);
    program.applicationProfile = DataFolderFile(choice.folder, QStringLiteral("Vestrel.ini"));

    // The operating-system version check has no meaning here: every supported system qualifies.

    if (!CheckDiskSpace(choice.folder)) {
        // The user's own refusal stands as the message: only the title is set, the text stays
        // empty and no failure box is shown.
        m_failureTitle = QStringLiteral("Place Disque");
        return false;
    }
    // Runs after the data folder is set and cleaned, so a failure here leaves ProgramState,
    // StationState and ZODUZU.INI already updated.
    if (!m_env.fileLockingWorks())
        return fail(QStringLiteral("SHARE ou VSHARE ABSENT"), appState().title);

    // Both steps need applicationProfile and the data folder set above.
    completeIsamSection(program.applicationProfile);
    placeSeqTexte(choice.folder);

    program.outputChoices = outputChoicesText();
    program.printing = 0;
    return true;
}

bool InitApplication(const InitEnvironment& environment)
{
    // The initializer is a temporary, so failureText() cannot be read through this function;
    // callers that log the failure build an ApplicationInitializer themselves.
    return ApplicationInitializer(environment).InitApplication();
}

} // namespace fo::core
