// The window manager: keys pressing buttons, openers disabled while their window is open,
// windows in use refused, positions kept per workstation, help started from an argument list.
#include "core/windows/ButtonKeyChoice.h"
#include "core/windows/DaoWindowPositionStore.h"
#include "core/windows/HelpViewer.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/windows/WindowGeometry.h"
#include "core/windows/WindowPositionStore.h"
#include "core/ui/InfoBull.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/frmMessage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ButtonKey.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/win/FakeLauncher.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace fo::core;
using fo::forms::StdBout;

namespace {

// As the cases show, an "F1" caption answers F10 and F12 because F1 occurs in their names, while
// "F2" does not answer F12. The F1 key itself only asks for help, F10 is consumed even with no
// button to press, and keys with no name such as A are left to the window. Disabled or hidden
// buttons are skipped and the search goes on to the next one.
TEST(ButtonKeyChoice, KeyNamesAgainstCaptionKeys)
{
    using A = ButtonKeyChoice::Action;
    // button is the index in buttons of the one to press, -1 when none is.
    struct Case {
        const char* name;
        Qt::Key key;
        QList<KeyButton> buttons;
        A action;
        int button;
    };
    // The second and third KeyButton fields are the enabled and visible flags, as the disabled and
    // hidden cases show.
    const Case cases[] = {
        { "Ech answers Escape", Qt::Key_Escape, { { "F2" }, { "ECH" } }, A::PressButton, 1 },
        { "Echap answers Escape", Qt::Key_Escape, { { "ECHAP" } }, A::PressButton, 0 },
        { "Esc answers Escape", Qt::Key_Escape, { { "ESC" } }, A::PressButton, 0 },
        { "F2 answers F2", Qt::Key_F2, { { "ECH" }, { "F2" } }, A::PressButton, 1 },
        { "Entree answers Enter", Qt::Key_Return, { { "ENTREE" } }, A::PressButton, 0 },
        { "Entrée answers Enter", Qt::Key_Enter, { { "ENTRÉE" } }, A::PressButton, 0 },
        { "no key part never pressed", Qt::Key_Escape, { { "" } }, A::None, -1 },
        { "disabled never pressed", Qt::Key_F2, { { "F2", false, true } }, A::None, -1 },
        { "hidden never pressed", Qt::Key_F2, { { "F2", true, false } }, A::None, -1 },
        { "disabled skipped for next", Qt::Key_F2, { { "F2", false, true }, { "F2" } }, A::PressButton, 1 },
        { "F1 caption matched by F10", Qt::Key_F10, { { "F1" } }, A::PressButton, 0 },
        { "F1 caption matched by F12", Qt::Key_F12, { { "F1" } }, A::PressButton, 0 },
        { "F1 key is help only", Qt::Key_F1, { { "F1" } }, A::Help, -1 },
        { "F10 consumed without button", Qt::Key_F10, { { "F2" } }, A::Consume, -1 },
        { "F2 caption not matched by F12", Qt::Key_F12, { { "F2" } }, A::None, -1 },
        { "unnamed key left to window", Qt::Key_A, { { "A" } }, A::None, -1 },
    };
    for (const Case& c : cases) {
        const auto r = ButtonKeyChoice::choose(fo::forms::keyNameText(c.key, Qt::NoModifier), c.buttons);
        EXPECT_EQ(r.action, c.action) << c.name;
        EXPECT_EQ(r.button, c.button) << c.name;
    }
    // With Shift held the key name no longer matches a bare "F2" caption, so nothing happens.
    EXPECT_EQ(ButtonKeyChoice::choose(fo::forms::keyNameText(Qt::Key_F2, Qt::ShiftModifier), { { "F2" } }).action,
              A::None);
}

// A plain window with "Bouton" buttons counting their presses.
class TestWindow : public QWidget, public HelpTopicWindow {
public:
    // Qt::Window keeps it a separate top-level window even when given a parent; object name and
    // title both carry the name, and the layout lets add stack the buttons.
    explicit TestWindow(const QString& name, QWidget* parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(name);
        setWindowTitle(name);
        new QVBoxLayout(this);
        resize(300, 200);
    }
    // The index i is taken before presses grows, so it names this button's own counter; the same
    // count goes to makeBouton.
    StdBout* add(const QString& caption)
    {
        StdBout* b = makeBouton(this, caption, presses.size());
        layout()->addWidget(b);
        const int i = presses.size();
        presses << 0;
        connect(b, &QPushButton::clicked, this, [this, i] { ++presses[i]; });
        return b;
    }
    // Read when F1 asks for help; tests set topic before pressing F1.
    int helpTopic() const override { return topic; }
    QList<int> presses;
    int topic = 0;
};

// menus counts OuvreMenu calls, so tests see when the manager reopens the menu; clientArea is the
// rectangle windows are centred and clamped in.
class MainServices : public MainWindowServices {
public:
    QWidget* mainWindow() const override { return window; }
    void OuvreMenu() override { ++menus; }
    QLabel* messageBar() const override { return bar; }
    QRect clientArea() const override { return area; }
    QWidget* window = nullptr;
    QLabel* bar = nullptr;
    QRect area;
    int menus = 0;
};

class WindowManagerTest : public ::testing::Test {
protected:
    // The manager is one shared instance, so it is reset before each test and given this test's
    // main window, launcher and a 1000 by 700 area.
    void SetUp() override
    {
        WindowManager::instance().reset();
        // One test sets the message owner; clearing it keeps that from reaching the others.
        messageEnvironment().owner = nullptr;
        services.window = &main;
        services.bar = new QLabel(&main);
        services.area = QRect(0, 0, 1000, 700);
        WindowManager::instance().setMainWindow(&services);
        WindowManager::instance().setLauncher(&launcher);
        main.show();
        // Every modal window is answered with its button at position 1, and each message is
        // recorded as title|text for the assertions.
        fo::forms::ModalAnswers::setHandler([this](QWidget* w) {
            if (auto* m = qobject_cast<frmMessage*>(w))
                messages << w->windowTitle() + "|" + m->label()->text();
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
    }
    // Reset again so nothing registered during this test reaches the next.
    void TearDown() override { WindowManager::instance().reset(); }

    // Sends a key the way a window's key handler would, then lets the posted click arrive.
    bool press(QWidget* w, Qt::Key key)
    {
        // The return value says whether FormKeyDown took the key; the button's click is posted, so
        // events are processed before the counts are read.
        const bool consumed = FormKeyDown(w, key, Qt::NoModifier);
        QApplication::processEvents();
        QApplication::processEvents();
        return consumed;
    }
    // The active window is set directly on QApplication as well as requested, so keys go to w.
    static void activate(QWidget* w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }

    fo::forms::ScopedModalAnswers answers { true };
    // Named frmMenu, and handed to the manager as the main window in SetUp.
    TestWindow main { "frmMenu" };
    MainServices services;
    fo::win::FakeLauncher launcher;
    QStringList messages;
};

// F3 and F4 are refused because their buttons are hidden and disabled; &Aucun has no key part. F10
// presses &Dix, the sixth button, giving counts 1, 1, 0, 0, 0, 1.
TEST_F(WindowManagerTest, KeysPressTheButtonTheirCaptionNames)
{
    TestWindow w("FrmRglMaj");
    StdBout* valider = w.add("&Valider;F2");
    w.add("&Quitter;Ech");
    StdBout* hidden = w.add("&Caché;F3");
    StdBout* off = w.add("&Grisé;F4");
    w.add("&Aucun");
    w.add("&Dix;F1");
    hidden->hide();
    off->setEnabled(false);
    activate(&w);

    EXPECT_TRUE(press(&w, Qt::Key_F2));
    EXPECT_TRUE(press(&w, Qt::Key_Escape));
    EXPECT_FALSE(press(&w, Qt::Key_F3));
    EXPECT_FALSE(press(&w, Qt::Key_F4));
    EXPECT_TRUE(press(&w, Qt::Key_F10)); // "F1" occurs in "F10"
    EXPECT_EQ(w.presses, (QList<int> { 1, 1, 0, 0, 0, 1 }));
    // Pressing a button leaves it enabled.
    EXPECT_TRUE(valider->isEnabled());

    // F1 opens the help and presses nothing.
    w.topic = 6051;
    // F1 is consumed and goes to the launcher with the window's topic instead of pressing &Dix,
    // whose count stays 1.
    EXPECT_TRUE(press(&w, Qt::Key_F1));
    EXPECT_EQ(w.presses.last(), 1);
    ASSERT_EQ(launcher.requests().size(), 1u);
    EXPECT_TRUE(launcher.last().arguments.contains("/P:6051"));
}

TEST_F(WindowManagerTest, OpenerDisabledAndGreyedWhileItsWindowIsOpen)
{
    TestWindow list("FrmListe"), entry("FrmRglMaj");
    StdBout* b = list.add("&Modifier;F3");
    list.show();
    QLineEdit focus(&list);
    ASSERT_TRUE(OpenWindow(&list, &entry, &focus));
    EXPECT_TRUE(entry.isVisible());
    // While entry is open its opener is disabled and its buttons are drawn grey (C0C0C0).
    EXPECT_FALSE(list.isEnabled());
    EXPECT_EQ(b->foreColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(HasOpenChildWindow(&list));
    EXPECT_FALSE(press(&list, Qt::Key_F3)); // a disabled window's buttons do not answer

    // The window is hidden first, as when it closes itself, then WindowClosed gives the opener
    // back its state and frees the table slot.
    entry.hide();
    WindowClosed(&entry);
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(b->foreColor(), QColor(Qt::black));
    EXPECT_FALSE(HasOpenChildWindow(&list));
    EXPECT_EQ(WindowManager::instance().table().usedCount(), 0);
}

TEST_F(WindowManagerTest, AWindowMadeBelowItsOpenerStaysEnabled)
{
    TestWindow list("FrmListe");
    list.show();
    StdBout* listButton = list.add("&Modifier;F3");
    auto* editor = new TestWindow("frmEditeur");
    // Qt disables every child of a disabled widget, so this checks that a window parented to its
    // opener is kept enabled, drawn black and answering keys.
    editor->setParent(&list, Qt::Window); // a separate window whose parent is the opener
    StdBout* editorButton = editor->add("&Valider;F2");
    ASSERT_TRUE(OpenWindow(&list, editor, nullptr));
    EXPECT_FALSE(list.isEnabled());
    EXPECT_EQ(listButton->foreColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(editor->isEnabled());
    // Its buttons are drawn as the live buttons they are, not greyed with the opener's.
    EXPECT_TRUE(editorButton->isEnabled());
    EXPECT_EQ(editorButton->foreColor(), QColor(Qt::black));
    EXPECT_TRUE(press(editor, Qt::Key_F2));
    EXPECT_EQ(editor->presses, QList<int> { 1 });
    editor->hide();
    WindowClosed(editor);
    // Deleted here, after WindowClosed, because it is heap-allocated and would otherwise live
    // until list is destroyed.
    delete editor;
    EXPECT_TRUE(list.isEnabled());
}

// Parameters -> selection opened modal -> its confirmation: the message belongs to the waiting
// selection, greys nothing of it, and once all is closed every button is live again.
TEST_F(WindowManagerTest, AModalChainGivesEveryButtonBackAndItsMessageBelongsToTheWaitingWindow)
{
    const QColor grey(0xC0, 0xC0, 0xC0), black(Qt::black);
    StdBout* mainButton = main.add("&Fermer;Esc");
    // main owns messages by default, yet the message below must take the selection as its parent.
    messageEnvironment().owner = &main; // as the program sets it
    auto* opener = new TestWindow("FrmRemiBqe");
    opener->setParent(&main, Qt::Window);
    StdBout* openerButton = opener->add("&Valider;F2");
    opener->show();
    auto* selection = new TestWindow("FrmRemi2");
    selection->setParent(opener, Qt::Window);
    StdBout* selectionButton = selection->add("&Valider;F2");
    QWidget* messageParent = nullptr;
    QColor selectionDuring, openerDuring;
    int answer = -1;
    // Opening selection modally calls this handler; it shows a message from inside, so the handler
    // runs again for the frmMessage, recording its parent and both button colours at that moment
    // and answering with button 1.
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        if (qobject_cast<frmMessage*>(w)) {
            messageParent = w->parentWidget();
            selectionDuring = selectionButton->foreColor();
            openerDuring = openerButton->foreColor();
            return fo::forms::ModalAnswer::position(1).apply(w);
        }
        if (w == selection) {
            answer = ShowMessage("?#Confirmez-vous la remise en banque ?", "Attention", "+&Oui;-&Non");
            // Hiding the selection lets the modal OpenWindow return.
            w->hide();
        }
        return true;
    });
    ASSERT_TRUE(OpenWindow(opener, selection, nullptr, openmode::Modal));
    // WindowClosed is still needed after the modal return to give opener and main back their
    // state.
    WindowClosed(selection);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(messageParent, selection);
    EXPECT_EQ(selectionDuring, black) << "the waiting window's buttons stay live under its message";
    EXPECT_EQ(openerDuring, grey);
    EXPECT_TRUE(opener->isEnabled());
    EXPECT_TRUE(main.isEnabled());
    // Every button of the chain, main's included, is black again once the chain is closed.
    for (StdBout* b : { mainButton, openerButton, selectionButton })
        EXPECT_EQ(b->foreColor(), black) << b->text().toStdString();
    EXPECT_EQ(WindowManager::instance().table().usedCount(), 0);
    // selection is deleted before opener because opener, as its Qt parent, would delete it too.
    delete selection;
    delete opener;
}

// Records the modality each window has when its rights are applied.
class ModalityHook : public WindowRightsHook {
public:
    void ApplyWindowRights(QWidget* window) override { seen << window->windowModality(); }
    QList<Qt::WindowModality> seen;
};

// The modal window is already ApplicationModal when the hook applies rights, and the next window
// opened normally is NonModal, so the modality is not carried over.
TEST_F(WindowManagerTest, RightsHookSeesAModalWindowAsModal)
{
    ModalityHook hook;
    WindowManager::instance().setRightsHook(&hook);
    TestWindow first("FrmListe"), second("FrmTiers"), modal("FrmChoix"), child("FrmRglMaj");
    first.show();
    second.show();
    // Hiding each modal window at once lets OpenWindow return.
    fo::forms::ModalAnswers::setHandler([](QWidget* w) {
        w->hide();
        return true;
    });
    ASSERT_TRUE(OpenWindow(&first, &modal, nullptr, openmode::Modal));
    WindowClosed(&modal);
    ASSERT_TRUE(OpenWindow(&second, &child));
    EXPECT_EQ(hook.seen, (QList<Qt::WindowModality> { Qt::ApplicationModal, Qt::NonModal }));
}

// Deleting entry without WindowClosed still re-enables list and empties the table.
TEST_F(WindowManagerTest, WindowDeletedWithoutWindowClosedGivesItsOpenerBack)
{
    TestWindow list("FrmListe");
    list.show();
    auto* entry = new TestWindow("FrmRglMaj");
    ASSERT_TRUE(OpenWindow(&list, entry));
    EXPECT_FALSE(list.isEnabled());
    delete entry;
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(WindowManager::instance().table().usedCount(), 0);
}

// report and criteria stay in the table though hidden: opening report from another window is
// refused with a message, while opening it again from main, its own opener, shows report and
// criteria both.
TEST_F(WindowManagerTest, WindowWithAnOpenChildIsRefusedElsewhereAndBroughtForwardFromTheMenu)
{
    TestWindow report("frmEdition"), criteria("frmCritere"), other("frmAutre");
    other.show();
    ASSERT_TRUE(OpenWindow(&main, &report));
    ASSERT_TRUE(OpenWindow(&report, &criteria));
    criteria.hide();
    report.hide();

    EXPECT_FALSE(OpenWindow(&other, &report));
    EXPECT_EQ(messages, QStringList { "Accès refusé|La fenêtre frmEdition est déjà en cours d'utilisation" });

    EXPECT_TRUE(OpenWindow(&main, &report));
    EXPECT_TRUE(report.isVisible());
    EXPECT_TRUE(criteria.isVisible()); // the chain comes forward
    EXPECT_EQ(WindowManager::instance().table().usedCount(), 1);
}

// Closing report also closes criteria opened from it, enables report again and, since only the
// main window is left, calls OuvreMenu once.
TEST_F(WindowManagerTest, ClosingAWindowClosesItsChildrenAndReopensTheMenuWhenAlone)
{
    TestWindow report("frmEdition"), criteria("frmCritere");
    ASSERT_TRUE(OpenWindow(&main, &report));
    ASSERT_TRUE(OpenWindow(&report, &criteria));
    report.hide();
    WindowClosed(&report);
    EXPECT_FALSE(criteria.isVisible());
    EXPECT_TRUE(report.isEnabled());
    EXPECT_EQ(WindowManager::instance().table().usedCount(), 0);
    EXPECT_EQ(services.menus, 1);
}

// The InfoBull is hidden when a message opens over main alone, and the menu is reopened when it
// closes; over report OuvreMenu is not called again. Both messages pass through the fixture's
// handler.
TEST_F(WindowManagerTest, MessagesOpenThroughTheManager)
{
    // Over the main window alone: the tooltip goes and the menu comes back when it closes.
    InfoBull::instance().show();
    EXPECT_EQ(ShowMessage("?#Continuer ?", "Question", "+&Oui;-&Non"), 1);
    EXPECT_FALSE(InfoBull::instance().isVisible());
    EXPECT_EQ(services.menus, 1);
    // Over another window the menu stays where it is.
    TestWindow report("frmEdition");
    ASSERT_TRUE(OpenWindow(&main, &report));
    EXPECT_EQ(ShowMessage("?#Continuer ?", "Question", "+&Oui;-&Non"), 1);
    EXPECT_EQ(services.menus, 1);
    EXPECT_EQ(messages.size(), 2);
}

// All Capacity slots are filled with KeepVisible windows; opening the first again is accepted
// since it is already in the table, while one more window is refused with a system message and
// never shown.
TEST_F(WindowManagerTest, KeepVisibleLeavesAnOpenWindowAndTableFullIsRefused)
{
    TestWindow opener("frmA");
    opener.show();
    std::vector<std::unique_ptr<TestWindow>> windows;
    QStringList system;
    messageEnvironment().systemMessage = [&](const QString& t) { system << t; };
    for (int i = 0; i < WindowTable::Capacity; ++i) {
        windows.push_back(std::make_unique<TestWindow>(QString("w%1").arg(i)));
        ASSERT_TRUE(OpenWindow(&opener, windows.back().get(), nullptr, openmode::KeepVisible));
    }
    EXPECT_TRUE(OpenWindow(&opener, windows.front().get(), nullptr, openmode::KeepVisible));
    TestWindow extra("extra");
    EXPECT_FALSE(OpenWindow(&opener, &extra));
    EXPECT_EQ(system, QStringList { "Nombre maximum de fenêtres atteint..." });
    EXPECT_FALSE(extra.isVisible());
    // reset drops the systemMessage handler, which captures the local system list.
    messageEnvironment().reset();
}

// Positions are kept per station number and in twips at the window's dpi; the row saved for
// FrmRglMaj is found under frmrglmaj.
TEST_F(WindowManagerTest, PositionsSavedPerWorkstationAndRestoredInsideTheArea)
{
    MemoryWindowPositionStore store;
    WindowManager::instance().setPositionStore(&store);
    TestWindow w("FrmRglMaj");
    const int dpi = w.logicalDpiX();
    stationState().stationNumber = "03";
    w.setGeometry(100, 120, 400, 300);
    SaveFormPosition(&w);
    const auto saved = store.load("03", "frmrglmaj");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, WindowGeometry::pixelsToTwips(QRect(100, 120, 400, 300), dpi));

    // Another station has no row: the window is centred in the area.
    stationState().stationNumber = "04";
    // Station 04 has no row, so the 400 by 300 window is centred in the 1000 by 700 area:
    // (1000-400)/2 = 300 and (700-300)/2 = 200.
    RestoreFormPosition(&w);
    EXPECT_EQ(w.geometry(), QRect(300, 200, 400, 300));

    // A row beyond the area (screen made smaller) is moved back to touch its edges.
    store.save("04", "FrmRglMaj", WindowGeometry::pixelsToTwips(QRect(900, 650, 400, 300), dpi));
    // The row at 900, 650 would leave the area, so it is moved to 1000-400 = 600 and 700-300 =
    // 400.
    RestoreFormPosition(&w);
    EXPECT_EQ(w.geometry(), QRect(600, 400, 400, 300));

    stationState().stationNumber = "03";
    RestoreFormPosition(&w);
    EXPECT_EQ(w.geometry(), QRect(100, 120, 400, 300));
    // stationState is shared, so the number is set back to 01 for other tests.
    stationState().stationNumber = "01";
}

// A rectangle too large for the area goes to the area's corner with its size kept, as the 900 by
// 700 case shows. 96 pixels at 96 dpi are one inch, 1440 twips; 1440 twips at 120 dpi are 120
// pixels.
TEST(WindowGeometry, ClampAndTwips)
{
    const QRect area(0, 0, 800, 600);
    EXPECT_EQ(WindowGeometry::clampInside(QRect(700, 500, 200, 200), area), QRect(600, 400, 200, 200));
    EXPECT_EQ(WindowGeometry::clampInside(QRect(-50, -10, 200, 200), area), QRect(0, 0, 200, 200));
    EXPECT_EQ(WindowGeometry::clampInside(QRect(100, 100, 900, 700), area), QRect(0, 0, 900, 700));
    EXPECT_EQ(WindowGeometry::pixelsToTwips(96, 96), 1440);
    EXPECT_EQ(WindowGeometry::twipsToPixels(1440, 120), 120);
}

// A third save for station 01 replaces the first, rows of station 02 stay apart, names match
// whatever their case, and only the first 30 characters of a 40-character name count, so a name
// differing after them finds the same row. The table is created in the new database as needed.
TEST(DaoWindowPositionStore, RowsPerStationInSysPositFiches)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.filePath("Vestrel.mdb"));
    DaoWindowPositionStore store(db);
    EXPECT_FALSE(store.load("01", "FrmRglMaj").has_value());
    const QString longName = QString(40, 'x');
    EXPECT_TRUE(store.save("01", "FrmRglMaj", QRect(1, 2, 3, 4)));
    EXPECT_TRUE(store.save("02", "FrmRglMaj", QRect(5, 6, 7, 8)));
    EXPECT_TRUE(store.save("01", "FrmRglMaj", QRect(10, 20, 30, 40)));
    EXPECT_TRUE(store.save("01", longName, QRect(9, 9, 9, 9)));
    EXPECT_EQ(store.load("01", "FrmRglMaj"), QRect(10, 20, 30, 40));
    EXPECT_EQ(store.load("02", "FRMRGLMAJ"), QRect(5, 6, 7, 8));
    EXPECT_EQ(store.load("01", longName.left(30) + "yy"), QRect(9, 9, 9, 9));
    EXPECT_TRUE(db->tableExists("SysPositFiches"));
}

