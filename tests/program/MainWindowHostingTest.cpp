// The main window hosts the program's windows: lists and report windows opened from the menus
// live inside it, "F&enêtre" arranges and closes them, help follows the active one, and every
// window opened from a menu item fits the screen with its buttons in sight.
#include "RunningProgram.h"

#include "app/company/CompanyFolders.h"
#include "app/company/ui/frmChoixSoc.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "core/ui/WindowHost.h"
#include "core/ui/WindowServices.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "receivables/ui/FrmRglMaj.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

class MainWindowHostingTest : public fotest::RunningProgram { };

QList<QWidget*> visibleWindows(const QString& name = {})
{
    QList<QWidget*> found;
    for (QWidget* w : fo::core::loadedWindows())
        if (w->isVisible() && (name.isEmpty() || w->objectName() == name))
            found << w;
    return found;
}

void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

TEST_F(MainWindowHostingTest, ListsAndAReportLiveInsideTheMainWindowAndItsWindowMenuActsOnThem)
{
    fo::win::FakeLauncher help;
    run([&](fo::app::frmMenu& menu) {
        QMdiArea* area = menu.mdiArea();
        menu.RunItem("regl", 0);
        menu.RunItem("Ech", 0);
        menu.RunItem("Synt", 0);
        settle();
        const QList<QWidget*> lists = visibleWindows("frmQELListe");
        const QList<QWidget*> reports = visibleWindows("FrmEditAgee");
        ASSERT_EQ(lists.size(), 2);
        ASSERT_EQ(reports.size(), 1);
        QList<QPointer<QMdiSubWindow>> frames;
        for (QWidget* w : lists + reports) {
            QMdiSubWindow* frame = fo::core::hostFrame(w);
            ASSERT_TRUE(frame) << w->objectName().toStdString();
            EXPECT_EQ(frame->mdiArea(), area);
            // Never partly outside the main window's area.
            EXPECT_TRUE(area->viewport()->rect().contains(frame->geometry())) << w->objectName().toStdString() << " " << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height() << " in " << area->viewport()->width() << "x" << area->viewport()->height() << " min " << w->minimumSizeHint().width() << "x" << w->minimumSizeHint().height() << " minsize " << w->minimumWidth() << "x" << w->minimumHeight();
            frames << frame;
        }
        EXPECT_EQ(fo::core::visibleFrames(area).size(), 3);

        // Help asks for the topic of the active window, from the menu and from F1.
        fo::core::WindowManager::instance().setLauncher(&help);
        QWidget* list = lists.first();
        const int topic = dynamic_cast<fo::core::HelpTopicWindow*>(list)->helpTopic();
        EXPECT_NE(topic, 0);
        fo::core::bringWindowForward(list);
        EXPECT_EQ(area->activeSubWindow(), fo::core::hostFrame(list));
        menu.RunItem("Dossiers", 2);
        fo::core::FormKeyDown(list, Qt::Key_F1, Qt::NoModifier);
        ASSERT_EQ(help.requests().size(), 2u);
        for (const auto& request : help.requests())
            EXPECT_TRUE(request.arguments.contains("/P:" + QString::number(topic)))
                << request.arguments.join(' ').toStdString();

        // "&Cascade" moves them: one above the other, each one lower and further right, each
        // of the size it had.
        QMap<QMdiSubWindow*, QSize> sizes;
        for (QMdiSubWindow* frame : fo::core::visibleFrames(area)) {
            frame->move(10, 10);
            sizes[frame] = frame->size();
        }
        menu.RunItem("Affi", 2);
        QList<int> tops, lefts;
        for (QMdiSubWindow* frame : fo::core::visibleFrames(area)) {
            tops << frame->y();
            lefts << frame->x();
            // Never shrunk to a size of its own choosing: at most by the steps of the cascade.
            const QSize room = area->viewport()->size();
            EXPECT_GE(frame->width(), std::min(sizes.value(frame).width(), room.width() - 2 * 24));
            EXPECT_GE(frame->height(), std::min(sizes.value(frame).height(), room.height() - 2 * 24));
            EXPECT_TRUE(area->viewport()->rect().contains(frame->geometry()));
        }
        std::sort(tops.begin(), tops.end());
        std::sort(lefts.begin(), lefts.end());
        ASSERT_EQ(tops.size(), 3);
        EXPECT_LT(tops[0], tops[1]);
        EXPECT_LT(tops[1], tops[2]);
        EXPECT_LT(lefts[0], lefts[2]);

        // "F&enêtre" lists them, the active one checked; choosing one brings it forward.
        QMenu* windowMenu = menu.menuItem("Main", 1008)->menu();
        emit windowMenu->aboutToShow();
        QStringList listed;
        QAction* reportEntry = nullptr;
        for (QAction* a : windowMenu->actions())
            if (a->property("foOpenWindow").toBool() && !a->isSeparator()) {
                listed << a->text() + (a->isChecked() ? "*" : "");
                if (a->text().endsWith(reports.first()->windowTitle()))
                    reportEntry = a;
            }
        EXPECT_EQ(listed.size(), 3) << listed.join("|").toStdString();
        ASSERT_TRUE(reportEntry) << listed.join("|").toStdString();
        reportEntry->trigger();
        EXPECT_EQ(area->activeSubWindow(), fo::core::hostFrame(reports.first()));

        // The tiles share the area without overlapping.
        menu.RunItem("Affi", 3);
        const QList<QMdiSubWindow*> tiles = fo::core::visibleFrames(area);
        for (QMdiSubWindow* a : tiles) {
            for (QMdiSubWindow* b : tiles) {
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
                }
            }
        }

        // "&Tout fermer" closes every one of them.
        menu.RunItem("Affi", 5);
        settle();
        EXPECT_TRUE(visibleWindows("frmQELListe").isEmpty());
        EXPECT_TRUE(visibleWindows("FrmEditAgee").isEmpty());
        EXPECT_TRUE(fo::core::visibleFrames(area).isEmpty());
    });
}

