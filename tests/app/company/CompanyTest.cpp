// Company list, versions, opening from the last-company mark or the command line, and closing.
#include "app/company/CompanyFolders.h"
#include "app/company/CompanyLoading.h"
#include "app/company/CompanySession.h"
#include "app/company/CompanyVersions.h"
#include "app/startup/StartupServices.h"
#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/errors/Journal.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "support/QtPrinters.h"

using namespace fo::app;
using fo::core::programState;
using fo::core::stationState;

namespace {

// A users table keyed on Nom; the checkUser hook below seeks users through this index.
const char* const usersStructure = R"(database Vestrel
table SysUtil
  field Nom Text(9) required
  field CodeUtil Text(128) zerolength
  field Droits Text(255) zerolength
  index Nom primary unique: Nom
)";

// Creates the parent folders first. The ASSERT returns only from this helper, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class CompanyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        QDir().mkpath(data);
        programState() = fo::core::ProgramState();
        stationState() = fo::core::StationState();
        programState().dataFolder = data;
        programState().applicationProfile = data + "Vestrel.ini";
        stationState().dataFolder = data;
        // The station number selects the ini section "Poste : 03" that mark() reads.
        stationState().stationNumber = "03";
        fo::core::appState().automationServer = false;

        // Records each question as "title|text|buttons" and returns the queued answers in order,
        // or 0 once the queue is empty.
        hooks.ask = [this](const QString& text, const QString& title, const QString& buttons) {
            asked << title + "|" + text + "|" + buttons;
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        // Accepts only a user found by the Nom index whose CodeUtil equals the password. The
        // user's Droits become the rights text.
        hooks.checkUser = [this](fo::dao::Database& db, const QString& user, const QString& password) {
            calls << "checkUser:" + user;
            LoginResult result;
            auto users = db.OpenRecordset("SysUtil", fo::dao::dbOpenTable);
            users->setIndex("Nom");
            users->Seek("=", user);
            if (!users->NoMatch() && users->value("CodeUtil").toString() == password) {
                result.accepted = true;
                result.user = user;
                result.password = password;
                result.rightsText = users->value("Droits").toString();
            }
            return result;
        };
        // Returns windowLogin, which is not accepted unless a test sets it.
        hooks.loginWindow = [this](fo::dao::Database&) {
            calls << "loginWindow";
            return windowLogin;
        };
        hooks.loadUserRights = [this](const QString& rights) { calls << "rights:" + rights; };
        hooks.verifyApplicationLink = [this] {
            calls << "link";
            return linkReachable;
        };
        hooks.rebuildTitle = [this] { calls << "title"; };
    }
    void TearDown() override
    {
        session.CloseCompany();
        programState() = fo::core::ProgramState();
        stationState() = fo::core::StationState();
        fo::core::appState().automationServer = false;
    }

    // A company folder with its databases and "Ste.Dat"; users as name, password pairs.
    void makeCompany(const QString& folder, const QString& name, const QStringList& users = {},
        const QString& versions = "Version Soc : 1.0.00\r\nVersion Prm : 1.0.00\r\n")
    {
        QDir().mkpath(folder);
        auto& ws = fo::dao::DBEngine::instance().Workspaces();
        // Creating a database is slow; every company starts as a copy of one empty file.
        const QString empty = tmp.path() + "/empty.mdb";
        if (!QFile::exists(empty)) {
            auto structure = fo::dao::StructureReader::read(usersStructure);
            ASSERT_TRUE(structure);
            fo::dao::StructureBuilder::create(ws, empty, *structure)->Close();
        }
        ASSERT_TRUE(QFile::copy(empty, folder + "/Vestrel.mdb"));
        ASSERT_TRUE(QFile::copy(empty, folder + "/PrmEdt.mdb"));
        if (!name.isNull())
            writeFile(folder + "/Ste.Dat", name.toLatin1() + "\r\n" + versions.toLatin1());
        if (users.isEmpty())
            return;
        auto db = ws.OpenDatabase(folder + "/Vestrel.mdb");
        auto rows = db->OpenRecordset("SysUtil", fo::dao::dbOpenTable);
        // Users come as name/password pairs; a trailing odd entry is ignored. Each user gets the
        // rights "/12", seen as "rights:/12" in the calls.
        for (int i = 0; i + 1 < users.size(); i += 2) {
            rows->AddNew();
            rows->setValue("Nom", users[i]);
            rows->setValue("CodeUtil", users[i + 1]);
            rows->setValue("Droits", "/12");
            rows->Update();
        }
        rows.reset();
        db->Close();
    }

    // The station's last-company mark. Tests use '-' before the code for a closed company and '#'
    // for one still open.
    QString mark() const { return fo::core::ReadIni("Poste : 03", "DerSoc"); }
    void setMark(const QString& value) { fo::core::WriteIni("Poste : 03", "DerSoc", value); }

    QTemporaryDir tmp;
    QString data;
    CompanyHooks hooks;
    CompanySession session { hooks };
    QStringList asked;
    QList<int> answers;
    QStringList calls;
    bool linkReachable = true;
    LoginResult windowLogin;
};