// Kinds not in the map, such as 2, 9 and 22, give topic 0. The request names the help program in
// the program folder, passes the data folder with the data file name and the topic as /D: and /P:
// arguments, and does not wait for the viewer.
TEST(HelpViewer, TopicsAndCommand)
{
    const std::pair<int, int> topics[] = { { 1, 5011 }, { 3, 6051 }, { 10, 6064 }, { 11, 5012 }, { 21, 6059 },
                                           { 2, 0 }, { 9, 0 }, { 22, 0 } };
    for (auto [kind, topic] : topics)
        EXPECT_EQ(HelpTopicNumber(kind), topic) << kind;
    const auto r = helpViewerRequest("/opt/fondral", "/data/ste/", 6051);
    EXPECT_EQ(r.program, "/opt/fondral/VestrelHlp.Exe");
    EXPECT_EQ(r.arguments, (QStringList { "/D:/data/ste/Vestrel", "/P:6051" }));
    EXPECT_FALSE(r.wait);
}

TEST_F(WindowManagerTest, HelpFailureIsReportedAndTheMessageBarRestored)
{
    // The bar text is set first so the test can see it put back after the failure.
    services.bar->setText("Prêt");
    programState().programFolder = "/opt/fondral";
    // With the help program reported missing by the launcher, ShowHelp shows an Aide message
    // instead.
    launcher.setMissing("/opt/fondral/VestrelHlp.Exe");
    ShowHelp(&main, 5011);
    EXPECT_EQ(messages, QStringList { "Aide|Impossible d'ouvrir le fichier d'aide." });
    EXPECT_EQ(services.bar->text(), "Prêt");
    // programState is shared, so the folder is cleared afterwards.
    programState().programFolder.clear();
}

} // namespace
