// The running program end to end: the same set-up as main(), offscreen, on a demo data folder.
#include "RunningProgram.h"
#include "admin/installation/DemoData.h"
#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/MenuOptions.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/frmMenu.h"
#include "core/state/AppState.h"
#include "core/data/DatabaseTransactions.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/LogUtilFile.h"
#include "core/stations/StationState.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/ui/WindowManager.h"
#include "lists/ui/ListDialogs.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "core/ui/ShowMessage.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"
#include "program/ProgramSetup.h"
#include "business/CompanyCalendar.h"
#include "business/ui/frmCalendrier.h"
#include "lists/ui/frmQELListe.h"
#include "app/rights/RightsCatalogue.h"
#include "app/rights/RightsTasks.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "lists/ui/frmQELListe.h"
#include "receivables/ClsReg.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/DateTime.h"
#include "support/ChildProcess.h"
#include "../app/rights/RightsSupport.h"
#include "app/shared/SharedUtilityServices.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/TableDef.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <array>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QProcess>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using fo::app::frmMenu;
using fo::core::programState;
using fo::core::stationState;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

// The fixture shares one demo data folder across the whole suite, while each test gets its own
// machine folder, fresh global program and station state, and a modal handler that records every
// dialog into shown. A test sets answer to reply to the dialogs it cares about; anything it leaves
// falls through to the handler's own rule for the quit confirmation.
class ProgramTest : public ::testing::Test {
protected:
    // Runs once for the suite: it writes the demo data under a temporary folder and installs the
    // program's services. The text returned by DemoData::write is kept in error rather than
    // asserted here, so each test's SetUp reports it.
    static void SetUpTestSuite()
    {
        // The folder is created on the heap so it outlives every test; deleting it in
        // TearDownTestSuite removes the demo data with it.
        tmp = new QTemporaryDir;
        // data ends with a slash, so later paths are built by plain concatenation, for example
        // data + "CASSE".
        data = tmp->path() + "/data/";
        error = fo::admin::DemoData::write(FO_SOURCE_DIR, data);
        fo::program::InstallProgram(fo::app::startupServices());
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }

    // Each test is refused when the demo install failed. It then writes the station identifier
    // into its own machine folder, resets the process-wide program and station state, and installs
    // the modal handler.
    void SetUp() override
    {
        ASSERT_EQ(error, "");
        // machine is a member QTemporaryDir, so every test starts with a new, empty machine
        // folder.
        QFile id(machine.path() + "/Vestrel.dat");
        ASSERT_TRUE(id.open(QIODevice::WriteOnly));
        id.write(fo::admin::DemoData::stationIdentifier().toLatin1() + "\r\n");
        id.close();
        // programState and stationState are process-wide; resetting them here and again in
        // TearDown stops one test's company, station number or folders from reaching the next.
        programState() = fo::core::ProgramState();
        stationState() = fo::core::StationState();
        stationState().machineFolder = machine.path();
        // Every run starts on the demo company, whatever the previous one left open.
        fo::win::PrivateProfile(data + "Vestrel.ini").write("Poste : 00", "DerSoc", "-DEMO");
        // Every modal window passes through here. Its object name and title, then each of its
        // labels joined by "|", are appended to shown before any reply is chosen, so tests can
        // assert on dialogs they never answer. For example, a message titled T with one label L is
        // recorded as "frmMessage:T|L".
        ModalAnswers::setHandler([this](QWidget* w) {
            shown << w->objectName() + ":" + w->windowTitle();
            for (QLabel* label : w->findChildren<QLabel*>())
                shown.last() += "|" + label->text();
            // The test's own answer is tried first; a false from it leaves the window to the
            // fallback below.
            if (answer && answer(w))
                return true;
            // Leaving is always confirmed, so that every run ends.
            if (w->windowTitle() == fo::core::appState().title)
                return ModalAnswer::caption("Oui").apply(w);
            // Returning false hands the window back to ModalAnswers with no reply from this
            // handler.
            return false;
        });
    }
    // Closes what a test left open, clears the forbidden rights (an empty list forbids none, as
    // the rights test relies on) and resets the global state.
    void TearDown() override
    {
        // A window left loaded would be found by the next test's lookups through findOpen or
        // loadedWindows.
        fotest::CloseLeftoverWindows();
        fo::app::LoadUserRights({});
        programState() = fo::core::ProgramState();
        stationState() = fo::core::StationState();
    }

    // Starts the program on the demo folder; scenario runs once the main window is working, and
    // must end the program (MenuQuitter).
    int run(const QStringList& arguments, std::function<void(frmMenu&)> scenario)
    {
        // The launcher and the transaction stub are locals that outlive Main. The window manager's
        // pointer to the launcher is cleared after Main returns, before they are destroyed.
        fo::win::FakeLauncher launcher;
        fo::core::NoDatabaseTransactions transactions;
        fo::app::StartupEnvironment env;
        env.launcher = &launcher;
        env.databaseTransactions = &transactions;
        env.programFolder = machine.path();
        // A fixed 1024x768 screen makes window placement independent of the machine running the
        // tests.
        env.screenSize = [] { return QSize(1024, 768); };
        // System messages are routed into shown with a "system:" prefix, so tests see them beside
        // the modal dialogs.
        env.systemMessage = [this](const QString& text, const QString&) { shown << "system:" + text; };
        // The free disk space query is replaced by one that returns -1 for every folder, so
        // startup never reads the real disk.
        env.adjustInit = [](fo::core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };
        fo::app::Startup startup(env);
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            frmMenu* menu = startup.menu();
            // ran, together with the stop below, keeps the scenario to a single run even though it
            // spins the event loop through qWait and modal dialogs.
            if (ran || !menu || !menu->working())
                return;
            ran = true;
            poll.stop();
            // The launcher is handed to the window manager only once the menu works. Items that
            // start outside programs then record into the fake launcher.
            fo::core::WindowManager::instance().setLauncher(&launcher);
            scenario(*menu);
            // Quitting here is what makes Main return; a scenario that never ended the program
            // would otherwise hang the test.
            if (!menu->isUnloaded())
                menu->MenuQuitter();
        });
        poll.start();
        // Returns only when the program has ended, after the scenario has run inside its loop.
        const int code = startup.Main(arguments);
        fo::core::WindowManager::instance().setLauncher(nullptr);
        EXPECT_TRUE(ran);
        return code;
    }

    // These answers are scoped to the fixture object, so each test's modal replies end with it.
    fo::forms::ScopedModalAnswers answers { true };
    QTemporaryDir machine;
    QStringList shown;
    // When set, it returns true for a window it answered and false to pass the window on.
    std::function<bool(QWidget*)> answer;
    // The static inline members are shared by every test of the suite and filled once by
    // SetUpTestSuite.
    static inline QTemporaryDir* tmp = nullptr;
    static inline QString data;
    static inline QString error;
};