TEST_F(MainWindowHostingTest, TheIconBarShowsPicturesAndNamesTheLinkedApplication)
{
    QString linked;
    QStringList withoutPicture, alike, unlikeTheirFile;
    run([&](fo::app::frmMenu& menu) {
        for (int n = 0; n < menu.iconCount(); ++n)
            if (menu.icon(n)->icon().isNull() || menu.icon(n)->toolTip().isEmpty())
                withoutPicture << menu.icon(n)->text();
        linked = menu.icon(13)->toolTip();
        // Each icon tells its own option apart by its picture alone.
        for (int n = 0; n < menu.iconCount(); ++n)
            for (int k = n + 1; k < menu.iconCount(); ++k)
                if (menu.icon(n)->icon().pixmap(24).toImage() == menu.icon(k)->icon().pixmap(24).toImage())
                    alike << menu.icon(n)->text() + "=" + menu.icon(k)->text();
        // Each picture is its theme file's as an icon made from the file draws it: at every
        // size, mode and state, scaled or not.
        for (int n = 0; n < menu.iconCount(); ++n) {
            const QIcon shown = menu.icon(n)->icon();
            const QIcon file(fo::app::frmMenu::iconPicturePath(n));
            if (shown.availableSizes() != file.availableSizes())
                unlikeTheirFile << menu.icon(n)->text() + " sizes";
            for (const int side : {12, 16, 24, 32, 48})
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                    for (const QIcon::State state : {QIcon::Off, QIcon::On})
                        if (shown.pixmap(side, mode, state).toImage() != file.pixmap(side, mode, state).toImage())
                            unlikeTheirFile << menu.icon(n)->text() + QString(" %1 %2 %3").arg(side).arg(mode).arg(state);
        }
    });
    EXPECT_EQ(withoutPicture, QStringList());
    EXPECT_EQ(alike, QStringList());
    EXPECT_EQ(unlikeTheirFile, QStringList());
    EXPECT_FALSE(linked.isEmpty());
    EXPECT_NE(linked, "Application liée");
}

