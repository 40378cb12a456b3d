// Focus helpers of the entry windows: guarded focus changes, tab selection and page-key browsing.
#include "app/shared/ui/EntryFocus.h"
#include "app/shared/ui/WaitForWindowClosed.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// Real buttons in a shown window, so their enabled state is the widgets' own. Each press is
// recorded as its index.
class BrowsingWindow : public PageBrowsingWindow {
public:
    QWidget window;
    QLineEdit field {&window};
    QPushButton previous {"<", &window};
    QPushButton next {">", &window};
    QList<int> clicks;

    BrowsingWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&field);
        layout->addWidget(&previous);
        layout->addWidget(&next);
        window.show();
        window.activateWindow();
    }
    // Index 0 is the previous button and index 1 the next one.
    QWidget* precSuiv(int index) override { return index == 0 ? &previous : &next; }
    void precSuivClick(int index) override { clicks << index; }
};

} // namespace

TEST(EntryFocusTest, FocusControlSelectsVisibleEnabledTabs)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, "Général");
    tabs.addTab(new QWidget, "Banque");
    tabs.addTab(new QWidget, "Notes");
    tabs.setTabEnabled(2, false);
    tabs.show();
    // Only an enabled tab in range becomes current. A disabled tab, an index past the end, a
    // disabled tab widget or a null pointer each leave the selection alone.
    FocusControl(&tabs, 1);
    EXPECT_EQ(tabs.currentIndex(), 1);
    FocusControl(&tabs, 2);
    EXPECT_EQ(tabs.currentIndex(), 1);
    FocusControl(&tabs, 7);
    EXPECT_EQ(tabs.currentIndex(), 1);
    tabs.setEnabled(false);
    FocusControl(&tabs, 0);
    EXPECT_EQ(tabs.currentIndex(), 1);
    FocusControl(nullptr, 0);
}

TEST(EntryFocusTest, PageKeysPressThePreviousAndNextButtons)
{
    BrowsingWindow w;
    BrowseWithPageKeys(w, Qt::Key_PageDown, Qt::NoModifier);
    BrowseWithPageKeys(w, Qt::Key_PageUp, Qt::NoModifier);
    BrowseWithPageKeys(w, Qt::Key_PageUp, Qt::ShiftModifier);
    BrowseWithPageKeys(w, Qt::Key_Home, Qt::NoModifier);
    w.next.setEnabled(false);
    BrowseWithPageKeys(w, Qt::Key_PageDown, Qt::NoModifier);
    // PageDown presses next and PageUp presses previous. Shift+PageUp, Home, and PageDown with
    // next disabled press nothing.
    EXPECT_EQ(w.clicks, QList<int>({1, 0}));
}

TEST(WaitForWindowClosedTest, ReturnsWhenTheWindowOfTheHandleCloses)
{
    QWidget stranger;
    WaitForWindowClosed(&stranger); // never shown, still a top-level widget: hidden, so gone
    WaitForWindowClosed(nullptr);

    auto* window = new QWidget;
    // The window deletes itself on close, so the test does not delete it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The timer is tied to the window and closes it after 20 ms, while WaitForWindowClosed waits;
    // the call must then return.
    QTimer::singleShot(20, window, &QWidget::close);
    WaitForWindowClosed(window);
    SUCCEED();
}