// Only visible windows among those the program counts as loaded; windows that are hidden but still
// loaded are left out.
QWidgetList visibleTopLevels()
{
    QWidgetList list;
    for (QWidget* w : fo::core::loadedWindows())
        if (w->isVisible())
            list << w;
    return list;
}

// Windows shown since (the business lists open as windows of their own).
QWidgetList newWindows(const QWidgetList& before)
{
    // Windows are compared by pointer, so a window already visible before the action is never
    // counted, even when the action raised it again.
    QWidgetList opened;
    for (QWidget* w : visibleTopLevels())
        if (!before.contains(w))
            opened << w;
    return opened;
}

bool isStatusOnly(const fo::app::MenuRef& ref)
{
    // Items that act on the main window itself or start an outside program.
    static const QStringList inPlace { "Dossiers 2", "Dossiers 4", "Affi 0", "Affi 2", "Affi 3", "Affi 4", "Affi 5" };
    // An item is matched as "<menu> <index>": menu "Affi" with index 3 gives "Affi 3".
    return inPlace.contains(ref.menu + " " + QString::number(ref.index));
}

// Each visible action item, and most icons, is classed by its effect: a "later version" status
// message, a new dialog (shown grows), a new MDI child, or a new top-level window. An item with
// none of these lands in silent, which must stay empty. The test then checks an option hook
// reached from Util 10 and makes the quit confirmation the last recorded dialog.
TEST_F(ProgramTest, EveryMenuItemOpensItsWindowOrSaysItComesLaterAndQuitAsksQ1)
{
    // Read before run: the title that the quit confirmation carries.
    const QString quitTitle = fo::core::appState().title;
    // Windows that would block the walk or keep a task are dismissed: the quit confirmation is
    // accepted, FrmSauveResto2 is left by "Quitter", and frmUtiReorg is closed directly.
    answer = [&](QWidget* w) {
        if (w->windowTitle() == quitTitle)
            return ModalAnswer::caption("Oui").apply(w);
        // Options holding a task are left through their own button, which gives the task back.
        if (w->objectName() == "FrmSauveResto2")
            return ModalAnswer::caption("Quitter").apply(w);
        if (w->objectName() == "frmUtiReorg")
            return ModalAnswer::action([](QWidget* window) { window->close(); }).apply(w);
        return false;
    };
    QStringList silent;
    QStringList later;
    bool exported = false;
    QString title;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        title = menu.windowTitle();
        // Util 12 is visible only with a company loaded; the failed-opening test below expects it
        // hidden.
        EXPECT_TRUE(menu.menuItem("Util", 12)->isVisible());
        // "&Tout fermer" closes the child windows.
        menu.mdiArea()->addSubWindow(new QWidget)->show();
        menu.mdiArea()->addSubWindow(new QWidget)->show();
        menu.RunItem("Affi", 5);
        EXPECT_TRUE(menu.mdiArea()->subWindowList().isEmpty());
        for (const fo::app::MenuRef& ref : menu.actionItems()) {
            const QString name = ref.menu + " " + QString::number(ref.index);
            // Skipped: Dossiers 8, the in-place items, and items the current menus hide from the
            // user.
            if (name == "Dossiers 8" || isStatusOnly(ref) || !menu.menuItem(ref.menu, ref.index)->isVisible())
                continue;
            // The status line is cleared first, so any "later" message read afterwards comes from
            // this item alone.
            menu.ShowStatusMessage({});
            // Snapshots of the dialog count, the MDI child count and the visible windows, compared
            // after the item runs.
            const int before = shown.size();
            const int children = menu.mdiArea()->subWindowList().size();
            const QWidgetList tops = visibleTopLevels();
            menu.RunItem(ref.menu, ref.index);
            const QWidgetList opened = newWindows(tops);
            // The status text saying that the item comes with a later version counts as an answer,
            // not as silence.
            if (menu.statusMessage().contains("arrive avec une version ultérieure"))
                later << name;
            else if (shown.size() == before && menu.mdiArea()->subWindowList().size() == children && opened.isEmpty())
                silent << name;
            // Each item is undone before the next: its new windows are closed, deferred deletions
            // are delivered and the MDI children are closed, so every item starts from the same
            // main window.
            for (QWidget* w : opened)
                w->close();
            QApplication::processEvents();
            // processEvents called from inside the running loop does not deliver deferred
            // deletions posted at that loop level; sending them explicitly destroys windows that
            // deleted themselves on closing.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            menu.mdiArea()->closeAllSubWindows();
        }
        // The icons do what their items do; 15 to 18 act in place (calculator, background, help).
        for (int n = 0; n < menu.iconCount(); ++n) {
            // 13 starts the linked program through the launcher, which records it.
            if (n >= 15 || n == 13 || menu.icon(n)->isHidden())
                continue;
            // Same classing as for the items. Any MDI child at all counts here, since each earlier
            // step ended by closing them all.
            menu.ShowStatusMessage({});
            const int before = shown.size();
            const QWidgetList tops = visibleTopLevels();
            menu.RunIcon(n);
            const QWidgetList opened = newWindows(tops);
            if (menu.statusMessage().contains("arrive avec une version ultérieure"))
                later << "Icone " + QString::number(n);
            else if (shown.size() == before && menu.mdiArea()->subWindowList().isEmpty() && opened.isEmpty())
                silent << "Icone " + QString::number(n);
            for (QWidget* w : opened)
                w->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            menu.mdiArea()->closeAllSubWindows();
        }
        // The demo company stays open through every item and icon.
        EXPECT_EQ(programState().companyCode, "DEMO");
        // The hook for option 56 is swapped for one that only sets exported. Util 10 is then
        // checked to reach the option without running the real action, and the kept hook is put
        // back right after.
        const auto keptExport = fo::app::MenuOptions::instance().option(56);
        fo::app::MenuOptions::instance().setOption(56, [&] { exported = true; });
        menu.ShowStatusMessage({});
        menu.RunItem("Util", 10);
        fo::app::MenuOptions::instance().setOption(56, keptExport);
        // With Q1 set and shown cleared, the quit that ends run leaves the confirmation as the
        // only, and last, record.
        fo::app::startupServices().putPref("Q1", "O");
        shown.clear();
    });
    // The title shows the open company's name in brackets after the program name.
    EXPECT_EQ(title, "Fondral Ovardin [Démo Bâtiment SARL]");
    EXPECT_EQ(silent, QStringList()) << "items that did nothing";
    // The windows of this subsystem opened: company choice, about, rights, preferences.
    ASSERT_FALSE(shown.isEmpty());
    // The last record carries the message's object name, the program title, and then the label
    // text checked on the next line.
    EXPECT_TRUE(shown.last().startsWith("frmMessage:" + quitTitle + "|")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.last().contains("Confirmez-vous la sortie du logiciel ?"));
    EXPECT_TRUE(exported);
    // The profile entry still holds the value SetUp wrote: none of the items changed the last
    // company.
    EXPECT_EQ(fo::win::PrivateProfile(data + "Vestrel.ini").read("Poste : 00", "DerSoc"), "-DEMO");
}

