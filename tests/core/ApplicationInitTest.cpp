// InitApplication on temporary folders: data folder choice, profile defaults, machine checks.
#include "core/state/ApplicationInit.h"

#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/StaleFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace fo::core;
using fo::vb::Regional;
using fo::win::PrivateProfile;

namespace {

// A failed ASSERT in this void helper only leaves the helper and the calling test goes on. The
// file is flushed and closed when QFile is destroyed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets a fresh temporary root holding prog and data folders. The program state and the
// current regional settings are saved or reset around it, since InitApplication changes both.
// environment() replaces disk space, questions and failure messages with fakes, so nothing is
// shown on screen.
class ApplicationInitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        program = root + "/prog";
        data = root + "/data";
        QDir().mkpath(program);
        QDir().mkpath(data);
        // Clears anything an earlier test or the start-up left in the global program state.
        programState() = ProgramState();
        saved = Regional::current();
    }
    void TearDown() override
    {
        programState() = ProgramState();
        // The station state is only reset here, after InitApplication has filled its data folder
        // and station number.
        stationState() = StationState();
        Regional::setCurrent(saved);
    }

    // Built from the defaults for the given command line and program folder. Each question is
    // logged as text|title|buttons and answered with the fixture's answer; each failure is logged
    // as title|text.
    InitEnvironment environment(const QString& commandLine)
    {
        InitEnvironment env = InitEnvironment::defaults(commandLine, program);
        env.freeDiskSpace = [this](const QString&) { return freeBytes; };
        env.ask = [this](const QString& text, const QString& title, const QString& buttons) {
            asked << text + "|" + title + "|" + buttons;
            return answer;
        };
        env.failureMessage
            = [this](const QString& text, const QString& title) { failures << title + "|" + text; };
        return env;
    }

    QTemporaryDir tmp;
    QString root, program, data;
    Regional saved;
    qint64 freeBytes = -1;
    int answer = 0;
    QStringList asked;
    QStringList failures;
};

// An ISAM Pause value already in the profile is kept and read into lockPauseSeconds as 5. The two
// missing retry keys are added with 1.
TEST_F(ApplicationInitTest, IsamSectionCompletedKeepingAnExistingPause)
{
    writeFile(data + "/Vestrel.ini", "[ISAM]\r\nPause=5\r\n");
    ASSERT_TRUE(InitApplication(environment("/CH:" + data)));
    const PrivateProfile profile(data + "/Vestrel.ini");
    EXPECT_EQ(profile.read("ISAM", "LockRetry"), "1");
    EXPECT_EQ(profile.read("ISAM", "CommitLockRetry"), "1");
    EXPECT_EQ(profile.read("ISAM", "Pause"), "5");
    EXPECT_EQ(programState().lockPauseSeconds, 5);
    EXPECT_EQ(programState().applicationProfile, data + "/Vestrel.ini");
}

// Given an empty data folder, InitApplication writes a new profile with the three ISAM defaults
// and sets both data folders with a trailing '/'. It also sets the start values and French-style
// separators.
TEST_F(ApplicationInitTest, EmptyProfileGetsTheThreeDefaultsAndStartValues)
{
    ASSERT_TRUE(InitApplication(environment("/CH:" + data + " /DEBUG")));
    const PrivateProfile profile(data + "/Vestrel.ini");
    EXPECT_EQ(profile.read("ISAM", "LockRetry"), "1");
    EXPECT_EQ(profile.read("ISAM", "CommitLockRetry"), "1");
    EXPECT_EQ(profile.read("ISAM", "Pause"), "2");
    const ProgramState& state = programState();
    EXPECT_EQ(state.dataFolder, data + "/");
    EXPECT_EQ(stationState().dataFolder, data + "/");
    EXPECT_EQ(stationState().stationNumber, "01");
    EXPECT_EQ(state.companyCodeWidth, 2);
    EXPECT_EQ(state.defaultOutput, "E");
    EXPECT_EQ(state.outputChoices, "&Ecran;&Imprimante Soignée;Imprimante &Rapide;Archi&ve;&Télécopie;#F");
    EXPECT_EQ(Regional::current().decimalSeparator, QChar(','));
    EXPECT_EQ(Regional::current().thousandsSeparator, QChar(' '));
    EXPECT_EQ(Regional::current().dateSeparator, QChar('/'));
    // The data folder was given on the command line: ZODUZU.INI is left alone.
    EXPECT_FALSE(QFile::exists(program + "/ZODUZU.INI"));
}

// A company code width already set before InitApplication runs is not overwritten with the default
// of 2.
TEST_F(ApplicationInitTest, CompanyCodeWidthSetByTheStartIsKept)
{
    programState().companyCodeWidth = 8;
    ASSERT_TRUE(InitApplication(environment("/CH:" + data)));
    EXPECT_EQ(programState().companyCodeWidth, 8);
}