TEST_F(CompanyTest, ListKeepsOnlyNamedFoldersOfValidCodes)
{
    makeCompany(data + "ACME", "Acme Construction");
    makeCompany(data + "zed", "Zed et Fils");
    // Rejection cases: a dot in the code, a code longer than eight characters, an empty Ste.Dat,
    // an empty name line, no Ste.Dat at all, and Vestrel.dat, which is a file, not a folder.
    makeCompany(data + "BAD.DIR", "Avec un point");
    makeCompany(data + "TOOLONGNAME", "Code trop long");
    makeCompany(data + "EMPTY", "");
    writeFile(data + "EMPTY/Ste.Dat", "");
    makeCompany(data + "BLANK", "");
    makeCompany(data + "NOSTE", "Sans fichier");
    QFile::remove(data + "NOSTE/Ste.Dat");
    writeFile(data + "Vestrel.dat", "Fondral\r\n");

    QStringList lines;
    for (const CompanyEntry& entry : ListCompanies(data))
        lines << entry.listText();
    EXPECT_EQ(lines, QStringList({ "ACME    \tAcme Construction", "zed     \tZed et Fils" }));

    lines.clear();
    // The excluded code is compared without regard to case: "acme" leaves ACME out.
    for (const CompanyEntry& entry : ListCompanies(data, "acme"))
        lines << entry.code;
    EXPECT_EQ(lines, QStringList({ "zed" }));
    // The code is read back from a list line by dropping the padding and the name.
    EXPECT_EQ(CodeOfListText("ACME    \tAcme Construction"), "ACME");
}

// Codes of up to eight letters, digits, '-' or '_'. Anything that could leave the data folder or
// name a drive is refused: separators, "..", a colon, a leading space, a dot.
TEST(CompanyCodeTest, OnlyPlainFolderNamesOfTheDataFolder)
{
    const struct {
        const char* code;
        bool valid;
    } cases[] = {
        { "ACME", true }, { "A-1_2", true }, { "12345678", true }, { "", false }, { "123456789", false },
        { "../X", false }, { "..", false }, { "A/B", false }, { "A\\B", false }, { "C:", false },
        { "/etc", false }, { " ACME", false }, { "A.B", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCompanyCode(c.code), c.valid) << c.code;
}

TEST(CompanyVersionTest, ParsingAndPrinting)
{
    const struct {
        const char* text;
        // Versions read as major*10000 + minor*1000 + last, so "2.1.05" gives 20000 + 1000 + 5 =
        // 21005. "2.10.00" gives 20000 + 10000 = 30000, a minor over 9 carrying into the major.
        // Text without a version gives 0.
        int version;
    } parsed[] = {
        { "Version Soc : 2.1.05", 21005 }, { "Version Soc : 2.10.00", 30000 }, { "Version Soc : 2.01", 20000 },
        { "Version Soc : 5", 5 }, { "2.1.05", 21005 }, { "Version Prm :", 0 }, { "n'importe quoi", 0 },
    };
    for (const auto& c : parsed)
        EXPECT_EQ(ParseVersion(c.text), c.version) << c.text;

    const struct {
        int version;
        const char* text;
    } printed[] = { { 21005, "2.1.05" }, { 30000, "3.0.00" }, { 10000, "1.0.00" }, { 5, "5" } };
    for (const auto& c : printed) {
        EXPECT_EQ(FormatVersion(c.version), c.text);
        EXPECT_EQ(ParseVersion(FormatVersion(c.version)), c.version);
    }
}

TEST_F(CompanyTest, VersionsOfCompanyAndReference)
{
    makeCompany(data + "ACME", "Acme", {}, "Version Soc : 2.1.05\r\nVersion Prm : 2.1.00\r\n");
    makeCompany(data + "OLD", "Ancienne", {}, "");
    EXPECT_EQ(ReadCompanyDataVersion("ACME"), 21005);
    EXPECT_EQ(ReadParamDataVersion("ACME"), 21000);
    EXPECT_EQ(ReadCompanyDataVersion("OLD"), 0); // no second line
    // A missing company and a code that fails IsCompanyCode both read as version 0.
    EXPECT_EQ(ReadCompanyDataVersion("NONE"), 0);
    EXPECT_EQ(ReadCompanyDataVersion("../ACME"), 0);

    // Without a reference every company is up to date.
    EXPECT_TRUE(CheckDatabaseVersion("OLD", hooks.ask).companyUpToDate);
    EXPECT_TRUE(asked.isEmpty());

    // Reference at Soc 2.1.05 and Prm 2.2.00. ACME's Soc version matches while its Prm version is
    // older.
    writeFile(data + "Vestrel.dat", "Fondral\r\nVersion Soc : 2.1.05\r\nVersion Prm : 2.2.00\r\n");
    VersionCheck acme = CheckDatabaseVersion("ACME", hooks.ask);
    EXPECT_TRUE(acme.companyUpToDate);
    EXPECT_FALSE(acme.paramUpToDate);
    EXPECT_TRUE(asked.isEmpty()); // the parameter version is only reported

    answers << 1; // "&Réorganiser": the caller reorganises
    // OLD reads as version 0, below the reference, so the question is asked; answer 1 returns not
    // up to date.
    EXPECT_FALSE(CheckDatabaseVersion("OLD", hooks.ask).companyUpToDate);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Mise à jour Fondral Ovardin|?#Cette société a été créée"));
    EXPECT_TRUE(asked[0].endsWith("|+&Réorganiser;-&Annuler"));

    asked.clear();
    answers << 2; // "&Annuler": loaded anyway after the warning
    // Answer 2 is followed by a warning. The queue is empty by then, so that second question gets
    // 0.
    EXPECT_TRUE(CheckDatabaseVersion("OLD", hooks.ask).companyUpToDate);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].startsWith("Avertissement|!#L'incompatibilité des versions"));
}