// Runs four items and records the dialogs each one shows. Clearing shown before each keeps
// opened[k] to the windows of item k alone.
TEST_F(ProgramTest, TheMainWindowsOwnWindowsOpenFromTheirItems)
{
    QStringList opened;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        for (auto [m, i] : { std::pair { "Dossiers", 0 }, { "Dossiers", 3 }, { "Init", 0 }, { "Init", 2 } }) {
            shown.clear();
            menu.RunItem(m, i);
            opened << shown.join(",");
        }
        EXPECT_EQ(programState().companyCode, "DEMO");
    });
    // Exactly one entry per item, so the indexed checks below line up with the item order.
    ASSERT_EQ(opened.size(), 4);
    EXPECT_TRUE(opened[0].startsWith("frmChoixSoc:")) << opened[0].toStdString();
    EXPECT_TRUE(opened[1].startsWith("frmAProposTorvix:A propos...")) << opened[1].toStdString();
    EXPECT_TRUE(opened[2].contains("frmDroitsEss")) << opened[2].toStdString();
    EXPECT_TRUE(opened[3].contains("frmPrefvisu")) << opened[3].toStdString();
}

// A report window of a later subsystem, as it will register itself.
class ReportWindow : public QWidget {
public:
    // The object name matches the key it is registered under in the tests below.
    ReportWindow() { setObjectName("FrmEditAgee"); }

protected:
    // Closing only hides the window and tells the program it closed; the object stays alive, so
    // each test deletes it after run.
    void closeEvent(QCloseEvent* event) override
    {
        hide();
        fo::core::WindowClosed(this);
        event->accept();
    }
};

// Replaces the registry's factory for FrmEditAgee with a ReportWindow. The test opens it from Synt
// 0, closes it, and checks which menu pops up again and which of its actions is active; the
// original entry is restored after run.
TEST_F(ProgramTest, AWindowRegisteredByNameOpensFromItsItemAndTheMenuReopensOnItsClosing)
{
    auto& windows = fo::app::NamedWindowRegistry::instance();
    // The parameters are read before the entry is removed; both go back in once run has returned.
    const QStringList keptParameters = windows.parameters("FrmEditAgee");
    const auto kept = windows.remove("FrmEditAgee");
    windows.add("FrmEditAgee", [] { return new ReportWindow; });
    QString keys;
    QString reopened;
    QString active;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        menu.activateWindow();
        // Waits up to 1000 ms for the main window to become active before any menu is run.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&menu, 1000));
        menu.RunItem("Synt", 0);
        // The key path of the last menu item run, compared with "%(S)" below.
        keys = menu.lastMenuKeys();
        QWidget* window = windows.findOpen("FrmEditAgee");
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        window->close();
        // 20 ms of event processing lets the reopened popup appear before it is looked up.
        QTest::qWait(20);
        // With no popup open, reopened and active stay empty, and the expectations below fail.
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            reopened = popup->objectName();
            active = popup->activeAction() ? popup->activeAction()->objectName() : QString();
            popup->close();
        }
    });
    // Hidden, it is still loaded: a later test would be handed it instead of the real window.
    delete windows.findOpen("FrmEditAgee");
    windows.remove("FrmEditAgee");
    // The entry is restored only when the registry had one before the test.
    if (kept)
        windows.add("FrmEditAgee", kept, keptParameters);
    EXPECT_EQ(keys, "%(S)");
    EXPECT_EQ(reopened, "Main1005");
    EXPECT_EQ(active, "Synt_0");
}

// The menu the program reopened after a window closed is not the user's doing: the user's first
// click on a title (the reopened one or another, reached by the mouse) shows that title's menu
// instead of closing the one the mouse passed over.
TEST_F(ProgramTest, TheFirstClickOnATitleAfterTheMenuReopenedShowsThatMenu)
{
    auto& windows = fo::app::NamedWindowRegistry::instance();
    const QStringList keptParameters = windows.parameters("FrmEditAgee");
    const auto kept = windows.remove("FrmEditAgee");
    windows.add("FrmEditAgee", [] { return new ReportWindow; });
    struct Case {
        const char* title; // the top menu clicked
        QString shownAfterClick;
        QString shownAfterSecondClick;
    };
    // Three titles are tried in turn, among them Main1005, the menu that is itself reopened; the
    // two result fields start empty.
    std::vector<Case> cases = { { "Main1003", "", "" }, { "Main1005", "", "" }, { "Main1002", "", "" } };
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        menu.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&menu, 1000));
        QMenuBar* bar = menu.menuBar();
        // Processes pending events, then gives the active popup's object name if it is visible, or
        // "none". This local shown hides the fixture member of the same name inside the scenario.
        const auto shown = [] {
            QApplication::processEvents();
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return popup && popup->isVisible() ? popup->objectName() : QString("none");
        };
        // Each case reopens the menu through the report window, then clicks its own title twice.
        for (Case& c : cases) {
            menu.RunItem("Synt", 0);
            QWidget* window = windows.findOpen("FrmEditAgee");
            ASSERT_NE(window, nullptr);
            window->close();
            QTest::qWait(20);
            // Every case starts from the reopened Main1005 popup.
            ASSERT_EQ(shown(), "Main1005");
            QAction* title = nullptr;
            // Finds the menu bar action whose menu has the case's object name; with several
            // matches, the last one wins.
            for (QAction* a : bar->actions())
                if (a->menu() && a->menu()->objectName() == c.title)
                    title = a;
            ASSERT_NE(title, nullptr);
            const QPoint at = bar->actionGeometry(title).center();
            // The pointer moves over the title before the click, so the bar sees the hover first,
            // as it would from a real mouse.
            QTest::mouseMove(bar, at);
            QTest::qWait(20);
            QTest::mouseClick(bar, Qt::LeftButton, {}, at);
            QTest::qWait(20);
            c.shownAfterClick = shown();
            // Later clicks keep the toolkit's way: the title of the open menu closes it.
            QTest::mouseClick(bar, Qt::LeftButton, {}, at);
            QTest::qWait(20);
            c.shownAfterSecondClick = shown();
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
    });
    delete windows.findOpen("FrmEditAgee");
    windows.remove("FrmEditAgee");
    if (kept)
        windows.add("FrmEditAgee", kept, keptParameters);
    // The first click must show the clicked title's menu, even when it is Main1005 itself, and the
    // second must close it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.shownAfterClick, c.title);
        EXPECT_EQ(c.shownAfterSecondClick, "none") << c.title;
    }
}

