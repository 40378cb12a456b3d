// F4 in the real windows: every field whose entry format offers a lookup opens something (its
// list, the calendar, the periods) or says which link is missing, and closing what it opened gives
// the window back with what was typed in it.
#include "RunningProgram.h"

#include "lists/ui/frmQELListe.h"
#include "receivables/ClsEch.h"
#include "receivables/ui/FrmEchMaj.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// Named: the unity build puts this file beside others with helpers of the same names.
namespace lookup_keys_e2e {

class LookupKeysEndToEndTest : public fotest::RunningProgram { };

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QSet<QWidget*> visibleWindows()
{
    QSet<QWidget*> found;
    for (QWidget* w : fo::core::loadedWindows())
        if (w->isVisible())
            found << w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            found << w;
    return found;
}

QString nameOf(QWidget* window)
{
    return window->objectName() + " \"" + window->windowTitle() + "\"";
}

// Presses F4 in each lookup field of the window; each field where nothing opened, and each field
// whose window went with what it opened, is named in faults.
void pressEveryLookup(QWidget* window, QStringList& shown, QStringList& faults, QStringList& seen)
{
    QPointer<QWidget> self(window);
    const QList<fo::forms::StdSais*> fields = window->findChildren<fo::forms::StdSais*>();
    for (fo::forms::StdSais* field : fields) {
        if (!self)
            return;
        if (!field->entryFormat().lookup)
            continue;
        // A field on a tab page is pressed with its page shown.
        for (QWidget* up = field->parentWidget(); up && up != window; up = up->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr))
                if (tabs->indexOf(up) >= 0)
                    tabs->setCurrentWidget(up);
        settle();
        if (!field->isVisible() || !field->isEnabled() || field->isReadOnly())
            continue;
        const QString where = nameOf(window) + " field " + QString::number(fields.indexOf(field)) + " ("
            + field->param() + ")";
        seen << where;
        const QSet<QWidget*> before = visibleWindows();
        const qsizetype messages = shown.size();
        // The key goes to the field with the focus, as a user's does.
        QApplication::setActiveWindow(field->window());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F4);
        settle();
        if (!self) {
            faults << where + ": its window closed";
            return;
        }
        QList<QWidget*> opened;
        for (QWidget* w : visibleWindows())
            if (!before.contains(w))
                opened << w;
        if (opened.isEmpty() && shown.size() == messages)
            faults << where + ": nothing opened";
        for (QWidget* w : opened)
            w->close();
        settle();
        if (!self || !window->isVisible())
            faults << where + ": its window went with its lookup";
        if (!self)
            return;
    }
}

TEST_F(LookupKeysEndToEndTest, EveryLookupFieldOfTheMenusWindowsAndTheirEntryWindowsOpensItsList)
{
    answer = [&](QWidget* w) {
        if (w->objectName() == "FrmSauveResto2")
            return fo::forms::ModalAnswer::caption("Quitter").apply(w);
        if (w->objectName() == "frmUtiReorg")
            return fo::forms::ModalAnswer::action([](QWidget* window) { window->close(); }).apply(w);
        return false;
    };
    QStringList faults;
    QStringList seen;
    run([&](fo::app::frmMenu& menu) {
        static const QStringList inPlace { "Dossiers 2", "Dossiers 4", "Dossiers 8", "Affi 0", "Affi 2", "Affi 3",
            "Affi 4", "Affi 5" };
        for (const fo::app::MenuRef& ref : menu.actionItems()) {
            const QString item = ref.menu + " " + QString::number(ref.index);
            if (inPlace.contains(item) || !menu.menuItem(ref.menu, ref.index)->isVisible())
                continue;
            const QSet<QWidget*> before = visibleWindows();
            menu.RunItem(ref.menu, ref.index);
            settle();
            QList<QPointer<QWidget>> opened;
            for (QWidget* w : visibleWindows())
                if (!before.contains(w) && w != &menu)
                    opened << w;
            for (const QPointer<QWidget>& w : opened) {
                if (!w)
                    continue;
                pressEveryLookup(w, shown, faults, seen);
                // The entry window a list creates in: its lookups too, while it waits.
                auto* list = qobject_cast<fo::lists::frmQELListe*>(w.data());
                fo::forms::StdBout* create = list ? list->button(2) : nullptr;
                if (create && create->isVisible() && create->isEnabled()) {
                    const QSet<QWidget*> beforeEntry = visibleWindows();
                    QTimer driver;
                    driver.setInterval(20);
                    QObject::connect(&driver, &QTimer::timeout, [&] {
                        for (QWidget* entry : visibleWindows()) {
                            if (beforeEntry.contains(entry) || !fo::core::loadedWindows().contains(entry))
                                continue;
                            driver.stop();
                            QPointer<QWidget> guard(entry);
                            pressEveryLookup(entry, shown, faults, seen);
                            if (guard)
                                guard->close();
                            return;
                        }
                    });
                    driver.start();
                    list->pressButton(2);
                    driver.stop();
                    settle();
                }
            }
            for (const QPointer<QWidget>& w : opened)
                if (w)
                    w->close();
            settle();
        }
    });
    EXPECT_EQ(faults, QStringList()) << faults.join("\n").toStdString();
    // The windows of a user's day are all among those pressed.
    for (const char* window : { "FrmRglMaj", "FrmEchMaj", "FrmEditRel", "frmJournal" })
        EXPECT_FALSE(seen.filter(QString(window) + " ").isEmpty()) << window << "\n" << seen.join("\n").toStdString();
}

// A new due date belongs to the master application: its document number offers that
// application's documents, not a message that a link is missing.
TEST_F(LookupKeysEndToEndTest, TheDocumentNumberOfANewDueDateListsTheMasterApplicationsDocuments)
{
    QString opened;
    qsizetype messages = -1;
    run([&](fo::app::frmMenu& menu) {
        QTimer driver;
        driver.setInterval(20);
        bool pressed = false;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            for (QWidget* w : visibleWindows()) {
                if (auto* list = qobject_cast<fo::lists::frmQELListe*>(w)) {
                    opened = list->windowTitle();
                    list->close();
                    return;
                }
            }
            for (QWidget* w : visibleWindows()) {
                auto* entry = qobject_cast<fo::receivables::FrmEchMaj*>(w);
                if (!entry)
                    continue;
                if (!pressed) {
                    pressed = true;
                    messages = shown.size();
                    fo::forms::StdSais* field = entry->Saisie[fo::receivables::ech::Document];
                    QApplication::setActiveWindow(entry);
                    field->setFocus();
                    QTest::keyClick(field, Qt::Key_F4);
                    messages = shown.size() - messages;
                    return;
                }
                driver.stop();
                entry->close();
                return;
            }
        });
        driver.start();
        {
            fo::receivables::ClsEch ech;
            ASSERT_TRUE(ech.Init(0));
            ech.Affiche(&menu);
        }
        driver.stop();
    });
    EXPECT_EQ(messages, 0) << shown.join("\n").toStdString();
    EXPECT_EQ(opened, "Liste des ventes");
}

} // namespace lookup_keys_e2e