TEST_F(CompanyTest, VersionLinesRewrittenWithTheNameOrTheReference)
{
    writeFile(data + "Vestrel.dat", "Fondral\r\nVersion Soc : 2.1.05\r\nVersion Prm : 2.2.00\r\n");
    makeCompany(data + "ACME", "Ancien nom", {}, "Version Soc : 2.0.00\r\nVersion Prm : 2.0.00\r\n");
    makeCompany(data + "NEW", "");
    writeFile(data + "NEW/Ste.Dat", "");
    programState().companyCode = "ACME";
    programState().companyFolder = data + "ACME/";
    programState().companyName = "Acme Bâtiment";
    // The name comes from programState, while ACME's own version lines are kept.
    WriteCompanyVersions();
    EXPECT_EQ(SteDat::read(data + "ACME/Ste.Dat"),
        QStringList({ "Acme Bâtiment", "Version Soc : 2.0.00", "Version Prm : 2.0.00" }));
    // Only the Prm line changes, to the reference's 2.2.00.
    StampParamDataVersion("ACME");
    EXPECT_EQ(SteDat::read(data + "ACME/Ste.Dat"),
        QStringList({ "Acme Bâtiment", "Version Soc : 2.0.00", "Version Prm : 2.2.00" }));

    programState().companyCode = "NEW";
    programState().companyFolder = data + "NEW/";
    programState().companyName = "Nouvelle";
    // A Ste.Dat without version lines takes both lines from the reference.
    WriteCompanyVersions();
    EXPECT_EQ(SteDat::read(data + "NEW/Ste.Dat"),
        QStringList({ "Nouvelle", "Version Soc : 2.1.05", "Version Prm : 2.2.00" }));
    programState().companyCode.clear();
}

