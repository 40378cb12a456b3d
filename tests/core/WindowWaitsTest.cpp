// Waiting for windows, modal opening, the list window disabled with its owner, the tooltip window.
#include "core/windows/TooltipPlacement.h"
#include "core/ui/InfoBull.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace fo::core;

namespace {

// A top-level window with no Qt parent that names its owner only through listOwner(). The modal
// test uses that link to check that the list is greyed out while its owner waits on a dialog.
struct ListWindow : QWidget, OwnedListWindow {
    explicit ListWindow(QWidget* owner) : QWidget(nullptr, Qt::Window), owner(owner)
    {
        setObjectName("frmQELListe");
        new QVBoxLayout(this);
        // The test reads this button's foreColor(): it is grey (C0,C0,C0) while the list is
        // disabled and black again once the dialog is closed.
        button = makeBouton(this, "&Modifier;F3", 1);
        layout()->addWidget(button);
    }
    QWidget* listOwner() const override { return owner; }
    QWidget* owner;
    fo::forms::StdBout* button;
};

// Hands the fixture's plain QWidget to the WindowManager as the main window.
struct Main : MainWindowServices {
    QWidget* mainWindow() const override { return window; }
    QWidget* window = nullptr;
};

class WindowWaitsTest : public ::testing::Test {
protected:
    // The WindowManager is a process-wide singleton, so it is reset both before and after each
    // test. Otherwise windows registered by an earlier test would still count. The main window is
    // shown so that the focus test can later minimise it.
    void SetUp() override
    {
        WindowManager::instance().reset();
        services.window = &main;
        WindowManager::instance().setMainWindow(&services);
        main.setObjectName("frmMenu");
        main.show();
    }
    void TearDown() override { WindowManager::instance().reset(); }
    // Scoped modal answers; the modal test queues its own answer with ModalAnswers::push.
    fo::forms::ScopedModalAnswers answers { true };
    QWidget main;
    Main services;
};

TEST_F(WindowWaitsTest, ModalOpenReturnsWhenHiddenAndListOfTheOpenerIsDisabledMeanwhile)
{
    QWidget owner(nullptr, Qt::Window), dialog(nullptr, Qt::Window);
    owner.show();
    ListWindow list(&owner);
    list.show();
    bool listDisabledDuringWait = false;
    // The pushed action runs inside OpenWindow's wait and receives the modal window. It records
    // the list's state first, then hides the window, which is what lets the modal OpenWindow
    // return true.
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([&](QWidget* w) {
        listDisabledDuringWait = !list.isEnabled() && list.button->foreColor() == QColor(0xC0, 0xC0, 0xC0);
        w->hide();
    }));
    EXPECT_TRUE(OpenWindow(&owner, &dialog, nullptr, openmode::Modal));
    EXPECT_TRUE(listDisabledDuringWait);
    // Returning from the wait is not enough: the list is enabled again, with a black button, only
    // after WindowClosed.
    WindowClosed(&dialog);
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(list.button->foreColor(), QColor(Qt::black));
}

TEST_F(WindowWaitsTest, KeepOpenerEnabledLeavesOpenerAndListAlone)
{
    QWidget owner(nullptr, Qt::Window), child(nullptr, Qt::Window);
    owner.show();
    ListWindow list(&owner);
    list.show();
    // Mode 0 with the last argument true opens the child without disabling the owner or its list.
    // The child still counts as an open child window until WindowClosed.
    ASSERT_TRUE(OpenWindow(&owner, &child, nullptr, 0, true));
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(list.isEnabled());
    EXPECT_TRUE(HasOpenChildWindow(&owner));
    WindowClosed(&child);
}

TEST_F(WindowWaitsTest, MayFocusMainWindowIgnoresTaggedWindowsAndTheTooltip)
{
    // MayFocusMainWindow(&w) holds while w is the only other visible window and fails once another
    // one shows. A window tagged "NO FOCUS MENU AUTO" and the InfoBull tooltip do not count. A
    // minimised main window makes it fail whatever else is open.
    QWidget w(nullptr, Qt::Window), other(nullptr, Qt::Window);
    w.show();
    EXPECT_TRUE(MayFocusMainWindow(&w));
    other.show();
    EXPECT_FALSE(MayFocusMainWindow(&w));
    setWindowTag(&other, "NO FOCUS MENU AUTO");
    EXPECT_TRUE(MayFocusMainWindow(&w));
    InfoBull::instance().show();
    EXPECT_TRUE(MayFocusMainWindow(&w));
    InfoBull::instance().hide();
    main.showMinimized();
    EXPECT_FALSE(MayFocusMainWindow(&w));
}