// In "/CH:/srv/data/ACME /UT:poste3", the path stops before " /UT:" and gets a trailing '/'.
// pathExists is faked, so no real folder is needed.
TEST_F(ApplicationInitTest, CommandLinePathRunsToTheNextSwitch)
{
    InitEnvironment env = environment("/CH:/srv/data/ACME /UT:poste3");
    env.pathExists = [](const QString& path) { return path == "/srv/data/ACME/"; };
    const DataFolderChoice choice = ApplicationInitializer(env).LocateDataFolder();
    EXPECT_TRUE(choice.ok()) << choice.error.toStdString();
    EXPECT_EQ(choice.folder, "/srv/data/ACME/");
    EXPECT_EQ(choice.source, DataFolderChoice::Source::CommandLine);
}

// Without /CH:, the data folder comes from ZODUZU.INI in the program folder. As the cases show,
// section and key names are matched regardless of case, and UNC is tried before Nom. A folder that
// is found is written back under the key that gave it; with no file at all, the program folder is
// used and written under Nom.
TEST_F(ApplicationInitTest, ZoduzuFallbacks)
{
    using Source = DataFolderChoice::Source;
    struct Case {
        const char* name;
        QByteArray zoduzu; // "<data>" stands for the data folder, "<missing>" for a missing one
        Source source;
        bool ok;
        const char* writtenKey; // key written back, "" for none
    };
    const Case cases[] = {
        { "no file: program folder", "", Source::ProgramFolder, true, "Nom" },
        { "UNC missing, Nom existing", "[Chemin]\r\nUNC=<missing>\r\nNom=<data>\r\n", Source::ZoduzuNom, true,
            "Nom" },
        { "UNC existing", "[chemin]\r\nunc=<data>\r\nNom=<missing>\r\n", Source::ZoduzuUnc, true, "UNC" },
        { "Nom wrong", "[Chemin]\r\nNom=<missing>\r\n", Source::ZoduzuNom, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file the previous case wrote or had written back, so each case starts from
        // its own text.
        QFile::remove(program + "/ZODUZU.INI");
        QByteArray text = c.zoduzu;
        // QByteArray::replace returns the array itself, so both placeholders are substituted in
        // one chained expression.
        text.replace("<data>", data.toUtf8()).replace("<missing>", (root + "/absent").toUtf8());
        // An empty text stands for "no file" and is not written.
        if (!text.isEmpty())
            writeFile(program + "/ZODUZU.INI", text);
        failures.clear();
        ApplicationInitializer init(environment("/DEBUG"));
        const DataFolderChoice choice = init.LocateDataFolder();
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(init.InitApplication(), c.ok);
        const PrivateProfile zoduzu(program + "/ZODUZU.INI");
        if (c.ok) {
            const QString expected = c.source == Source::ProgramFolder ? program + "/" : data + "/";
            EXPECT_EQ(programState().dataFolder, expected);
            EXPECT_EQ(zoduzu.read("Chemin", c.writtenKey), expected);
        } else {
            // Only the "Nom wrong" case gets here: exactly one message, naming the missing folder,
            // the file, the section and the key.
            ASSERT_EQ(failures.size(), 1);
            EXPECT_EQ(failures[0],
                "Client/Serveur|Le répertoire " + root + "/absent\nindiqué dans le fichier " + program
                    + "/ZODUZU.INI\nSection Chemin, entrée Nom n'est pas correct.\nVeuillez le modifier.");
        }
    }
}

// A /CH: folder that does not exist stops the start-up with a message that names the command line
// as its source.
TEST_F(ApplicationInitTest, WrongCommandLinePathFailsTheStart)
{
    EXPECT_FALSE(InitApplication(environment("/CH:" + root + "/absent /DEBUG")));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0],
        "Client/Serveur|Le répertoire " + root
            + "/absent\nindiqué sur la ligne de commande n'est pas correct.\nVeuillez le modifier.");
}

// As an automation server, the same failure shows no message, yet its title can still be read
// through failureTitle().
TEST_F(ApplicationInitTest, AutomationServerFailsSilently)
{
    InitEnvironment env = environment("/CH:" + root + "/absent");
    env.automationServer = true;
    ApplicationInitializer init(env);
    EXPECT_FALSE(init.InitApplication());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(init.failureTitle(), "Client/Serveur");
}

// At 500000 free bytes the start-up asks with Quitter as button 1 and Continuer as button 2. Only
// 2 lets it go on, and 0 (no answer) stops it like 1. At 1000000, or 0 for unknown, nothing is
// asked.
TEST_F(ApplicationInitTest, LowDiskSpaceAsksAndOnlyContinueGoesOn)
{
    struct Case {
        qint64 free;
        int answer;
        bool asked;
        bool starts;
    };
    const Case cases[] = {
        { 500000, 2, true, true }, // "&Continuer"
        { 500000, 1, true, false }, // "&Quitter", also Escape
        { 500000, 0, true, false }, // nothing shown
        { 1000000, 1, false, true }, { 0, 1, false, true }, // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        asked.clear();
        freeBytes = c.free;
        answer = c.answer;
        EXPECT_EQ(InitApplication(environment("/CH:" + data)), c.starts);
        ASSERT_EQ(asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(
                asked[0], ApplicationInitializer::lowDiskSpaceText() + "|Place Disque|+-&Quitter;&Continuer");
        }
    }
    EXPECT_TRUE(failures.isEmpty());
}

