// The user's Option menu in the running program: edited in its window, saved, generated into the
// main window and run from there.
#include "RunningProgram.h"
#include "app/startup/ui/NamedWindows.h"
#include "report/layouts/EditionParam.h"
#include "report/ui/FreeReportWindow.h"
#include "reportdesign/ui/FrmParamOption.h"
#include "reportdesign/ui/FrmParamOptionWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

using fo::reportdesign::FrmParamOptionWindow;
using fotest::RunningProgram;

class OptionMenuEndToEndTest : public RunningProgram { };

// The Option menu is looked up by its object name among the bar's descendants, so it is found even
// while its menu action is hidden; the result is null when no menu has that name.
QMenu* optionsMenu(fo::app::frmMenu& menu)
{
    return menu.menuBar()->findChild<QMenu*>(QStringLiteral("Main1006"));
}

// Entries are named Option followed by their position counted from 1, and the checks below rely on
// that for Option1 and Option2. The result is null when none matches, so callers assert before
// they use it.
QAction* entry(QMenu* menu, int n)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == QStringLiteral("Option") + QString::number(n))
            return action;
    return nullptr;
}

TEST_F(OptionMenuEndToEndTest, EntriesEditedSavedAndRunFromTheMainWindow)
{
    QStringList messages;
    // Each message window other than one titled with the program's title is recorded as its title
    // and text, then answered with the button at position 1. Windows with no message text are left
    // unanswered here.
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + QStringLiteral(": ") + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    run([&](fo::app::frmMenu& menu) {
        // Set 7 of type LIBREET, named Etendu, is saved first so that the free report entry made
        // below has a set to point to with 7, while 3 points to none.
        fo::report::EditionParamStore(*fo::app::companySession().paramDatabase())
            .SaveEditionParam(
                QStringLiteral("LIBREET"), 7, QStringLiteral("Etendu"), fo::report::EditionLayout());
        // The demo company has no entries: no "&Options" menu.
        ASSERT_TRUE(optionsMenu(menu));
        EXPECT_FALSE(optionsMenu(menu)->menuAction()->isVisible());

        // Item 18 of Util opens the configuration window, which is then found again by its
        // registered name, since RunItem returns nothing to hold.
        menu.RunItem(QStringLiteral("Util"), 18);
        QPointer<FrmParamOptionWindow> window = qobject_cast<FrmParamOptionWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen(QStringLiteral("FrmParamOption")));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Paramétrage menu \"Option\""));
        EXPECT_EQ(window->ListeOption->count(), 0);

        // Button 2 starts a new entry and button 1 validates it. A refused validation keeps the
        // window in entry mode, and that is how each refusal below is told apart from a save.
        window->Bouton_Click(2);
        ASSERT_TRUE(window->entryMode());
        window->titleField->setText(QStringLiteral("Calculatrice"));
        // A program entry needs its command line.
        window->actionField->setText(QStringLiteral("  "));
        // A command line of spaces only counts as empty, so the save is refused with exactly one
        // message.
        window->Bouton_Click(1);
        EXPECT_TRUE(window->entryMode());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(QStringLiteral("La saisie est obligatoire.")))
            << messages.front().toStdString();
        messages.clear();
        // The double quotes keep the path's space inside one program name, while the single quotes
        // and $HOME are checked at the launch below to come through as written.
        window->actionField->setText(QStringLiteral("\"/opt/my calc/calc\" --titre 'a b' $HOME"));
        window->Bouton_Click(1);
        EXPECT_FALSE(window->entryMode());

        // A free report entry needs a set of its own type.
        window->Bouton_Click(2);
        // choiceOf turns the type letter E into its row in the type box; the entry's action field
        // then holds a set number of that type.
        window->typeField->setCurrentIndex(FrmParamOptionWindow::choiceOf(QStringLiteral("E")));
        window->titleField->setText(QStringLiteral("Etat étendu"));
        // No set 3 exists, so the save is refused with the message that the set does not exist.
        window->actionField->setText(QStringLiteral("3"));
        window->Bouton_Click(1);
        EXPECT_TRUE(window->entryMode());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(QStringLiteral("Ce paramétrage n'existe pas.")))
            << messages.front().toStdString();
        window->actionField->setText(QStringLiteral("7"));
        window->Bouton_Click(1);
        EXPECT_FALSE(window->entryMode());
        // Once the entry is accepted, the name of set 7 is shown beside it.
        EXPECT_EQ(window->LibelleParam->text(), QStringLiteral("Etendu"));
        // Button 1 outside entry mode closes the window. The window is deleted later, so deferred
        // deletes are flushed before the QPointer is checked to be null.
        window->Bouton_Click(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);

        // After the window closes, both entries are in the OptionMenu table and the main window's
        // Option menu shows again. Entry 1 carries the caption, and entry 2 carries type and set
        // joined by # as its data.
        EXPECT_EQ(count(*company(), QStringLiteral("SELECT Count(*) FROM OptionMenu")), 2);
        QMenu* options = optionsMenu(menu);
        EXPECT_TRUE(options->menuAction()->isVisible());
        ASSERT_TRUE(entry(options, 1));
        ASSERT_TRUE(entry(options, 2));
        EXPECT_EQ(entry(options, 1)->text(), QStringLiteral("Calculatrice"));
        EXPECT_EQ(entry(options, 2)->data().toString(), QStringLiteral("E#7"));

        // The program gets its arguments as they were written, without any shell.
        auto* launcher = dynamic_cast<fo::win::FakeLauncher*>(fo::core::WindowManager::instance().launcher());
        // The launcher in use must be the fake one, which keeps each request so that the program
        // and arguments can be read back.
        ASSERT_TRUE(launcher);
        launcher->clear();
        entry(options, 1)->trigger();
        ASSERT_EQ(launcher->requests().size(), 1u);
        EXPECT_EQ(launcher->last().program, QStringLiteral("/opt/my calc/calc"));
        // Splitting honours only double quotes. For example 'a b' gives the two words 'a and b'
        // with their quotes, and $HOME stays unexpanded.
        EXPECT_EQ(launcher->last().arguments, QStringList({ "--titre", "'a", "b'", "$HOME" }));

        entry(options, 2)->trigger();
        QPointer<QWidget> report;
        // Triggering returns nothing, so the report window it opened is found by searching all
        // widgets.
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<fo::report::FreeReportWindow*>(w))
                report = w;
        ASSERT_TRUE(report);
        EXPECT_EQ(report->windowTitle(), QStringLiteral("Etendu"));
        // The report is closed and deferred deletes are flushed so that it cannot be found by
        // later searches.
        report->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Without the right of the options, neither kind runs and both answer a failure.
        fo::app::LoadUserRights(QStringLiteral("/49/"));
        messages.clear();
        fo::reportdesign::FrmParamOption& runs = fo::reportdesign::frmParamOption();
        // Both kinds of tag are run directly, without menu entries. The launcher's count staying
        // at 1 shows that no program started under the missing right 49.
        EXPECT_FALSE(runs.Pub_AnalyseOption(QStringLiteral("E#7")));
        EXPECT_FALSE(runs.Pub_AnalyseOption(QStringLiteral("A#/usr/bin/xcalc")));
        EXPECT_EQ(launcher->requests().size(), 1u);
        EXPECT_EQ(messages.size(), 2) << messages.join(QStringLiteral(" / ")).toStdString();
        // Without the right of the menu's configuration, its window does not open.
        fo::app::LoadUserRights(QStringLiteral("/54/"));
        messages.clear();
        // Without right 54, OpenOptionMenuWindow gives null and shows one message starting with
        // Droit d'accès.
        EXPECT_EQ(fo::reportdesign::OpenOptionMenuWindow(&menu), nullptr);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Droit d'accès")))
            << messages.front().toStdString();
        // Rights are cleared and applied to the menus again before the window is reopened from the
        // menu.
        fo::app::LoadUserRights({});
        fo::app::ApplyRightsToMenus();

        // Emptied again: the menu goes away.
        menu.RunItem(QStringLiteral("Util"), 18);
        window = qobject_cast<FrmParamOptionWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen(QStringLiteral("FrmParamOption")));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->ListeOption->count(), 2);
        // Typing in a field starts editing the current entry; "&Quitter" leaves it unchanged.
        window->titleField->setFocus();
        QTest::keyClicks(window->titleField, QStringLiteral("X"));
        EXPECT_TRUE(window->entryMode());
        window->Bouton_Click(0);
        EXPECT_FALSE(window->entryMode());
        EXPECT_EQ(window->list().entries()[0].name, QStringLiteral("Calculatrice"));
        // After Bouton_Click(163), Calculatrice is found as the second entry.
        window->Bouton_Click(163);
        EXPECT_EQ(window->list().entries()[1].name, QStringLiteral("Calculatrice"));
        // After the two clicks of button 3 and the closing click of button 1, the table is empty
        // and the Option menu is hidden again.
        window->Bouton_Click(3);
        window->Bouton_Click(3);
        window->Bouton_Click(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(count(*company(), QStringLiteral("SELECT Count(*) FROM OptionMenu")), 0);
        EXPECT_FALSE(optionsMenu(menu)->menuAction()->isVisible());
    });
}