// Every opening writes the company's version lines back: a file that already holds those very
// bytes is left as it is, without a rewrite and its wait for the disk.
TEST_F(CompanyTest, VersionLinesAlreadyStoredAreNotRewritten)
{
    const QString path = data + "Ste.Dat";
    const QStringList lines { "Acme Bâtiment", "Version Soc : 2.0.00", "Version Prm : 2.0.00" };
    // The name is stored with a single byte for its accented letter and with CRLF line ends.
    const QByteArray stored = "Acme B\xE2timent\r\nVersion Soc : 2.0.00\r\nVersion Prm : 2.0.00\r\n";
    // A rewrite that replaces the file gives it a new inode. A missing file gives 0.
    auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char* name;
        QByteArray before;
        bool rewritten;
    };
    // Only identical bytes skip the rewrite; different line ends, an extra line or a name
    // differing only in case all count as changes.
    const Case cases[] = {
        { "same bytes", stored, false },
        { "same lines, other line ends", QByteArray(stored).replace("\r\n", "\n"), true },
        { "a fourth line", stored + "Reste\r\n", true },
        { "other name", QByteArray(stored).replace("Acme", "ACME"), true },
        { "empty", "", true },
    };
    for (const Case& c : cases) {
        writeFile(path, c.before);
        const ino_t before = inode();
        ASSERT_TRUE(SteDat::write(path, lines)) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(file.readAll(), stored) << c.name;
        EXPECT_EQ(inode() != before, c.rewritten) << c.name;
    }
    // A missing file is created with the same bytes.
    QFile::remove(path);
    ASSERT_TRUE(SteDat::write(path, lines));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
}

TEST_F(CompanyTest, StoredClosedMarkOpensThatCompany)
{
    makeCompany(data + "ACME", "Acme Construction");
    // A '-' mark names a closed company, which the session opens; while it is open the mark
    // becomes "#ACME".
    setMark("-ACME");
    windowLogin.accepted = true;
    session.OpenLastCompany();
    EXPECT_EQ(session.status(), CompanyOpened);
    EXPECT_EQ(programState().companyCode, "ACME");
    EXPECT_EQ(programState().companyName, "Acme Construction");
    EXPECT_EQ(mark(), "#ACME");
    EXPECT_TRUE(asked.isEmpty());
    // With no command-line user the login window is used. Its empty rights text gives "rights:",
    // then come the link check and the title.
    EXPECT_EQ(calls, QStringList({ "loginWindow", "rights:", "link", "title" }));
    ASSERT_TRUE(session.companyDatabase());
    ASSERT_TRUE(session.paramDatabase());
    fo::core::DataAccessSettings& access = fo::core::dataAccessSettings();
    EXPECT_EQ(access.companyDatabase, session.companyDatabase());
    EXPECT_TRUE(fo::core::journal().isOpen());
    EXPECT_TRUE(QFile::exists(data + "ACME/STE.JNL"));
    // Set by the test so the next lines can show that unloading also releases a shared database.
    access.sharedDatabase = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "ACME/PrmEdt.mdb");

    // Unloading releases the databases and the journal but keeps the code and the open mark. Only
    // CloseCompany writes the '-' mark.
    session.UnloadCompany();
    EXPECT_FALSE(session.companyDatabase());
    EXPECT_FALSE(access.companyDatabase);
    EXPECT_FALSE(access.sharedDatabase);
    EXPECT_FALSE(fo::core::journal().isOpen());
    EXPECT_EQ(programState().companyCode, "ACME"); // unloading keeps the code
    EXPECT_EQ(mark(), "#ACME");
    session.CloseCompany();
    EXPECT_EQ(mark(), "-ACME");
    EXPECT_FALSE(programState().companyOpen());
}

TEST_F(CompanyTest, StoredOpenMarkWarnsNamesTheCompanyAndOpensNothing)
{
    makeCompany(data + "ACME", "Acme");
    // A '#' mark means the last session did not end normally. The user is warned, nothing opens
    // and the mark is reset to '-'.
    setMark("#ACME");
    session.OpenLastCompany();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
        "Attention !|!##La précédente session de travail ne s'est@pas terminée normalement (société ACME) !"
        "@@Assurez l'intégrité de vos données en lançant l'option@de réorganisation des fichiers (menu "
        "UTILITAIRES).|-+&Ok");
    EXPECT_FALSE(programState().companyOpen());
    EXPECT_FALSE(session.companyDatabase());
    EXPECT_EQ(mark(), "-");
}