// The first click on an icon after the program reopened the menu presses that icon, once.
TEST_F(ProgramTest, TheFirstClickOnAnIconAfterTheMenuReopenedPressesIt)
{
    auto& windows = fo::app::NamedWindowRegistry::instance();
    const QStringList keptParameters = windows.parameters("FrmEditAgee");
    const auto kept = windows.remove("FrmEditAgee");
    windows.add("FrmEditAgee", [] { return new ReportWindow; });
    // -1 until the scenario connects its counter, so a scenario that stopped early is told apart
    // from a click that never arrived.
    int clicks = -1;
    QString shownAfter;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        menu.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&menu, 1000));
        menu.RunItem("Synt", 0);
        QWidget* window = windows.findOpen("FrmEditAgee");
        ASSERT_NE(window, nullptr);
        window->close();
        QTest::qWait(20);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        QToolButton* icon = menu.icon(1); // beside the reopened menu
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(icon->isEnabled() && icon->isVisible());
        clicks = 0;
        // The icon's connections to the menu are cut, so the click is only counted and runs
        // nothing.
        QObject::disconnect(icon, &QToolButton::clicked, &menu, nullptr);
        QObject::connect(icon, &QToolButton::clicked, icon, [&clicks] { ++clicks; });
        QObject::connect(icon, &QToolButton::pressed, icon, [] { fprintf(stderr, "DBG pressed\n"); });
        QObject::connect(icon, &QToolButton::released, icon, [] { fprintf(stderr, "DBG released\n"); });
        // The shown menu holds the pointer: the press over the icon reaches that menu first.
        const QPoint at = icon->mapToGlobal(icon->rect().center());
        // The events are sent to the popup rather than to the icon, in the same way as the open
        // menu's pointer grab routes a real press.
        QWidget* popup = QApplication::activePopupWidget();
        // Positions are given in the popup's own coordinates and in global ones, from the icon's
        // centre.
        QMouseEvent press(QEvent::MouseButtonPress, popup->mapFromGlobal(at), at, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(popup, &press);
        // A quick click: its release still reaches the menu, closed meanwhile.
        QMouseEvent release(QEvent::MouseButtonRelease, popup->mapFromGlobal(at), at, Qt::LeftButton, {}, {});
        // The release goes to the same popup object, which the press may already have closed.
        QApplication::sendEvent(popup, &release);
        QTest::qWait(50);
        // After the click, no popup may remain open.
        shownAfter = QApplication::activePopupWidget() ? QApplication::activePopupWidget()->objectName() : QString("none");
    });
    delete windows.findOpen("FrmEditAgee");
    windows.remove("FrmEditAgee");
    if (kept)
        windows.add("FrmEditAgee", kept, keptParameters);
    // Exactly one click: the press through the menu must neither be lost nor counted twice.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shownAfter, "none");
}

TEST_F(ProgramTest, AUserWithoutRightNineCannotReachOptionNine)
{
    // The list opener is kept and restored after run, since MenuOptions is shared by the whole
    // program.
    const auto keptOpener = fo::app::MenuOptions::instance().listOpener();
    int lists = 0;
    bool disabled = false;
    bool enabledForOthers = false;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        // Alt+I opens "&Init.", C picks "Banques, &Caisses".
        auto pressKeys = [&] {
            // Alt+I, then C; any popup still open is closed so that the next step starts with no
            // menu shown.
            menu.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&menu, 1000));
            QTest::keyClick(&menu, Qt::Key_I, Qt::AltModifier);
            if (QWidget* popup = QApplication::activePopupWidget()) {
                QTest::keyClick(popup, Qt::Key_C);
                if (QWidget* left = QApplication::activePopupWidget())
                    left->close();
            }
        };
        // The replacement opener counts the openings of list type LJOURN and reports success
        // without opening anything.
        fo::app::MenuOptions::instance().setListOpener([&](const QString& type) {
            if (type == "LJOURN")
                ++lists;
            return true;
        });
        // What the login does: the user's forbidden rights, then the menus.
        fo::app::LoadUserRights("/9/40/");
        // Each change of rights is followed by OuvreMenu before menu states are read, as on login.
        menu.OuvreMenu(std::nullopt);
        disabled = !menu.menuItem("Init", 6)->isEnabled();
        // A submenu's right guards its items too.
        fo::app::LoadUserRights("/9/24/40/");
        // Forbidding 24 as well: QuotBE 1 must then show a single access-right message and leave
        // the status line empty.
        menu.OuvreMenu(std::nullopt);
        shown.clear();
        menu.ShowStatusMessage({});
        menu.RunItem("QuotBE", 1);
        EXPECT_TRUE(menu.statusMessage().isEmpty());
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.value(0).startsWith("frmMessage:Droit d'accès|")) << shown.join("\n").toStdString();
        // The supplier payments report has its right as the customer one has.
        EXPECT_FALSE(menu.menuItem("regl", 4)->isEnabled());
        EXPECT_TRUE(menu.menuItem("regl", 3)->isEnabled());
        // Every way in is tried: triggering the action, RunItem, the keyboard, and each icon
        // except 15, 16 and 18. lists must stay at 0.
        menu.menuItem("Init", 6)->trigger();
        menu.RunItem("Init", 6);
        pressKeys();
        for (int n = 0; n < menu.iconCount(); ++n)
            if (n != 15 && n != 16 && n != 18)
                menu.RunIcon(n);
        EXPECT_EQ(lists, 0);

        // The same keys reach it for a user who has the right.
        fo::app::LoadUserRights({});
        // With an empty list no right is forbidden; the same keys then open the list once, so
        // lists ends at 1.
        menu.OuvreMenu(std::nullopt);
        enabledForOthers = menu.menuItem("Init", 6)->isEnabled();
        pressKeys();
    });
    fo::app::MenuOptions::instance().setListOpener(keptOpener);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(enabledForOthers);
    EXPECT_EQ(lists, 1);
}

// A window of the program that keeps its position as every window does when it closes.
class PlacedWindow : public QWidget {
public:
    // The object name under which its position is saved and restored.
    PlacedWindow() { setObjectName("frmEssaiPosition"); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The position is saved first, while the window is still shown with its moved geometry.
        fo::core::SaveFormPosition(this);
        hide();
        fo::core::WindowClosed(this);
        event->accept();
    }
};