// Every entry of the Option menu meets the right of the options (49), whatever it runs. A free
// report's entry does not ask the free reports' right (47): that one guards the window where any
// set of the type is chosen, this one runs the set its entry was given.
TEST_F(OptionMenuEndToEndTest, EveryEntryMeetsTheRightOfTheOptionsAndOnlyThatOne)
{
    QStringList refusals;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        refusals << w->windowTitle();
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QStringList faults;
    // One loop covers rights against kinds of entry. Each bad cell adds a line to faults instead
    // of failing at once, so a single failure lists every wrong cell.
    run([&](fo::app::frmMenu&) {
        fo::report::EditionParamStore store(*fo::app::companySession().paramDatabase());
        // Set 2 of LIBRE and set 7 of LIBREET are saved so that the tags L#2 and E#7 below have
        // sets to run.
        store.SaveEditionParam(QStringLiteral("LIBRE"), 2, QStringLiteral("Libre"), fo::report::EditionLayout());
        store.SaveEditionParam(QStringLiteral("LIBREET"), 7, QStringLiteral("Etendu"), fo::report::EditionLayout());
        auto* launcher = dynamic_cast<fo::win::FakeLauncher*>(fo::core::WindowManager::instance().launcher());
        ASSERT_TRUE(launcher);
        fo::reportdesign::FrmParamOption& runs = fo::reportdesign::frmParamOption();
        int round = 0;
        // Four rights strings are tried: none, 47, 49, and both. Only those containing /49/ are
        // expected to refuse.
        for (const char* forbidden : { "", "/47/", "/49/", "/47/49/" }) {
            const bool granted = !QString::fromLatin1(forbidden).contains(QStringLiteral("/49/"));
            // A program of its own each round: one already started would only be brought forward.
            const QString program = QStringLiteral("A#/usr/bin/xcalc%1").arg(++round);
            for (const QString& tag : { program, QStringLiteral("L#2"), QStringLiteral("E#7") }) {
                const QString cell = QString::fromLatin1(forbidden) + QStringLiteral(" ") + tag;
                // Rights are loaded and the refusals and the launcher are cleared for each cell,
                // so each cell checks only its own outcome.
                fo::app::LoadUserRights(QString::fromLatin1(forbidden));
                refusals.clear();
                launcher->clear();
                const bool started = runs.Pub_AnalyseOption(tag);
                QPointer<QWidget> report;
                for (QWidget* w : QApplication::allWidgets())
                    if (qobject_cast<fo::report::FreeReportWindow*>(w) && w->isVisible())
                        report = w;
                // A visible report window or a launch request counts as a run. Both that and the
                // result of Pub_AnalyseOption must match granted.
                const bool ran = report || !launcher->requests().empty();
                if (started != granted || ran != granted)
                    faults << cell + (granted ? QStringLiteral(": refused") : QStringLiteral(": ran"));
                // A refused cell must show exactly one message titled Droit d'accès, and a granted
                // cell must show none.
                if (refusals != (granted ? QStringList() : QStringList(QStringLiteral("Droit d'accès"))))
                    faults << cell + QStringLiteral(": shown ") + refusals.join(QStringLiteral(", "));
                // The report is closed and deferred deletes are flushed so that the next cell's
                // search cannot find this cell's window.
                if (report)
                    report->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        // The rights are cleared after the last round.
        fo::app::LoadUserRights({});
    });
    EXPECT_EQ(faults, QStringList());
}

} // namespace