TEST_F(CompanyTest, MissingOrUnsafeCompanyOpensNothing)
{
    // X sits outside the data folder, reachable only through "../X". NODB has a Ste.Dat but no
    // company database.
    makeCompany(tmp.path() + "/X", "Hors du dossier");
    makeCompany(data + "NODB", "Sans base");
    QFile::remove(data + "NODB/Vestrel.mdb");
    // A vanished company, a missing database, an escaping path, a bare '-' and an empty mark all
    // open nothing and leave the mark as '-'.
    for (const char* stored : { "-GONE", "-NODB", "-../X", "-", "" }) {
        setMark(stored);
        session.OpenLastCompany();
        EXPECT_FALSE(programState().companyOpen()) << stored;
        EXPECT_EQ(mark(), "-") << stored;
    }
    // An unsafe company asked for on the command line is refused before any hook runs.
    stationState().commandLine = "/CH:" + data + " /DERSOC:../X";
    programState().requestedCompany = "../X";
    session.OpenLastCompany();
    EXPECT_FALSE(programState().companyOpen());
    EXPECT_FALSE(session.companyDatabase());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(CompanyTest, CommandLineUserOpensWithoutTheLoginWindow)
{
    makeCompany(data + "ACME", "Acme", { "JEAN", "PW" });
    // The requested company takes precedence over the stored mark.
    setMark("-AUTRE");
    stationState().commandLine = "/DERSOC:ACME /UTIMOT:JEAN:PW"; // as Main keeps it, shown for the test
    programState().requestedCompany = "ACME";
    programState().commandLineUser = "JEAN";
    programState().commandLinePassword = "PW";
    session.OpenLastCompany();
    EXPECT_EQ(session.status(), CompanyOpened);
    EXPECT_EQ(programState().currentUser, "JEAN");
    // The command-line user is checked by checkUser with no window, and the user's Droits "/12"
    // become the rights.
    EXPECT_EQ(calls, QStringList({ "checkUser:JEAN", "rights:/12", "link", "title" }));
    EXPECT_EQ(mark(), "#ACME");
}

TEST_F(CompanyTest, WrongCommandLinePasswordFallsBackToTheWindowAndItsRefusalCloses)
{
    makeCompany(data + "ACME", "Acme", { "JEAN", "PW" });
    stationState().commandLine = "/DERSOC:ACME";
    programState().requestedCompany = "ACME";
    programState().commandLineUser = "JEAN";
    programState().commandLinePassword = "FAUX";
    session.OpenLastCompany();
    // A wrong password falls back to the login window; its refusal leaves the company closed and
    // the mark at '-'.
    EXPECT_EQ(calls, QStringList({ "checkUser:JEAN", "loginWindow" }));
    EXPECT_FALSE(programState().companyOpen());
    EXPECT_FALSE(session.companyDatabase());
    EXPECT_EQ(mark(), "-");
}

TEST_F(CompanyTest, AutomationClientMustLogInToAProtectedCompany)
{
    fo::core::appState().automationServer = true;
    makeCompany(data + "ACME", "Acme", { "JEAN", "PW" });
    makeCompany(data + "OPEN", "Ouverte");
    // On a protected company, both an empty user and a wrong password fail.
    EXPECT_EQ(session.OpenCompanyAs("ACME", "", ""), CompanyFailed);
    EXPECT_FALSE(programState().companyOpen());
    EXPECT_EQ(session.OpenCompanyAs("ACME", "JEAN", "FAUX"), CompanyFailed);
    EXPECT_FALSE(calls.contains("loginWindow")); // an automation client is never shown a window
    EXPECT_EQ(session.OpenCompanyAs("ACME", "JEAN", "PW"), CompanyOpened);
    EXPECT_EQ(programState().currentUser, "JEAN");
    EXPECT_EQ(mark(), ""); // the mark belongs to the program at the keyboard
    session.UnloadCompany();
    session.CloseCompany();
    // A company without users opens with no current user.
    EXPECT_EQ(session.OpenCompanyAs("OPEN", "", ""), CompanyOpened);
    EXPECT_EQ(programState().currentUser, "");
}

// A restore killed after it moved the company aside and before the restored folder took its
// place: the next opening finds the company as it was.
TEST_F(CompanyTest, ACompanyLeftAsideByAKilledRestoreOpens)
{
    fo::core::appState().automationServer = true;
    makeCompany(data + "OPEN", "Ouverte");
    // The company lies under OPEN.old and an empty OPEN.rst stands in its way; the opening moves
    // the company back under its own name.
    ASSERT_TRUE(QDir().rename(data + "OPEN", data + "OPEN.old"));
    QDir().mkpath(data + "OPEN.rst");
    EXPECT_EQ(session.OpenCompanyAs("OPEN", "", ""), CompanyOpened);
    EXPECT_TRUE(QFileInfo::exists(data + "OPEN/Vestrel.mdb"));
    EXPECT_FALSE(QFileInfo::exists(data + "OPEN.old"));
}

TEST_F(CompanyTest, WithoutALoginWindowOnlyAnUnprotectedCompanyOpens)
{
    hooks.loginWindow = nullptr;
    makeCompany(data + "ACME", "Acme", { "JEAN", "PW" });
    // The single user of PASS has an empty password, so this company opens without a login window.
    makeCompany(data + "PASS", "Mot de passe vide", { "        Z", "" });
    programState().companyCode = "ACME";
    EXPECT_EQ(session.OpenCompany(true), CompanyFailed);
    programState().companyCode = "PASS";
    EXPECT_EQ(session.OpenCompany(true), CompanyOpened);
}

TEST_F(CompanyTest, DatabaseErrorAsksAndRecordsTheError)
{
    makeCompany(data + "ACME", "Acme");
    // 4096 bytes of 'x' make the company database unreadable.
    writeFile(data + "ACME/Vestrel.mdb", QByteArray(4096, 'x'));
    programState().companyCode = "ACME";
    // Answer 1, Abandonner, fails the opening. The error is recorded under "Ole", "Erreur" with
    // the prefix "OuvreSte_1: ".
    answers << 1;
    EXPECT_EQ(session.OpenCompany(true), CompanyFailed);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("ATTENTION|!#Une Erreur est survenue à l'ouverture de la Société."));
    EXPECT_TRUE(asked[0].endsWith("|-+&Abandonner;&Poursuivre"));
    EXPECT_TRUE(fo::core::ReadIni("Ole", "Erreur").startsWith("OuvreSte_1: "));
    // Answer 2, Poursuivre, goes on and reports CompanyOpenedAfterError.
    answers << 2;
    EXPECT_EQ(session.OpenCompany(true), CompanyOpenedAfterError);
}