// Opens the same window three times: moved by (37, 23), reopened without moving, then under
// station "07". The first two positions must match and the third must differ, because saved
// positions belong to a station.
TEST_F(ProgramTest, AWindowComesBackWhereItWasOnItsOwnWorkstation)
{
    QPoint first;
    QPoint reopened;
    QPoint otherStation;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        auto open = [&](QPoint shift) {
            // A local window: it is destroyed when the lambda returns, after close has saved its
            // position.
            PlacedWindow window;
            window.resize(300, 200);
            fo::core::RestoreFormPosition(&window);
            fo::core::OpenWindow(&menu, &window);
            // The user moves the window inside the main window.
            QWidget* outer = fo::core::outerWindow(&window);
            // The shift is applied to the outer window, the one whose top-left is returned.
            outer->move(outer->pos() + shift);
            const QPoint at = outer->geometry().topLeft();
            window.close();
            return at;
        };
        first = open({ 37, 23 });
        reopened = open({});
        const QString station = stationState().stationNumber;
        // The station number is swapped and then restored, so only this third opening saves and
        // reads under another station.
        stationState().stationNumber = "07";
        otherStation = open({});
        stationState().stationNumber = station;
    });
    EXPECT_EQ(reopened, first);
    EXPECT_NE(otherStation, first);
}

TEST_F(ProgramTest, AnOpeningPassedOverAnErrorLeavesNoCompanyAndTheMenusDisabled)
{
    // A company whose database cannot be opened; the user chooses to go on.
    ASSERT_TRUE(QDir(data).mkpath("CASSE"));
    // The company's database file holds plain text, so opening it fails.
    QFile broken(data + "CASSE/Vestrel.mdb");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("ceci n'est pas une base");
    broken.close();
    // The ATTENTION warning is answered "Poursuivre", so startup goes on with no company open.
    answer = [](QWidget* w) {
        if (w->windowTitle() == "ATTENTION")
            return ModalAnswer::caption("Poursuivre").apply(w);
        return false;
    };
    QString title;
    QString message;
    bool companyMenus = true;
    bool utilities = false;
    bool database = true;
    bool loaded = true;
    // The /DERSOC argument makes startup try the broken CASSE company.
    run({ "/DEBUG", "/DERSOC:CASSE", "/CH:" + data }, [&](frmMenu& menu) {
        title = menu.windowTitle();
        message = menu.statusMessage();
        // Starts false and is ORed over the six top menus, so it ends true if any one of them is
        // enabled.
        companyMenus = false;
        for (int top : { 1001, 1002, 1003, 1004, 1005, 1006 })
            companyMenus = companyMenus || menu.menuItem("Main", top)->isEnabled();
        // Util 8 and Util 7 must stay usable with no company open.
        utilities = menu.menuItem("Util", 8)->isEnabled() && menu.menuItem("Util", 7)->isEnabled();
        database = fo::app::companySession().companyDatabase() != nullptr;
        loaded = menu.menuItem("Util", 12)->isVisible();
    });
    EXPECT_EQ(title, "Fondral Ovardin");
    EXPECT_EQ(message, "La société CASSE n'a pas pû être ouverte.") << shown.join("\n").toStdString();
    EXPECT_FALSE(companyMenus);
    EXPECT_TRUE(utilities);
    EXPECT_FALSE(database);
    EXPECT_FALSE(loaded);
    // The demo folder is shared by the suite, so CASSE is removed for the tests that follow.
    QDir(data + "CASSE").removeRecursively();
}

// Time advances only through the sleeps requested: each sleepMs(ms) adds ms to now. A waiter
// bounded to 1000 ms therefore gives up as soon as its sleeps add up to 1000, with no real delay.
class NoWaitClock final : public fo::win::WaitClock {
public:
    qint64 now = 0;
    qint64 nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// The hooks for options 65, 66 and 3 are replaced by recorders, and another station is registered
// on DEMO. UtilS 0, UtilS 1 and Util 8 are each refused; once the station leaves they run, only
// Util 8 drops linked work tables, and a last UtilS 0 shows that its task was given back.
TEST_F(ProgramTest, BackupRestoreAndReorganisationWaitForTheOtherStationsToLeaveTheCompany)
{
    auto& options = fo::app::MenuOptions::instance();
    // The originals are kept in the order 65, 66, 3 and restored by index after run.
    const auto kept = std::array { options.option(65), options.option(66), options.option(3) };
    QStringList ran;
    QStringList refusals;
    // For each "Accès refusé" dialog, the text of its second label is kept; the final check
    // expects it to name the other station.
    answer = [&](QWidget* w) {
        if (w->windowTitle() == "Accès refusé")
            refusals << w->findChildren<QLabel*>().value(1)->text();
        return false;
    };
    // A work table of the company attached to a source that has gone since.
    const auto attach = [](const QString& companyDb, bool add) {
        // With add true, a source database with a Tiers table is made in a temporary folder and
        // attached to the company as TiersDisparu. With add false, that link is deleted.
        fo::dao::Workspace workspace;
        auto company = workspace.OpenDatabase(companyDb);
        if (!add) {
            company->deleteTableDef("TiersDisparu");
            return;
        }
        // gone is removed when the lambda returns, so the attached source no longer exists when
        // the program opens the company.
        QTemporaryDir gone;
        auto source = workspace.CreateDatabase(gone.filePath("Source.mdb"));
        fo::dao::TableDef table;
        table.Name = "Tiers";
        table.Fields = { fo::dao::Field("Code", fo::dao::dbText, 10) };
        source->appendTableDef(table);
        source->Close();
        fo::dao::TableDef attached;
        attached.Name = "TiersDisparu";
        attached.Connect = ";DATABASE=" + gone.filePath("Source.mdb");
        attached.SourceTableName = "Tiers";
        company->appendTableDef(attached);
        company->Close();
    };
    // The link is added before run and removed after it, so it is never left in the shared demo
    // data.
    attach(data + "DEMO/Vestrel.mdb", true);
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        for (int n : { 65, 66, 3 })
            options.setOption(n, [&ran, &menu, n] {
                ran << QString::number(n);
                // The linked application and the calendar wait for the option's window.
                EXPECT_FALSE(menu.icon(13)->isEnabled() || menu.icon(14)->isEnabled()) << n;
            });
        // Another workstation with the demo company open.
        NoWaitClock clock;
        // This waiter runs on the clock above: waits that reach 1000 ms of simulated time end at
        // once.
        fo::core::BoundedStationWaiter waiter { clock, 1000 };
        // The other station's task file lives in the same data folder as the program's.
        fo::core::TaskFile other(programState().dataFolder, waiter);
        ASSERT_TRUE(other.InitTache());
        // Names the other station's slot; the refusal text checked at the end quotes this name.
        fo::core::LogUtilFile(programState().dataFolder).write(other.slot(), "POSTEB");
        other.SetTaskCompany("DEMO");
        ASSERT_TRUE(other.RegisterTask("-1").registered());
        menu.RunItem("UtilS", 0);
        menu.RunItem("UtilS", 1);
        menu.RunItem("Util", 8);
        // While the other station holds the company, no option runs and each of the three items
        // shows one refusal.
        EXPECT_EQ(ran, QStringList());
        EXPECT_EQ(refusals.size(), 3);

        // Once it has left, each runs and gives its task back.
        other.UnregisterTask("-1");
        // The task is removed and the slot freed, so the company is free again.
        other.ReleaseStationSlot();
        auto& utilities = fo::app::sharedUtilityServices();
        const auto keptDrop = utilities.dropLinkedWorkTables;
        int drops = 0;
        // all == true adds 1 and all == false adds 100. drops == 1 therefore means exactly one
        // full drop and no partial one; a single partial drop would give 100.
        utilities.dropLinkedWorkTables = [&drops](bool all) { drops += all ? 1 : 100; };
        menu.RunItem("UtilS", 0);
        menu.RunItem("UtilS", 1);
        // Backup and restore drop nothing; only Util 8 drops the tables, once.
        EXPECT_EQ(drops, 0);
        menu.RunItem("Util", 8);
        EXPECT_EQ(drops, 1);
        utilities.dropLinkedWorkTables = keptDrop;
        menu.RunItem("UtilS", 0);
        // After the last run, icons 13 and 14 are enabled again, so the option's task has been
        // released.
        EXPECT_TRUE(menu.icon(13)->isEnabled() && menu.icon(14)->isEnabled());
    });
    for (int k = 0; k < 3; ++k)
        options.setOption(std::array { 65, 66, 3 }[k], kept[k]);
    attach(data + "DEMO/Vestrel.mdb", false);

    // 65, 66 and 3 from the second round, then 65 from the final UtilS 0.
    EXPECT_EQ(ran, QStringList({ "65", "66", "3", "65" }));
    ASSERT_FALSE(refusals.isEmpty());
    // The refusal names the station holding the company.
    EXPECT_TRUE(refusals[0].contains("sur le poste 'POSTEB'")) << refusals[0].toStdString();
}