// The buttons a window shows, clipped by nothing: each lies whole inside the window's own area
// and shows what it does.
QStringList hiddenButtons(QWidget* window)
{
    QStringList hidden;
    QWidget* outer = fo::core::outerWindow(window);
    for (auto* button : window->findChildren<fo::forms::StdBout*>()) {
        if (!button->isVisibleTo(window))
            continue;
        // A button showing neither a caption nor a picture says nothing of what it does.
        if (button->text().isEmpty()) {
            if (button->icon().isNull())
                hidden << "blank button " + button->toolTip();
            continue;
        }
        const QRect at(button->mapTo(outer, QPoint(0, 0)), button->size());
        if (!outer->rect().contains(at))
            hidden << button->text() + QString(" at %1,%2 in %3x%4 (window %5x%6 min %7)").arg(at.x()).arg(at.y()).arg(outer->width()).arg(outer->height()).arg(window->width()).arg(window->height()).arg(window->minimumSizeHint().height());
    }
    return hidden;
}

TEST_F(MainWindowHostingTest, EveryWindowOfTheMenusFitsTheScreenAndShowsItsButtons)
{
    answer = [&](QWidget* w) {
        // Options holding a task are left through their own button, which gives the task back.
        if (w->objectName() == "FrmSauveResto2")
            return fo::forms::ModalAnswer::caption("Quitter").apply(w);
        if (w->objectName() == "frmUtiReorg")
            return fo::forms::ModalAnswer::action([](QWidget* window) { window->close(); }).apply(w);
        // A modal window is measured as it shows, then closed.
        if (w->objectName() != "frmMessage" && w->isWindow()) {
            const QRect screen = w->screen()->availableGeometry();
            if (!screen.contains(w->frameGeometry()) || !hiddenButtons(w).isEmpty())
                shown << "misplaced:" + w->objectName();
        }
        return false;
    };
    QStringList misplaced;
    run([&](fo::app::frmMenu& menu) {
        QMdiArea* area = menu.mdiArea();
        const QRect screen = menu.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(menu.geometry())) << menu.geometry().x() << "," << menu.geometry().y() << " " << menu.width() << "x" << menu.height() << " in " << screen.width() << "x" << screen.height() << " min " << menu.minimumSizeHint().width() << "x" << menu.minimumSizeHint().height();
        static const QStringList inPlace { "Dossiers 2", "Dossiers 4", "Dossiers 8", "Affi 0", "Affi 2", "Affi 3",
            "Affi 4", "Affi 5" };
        for (const fo::app::MenuRef& ref : menu.actionItems()) {
            const QString name = ref.menu + " " + QString::number(ref.index);
            if (inPlace.contains(name) || !menu.menuItem(ref.menu, ref.index)->isVisible())
                continue;
            const QList<QWidget*> before = visibleWindows();
            menu.RunItem(ref.menu, ref.index);
            settle();
            for (QWidget* w : visibleWindows()) {
                if (before.contains(w) || w == &menu)
                    continue;
                QWidget* outer = fo::core::outerWindow(w);
                const bool inside = outer == w ? screen.contains(w->frameGeometry())
                                               : area->viewport()->rect().contains(outer->geometry());
                const QStringList buttons = hiddenButtons(w);
                if (!inside || !buttons.isEmpty())
                    misplaced << name + " " + w->objectName() + " " + buttons.join(",");
                w->close();
            }
            settle();
            fo::core::closeHostedWindows(area);
            settle();
        }
    });
    EXPECT_EQ(misplaced, QStringList()) << misplaced.join("\n").toStdString();
    EXPECT_EQ(shown.filter("misplaced:"), QStringList());
}

int rowOf(const fo::app::FrmPreference& window, const QString& id)
{
    const auto& rows = window.sheet().rows();
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[i].definition.id == id)
            return i;
    return -1;
}

// Types into a value cell of the preferences grid, then leaves it; false when it was refused.
bool typePreference(fo::app::FrmPreference& window, const QString& id, const QString& text)
{
    const int row = rowOf(window, id);
    if (row < 0)
        return false;
    window.rowEntered(row);
    if (window.editedRow() != row)
        return false;
    window.Saisie->setText(text);
    return window.valueCellLeft();
}