TEST_F(CompanyTest, AnUnreachableMasterApplicationFailsTheOpening)
{
    makeCompany(data + "ACME", "Acme");
    programState().companyCode = "ACME";
    linkReachable = false;
    // The refused link also releases the company database; the next opening succeeds once the link
    // is reachable.
    EXPECT_EQ(session.OpenCompany(), CompanyFailed);
    EXPECT_FALSE(session.companyDatabase());
    linkReachable = true;
    EXPECT_EQ(session.OpenCompany(), CompanyOpened);
}

// A link check that throws fails the opening as one that says no: nothing of the company is
// left loaded under a failed status.
TEST_F(CompanyTest, ALinkCheckThatThrowsLeavesNoCompanyLoaded)
{
    makeCompany(data + "ACME", "Acme");
    programState().companyCode = "ACME";
    // RuntimeError stands for a failing path check inside the hook.
    hooks.verifyApplicationLink = []() -> bool { throw fo::vb::RuntimeError(3044, "Chemin non valide."); };
    EXPECT_EQ(session.OpenCompany(), CompanyFailed);
    EXPECT_FALSE(session.companyDatabase());
    EXPECT_FALSE(fo::core::dataAccessSettings().companyDatabase);
}

TEST_F(CompanyTest, MissingParameterDatabaseIsCopiedFromTheDataFolder)
{
    makeCompany(data + "ACME", "Acme");
    // The parameter database exists only at the data root, so the opening must copy it into the
    // company folder.
    QFile::rename(data + "ACME/PrmEdt.mdb", data + "PrmEdt.mdb");
    programState().companyCode = "ACME";
    EXPECT_EQ(session.OpenCompany(), CompanyOpened);
    EXPECT_TRUE(QFile::exists(data + "ACME/PrmEdt.mdb"));
    EXPECT_EQ(calls, QStringList({ "link", "title" })); // without login: no window, no mark
    EXPECT_EQ(mark(), "");
}

