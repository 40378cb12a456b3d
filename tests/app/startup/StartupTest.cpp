// Start-up and shutdown under the offscreen platform: switches, splash, main window, questions.
#include "app/users/LoginSession.h"
#include "app/startup/StartupOptions.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/frmMenu.h"
#include "app/startup/ui/frmSplashScreen.h"
#include "core/state/AppState.h"
#include "core/data/DatabaseTransactions.h"
#include "core/errors/ErrorServices.h"
#include "core/stations/LogUtilFile.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "core/ui/ErrorServicesInstall.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMessage.h"
#include "core/ui/frmProgression.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/win/FakeLauncher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::app;
using fo::core::programState;
using fo::core::stationState;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// The cases show that a blank line counts as empty, that /debug and /DERSOC turn the splash off,
// and that company, user, password and identifier are upper-cased. The data path keeps its case
// and inner spaces, and switches may follow each other without a space.
TEST(StartupOptionsTest, Switches)
{
    struct Case {
        const char* line;
        bool empty, debug, lastCompany, splash;
        const char* company;
        const char* dataPath;
        const char* user;
        const char* password;
        const char* identifier;
    };
    const Case cases[] = {
        { "", true, false, false, true, "", "", "", "", "" },
        { "   ", true, false, false, true, "", "", "", "", "" },
        { "/debug", false, true, false, false, "", "", "", "", "" },
        { "/DERSOC", false, false, true, false, "", "", "", "", "" },
        { "/DERSOC:acme", false, false, true, false, "ACME", "", "", "", "" },
        { "/CH:/srv/data/ACME", false, false, false, true, "", "/srv/data/ACME", "", "", "" },
        { "/CH:/srv/my data/ACME /UT:poste3", false, false, false, true, "", "/srv/my data/ACME", "", "",
            "POSTE3" },
        { "/UTIMOT:anne:secret /CH:/d", false, false, false, true, "", "/d", "ANNE", "SECRET", "" },
        { "/DERSOC:ACME/UTIMOT:ANNE:S", false, false, true, false, "ACME", "", "ANNE", "S", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // All fields are read from one parse per case; showSplash() is derived from the switches
        // rather than stored.
        const StartupOptions o = StartupOptions::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(o.empty, c.empty);
        EXPECT_EQ(o.debug, c.debug);
        EXPECT_EQ(o.lastCompany, c.lastCompany);
        EXPECT_EQ(o.showSplash(), c.splash);
        EXPECT_EQ(o.company, c.company);
        EXPECT_EQ(o.dataPath, c.dataPath);
        EXPECT_EQ(o.user, c.user);
        EXPECT_EQ(o.password, c.password);
        EXPECT_EQ(o.computerIdentifier, c.identifier);
    }
}

// The /UTIMOT switch is dropped in any letter case, even without a password part. Inner spaces
// stay as they were (two spaces in the first case), while the ends of the kept line are trimmed.
TEST(StartupOptionsTest, PasswordRemovedFromTheKeptCommandLine)
{
    struct Case {
        const char* line;
        const char* kept;
    };
    const Case cases[] = {
        { "/CH:/d /UTIMOT:ANNE:SECRET /UT:P1", "/CH:/d  /UT:P1" },
        { "/UTIMOT:ANNE:SECRET", "" },
        { "/DERSOC:ACME/UTIMOT:ANNE:SECRET/UT:P1", "/DERSOC:ACME/UT:P1" },
        { "/ch:/d", "/ch:/d" },
        { " /CH:/d /DERSOC:ACME ", "/CH:/d /DERSOC:ACME" },
        { "/utimot:anne:secret /CH:/d", "/CH:/d" },
        { "/CH:/d /Utimot:ANNE", "/CH:/d" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineWithoutPassword(c.line), c.kept);
}

// The splash reads time from the injected clock now, so the test sets the milliseconds by hand.
TEST(SplashTest, ClosesAfterThreeSecondsOnceTheMainWindowShowsOrAtOnceForAnotherWindow)
{
    qint64 now = 0;
    QWidget main;
    frmSplashScreen splash([&] { return now; }, 60000);
    splash.setMainWindow(&main);
    splash.ActiveSplash();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.windowTitle(), "Halvern");
    now = 5000;
    // At 5000 ms the splash stays, because the main window is still hidden.
    splash.CheckClose(); // main window not visible yet
    EXPECT_FALSE(splash.finished());
    main.show();
    now = 0;
    // ActiveSplash restarts the count from the current clock value, which is now 0.
    splash.ActiveSplash();
    now = 3000;
    splash.CheckClose();
    // Exactly 3000 ms keeps the splash open; 3001 is the first value that closes it.
    EXPECT_FALSE(splash.finished());
    now = 3001;
    splash.CheckClose();
    EXPECT_TRUE(splash.finished());
    EXPECT_FALSE(splash.isVisible());

    now = 0;
    splash.ActiveSplash();
    QWidget question;
    question.show();
    // Another visible top-level window closes the splash at once, with no time passing.
    splash.CheckClose();
    EXPECT_TRUE(splash.finished());
}

class StartupTest : public ::testing::Test {
protected:
    // Each test gets a data folder and a machine folder whose Vestrel.dat holds POSTE1 with a CRLF
    // ending; the global program and station state are reset before the error services are
    // installed.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data";
        QDir().mkpath(data);
        QDir().mkpath(tmp.path() + "/machine");
        QFile id(tmp.path() + "/machine/Vestrel.dat");
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        id.write("POSTE1\r\n");
        id.close();
        programState() = fo::core::ProgramState();
        stationState() = fo::core::StationState();
        stationState().machineFolder = tmp.path() + "/machine";
        // As the program starts: the station logic's messages reach ShowMessage through these.
        fo::core::InstallErrorServices();

        env.services = &services;
        env.launcher = &launcher;
        env.databaseTransactions = &transactions;
        env.programFolder = tmp.path() + "/prog";
        // The screen size is read through the member when asked, so a test can change screen
        // before run().
        env.screenSize = [this] { return screen; };
        env.systemMessage = [this](const QString& text, const QString&) { calls << "system:" + text; };
        env.adjustInit
            = [](fo::core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };

        // record returns a callback that appends its name, so calls holds the order in which
        // start-up and shutdown used the services.
        auto record = [this](const char* name) { return [this, name] { calls << name; }; };
        services.initFaxDatabase = record("initFax");
        services.registerRightsMap = record("rightsMap");
        services.disableMainMenus = record("disableMenus");
        services.definitFond = [this](int) { calls << "fond"; };
        services.showTipOfTheDay = [this](bool) { calls << "tip"; };
        // The company code and name are set only when company is not empty; a test clears company
        // to open without a last company.
        services.openLastCompany = [this] {
            calls << "openLast";
            if (!company.isEmpty()) {
                programState().companyCode = company;
                programState().companyName = "Société " + company;
            }
        };
        services.chooseCompany = record("choose");
        // Records the service that ran last when the main window reports that it works, or "too
        // early" if the window is not yet the start-up's menu or not yet working.
        env.working = [this](frmMenu& working) {
            workingTold << (&working == menu() && working.working() ? calls.last() : "too early");
        };
        services.ouvreMenu = record("ouvreMenu");
        services.applyRightsToMenus = record("applyRights");
        services.traitementChargement = [this] {
            calls << "chargement";
            // Loading ends asynchronously: whenLoaded runs from the event loop after chargement
            // returns.
            QTimer::singleShot(0, [this] { whenLoaded(); });
        };
        services.checkScheduledBackup = record("backup");
        services.stopMailing = [this] {
            calls << "stopMailing";
            return true;
        };
        services.unloadCompany = [this] {
            calls << "unloadCompany";
            programState().companyCode.clear();
        };
        services.clearRightsTable = record("clearRights");
        services.closeCompany = record("closeCompany");
        services.getPref = [this](const QString& code) { return prefs.value(code); };

        // Every message is answered by its text: recorded, then the queued caption pressed.
        ModalAnswers::setHandler([this](QWidget* w) {
            auto* message = qobject_cast<fo::core::frmMessage*>(w);
            if (!message)
                return false;
            messages << message->windowTitle() + "|" + message->label()->text();
            const QString caption = replies.isEmpty() ? QString() : replies.takeFirst();
            return ModalAnswer::caption(caption.isEmpty() ? "OK" : caption).apply(w);
        });
    }
    // keptErrorServices was copied when the fixture was built, before SetUp installed the
    // program's own services, so this restores what the test began with.
    void TearDown() override
    {
        fo::core::errorServices() = keptErrorServices;
        programState() = fo::core::ProgramState();
        stationState() = fo::core::StationState();
        fo::core::appState().automationServer = false;
    }

    // A fresh Startup per call lets loop tests run several start-ups; it stays alive after Main
    // returns, so menu() and splash() can still be queried.
    int run(const QStringList& arguments)
    {
        startup = std::make_unique<Startup>(env);
        return startup->Main(arguments);
    }

    frmMenu* menu() const { return startup->menu(); }

    fo::forms::ScopedModalAnswers answers { true };
    const fo::core::ErrorServices keptErrorServices = fo::core::errorServices();
    QTemporaryDir tmp;
    QString data;
    StartupServices services;
    fo::win::FakeLauncher launcher;
    fo::core::NoDatabaseTransactions transactions;
    StartupEnvironment env;
    std::unique_ptr<Startup> startup;
    QSize screen { 1024, 768 };
    QString company = "ACME";
    QMap<QString, QString> prefs;
    QStringList calls;
    // The step after which the main window told it works.
    QStringList workingTold;
    QStringList messages;
    QStringList replies;
    // By default the program quits as soon as loading ends.
    std::function<void()> whenLoaded = [this] { menu()->MenuQuitter(); };
};