TEST_F(MainWindowHostingTest, RestartKeepsTheMainWindowsPlaceAndAPreferenceChangedFromAnEntryWindow)
{
    QStringList refusals;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.contains("n'existe pas")) {
            refusals << w->windowTitle() + "|" + text;
            return fo::forms::ModalAnswer::caption("Non").apply(w);
        }
        return false;
    };
    const QRect mainPlace(10, 60, 760, 700);
    QString refusedValue;
    run([&](fo::app::frmMenu& menu) {
        menu.setGeometry(mainPlace);
        settle();
        // The preferences as an entry window opens them: over itself, on its own section.
        auto* prefs = new fo::app::FrmPreference(fo::app::preferenceWindowContext());
        prefs->Affiche(&menu, "JOURNAUX/DEFAUT");
        settle();
        EXPECT_FALSE(typePreference(*prefs, "BANQUEP", "ZZZ"));
        ASSERT_EQ(refusals.size(), 1);
        refusedValue = prefs->sheet().rows()[size_t(rowOf(*prefs, "BANQUEP"))].value;
        prefs->close();
        settle();

        // An administrator (right 2) changes a shared preference there.
        prefs = new fo::app::FrmPreference(fo::app::preferenceWindowContext());
        prefs->Affiche(&menu, "UTILITAIRE/ESPION");
        settle();
        const int row = rowOf(*prefs, "HIST100");
        ASSERT_GE(row, 0);
        EXPECT_TRUE(prefs->sheet().rows()[size_t(row)].editable);
        EXPECT_TRUE(typePreference(*prefs, "HIST100", "7"));
        prefs->btnValider->click();
        settle();
    });
    // The bank journal that does not exist is refused with the journal's own question.
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals.first().contains("Le code 'ZZZ' n'existe pas.")) << refusals.first().toStdString();
    EXPECT_NE(refusedValue, "ZZZ");

    QRect mainAgain;
    QString kept;
    run([&](fo::app::frmMenu& menu) {
        settle();
        mainAgain = menu.geometry();
        kept = fo::app::startupServices().getPref("HIST100");
    });
    EXPECT_EQ(mainAgain, mainPlace);
    EXPECT_EQ(kept, "7");
}

// A place kept on a larger screen, its top at the screen's edge: the main window comes back
// inside this screen with room above it for its title bar.
TEST_F(MainWindowHostingTest, APlaceKeptOnALargerScreenOpensWithItsTitleBarOnThisOne)
{
    fo::win::PrivateProfile profile(data + "Vestrel.ini");
    const QString kept = profile.read("Poste : 00", "FenetrePrincipale");
    profile.write("Poste : 00", "FenetrePrincipale", "-200 0 2400 1600 0");
    QRect placed;
    QRect screen;
    int titleBar = -1;
    run([&](fo::app::frmMenu& menu) {
        placed = menu.geometry();
        screen = menu.screen()->availableGeometry();
        titleBar = fo::core::ExpectedFrameMargins(&menu).top();
    });
    // The next scenarios open on the suite's own place.
    profile.write("Poste : 00", "FenetrePrincipale", kept);
    EXPECT_GT(titleBar, 0);
    EXPECT_GE(placed.top() - screen.top(), titleBar) << placed.top();
    EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
}