// On a nearly full disk the opening fails with the disk's reason naming the file, and leaves no
// half-copied database behind for the next opening to take for the company's.
TEST_F(CompanyTest, ANearlyFullDiskFailsTheOpeningWithItsReasonNamingTheFile)
{
    makeCompany(data + "ACME", "Acme");
    ASSERT_TRUE(QFile::rename(data + "ACME/PrmEdt.mdb", data + "PrmEdt.mdb"));
    programState().companyCode = "ACME";
    {
        // The size limit is half the source file, so the copy fails partway through.
        fotest::ScopedFileSizeLimit limit(QFileInfo(data + "PrmEdt.mdb").size() / 2);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(session.OpenCompany(), CompanyFailed);
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Le disque est plein")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QDir::toNativeSeparators(data + "ACME/PrmEdt.mdb"))) << asked[0].toStdString();
    EXPECT_FALSE(session.companyDatabase());
    // The pattern also matches hidden files, so no temporary copy may remain.
    EXPECT_EQ(QDir(data + "ACME").entryList({"*PrmEdt*"}, QDir::Files | QDir::Hidden), QStringList());
    // Room again: the next opening copies it whole.
    asked.clear();
    EXPECT_EQ(session.OpenCompany(), CompanyOpened);
    EXPECT_TRUE(asked.isEmpty()) << asked.join("\n").toStdString();
    // The copy made on the next opening has the source's full size.
    EXPECT_EQ(QFileInfo(data + "ACME/PrmEdt.mdb").size(), QFileInfo(data + "PrmEdt.mdb").size());
}

TEST_F(CompanyTest, LoadingAfterOpeningRunsInOrderAndReorganisesAnOutdatedCompany)
{
    // The company, at 1.0.00, is older than the reference's 1.1.00, so loading must reorganise it.
    makeCompany(data + "ACME", "Acme", {}, "Version Soc : 1.0.00\r\n");
    writeFile(data + "Vestrel.dat", "Fondral\r\nVersion Soc : 1.1.00\r\nVersion Prm : 1.0.00\r\n");
    programState().companyCode = "ACME";
    // Makes a hook that only records its name, so the test can check the order of calls.
    auto record = [this](const char* name) { return [this, name] { calls << name; }; };
    hooks.showUtilityMenus = record("menus");
    hooks.closeSourceAppRecordsets = record("closeSources");
    hooks.setListRestriction = [this](bool restricted) { calls << (restricted ? "restricted" : "free"); };
    hooks.hasRight = [](int right) { return right != 2; };
    hooks.initPreferences = record("prefs");
    hooks.buildOutputChoice = record("outputs");
    hooks.generateOptionMenu = record("options");
    hooks.showCalendarAlarms = record("alarms");
    hooks.purgeHistory = record("purge");
    // The columns of an earlier release's file come after its reorganisation, before any use.
    hooks.upgradeCompany = record("upgrade");
    StartupServices services;
    services.reorganisation = [this](bool force, bool) { calls << (force ? "reorg:forced" : "reorg"); };
    // Answer 1 takes the Réorganiser choice of the version question, which calls for the forced
    // reorganisation.
    answers << 1;
    TraitementChargement(hooks, services);
    // Order expected: menus, closing the source recordsets, forced reorganisation, the upgrade,
    // the list restriction set to restricted under this hasRight, then the remaining loading
    // hooks.
    EXPECT_EQ(calls, QStringList({ "menus", "closeSources", "reorg:forced", "upgrade", "restricted", "prefs", "outputs",
                         "options", "alarms", "purge" }));
}

TEST_F(CompanyTest, NewCompanyFolderFromTheReferenceFiles)
{
    makeCompany(data + "REF", "Référence");
    QFile::copy(data + "REF/Vestrel.mdb", data + "Vestrel.mdb");
    QFile::copy(data + "REF/PrmEdt.mdb", data + "PrmEdt.mdb");
    writeFile(data + "Vestrel.dat", "Fondral\r\nVersion Soc : 1.0.00\r\nVersion Prm : 1.0.00\r\n");
    // An empty string means the folder was created; otherwise the reason for refusal is returned.
    EXPECT_EQ(CreateCompanyFolder(data, "NEW", "Nouvelle SARL"), "");
    EXPECT_EQ(SteDat::read(data + "NEW/Ste.Dat"),
        QStringList({ "Nouvelle SARL", "Version Soc : 1.0.00", "Version Prm : 1.0.00" }));
    EXPECT_TRUE(QFile::exists(data + "NEW/Vestrel.mdb"));
    EXPECT_NE(CreateCompanyFolder(data, "NEW", "Encore"), ""); // never overwritten
    // An escaping code is refused, and nothing is created outside the data folder.
    EXPECT_NE(CreateCompanyFolder(data, "../OUT", "Dehors"), "");
    EXPECT_FALSE(QDir(tmp.path() + "/OUT").exists());
}

// A new company on a nearly full disk: refused with the disk's reason naming the database, and
// no half-made folder left for a later opening to take for a company.
TEST_F(CompanyTest, ANewCompanyOnAFullDiskSaysSoAndLeavesNoFolder)
{
    makeCompany(data + "REF", "Référence");
    QFile::copy(data + "REF/Vestrel.mdb", data + "Vestrel.mdb");
    QFile::copy(data + "REF/PrmEdt.mdb", data + "PrmEdt.mdb");
    writeFile(data + "Vestrel.dat", "Fondral\r\nVersion Soc : 1.0.00\r\nVersion Prm : 1.0.00\r\n");
    QString refused;
    {
        // Half the size of Vestrel.mdb, so copying it fails partway through.
        fotest::ScopedFileSizeLimit limit(QFileInfo(data + "Vestrel.mdb").size() / 2);
        ASSERT_TRUE(limit.ok());
        refused = CreateCompanyFolder(data, "NEW", "Nouvelle SARL");
    }
    EXPECT_TRUE(refused.contains("Le disque est plein") && refused.contains("Vestrel.mdb")) << refused.toStdString();
    // Not even the folder remains.
    EXPECT_FALSE(QFileInfo::exists(data + "NEW"));
}

} // namespace