TEST_F(ProgramTest, TheBackupAndRestoreItemsOpenTheirWindowAndGiveTheirTaskBack)
{
    QStringList titles;
    // Records the title of each backup or restore window and leaves it through "Quitter".
    answer = [&](QWidget* w) {
        if (w->objectName() != "FrmSauveResto2")
            return false;
        titles << w->windowTitle();
        return ModalAnswer::caption("Quitter").apply(w);
    };
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        menu.RunItem("UtilS", 0);
        menu.RunItem("UtilS", 1);
        // A second run finds the task free again.
        menu.RunItem("UtilS", 0);
        EXPECT_TRUE(menu.icon(13)->isEnabled() && menu.icon(14)->isEnabled());
    });
    // The third title shows that UtilS 0 opened again, so the task taken by the first run was
    // given back.
    EXPECT_EQ(titles, QStringList({ "Sauvegarde", "Restauration", "Sauvegarde" }));
}

TEST_F(ProgramTest, AListOfTheOpenCompanyKeepsItsViews)
{
    bool mayChange = false, restricted = false;
    int views = 0;
    QString initial;
    QString title;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        // The demo user has every right: views may change.
        mayChange = fo::lists::frmQELListe::MayChangeViews();
        // A list over Echeance with a fixed query and a single button.
        fo::core::DefListe def;
        def.TypeVue = "ESSAIVUE";
        def.table = "Echeance";
        def.SqlDefaut = "SELECT NumEch, Code, NumGest FROM Echeance ORDER BY NumEch";
        def.Boutons = "1,&Fermer,Ech,27";
        def.SansQuestion = true;
        ASSERT_TRUE(fo::lists::OpenListWindow(&menu, def));
        fo::lists::frmQELListe* list = fo::lists::FindOpenList(def);
        ASSERT_NE(list, nullptr);
        // Waits up to 100 × 10 ms for the list to receive a view id, which stays negative until
        // then.
        for (int i = 0; i < 100 && list->IdVue() < 0; ++i)
            QTest::qWait(10);
        // With no columns, title stays empty and the check below fails.
        if (!list->columns().empty())
            title = list->columns()[0].title;
        list->OpenViewManager();
        fo::lists::frmListeVues* manager = nullptr;
        // The view manager is found among the loaded windows by its type and visibility; the last
        // match is kept.
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* found = qobject_cast<fo::lists::frmListeVues*>(w); found && found->isVisible())
                manager = found;
        ASSERT_NE(manager, nullptr);
        // Only the built-in view exists at first; copying it makes two.
        ASSERT_EQ(manager->lstVues->count(), 1);
        manager->btnCopier->click();
        views = manager->lstVues->count();
        // The copy becomes the initial view, in place of the built-in one.
        manager->chkDefaut->click();
        // The expected text shows the copy marked with ">" in first place and the standard view
        // after it.
        initial = manager->lstVues->item(0)->text() + "|" + manager->lstVues->item(1)->text();
        manager->close();
        list->close();
        // What the company opening tells for a user without the right to change list views.
        fo::app::companyHooks().setListRestriction(true);
        // The restriction is turned back off inside the scenario, so later tests see views that
        // may change.
        restricted = !fo::lists::frmQELListe::MayChangeViews();
        fo::app::companyHooks().setListRestriction(false);
    });
    EXPECT_TRUE(mayChange);
    EXPECT_EQ(title, QStringLiteral("N° échéance"));
    EXPECT_EQ(views, 2);
    EXPECT_EQ(initial, QStringLiteral("  Standard|> Standard (Copie)"));
    EXPECT_TRUE(restricted);
}