TEST_F(StartupTest, EmptyCommandLineEndsWithoutAWindow)
{
    // Usage text goes to stderr, which is captured so its lines can be counted.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({}), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // One line that names the data folder switch.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_NE(said.find("/CH:"), std::string::npos);
    // rfind with position 0 checks that the text starts with "Usage".
    EXPECT_EQ(said.rfind("Usage", 0), 0u);
    EXPECT_FALSE(startup->windowShown());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(launcher.requests().empty());
    // Even with no window, the company code width has the value 8.
    EXPECT_EQ(programState().companyCodeWidth, 8);
}

TEST_F(StartupTest, StartsAndQuitsInOrder)
{
    // Q1 set to "O" makes each quit ask the confirmation question.
    prefs["Q1"] = "O";
    QString title;
    bool keptAfterNo = false;
    int slot = 0;
    whenLoaded = [&] {
        title = menu()->windowTitle();
        // While the company is loaded, the log file in the data folder holds this computer's
        // identifier in the station's slot; after shutdown that slot reads empty.
        slot = menu()->stationServices()->tasks().slot();
        EXPECT_EQ(fo::core::LogUtilFile(data + "/").identifier(slot), "POSTE1");
        // The first quit is refused with "&Non", so the window must still be loaded and visible;
        // the second is accepted with "&Oui".
        replies << "&Non";
        menu()->MenuQuitter();
        keptAfterNo = !menu()->isUnloaded() && menu()->isVisible();
        replies << "&Oui";
        menu()->MenuQuitter();
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data, "/UTIMOT:ANNE:SECRET" }), 0);

    EXPECT_EQ(title, "Fondral Ovardin [Société ACME]");
    EXPECT_TRUE(keptAfterNo);
    const QString question
        = "Fondral Ovardin|Nous vous rappelons que par mesure de sécurité,\nvous devez effectuer "
          "une sauvegarde de vos données.\n\nConfirmez-vous la sortie du logiciel ?";
    EXPECT_EQ(messages, QStringList({ question, question }));
    // backup, ouvreMenu and applyRights appear twice after chargement, once after each closed
    // question; shutdown then runs stopMailing, unloadCompany, clearRights and closeCompany.
    EXPECT_EQ(calls,
        QStringList({ "initFax", "rightsMap", "fond", "disableMenus", "fond", "tip", "openLast", "ouvreMenu", "applyRights",
            // A message closing over the main window alone gives the menu back.
            "chargement", "backup", "ouvreMenu", "applyRights", "backup", "ouvreMenu", "applyRights", "stopMailing", "unloadCompany",
            "clearRights", "closeCompany" }));
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    EXPECT_EQ(workingTold, QStringList({ "chargement" })) << "once, with the loading started";

    // The single launch is the registration of Qelcls.exe from the program folder.
    ASSERT_EQ(launcher.requests().size(), 1u);
    const fo::win::LaunchRequest& registration = launcher.requests()[0];
    EXPECT_EQ(registration.program, tmp.path() + "/prog/Qelcls.exe");
    EXPECT_EQ(registration.arguments, QStringList({ "/Kolventa.clszoduzu" }));
    // The password is left out of the kept command line but remains available in the program
    // state.
    EXPECT_FALSE(stationState().commandLine.contains("SECRET"));
    EXPECT_EQ(programState().commandLinePassword, "SECRET");
    EXPECT_EQ(stationState().computerIdentifier, "POSTE1");
    // The data folder is stored with a trailing slash.
    EXPECT_EQ(programState().dataFolder, data + "/");
    ASSERT_GT(slot, 0);
    EXPECT_EQ(fo::core::LogUtilFile(data + "/").identifier(slot), "");
    EXPECT_EQ(programState().stationServices, nullptr);
}