namespace {

// Child: the rounds' root, the reference, the number of rounds, this station's letter. Each round
// both stations meet, then copy the missing database at once; the rounds that failed, as exit code.
int copyMissingDatabaseChild(const QStringList& args)
{
    // The arguments are the rounds root, the reference, the number of rounds and this station's
    // letter, "a" or "b"; the other station's letter is derived from it.
    const QString root = args.at(0), reference = args.at(1), me = args.at(3), other = me == "a" ? "b" : "a";
    int failed = 0;
    for (int round = 0; round < args.at(2).toInt(); ++round) {
        const QString folder = root + "/" + QString::number(round) + "/";
        // Announces this station in the round's folder before waiting for the other.
        QFile(folder + "ready-" + me).open(QIODevice::WriteOnly);
        // A busy wait bounded at 20,000,000 checks, so a partner that never comes cannot hang the
        // child.
        for (int wait = 0; wait < 20000000 && !QFileInfo::exists(folder + "ready-" + other); ++wait) {
        }
        // A non-empty reason counts as a failed round and is printed to stderr, which the parent
        // shows on failure.
        if (const QString refused = CopyMissingDatabase(reference, folder, "PrmEdt.mdb"); !refused.isEmpty()) {
            ++failed;
            fprintf(stderr, "round %d: %s\n", round, refused.toUtf8().constData());
        }
    }
    return failed;
}

} // namespace

// Registers the child under the name the test below passes to childArguments.
FO_CHILD_MAIN(copy_missing_database, copyMissingDatabaseChild);

namespace {

// Two stations open a company lacking its parameter base at the same moment: each opens it (the
// other's copy is no failure), the base is whole, no temporary copy is left.
TEST(CompanyDatabaseCopy, TwoStationsCopyingAMissingBaseAtOnceBothGoOn)
{
    QTemporaryDir tmp;
    const QString reference = tmp.path() + "/PrmEdt.mdb";
    // 1 MiB whose bytes vary with position, so a truncated or shifted copy cannot compare equal to
    // the reference.
    QByteArray bytes(1 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    writeFile(reference, bytes);
    // Forty rounds, each in a fresh folder, to give the two copies many chances to overlap.
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round)
        QDir().mkpath(tmp.path() + "/rounds/" + QString::number(round));
    QProcess a, b;
    a.start(fotest::selfExecutable(), fotest::childArguments("copy_missing_database", {tmp.path() + "/rounds", reference, QString::number(rounds), "a"}));
    b.start(fotest::selfExecutable(), fotest::childArguments("copy_missing_database", {tmp.path() + "/rounds", reference, QString::number(rounds), "b"}));
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    // The exit codes add up to the number of failed rounds across both stations.
    EXPECT_EQ(a.exitCode() + b.exitCode(), 0) << a.readAllStandardError().toStdString() << b.readAllStandardError().toStdString();
    for (int round = 0; round < rounds; ++round) {
        const QString folder = tmp.path() + "/rounds/" + QString::number(round);
        QFile copy(folder + "/PrmEdt.mdb");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << round;
        EXPECT_TRUE(copy.readAll() == bytes) << round;
        // Only the finished PrmEdt.mdb remains; hidden files are included, so no temporary copy is
        // left.
        EXPECT_EQ(QDir(folder).entryList({"*PrmEdt*"}, QDir::Files | QDir::Hidden), QStringList {"PrmEdt.mdb"}) << round;
    }
}

} // namespace