TEST_F(ProgramTest, TheCalendarIconAndTheJournalAndBankListsOpenOnTheDemoCompany)
{
    bool calendarOpen = false;
    int workingDays = -1;
    QStringList titles;
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        fo::business::CompanyCalendar& calendar = fo::business::companyCalendar();
        calendarOpen = calendar.isOpen();
        // June 2025: Whit Monday 9 June is a holiday, weekends are rest days.
        fo::business::PeriodeCalendrier june;
        june.start = fo::vb::Variant(fo::vb::fromQDate(QDate(2025, 6, 1)));
        june.end = fo::vb::Variant(fo::vb::fromQDate(QDate(2025, 6, 30)));
        // June 2025 begins on a Sunday: Saturdays 7, 14, 21 and 28 and Sundays 1, 8, 15, 22 and 29
        // leave 21 weekdays. Whit Monday on 9 June takes that to the 20 expected below.
        calendar.PeriodDayCounts(june);
        workingDays = june.ouvrables;
        const QWidgetList before = visibleTopLevels();
        // The calendar icon and two list items should give three new windows: the calendar and two
        // lists.
        menu.RunIcon(14);
        menu.RunItem("Init", 5);
        menu.RunItem("Init", 6);
        // New windows are classed by type and closed, so only those of the three actions are
        // counted.
        for (QWidget* w : visibleTopLevels()) {
            if (before.contains(w))
                continue;
            if (qobject_cast<fo::business::frmCalendrier*>(w))
                titles << "calendar";
            else if (qobject_cast<fo::lists::frmQELListe*>(w))
                titles << w->windowTitle();
            w->close();
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    EXPECT_TRUE(calendarOpen);
    EXPECT_EQ(workingDays, 20);
    ASSERT_EQ(titles.size(), 3) << titles.join("|").toStdString();
    EXPECT_TRUE(titles.contains("calendar"));
    // Checked after run: the calendar has closed with the company.
    EXPECT_FALSE(fo::business::companyCalendar().isOpen()); // closed with the company
}

// A company made by an earlier release has none of the matching's indexes: its loading builds them
// once, and the next opening builds nothing (the file's schema stays as it is).
TEST_F(ProgramTest, TheLoadingBuildsTheMatchingsIndexesACompanyLacksOnce)
{
    // SQLite's schema_version changes whenever the schema changes, so an equal value after a
    // second run means nothing was built.
    auto schemaVersion = [&] {
        fo::dao::Workspace ws;
        auto company = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
        qint64 version = -1;
        {
            // The statement lives only in this block, so it is destroyed before the database
            // closes.
            fo::dao::Stmt s = company->connection().prepare(QStringLiteral("PRAGMA %1.schema_version").arg(company->schema()));
            if (s.step())
                version = s.columnInt(0);
        }
        company->Close();
        ws.Close();
        return version;
    };
    {
        // Drops both indexes from the company file before any run, leaving the state of a file
        // that never had them.
        fo::dao::Workspace ws;
        auto company = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
        for (const char* name : { "OpenByCode", "OpenByAccount" })
            company->connection().exec(
                QStringLiteral("DROP INDEX IF EXISTS %1.\"__fo_sx_Echeance_%2\"").arg(company->schema(), name));
        company->Close();
        ws.Close();
    }
    // Each call runs the whole program once and lists which of the two indexes the open company
    // holds.
    auto heldIndexes = [&] {
        QStringList held;
        run({ "/DEBUG", "/CH:" + data }, [&](frmMenu&) {
            auto company = fo::app::companySession().companyDatabase();
            for (const char* name : { "OpenByCode", "OpenByAccount" })
                if (company && company->hasSpeedIndex("Echeance", name))
                    held << name;
        });
        return held;
    };
    EXPECT_EQ(heldIndexes(), QStringList({ "OpenByCode", "OpenByAccount" }));
    // The version is read after the first run, which built the indexes; the second run must leave
    // it unchanged.
    const qint64 built = schemaVersion();
    EXPECT_EQ(heldIndexes(), QStringList({ "OpenByCode", "OpenByAccount" }));
    EXPECT_EQ(schemaVersion(), built) << "built again";
}

// A message shown while a long read holds its locks (a report's batch) ends the read first:
// the user may leave it on screen while other stations commit.
TEST_F(ProgramTest, AMessageShownDuringALongReadLetsOtherStationsCommit)
{
    // Two workspaces on the same file stand for this station and another one.
    fo::dao::Workspace ws;
    auto company = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
    fo::dao::Workspace other;
    auto theirs = other.OpenDatabase(data + "DEMO/Vestrel.mdb");
    // A write from the other connection; a RuntimeError means that it could not commit.
    auto otherCommits = [&] {
        try {
            theirs->Execute("UPDATE Echeance SET Code = Code");
            return true;
        } catch (const fo::vb::RuntimeError&) {
            return false;
        }
    };
    // The read scope and the open snapshot hold the read lock, so the other connection's write
    // fails at first.
    fo::dao::ReadScope read(company->connection());
    auto rows = company->OpenRecordset("SELECT Code FROM Echeance", fo::dao::dbOpenSnapshot);
    ASSERT_FALSE(otherCommits()) << "the read holds its lock";
    bool committedMeanwhile = false;
    // While the message is on screen, the handler tries the other commit, then presses "Ok".
    answer = [&](QWidget* w) {
        committedMeanwhile = otherCommits();
        return ModalAnswer::caption("Ok").apply(w);
    };
    fo::core::ShowMessage(QStringLiteral("Un message"), QStringLiteral("Essai"));
    answer = nullptr;
    EXPECT_TRUE(committedMeanwhile);
    // ShowMessage has ended the read: the connection is no longer reading.
    EXPECT_FALSE(company->connection().reading());
}

TEST_F(ProgramTest, EveryWaitingSlotNamesItsSubsystem)
{
    // Every slot still waiting must name the subsystem that fills it.
    for (const fo::program::WaitingSlot& slot : fo::program::waitingSlots())
        EXPECT_FALSE(slot.filledBy.isEmpty()) << slot.name.toStdString();
    // A slot its subsystem fills leaves the list, so that the list says what is still to come.
    QStringList filled;
    const auto waiting = fo::program::waitingSlots();
    // A slot in expectedSlots that is missing from waitingSlots counts as filled, and the list of
    // such slots must stay empty.
    for (const fo::program::WaitingSlot& slot : fo::program::expectedSlots())
        if (std::none_of(waiting.begin(), waiting.end(), [&](const auto& w) { return w.name == slot.name; }))
            filled << slot.name;
    EXPECT_TRUE(filled.isEmpty()) << filled.join(", ").toStdString();
}

// The entry window of a payment as a user fills it: the test's edit, then "Valider".
class PaymentEntry final : public fo::business::RecordWindow {
public:
    // Holds a reference to the test's edit, so reassigning edit between button presses changes
    // what the next window enters.
    explicit PaymentEntry(std::function<void(fo::receivables::ClsReg&)>& edit) : m_edit(edit) { }
    // A record that is not a ClsReg leaves m_reg null, and AfficheDonnees then does nothing.
    void SetCls(fo::business::RecordClass* record) override { m_reg = dynamic_cast<fo::receivables::ClsReg*>(record); }
    // Applies edit once and saves it with Maj. The button index is set to 1 on success and 0 on
    // MajFailed, and the window then counts as unloaded, so a second call does nothing.
    void AfficheDonnees(int) override
    {
        if (!m_loaded || !m_reg)
            return;
        m_edit(*m_reg);
        m_reg->setIndexBouton(m_reg->Maj() != fo::business::MajFailed ? 1 : 0);
        m_loaded = false;
    }
    bool isLoaded() const override { return m_loaded; }
    // Closing only clears the loaded flag; there is no real window to close.
    void close() override { m_loaded = false; }

private:
    // A reference: edit must outlive every window, which it does, since it lives in the test body
    // for the whole of run.
    std::function<void(fo::receivables::ClsReg&)>& m_edit;
    fo::receivables::ClsReg* m_reg = nullptr;
    bool m_loaded = true;
};

// Another workstation holding a payment for deletion until told to stop.
int reservingStation(const QStringList& args)
{
    // Runs in a child process. Its arguments are the data folder, the company code, the payment
    // number, the ready file and the stop file. It reserves the payment, creates the ready file,
    // then waits up to 2000 × 10 ms for the stop file.
    fo::core::BoundedStationWaiter waiter;
    fo::core::TaskFile file(args.value(0), waiter);
    file.InitTache();
    fo::core::LogUtilFile(args.value(0)).write(file.slot(), QStringLiteral("POSTEB"));
    file.SetTaskCompany(args.value(1));
    fo::app::RightsTable table;
    fotest::RightsRecordingSink sink;
    fo::app::RightsTasks tasks(table, sink);
    tasks.setTaskFile(&file);
    // A non-empty result ends the child with code 2 before the ready file exists, so the parent's
    // wait for it times out.
    if (!tasks.ReserveRecordTask(61, args.value(2).toLongLong(), { 59 }).isEmpty())
        return 2;
    QFile ready(args.value(3));
    ready.open(QIODevice::WriteOnly);
    ready.close();
    for (int i = 0; i < 2000 && !QFile::exists(args.value(4)); ++i)
        QThread::msleep(10);
    return 0;
}
// Registers the child entry under the name that fotest::childArguments starts.
FO_CHILD_MAIN(reservingStation, reservingStation);

qint32 paymentCount(const QString& where = QStringLiteral("1 = 1"))
{
    // Counts Reglement rows matching where through the business database; the default condition
    // counts every row.
    auto rs = fo::business::recordServices().Database()->OpenRecordset(
        QStringLiteral("SELECT Count(*) FROM Reglement WHERE ") + where, fo::dao::dbOpenSnapshot);
    return rs->value(0).toLong();
}

// Creates three payments, changes the first one's amount, marks it unpaid twice, and then deletes
// three selected rows while a child station holds the second. Only the held payment must survive,
// with a refusal naming it.
TEST_F(ProgramTest, ThePaymentListCreatesChangesMarksUnpaidAndDeletesAroundAnotherStationsReservation)
{
    std::function<void(fo::receivables::ClsReg&)> edit;
    auto& windows = fo::business::recordServices().windows;
    // The payment entry window is replaced by PaymentEntry for this test and erased after it.
    windows["FrmRglMaj"] = [&](QObject*) { return std::make_shared<PaymentEntry>(edit); };
    // Confirms the unpaid, deletion and confirmation questions; every other dialog is left to the
    // fixture.
    answer = [](QWidget* w) {
        const QString title = w->windowTitle();
        if (title == "Impayé" || title.startsWith("Suppression") || title.startsWith("Confirm"))
            return ModalAnswer::caption("Oui").apply(w);
        return false;
    };
    QProcess other;
    const QString stop = machine.path() + "/stop";
    run({ "/DEBUG", "/CH:" + data }, [&](frmMenu& menu) {
        const qint32 before = paymentCount();
        menu.RunItem("regl", 0);
        fo::lists::frmQELListe* list = nullptr;
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* l = qobject_cast<fo::lists::frmQELListe*>(w); l && l->isVisible())
                list = l;
        ASSERT_NE(list, nullptr);
        // Waits up to 1 s for the list to build its query.
        for (int i = 0; i < 100 && list->GetRequete().isEmpty(); ++i)
            QTest::qWait(10);
        EXPECT_EQ(list->GetTitre(), "Règlements clients");
        QStringList refs;
        for (const char* ref : { "E2E1", "E2E2", "E2E3" }) {
            // Each press of button 2 enters one payment for E2ECLI with its own reference, dated 1
            // March 2026, for 100.
            edit = [ref](fo::receivables::ClsReg& r) {
                r.setVCode("E2ECLI");
                r.setVRefDoc(ref);
                r.setVModeP("C");
                r.setVDateR(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
                r.setVDateE(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
                r.setVMtDev(fo::vb::Currency::fromUnits(100));
            };
            list->pressButton(2);
        }
        ASSERT_EQ(paymentCount("Code = 'E2ECLI'"), 3);
        EXPECT_EQ(paymentCount(), before + 3);
        // Limiting the list to E2ECLI makes MoveFirst land on one of the three new payments.
        list->AddWhere("Reglement.Code = 'E2ECLI'");
        list->MoveFirst();
        const qint32 first = list->GetID().toLong();
        // Button 3 applies this edit, setting the first payment's amount to 120.
        edit = [](fo::receivables::ClsReg& r) { r.setVMtDev(fo::vb::Currency::fromUnits(120)); };
        list->pressButton(3);
        EXPECT_EQ(paymentCount(QString("NumRgl = %1 AND MontantDev = 120").arg(first)), 1);
        list->pressButton(7);
        EXPECT_EQ(paymentCount(QString("NumRgl = %1 AND FlImpaye <> 0").arg(first)), 1);
        shown.clear();
        // A second press on the payment that is already unpaid must be refused with a message.
        list->pressButton(7);
        EXPECT_TRUE(shown.join("\n").contains("Ce règlement est déjà un règlement impayé.")) << shown.join("\n").toStdString();
        // Another workstation holds the second payment.
        list->MoveNext();
        const qint32 held = list->GetID().toLong();
        const QString ready = machine.path() + "/ready";
        // The child is started from this test executable, through the entry registered by
        // FO_CHILD_MAIN.
        other.start(fotest::selfExecutable(),
            fotest::childArguments("reservingStation", { data, programState().companyCode, QString::number(held), ready, stop }));
        // Waits up to 1000 × 10 ms for the child to hold its reservation.
        for (int i = 0; i < 1000 && !QFile::exists(ready); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(QFile::exists(ready));
        // Selects rows 0 to 2, the three new payments.
        for (int i = 0; i < 3; ++i) {
            list->setAbsolutePosition(i);
            list->Selectionne(false);
        }
        EXPECT_EQ(list->NbrSelect(), 3);
        shown.clear();
        // Only the held payment survives the deletion, and the refusal names it.
        list->pressButton(4);
        EXPECT_EQ(paymentCount("Code = 'E2ECLI'"), 1);
        EXPECT_EQ(paymentCount(QString("NumRgl = %1").arg(held)), 1);
        EXPECT_TRUE(shown.join("\n").contains(QString("Accès refusé - Suppression Règlement %1").arg(held)))
            << shown.join("\n").toStdString();
        list->close();
    });
    // The stop file is written after run whatever the scenario did, so the child can leave its
    // wait; its end is awaited for up to 5 s.
    QFile f(stop);
    f.open(QIODevice::WriteOnly);
    f.close();
    other.waitForFinished(5000);
    windows.erase("FrmRglMaj");
}

} // namespace