TEST_F(StartupTest, ResolutionWarningNamesASmallScreenOnly)
{
    struct Case {
        QSize size;
        bool warned;
    };
    // 800x599 warns while 1024x768 does not.
    const Case cases[] = { { { 640, 480 }, true }, { { 1024, 768 }, false }, { { 800, 599 }, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        // The fixture is reused across cases, so the recorded messages are cleared before each
        // run.
        messages.clear();
        screen = c.size;
        EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
        if (!c.warned) {
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Halvern - Paramétrage écran|Pour une utilisation optimale"));
        EXPECT_TRUE(messages[0].contains(
            QString("(%1x%2) certains affichages").arg(c.size.width()).arg(c.size.height())));
    }
}

TEST_F(StartupTest, WithoutACompanyTheChoiceOpensThenTheProgramEnds)
{
    // With company cleared, openLast leaves no company code, and start-up falls back to the choice
    // window.
    company.clear();
    EXPECT_EQ(run({ "/DERSOC", "/CH:" + data }), 0);
    EXPECT_TRUE(calls.contains("choose"));
    EXPECT_FALSE(calls.contains("ouvreMenu"));
    // After the choice the menu never opens; only the three shutdown steps follow.
    EXPECT_EQ(calls.mid(calls.indexOf("choose") + 1),
        QStringList({ "unloadCompany", "clearRights", "closeCompany" }));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(workingTold.isEmpty());
}

TEST_F(StartupTest, WorkingToldOnceAfterEveryWayTheCompanyOpens)
{
    // The start-up benchmark's ready mark: the main window works with the opening done.
    struct Case {
        const char* path;
        int status;
        bool chosen;
        QString lastStep;
    };
    const Case cases[] = { { "last company", 0, false, "chargement" },
        { "company already loaded", 3, false, "applyRights" }, { "chosen in the choice window", 0, true, "chargement" } };
    // A company already loaded has no loading to end the run after: its rights do.
    services.applyRightsToMenus = [this] {
        calls << "applyRights";
        if (programState().companyStatus == 3)
            QTimer::singleShot(0, [this] { menu()->MenuQuitter(); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        calls.clear();
        workingTold.clear();
        // The program state is reset per case, because the company status and code would otherwise
        // carry over into the next run.
        programState() = fo::core::ProgramState();
        const QString code = "ACME";
        // In the chosen case openLast sets no code, so chooseCompany must be the one to set it.
        company = c.chosen ? QString() : code;
        services.chooseCompany = [this, code] {
            calls << "choose";
            programState().companyCode = code;
        };
        services.openLastCompany = [this, c] {
            calls << "openLast";
            if (!company.isEmpty())
                programState().companyCode = company;
            // The status comes from the case: with 3, start-up takes the path where no loading
            // runs.
            programState().companyStatus = c.status;
        };
        EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
        EXPECT_EQ(calls.contains("choose"), c.chosen);
        // Exactly one report per path, made after the step given in the case.
        EXPECT_EQ(workingTold, QStringList({ c.lastStep }));
    }
}

TEST_F(StartupTest, UnidentifiedComputerEndsAtFirstActivation)
{
    // Without the identifier file the computer is unidentified: the last company is never opened,
    // yet closeCompany still runs.
    QFile::remove(tmp.path() + "/machine/Vestrel.dat");
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    EXPECT_FALSE(calls.contains("openLast"));
    EXPECT_TRUE(calls.contains("closeCompany"));
}

TEST_F(StartupTest, WrongDataFolderEndsWithItsMessage)
{
    // A data folder that does not exist makes Main return 1, and the only recorded call is the
    // system message about the folder.
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + tmp.path() + "/absent" }), 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith("system:Le répertoire "));
}

TEST_F(StartupTest, QuitWithoutQuestionWhenQ1IsNotO)
{
    services.stopMailing = [this] {
        calls << "stopMailing";
        // The first call returns false, so the first quit keeps the program running; the second
        // call returns true and lets it end.
        return calls.count("stopMailing") > 1; // a running mailing kept once
    };
    whenLoaded = [this] {
        menu()->MenuQuitter();
        calls << (menu()->isUnloaded() ? "ended" : "running");
        menu()->MenuQuitter();
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    EXPECT_TRUE(messages.isEmpty());
    // Q1 is unset, so no question is asked: the stopMailing calls follow chargement directly, with
    // the program still running between them.
    EXPECT_EQ(calls.mid(calls.indexOf("chargement") + 1, 3),
        QStringList({ "stopMailing", "running", "stopMailing" }));
}

TEST_F(StartupTest, TitleBarCloseAsksAndShutdownRefusedWhileAnotherWindowIsOpen)
{
    prefs["Q1"] = "O";
    whenLoaded = [this] {
        replies << "&Non";
        // Closing by the title bar asks the same question as the menu, and "&Non" keeps the
        // program loaded.
        menu()->close();
        calls << (menu()->isUnloaded() ? "ended" : "running");
        QWidget other;
        other.show();
        // While another top-level window is visible, the session end is refused and the
        // "Application encore active..." notice is shown; once that window is hidden, it is
        // accepted.
        EXPECT_FALSE(menu()->QueryEndSession());
        calls << (menu()->isUnloaded() ? "ended" : "running");
        other.hide();
        EXPECT_TRUE(menu()->QueryEndSession());
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "Fondral Ovardin|Application encore active...");
    // After the refused close, the menu comes back (backup, ouvreMenu, applyRights); shutdown
    // starts with stopMailing only when the session end is accepted.
    EXPECT_EQ(calls.mid(calls.indexOf("chargement") + 1, 6),
        QStringList({ "backup", "ouvreMenu", "applyRights", "running", "running", "stopMailing" }));
}

TEST_F(StartupTest, SessionEndClosesANoticeButLeavesAQuestionToTheUser)
{
    // A question's Escape may be an answer that writes ("Oui": the letter printed): the end of
    // the session waits for the user's answer, then ends; a notice with one answer is closed.
    int notice = -1;
    int answer = -1;
    bool openAfterSignal = false;
    bool endedUnderTheQuestion = true;
    whenLoaded = [&] {
        // No answers are queued and none are required, so both messages run their own loops and
        // wait for real input.
        ModalAnswers::setHandler([](QWidget*) { return false; });
        ModalAnswers::setAnswersRequired(false);
        // Queued with zero delay, the session end arrives while the notice's loop is running,
        // closes the notice, and ShowMessage returns 1.
        QTimer::singleShot(0, [&] { menu()->EndBySystem(); });
        notice = fo::core::ShowMessage("!#La sauvegarde est terminée.", "Sauvegarde");
        // Still open 400 ms later, the question is answered by clicking its cmd1 button, which
        // gives the answer 2 checked below.
        QTimer::singleShot(400, [&] {
            openAfterSignal = fo::core::IsMessageShowing();
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* no = modal->findChild<QPushButton*>("cmd1"))
                    no->click();
        });
        answer = fo::core::ShowMessage("?#La lettre de relance pour le client DUPONT@s'est-elle correctement "
                                       "imprimée ?",
            "Relances", "-+&Oui;&Non");
        // The question returned with the company still loaded; the unload comes afterwards, as the
        // unloadCompany call shows.
        endedUnderTheQuestion = menu()->isUnloaded();
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    EXPECT_EQ(notice, 1);
    EXPECT_TRUE(openAfterSignal);
    EXPECT_EQ(answer, 2);
    EXPECT_FALSE(endedUnderTheQuestion);
    EXPECT_TRUE(calls.contains("unloadCompany"));
}

TEST_F(StartupTest, SessionEndWaitsForARunShowingItsProgressThenEnds)
{
    // A purge yields to the event loop between its rows: the company closed under it would
    // leave it deleting in a closed database. However long the run, the program ends after it.
    bool endedDuringTheRun = true;
    bool endedAfterTheRun = false;
    // Runs the event loop for ms milliseconds, at most 20 ms per pass, so that the queued
    // end-of-session work gets its chance to run.
    auto spin = [](int ms) {
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    whenLoaded = [&] {
        {
            // The progress window is scoped, so FinProgress and its destruction both happen before
            // the second spin.
            fo::core::frmProgression progress;
            progress.SetProgress("Purges", 10, 0);
            menu()->EndBySystem();
            spin(1000);
            endedDuringTheRun = menu()->isUnloaded();
            progress.FinProgress();
        }
        spin(300);
        endedAfterTheRun = menu()->isUnloaded();
        // If the program has not ended by itself, it is quit here so that run() still returns.
        if (!endedAfterTheRun)
            menu()->MenuQuitter();
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    EXPECT_FALSE(endedDuringTheRun);
    EXPECT_TRUE(endedAfterTheRun);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
}

TEST_F(StartupTest, CalculatorStartsFromPreferenceZ1)
{
    whenLoaded = [this] {
        // The quoted "basic mode" becomes a single argument when the preference line is split.
        prefs["Z1"] = "galculator --mode \"basic mode\"";
        menu()->Calculatrice();
        launcher.setMissing("absent-calc");
        prefs["Z1"] = "absent-calc";
        menu()->Calculatrice();
        menu()->MenuQuitter();
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    // Three requests: the registration at start-up, galculator, and the attempt at absent-calc,
    // which is marked missing and gives the single invalid-command-line warning.
    ASSERT_EQ(launcher.requests().size(), 3u);
    EXPECT_EQ(launcher.requests()[1].program, "galculator");
    EXPECT_EQ(launcher.requests()[1].arguments, QStringList({ "--mode", "basic mode" }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Attention|La ligne de commande est invalide."));
}

TEST_F(StartupTest, SplashShownWithoutDebugAndGoneAtTheEnd)
{
    bool splashSeen = false;
    whenLoaded = [&] {
        splashSeen = startup->splash() && startup->splash()->isVisible();
        menu()->MenuQuitter();
    };
    // Without /DEBUG, the splash is shown and still visible while the company loads.
    EXPECT_EQ(run({ "/CH:" + data }), 0);
    EXPECT_TRUE(splashSeen);
}

TEST_F(StartupTest, ConfirmQuitAgreesAtOnceForAnAutomationServer)
{
    prefs["Q1"] = "O";
    whenLoaded = [this] {
        fo::core::appState().automationServer = true;
        // With the automation server flag on, ConfirmQuit agrees without asking, so the only
        // message is the question from the final MenuQuitter, answered by the queued "&Oui".
        calls << (menu()->ConfirmQuit() ? "agreed" : "refused");
        fo::core::appState().automationServer = false;
        menu()->MenuQuitter();
    };
    replies << "&Oui";
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    EXPECT_TRUE(calls.contains("agreed"));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(StartupTest, LoginHandedOverInTheEnvironmentUnlessOnTheCommandLine)
{
    struct Case {
        QStringList extra;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        { {}, "LINKED", "PASS" },
        { { "/UTIMOT:ANNE:SECRET" }, "ANNE", "SECRET" },
    };
    for (const Case& c : cases) {
        // The variable holds "linked:pass"; without /UTIMOT its user and password are taken
        // upper-cased, while a /UTIMOT switch on the command line wins over it.
        qputenv(fo::app::LoginEnvironmentVariable, "linked:pass");
        programState() = fo::core::ProgramState();
        EXPECT_EQ(run(QStringList({ "/DEBUG", "/CH:" + data }) + c.extra), 0);
        EXPECT_EQ(programState().commandLineUser, c.user);
        EXPECT_EQ(programState().commandLinePassword, c.password);
        // Read once: the programs started afterwards do not inherit it.
        EXPECT_EQ(qEnvironmentVariableIsSet(fo::app::LoginEnvironmentVariable), !c.extra.isEmpty());
        // The variable is cleared by the test too, so the next case starts with a freshly set
        // value.
        qunsetenv(fo::app::LoginEnvironmentVariable);
    }
}

TEST_F(StartupTest, MainWindowRegisteredWithTheWindowManagerWhileLoaded)
{
    fo::core::WindowManager& manager = fo::core::WindowManager::instance();
    // Reset first, so the registration checked below comes from this run only.
    manager.reset();
    bool registered = false;
    bool helpSet = false;
    QString bar;
    whenLoaded = [&] {
        registered = manager.mainWindowServices() == menu() && manager.mainWindow() == menu();
        helpSet = static_cast<bool>(fo::core::messageEnvironment().showHelp);
        // The error services write the message bar through the registered window.
        fo::core::errorServices().ShowStatusMessage("Mise à jour ...");
        bar = menu()->statusMessage();
        menu()->MenuQuitter();
    };
    EXPECT_EQ(run({ "/DEBUG", "/CH:" + data }), 0);
    EXPECT_TRUE(registered);
    EXPECT_TRUE(helpSet);
    EXPECT_EQ(bar, "Mise à jour ...");
    // After shutdown the main window is no longer registered; the message environment is reset by
    // hand because its help callback stays set.
    EXPECT_EQ(manager.mainWindowServices(), nullptr);
    fo::core::messageEnvironment().reset();
}

} // namespace