// The faked locking check fails the start-up with one message. The real FileLockingWorks() still
// returns true afterwards, so the fake changed no global state.
TEST_F(ApplicationInitTest, RefusedFileLockingFailsTheStart)
{
    InitEnvironment env = environment("/CH:" + data);
    env.fileLockingWorks = [] { return false; };
    EXPECT_FALSE(InitApplication(env));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], "Fondral Ovardin|SHARE ou VSHARE ABSENT");
    EXPECT_TRUE(FileLockingWorks());
}

// The SeqTexte.ini already in the data folder is the one chosen, compared as absolute paths
// because the stored form may differ. No copy appears in the parent of the data folder.
TEST_F(ApplicationInitTest, SeqTexteKeptInTheDataFolderNeverAbove)
{
    writeFile(data + "/SeqTexte.ini", "[Seq]\r\nA=1\r\n");
    ASSERT_TRUE(InitApplication(environment("/CH:" + data)));
    EXPECT_EQ(QFileInfo(programState().seqTexteFile).absoluteFilePath(), QFileInfo(data + "/SeqTexte.ini").absoluteFilePath());
    EXPECT_EQ(PrivateProfile(programState().seqTexteFile).read("Seq", "A"), "1");
    EXPECT_FALSE(QFile::exists(root + "/SeqTexte.ini"));
}

// The temporary folder's leftovers of this machine's dead processes go once the start-up is over,
// not inside it: still there when InitApplication returns, gone a moment later; a live process's
// file and other names stay.
TEST_F(ApplicationInitTest, DeadProcessesFilesInTheTemporaryFolderGoAfterTheStart)
{
    // TMPDIR is pointed at this folder below, so the start-up searches here instead of the
    // machine's real temporary folder.
    const QString temp = root + "/temp";
    ASSERT_TRUE(QDir().mkpath(temp));
    // Runs a short process and waits for it to end, which gives a process id that is no longer
    // running.
    QProcess ended;
    ended.start("true", QStringList());
    ASSERT_TRUE(ended.waitForStarted());
    const QString deadPid = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    const QString host = fo::win::MachineTag();
    // Leftover names follow .fo-<machine tag>-<pid>-1.ws. Here one uses the dead id and one uses
    // this test's own running id.
    const QString dead = temp + "/.fo-" + host + "-" + deadPid + "-1.ws";
    const QString alive = temp + "/.fo-" + host + "-" + QString::number(QCoreApplication::applicationPid()) + "-1.ws";
    const QString other = temp + "/autre.tmp";
    for (const QString& f : { dead, alive, other })
        writeFile(f, {});
    // A null value means TMPDIR was unset and is unset again afterwards; an existing value, even
    // an empty one, is put back.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    const bool started = InitApplication(environment("/CH:" + data));
    EXPECT_TRUE(QFile::exists(dead)) << "looked through inside the start-up";
    QElapsedTimer waited;
    waited.start();
    // Pumps the event loop in 50 ms steps for at most 30 seconds, so a clean-up queued after the
    // start-up gets the chance to run.
    while (QFile::exists(dead) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    EXPECT_TRUE(started);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(alive));
    EXPECT_TRUE(QFile::exists(other));
}

// ForcedRegional always sets '/' as the date separator and dd/mm/yy as the short date. Per the
// cases, ';' as decimal becomes ','. A thousands separator equal to the decimal, an apostrophe or
// none becomes a space, while '.' with ',' is kept as it is.
TEST(ForcedRegionalTest, SeparatorsForcedInsideTheProgram)
{
    struct Case {
        char decimal;
        char thousands; // 0: none
        char expectedDecimal;
        char expectedThousands;
    };
    const Case cases[] = {
        { ',', ' ', ',', ' ' },
        { '.', '.', '.', ' ' },
        { ',', '\'', ',', ' ' },
        { ';', ' ', ',', ' ' },
        { '.', ',', '.', ',' },
        { ',', 0, ',', ' ' },
        { ',', ',', ',', ' ' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.decimal) + "/" + std::string(1, c.thousands));
        Regional in = Regional::french();
        in.decimalSeparator = QChar(c.decimal);
        // A zero in the table means no thousands separator at all, passed as a null QChar.
        in.thousandsSeparator = c.thousands ? QChar(c.thousands) : QChar();
        in.dateSeparator = QChar('-');
        in.shortDateFormat = "mm-dd-yy";
        const Regional out = ForcedRegional(in);
        EXPECT_EQ(out.decimalSeparator, QChar(c.expectedDecimal));
        EXPECT_EQ(out.thousandsSeparator, QChar(c.expectedThousands));
        EXPECT_EQ(out.dateSeparator, QChar('/'));
        EXPECT_EQ(out.shortDateFormat, "dd/mm/yy");
    }
}

} // namespace
