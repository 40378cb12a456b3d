// A standard report of the demo company shown on screen, archived, then restored from the
// archived reports menu entry into the preview: the same pages come back.
#include "RunningProgram.h"
#include "app/startup/ui/MenuOptions.h"
#include "core/data/Profiles.h"
#include "core/ui/frmInput.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/archive/StoredDocument.h"
#include "report/layouts/EditionParam.h"
#include "report/ui/FrmSauvDonnees.h"
#include "report/ui/ReportOutputWindows.h"
#include "report/ui/frmParaMasque.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Adds nothing to fotest::RunningProgram; each test sets its `answer` hook for modal windows, then
// does its work inside run(), which hands it the menu window.
class ReportOutputsEndToEndTest : public fotest::RunningProgram { };

// Returns the first loaded window that is a frmVisu and is visible, or null. Only visible ones
// count, so a preview that was closed earlier is not found again.
fo::report::frmVisu* visiblePreview()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

// Adds nothing to ReportHost; an instance is passed as FParent, the requesting window of each
// edition.
class AllRows : public fo::report::ReportHost { };

TEST_F(ReportOutputsEndToEndTest, AReportShownArchivedAndRestoredKeepsItsPages)
{
    QStringList messages;
    int archivesSeen = 0;
    // Returning true means the window was dealt with here; false leaves it to the default
    // handling.
    answer = [&](QWidget* w) {
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            // Any input box that comes up during the run is filled with this text and confirmed.
            input->txt->setText(QStringLiteral("Echéancier de contrôle"));
            input->btnValider->click();
            return true;
        }
        if (auto* chooser = qobject_cast<fo::report::frmEdtRest*>(w)) {
            // Every item whose UserRole value is a positive number is counted and made current, so
            // the last such item is the one chosen. Bouton_Click(0) then confirms it. The final
            // check expects exactly one such item.
            QTreeWidgetItemIterator it(chooser->tree());
            for (; *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() > 0) {
                    ++archivesSeen;
                    chooser->tree()->setCurrentItem(*it);
                }
            chooser->Bouton_Click(0);
            return true;
        }
        const QString text = messageText(w);
        // Windows with no message text, or titled with the application's own title, are not
        // answered here.
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        // Any other message is recorded and answered with the button at position 1. The test
        // expects none to be recorded.
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    int shownPages = 0;
    int restoredPages = 0;
    QString library;
    run([&](fo::app::frmMenu&) {
        AllRows host;
        fo::report::EditionRequest request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.Titre = QStringLiteral("Echéancier");
        request.TypeSortie = QStringLiteral("E");
        request.FParent = &host;
        // With output type "E", a visible preview must follow. If it does not, the assertion
        // prints the messages gathered so far.
        fo::report::RunEdition(request);
        fo::report::frmVisu* preview = visiblePreview();
        ASSERT_TRUE(preview) << messages.join(" / ").toStdString();
        EXPECT_TRUE(preview->state().complete);
        shownPages = preview->state().pages;
        preview->close();
        // Closing and then processing events makes sure the first preview is gone before the
        // restore looks for a visible one.
        QApplication::processEvents();

        // The same request is run again with output type "V". Afterwards, the key DernBaseSauvee
        // in the company ini must name SauveEdt.Fae.
        request.TypeSortie = QStringLiteral("V");
        fo::report::RunEdition(request);
        library = fo::core::ReadCompanyIni(QStringLiteral("SvgEdition "), QStringLiteral("DernBaseSauvee"));

        // The menu entry ("Util", 1) must exist. Calling it brings up the chooser handled by
        // `answer`, and a preview must be visible afterwards.
        const auto restore = fo::app::MenuOptions::instance().item({ QStringLiteral("Util"), 1 });
        ASSERT_TRUE(restore);
        restore();
        fo::report::frmVisu* restored = visiblePreview();
        ASSERT_TRUE(restored) << messages.join(" / ").toStdString();
        restoredPages = restored->state().pages;
        EXPECT_FALSE(restored->buttonVisible(10)); // nothing to run again
        restored->close();
        QApplication::processEvents();
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
    EXPECT_GE(shownPages, 1);
    // The restored preview must have exactly as many pages as the one shown first, which had at
    // least one.
    EXPECT_EQ(restoredPages, shownPages);
    EXPECT_EQ(archivesSeen, 1);
    EXPECT_TRUE(QFileInfo(library).fileName() == QStringLiteral("SauveEdt.Fae")) << library.toStdString();
}

TEST_F(ReportOutputsEndToEndTest, AReportPrintsInFastTextWithTheSequencesOfAKnownPrinter)
{
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QTemporaryDir out;
    QByteArray bytes;
    QString sequences;
    run([&](fo::app::frmMenu&) {
        // The sequences file's path is read first; the test checks at the end that the file
        // exists.
        sequences = fo::core::programState().seqTexteFile;
        // The printer "PDF" takes the sequences of a printer of the standard file.
        const fo::report::PrinterTriple pdf { QStringLiteral("PDF"), QStringLiteral("pdf"), out.path() };
        // The window copies the sequences of the named printer under the "PDF" triple and saves
        // them. It is deleted right away because only the saved sequences matter.
        auto* window = new fo::report::frmModeTexte(pdf);
        window->copyFrom(QStringLiteral("Epson LQ-570"));
        ASSERT_TRUE(window->save());
        delete window;

        // Output type "R" goes to the PDF triple, whose path is the temporary folder. The printer
        // is reset to {} afterwards so later runs do not inherit it.
        fo::report::reportEngine().setPrinter(pdf);
        AllRows host;
        fo::report::EditionRequest request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.TypeSortie = QStringLiteral("R");
        request.FParent = &host;
        fo::report::RunEdition(request);
        fo::report::reportEngine().setPrinter({});
        QFile file(QDir(out.path()).filePath(QStringLiteral("Rapide.prn")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join(" / ").toStdString();
        bytes = file.readAll();
    });
    EXPECT_TRUE(QFile::exists(sequences)) << sequences.toStdString();
    ASSERT_EQ(messages.size(), 1); // the warning of a normal pitch below 15
    EXPECT_TRUE(messages[0].contains(QStringLiteral("car./pouce")));
    // The literal is split so that \x1b and the following "2" are not read as one hex escape. The
    // explicit size 7 covers every byte of the joined literal.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x1b@\x1bt\x01\x1b"
                                            "2",
        7)));
    EXPECT_TRUE(bytes.endsWith("\x0c"));
    EXPECT_TRUE(bytes.contains("\r\n"));
}

// Sends only a key press, with no release, straight to the window. The window reacts to F7 and F8
// on the press alone.
void pressKey(QWidget* window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
}

TEST_F(ReportOutputsEndToEndTest, FreeReportCriteriaSetsAndTheAdvancedOptionRight)
{
    QStringList messages;
    answer = [&](QWidget* w) {
        // The save dialog is named "Mes libres" and confirmed. The restore dialog is simply
        // confirmed.
        if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
            save->Saisie->setText(QStringLiteral("Mes libres"));
            save->btnValider->click();
            return true;
        }
        if (auto* restore = qobject_cast<fo::report::frmParaMasque*>(w)) {
            restore->btnValider->click();
            return true;
        }
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        // The window title is prefixed so the rights check can test the message's origin.
        messages << w->windowTitle() + QStringLiteral(": ") + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    run([&](fo::app::frmMenu&) {
        fo::report::EditionParamStore store(*fo::app::companySession().paramDatabase());
        // Two saved LIBRE sets, numbers 2 and 5, give the list its two rows.
        store.SaveEditionParam(QStringLiteral("LIBRE"), 2, QStringLiteral("Clients"), fo::report::EditionLayout());
        store.SaveEditionParam(
            QStringLiteral("LIBRE"), 5, QStringLiteral("Fournisseurs"), fo::report::EditionLayout());

        auto* libre = new fo::report::FreeReportWindow(false);
        ASSERT_EQ(libre->list()->count(), 2);
        // The "I" entry must not be at index 0, so picking it differs from the default choice.
        const int printer = libre->output()->findData(QStringLiteral("I"));
        ASSERT_GT(printer, 0);
        libre->list()->setCurrentRow(1);
        libre->output()->setCurrentIndex(printer);
        // F7 saves the current criteria under the name given by `answer`. Row 1 is set number 5,
        // so the stored mask is "Saisie =I|lstParam =5|".
        pressKey(libre, Qt::Key_F7);
        EXPECT_EQ(libre->filterContext().currentName, QStringLiteral("Mes libres"));
        // Only the window's own controls are kept, not those of the dialog that asked the name.
        EXPECT_EQ(scalar(*company(), QStringLiteral("SELECT Masque FROM SysEditions WHERE Nom = 'Mes libres'")).toString(),
                  QStringLiteral("Saisie =I|lstParam =5|"));
        // Its help page, and its place kept from one opening to the next.
        EXPECT_EQ(libre->helpTopic(), 6239);
        // Moving by (31, 17) gives a position the next window can only have if it was kept.
        // Flushing DeferredDelete destroys the closed window before the reopen.
        libre->move(libre->pos() + QPoint(31, 17));
        const QPoint placed = libre->geometry().topLeft();
        libre->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The first set saved is the default one: it comes back at the next opening.
        auto* again = new fo::report::FreeReportWindow(false);
        EXPECT_EQ(again->geometry().topLeft(), placed);
        EXPECT_EQ(again->list()->currentRow(), 1);
        EXPECT_EQ(again->output()->currentData().toString(), QStringLiteral("I"));
        // The choices are moved away from the saved ones. F8 must bring back row 1 and "I".
        again->list()->setCurrentRow(0);
        again->output()->setCurrentIndex(0);
        pressKey(again, Qt::Key_F8);
        EXPECT_EQ(again->list()->currentRow(), 1);
        EXPECT_EQ(again->output()->currentData().toString(), QStringLiteral("I"));
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // "Option Avancée" only for a user with its right.
        fo::app::LoadUserRights(QStringLiteral("/49/"));
        EXPECT_EQ(fo::report::OpenAdvancedFreeReport(QStringLiteral("LIBRE"), 2), nullptr);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Droit d'accès: "))) << messages.front().toStdString();
        fo::app::LoadUserRights({});
        QPointer<fo::report::FreeReportWindow> avancee = fo::report::OpenAdvancedFreeReport(
            QStringLiteral("LIBRE"), 2, fo::core::WindowManager::instance().mainWindow());
        ASSERT_TRUE(avancee);
        // Set number 2 opens with its saved title, "Clients".
        EXPECT_EQ(avancee->windowTitle(), QStringLiteral("Clients"));
        avancee->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer becomes null, which shows the closed window was deleted once posted deletes
        // ran.
        EXPECT_FALSE(avancee);
        QPointer<fo::report::FreeReportWindow> next = fo::report::OpenAdvancedFreeReport(
            QStringLiteral("LIBRE"), 5, fo::core::WindowManager::instance().mainWindow());
        ASSERT_TRUE(next);
        next->close();
        // Opening set number 5 must add no message beyond the rights one.
        EXPECT_EQ(messages.size(), 1) << messages.join(QStringLiteral(" / ")).toStdString();
    });
}

} // namespace