// A payment being typed in a window opened from the payment list, when the list, every window or
// the program is closed around it: the entry window goes by its own rules first, nothing hangs,
// and the program ends only once the windows have gone.
TEST_F(MainWindowHostingTest, ClosingAroundAPaymentBeingTypedClosesItFirstAndNeverHangs)
{
    struct Case {
        const char* what;
        bool programEnds;
        std::function<void(fo::app::frmMenu&, fo::lists::frmQELListe&)> close;
    };
    const std::vector<Case> cases {
        // The entry window outlives its list, still usable: the user leaves it.
        { "the list", false,
            [](fo::app::frmMenu&, fo::lists::frmQELListe& list) {
                list.close();
                for (QWidget* w : visibleWindows("FrmRglMaj"))
                    if (auto* e = dynamic_cast<fo::receivables::FrmRglMaj*>(w)) {
                        EXPECT_EQ(e->Saisie[fo::receivables::rgl::Libelle]->text(), "Saisie en cours");
                        e->Bouton_Click(0);
                    }
            } },
        { "Tout fermer", false, [](fo::app::frmMenu& menu, fo::lists::frmQELListe&) { menu.RunItem("Affi", 5); } },
        { "the main window", true, [](fo::app::frmMenu& menu, fo::lists::frmQELListe&) { menu.close(); } },
        { "Quitter", true, [](fo::app::frmMenu& menu, fo::lists::frmQELListe&) { menu.RunItem("Dossiers", 8); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool typed = false;
        bool stuck = false;
        bool ended = false;
        QString converter;
        run([&](fo::app::frmMenu& menu) {
            menu.RunItem("regl", 0);
            settle();
            fo::lists::frmQELListe* list = nullptr;
            for (QWidget* w : visibleWindows("frmQELListe"))
                list = qobject_cast<fo::lists::frmQELListe*>(w);
            ASSERT_TRUE(list);
            QPointer<fo::app::frmMenu> main(&menu);
            // Only a guard against hanging: an entry window still waiting much later is stuck.
            QTimer guard;
            guard.setSingleShot(true);
            guard.setInterval(3000);
            QObject::connect(&guard, &QTimer::timeout, [&stuck] {
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* e = dynamic_cast<fo::receivables::FrmRglMaj*>(w); e && e->isLoaded()) {
                        stuck = true;
                        e->Bouton_Click(0);
                    }
            });
            QTimer driver;
            driver.setInterval(20);
            QObject::connect(&driver, &QTimer::timeout, [&] {
                fo::receivables::FrmRglMaj* entry = nullptr;
                for (QWidget* w : visibleWindows("FrmRglMaj"))
                    entry = dynamic_cast<fo::receivables::FrmRglMaj*>(w);
                if (!entry || typed)
                    return;
                typed = true;
                driver.stop();
                converter = entry->Bouton[13]->text();
                entry->Saisie[fo::receivables::rgl::Libelle]->setText("Saisie en cours");
                c.close(menu, *list);
                guard.start();
            });
            driver.start();
            list->pressButton(2);
            driver.stop();
            settle();
            for (int i = 0; i < 100 && main && !main->isUnloaded() && c.programEnds; ++i)
                QTest::qWait(10);
            ended = !main || main->isUnloaded();
            EXPECT_TRUE(visibleWindows("FrmRglMaj").isEmpty());
        });
        EXPECT_TRUE(typed);
        EXPECT_FALSE(stuck);
        EXPECT_EQ(ended, c.programEnds);
        EXPECT_EQ(converter, "Convertisseur");
    }
}

// A list never placed on this station opens showing its columns, or as wide as the area allows.
TEST_F(MainWindowHostingTest, AListWithoutAPlaceOpensWideEnoughForItsColumns)
{
    run([&](fo::app::frmMenu& menu) {
        for (const char* item : { "regl", "Ech" }) {
            SCOPED_TRACE(item);
            menu.RunItem(item, 0);
            settle();
            QWidget* list = nullptr;
            for (QWidget* w : visibleWindows("frmQELListe"))
                if (!fo::core::hostFrame(w) || fo::core::hostFrame(w) == menu.mdiArea()->activeSubWindow())
                    list = w;
            ASSERT_TRUE(list);
            QMdiSubWindow* frame = fo::core::hostFrame(list);
            ASSERT_TRUE(frame);
            const QRect room = menu.mdiArea()->viewport()->rect();
            EXPECT_TRUE(room.contains(frame->geometry()));
            QScrollBar* across = nullptr;
            for (QScrollBar* bar : list->findChildren<QScrollBar*>())
                if (bar->orientation() == Qt::Horizontal)
                    across = bar;
            ASSERT_TRUE(across);
            EXPECT_TRUE(across->maximum() == 0 || frame->width() >= room.width() - frame->x())
                << frame->width() << " in " << room.width() << ", " << across->maximum() << " pixels hidden";
            list->close();
            settle();
        }
    });
}

// The hint of a field goes from the bar once its window is left or closed.
TEST_F(MainWindowHostingTest, AFieldsHintLeavesTheBarWithItsWindow)
{
    QString shown, shownFromTheList, afterLeaving, shownAgain, afterClosing = "?";
    bool opened = false;
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("regl", 0);
        settle();
        fo::lists::frmQELListe* list = nullptr;
        for (QWidget* w : visibleWindows("frmQELListe"))
            list = qobject_cast<fo::lists::frmQELListe*>(w);
        ASSERT_TRUE(list);
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            fo::receivables::FrmRglMaj* entry = nullptr;
            for (QWidget* w : visibleWindows("FrmRglMaj"))
                entry = dynamic_cast<fo::receivables::FrmRglMaj*>(w);
            if (!entry || opened)
                return;
            opened = true;
            driver.stop();
            QApplication::setActiveWindow(entry->window());
            entry->Saisie[fo::receivables::rgl::Code]->setFocus();
            settle();
            shown = menu.messageBar()->text();
            // Straight from another window to the field: the field's own hint is shown.
            list->setFocus();
            settle();
            entry->Saisie[fo::receivables::rgl::Code]->setFocus();
            settle();
            shownFromTheList = menu.messageBar()->text();
            menu.mdiArea()->setFocus();
            settle();
            afterLeaving = menu.messageBar()->text();
            entry->Saisie[fo::receivables::rgl::Code]->setFocus();
            settle();
            shownAgain = menu.messageBar()->text();
            entry->Bouton_Click(0);
        });
        driver.start();
        list->pressButton(2);
        driver.stop();
        settle();
        afterClosing = menu.messageBar()->text();
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, "F4 : Recherche tiers");
    EXPECT_EQ(shownFromTheList, "F4 : Recherche tiers");
    EXPECT_EQ(afterLeaving, "");
    EXPECT_EQ(shownAgain, "F4 : Recherche tiers");
    EXPECT_EQ(afterClosing, "");
}