TEST_F(WindowWaitsTest, WaitForFormClosedReturnsWhenTheWindowIsGone)
{
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setObjectName("FrmRglMaj");
    w->show();
    // After 20 ms the timer hides the window and schedules its deletion. The wait below matches
    // the object name regardless of case ("frmrglmaj" against "FrmRglMaj").
    QTimer::singleShot(20, w, [w] {
        w->hide();
        w->deleteLater();
    });
    WaitForFormClosed("frmrglmaj");
    // deleteLater may not have run yet, so either gone or hidden is accepted. A name that matches
    // no window returns at once.
    EXPECT_TRUE(QApplication::topLevelWidgets().indexOf(w) < 0 || !w->isVisible());
    WaitForFormClosed("FrmAbsente");
}

// Centred under the mouse, 16 pixels below it: (400,300) with a 100×20 tip gives (400−50, 300+16)
// = (350,316). Near the left edge, x comes out at 31. Near the right edge, x is pinned at 800−100
// = 700. Near the bottom, the tip moves above the mouse with the same gap: 590−16−20 = 554.
TEST(TooltipPlacement, CentredUnderTheMouseAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QSize size(100, 20);
    EXPECT_EQ(tooltipPosition({ 400, 300 }, size, screen), QPoint(350, 316));
    EXPECT_EQ(tooltipPosition({ 30, 300 }, size, screen), QPoint(31, 316));
    EXPECT_EQ(tooltipPosition({ 790, 300 }, size, screen), QPoint(700, 316));
    EXPECT_EQ(tooltipPosition({ 400, 590 }, size, screen), QPoint(350, 554));
}

TEST_F(WindowWaitsTest, TooltipShowsTheControlTagOnlyOverItAndOnlyForTheActiveMenuWindow)
{
    QWidget host(nullptr, Qt::Window);
    host.setGeometry(100, 100, 300, 200);
    auto* button = new fo::forms::StdBout("&Valider;F2", &host);
    button->setGeometry(10, 10, 100, 30);
    setWindowTag(button, "Valide la saisie");
    host.show();
    InfoBull& tip = InfoBull::instance();
    tip.setMenuhWnd(&host);
    const QPoint inside = button->mapToGlobal(QPoint(50, 15));
    // The last argument is the active window. With main active rather than the registered menu
    // window host, nothing shows; with host active, the control's tag is shown, padded with a
    // leading space and two trailing spaces.
    tip.Affiche(button, {}, inside, button, &main);
    EXPECT_FALSE(tip.isVisible()); // another window is active
    tip.Affiche(button, {}, inside, button, &host);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.shownText(), " Valide la saisie  ");
    // A null first argument is a poll. It keeps the tip while the point is still over the same
    // control and hides it once the point is 200 pixels away, outside the button.
    tip.Affiche(nullptr, {}, inside, button, &host); // the poll: still over the same control
    EXPECT_TRUE(tip.isVisible());
    tip.Affiche(nullptr, {}, inside + QPoint(200, 0), &host, &host);
    EXPECT_FALSE(tip.isVisible());
    // A point on the button's left border does not count as over it. setDesactive(true) suppresses
    // the tip even inside. Clearing the menu window also clears lastWindow().
    tip.Affiche(button, "Autre", button->mapToGlobal(QPoint(0, 15)), button, &host); // on the border
    EXPECT_FALSE(tip.isVisible());
    tip.setDesactive(true);
    tip.Affiche(button, "Autre", inside, button, &host);
    EXPECT_FALSE(tip.isVisible());
    tip.setDesactive(false);
    tip.setMenuhWnd(nullptr);
    EXPECT_EQ(tip.lastWindow(), nullptr);
}

} // namespace