// "&Dossiers" with a company open offers the other companies of the data folder.
TEST_F(MainWindowHostingTest, TheCompanyChoiceListsTheOtherCompanies)
{
    ASSERT_EQ(fo::app::CreateCompanyFolder(data, "AUTRE", "Autre société"), "");
    QStringList offered;
    answer = [&](QWidget* w) {
        auto* choice = qobject_cast<fo::app::frmChoixSoc*>(w);
        if (!choice)
            return false;
        for (int i = 0; i < choice->LstSoc->count(); ++i)
            offered << choice->LstSoc->item(i)->text();
        return fo::forms::ModalAnswer::caption("Annuler").apply(w);
    };
    bool stillOpen = false;
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("Dossiers", 0);
        settle();
        stillOpen = fo::core::programState().companyCode == "DEMO" && !menu.isUnloaded();
    });
    ASSERT_EQ(offered.size(), 1) << offered.join("|").toStdString();
    EXPECT_TRUE(offered.first().startsWith("AUTRE")) << offered.first().toStdString();
    EXPECT_TRUE(offered.first().contains("Autre société")) << offered.first().toStdString();
    EXPECT_TRUE(stillOpen);
}

// A list left open when the program ends comes back where the user had moved it.
TEST_F(MainWindowHostingTest, AListLeftOpenAtTheEndComesBackInItsPlace)
{
    const QPoint moved(40, 30);
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("regl", 0);
        settle();
        const QList<QWidget*> lists = visibleWindows("frmQELListe");
        ASSERT_EQ(lists.size(), 1);
        // Narrowed first: a list opened as wide as the area would pass its edge once moved.
        QWidget* outer = fo::core::outerWindow(lists.first());
        outer->resize(500, outer->height());
        outer->move(moved);
        settle();
    });
    QPoint again;
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("regl", 0);
        settle();
        const QList<QWidget*> lists = visibleWindows("frmQELListe");
        ASSERT_EQ(lists.size(), 1);
        again = fo::core::outerWindow(lists.first())->pos();
    });
    EXPECT_EQ(again, moved);
}

} // namespace
