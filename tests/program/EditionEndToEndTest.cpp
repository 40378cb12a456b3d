// The receivables report-selection windows reached from the main menu print their reports on
// the demo company into PDF files; criteria saved under a window's caption come back.
#include "RunningProgram.h"

#include "app/startup/ui/NamedWindows.h"
#include "app/shared/SharedUtilityServices.h"
#include "editions/ui/EditionSelectionWindow.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/FrmSauvDonnees.h"
#include "report/ui/frmParaMasque.h"

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>

namespace {

using fo::editions::EditionSelectionWindow;

// Each test drives the running program from the main menu or the named-window registry, finds the
// open EditionSelectionWindow by its name and parameters, then fills its numbered fields and
// presses its numbered buttons. Modal windows raised along the way go to the fixture's answer
// callback, which fills the save dialog FrmSauvDonnees, validates the restore dialog frmParaMasque
// or records and answers message boxes. Results are checked in PDF files written to a temporary
// folder, in the company table SysEditImp, in the report engine's printer, or through FROMQELIMPR.
// Those FROMQELIMPR queries are framed by MsgCopyStart and MsgCopyEnd.
class EditionEndToEndTest : public fotest::RunningProgram { };

struct Opening {
    // Menu key given to RunItem together with index; left empty for the rows opened by name.
    const char* menu;
    int index; // -1: opened by name
    const char* window;
    // Also the key findOpen matches on, so frmEditEch with TypeTiers C and with TypeTiers F are
    // found as separate windows.
    fo::app::WindowParameters parameters;
    // When false, a PDF is still checked if one appears; an empty folder is then accepted only
    // with the no-data message.
    bool mustPrint; // the demo company holds rows for it
};

TEST_F(EditionEndToEndTest, EachWindowPrintsItsReportToPdf)
{
    QTemporaryDir pdf;
    QStringList messages;
    // Records each message box's text and answers it with the button at position 1; widgets
    // without message text return false so this callback leaves them alone.
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty())
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    const Opening openings[] = {
        { "Ech", 3, "frmEditEch", { { "TypeTiers", "C" } }, true },
        { "Ech", 4, "frmEditEch", { { "TypeTiers", "F" } }, false },
        { "Ech", 5, "frmEditMens", {}, true },
        { "regl", 3, "frmEditRgl", { { "TypeTiers", "C" } }, true },
        { "regl", 4, "frmEditRgl", { { "TypeTiers", "F" } }, false },
        { "Ech", 7, "frmEditTrt", { { "TypeTiers", "C" } }, false },
        { "", -1, "frmEditEffet", { { "TypeTiers", "C" }, { "OptionEdi", "0" } }, false },
        { "", -1, "frmEditEffetR", { { "TypeTiers", "C" }, { "OptionEdi", "0" } }, false },
    };
    // Windows that produced a PDF; at least three are required at the end, one for each row marked
    // mustPrint.
    int printed = 0;
    run([&](fo::app::frmMenu& menu) {
        for (const Opening& o : openings) {
            SCOPED_TRACE(o.window);
            fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
            if (o.index >= 0)
                menu.RunItem(o.menu, o.index);
            else
                registry.open(&menu, o.window, o.parameters);
            // The lookup uses the row's parameters for menu rows too, so they must be those the
            // menu item opens the window with.
            auto* window = qobject_cast<EditionSelectionWindow*>(registry.findOpen(o.window, o.parameters));
            ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
            // The window must offer at least one parameter entry and have one selected before
            // printing; the report type code on failure tells which window had an empty list.
            ASSERT_GT(window->lstParam()->count(), 0) << window->reportTypeCode().toStdString();
            ASSERT_NE(window->lstParam()->currentItem(), nullptr);
            // Every due date or payment, whatever its date.
            window->Saisie(0)->clear();
            window->Saisie(1)->clear();
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
            // The value is upper-cased before comparing, so the check holds whatever case the
            // field gives back.
            ASSERT_EQ(window->Saisie(8)->value().toString().toUpper(), "I");
            // Each window prints into its own subfolder named after its report type code, so the
            // count below sees only that window's output.
            const QString folder = pdf.filePath(window->reportTypeCode());
            QDir().mkpath(folder);
            fo::report::reportEngine().setPrinter({ "PDF", "pdf", folder });
            // Cleared so the failure output and the no-data check concern this print alone.
            messages.clear();
            window->Bouton_Click(1);
            const QStringList files = QDir(folder).entryList({ "*.pdf" }, QDir::Files);
            // Exactly one file is allowed, whether or not the row required printing.
            if (o.mustPrint || !files.isEmpty()) {
                ASSERT_EQ(files.size(), 1) << messages.join("\n").toStdString();
                QFile file(QDir(folder).filePath(files.first()));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                // The first four bytes must be the PDF signature; the 1000-byte minimum rejects a
                // nearly empty file.
                EXPECT_TRUE(file.read(4) == "%PDF");
                EXPECT_GT(file.size(), 1000);
                ++printed;
            } else {
                EXPECT_TRUE(messages.join("|").contains("Aucune donnée correspondant")) << messages.join("\n").toStdString();
            }
            window->close();
        }
    });
    EXPECT_GE(printed, 3);
}

TEST_F(EditionEndToEndTest, SavedCriteriaComeBackUnderTheWindowCaption)
{
    // Kept outside run so it is checked after run returns, even if an assertion inside ended the
    // lambda early.
    QString restoredTiers;
    run([&](fo::app::frmMenu& menu) {
        fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
        menu.RunItem("Ech", 3);
        auto* window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditEch", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        // Mixes |, =, comma and an apostrophe, so the saved text must come back character for
        // character.
        window->Saisie(3)->setText("DUP|ONT=1,O'B");
        window->Coche(0)->setValue(0);
        // Names the set in the save dialog and validates it; any other modal window is left
        // unanswered.
        answer = [&](QWidget* w) {
            if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
                save->Saisie->setText("Mes critères");
                save->btnValider->click();
                return true;
            }
            return false;
        };
        window->Bouton_Click(2);
        // After saving, the window's filter context carries the name of the set just saved.
        EXPECT_EQ(window->filterContext().currentName, "Mes critères");
        window->close();
        // The closed window goes before the menu opens the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A new window loads the caption's default set: the first one saved.
        menu.RunItem("Ech", 3);
        window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditEch", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        // Read before the field is changed, so it holds what the new window loaded on opening.
        restoredTiers = window->Saisie(3)->text();
        EXPECT_EQ(window->Coche(0)->value(), 0);
        // Overwritten so that restoring through button 3 has something to change back.
        window->Saisie(3)->setText("Tout");
        answer = [&](QWidget* w) {
            if (auto* restore = qobject_cast<fo::report::frmParaMasque*>(w)) {
                // Only the set saved above may be offered under this caption.
                EXPECT_EQ(restore->lstParam->count(), 1);
                restore->btnValider->click();
                return true;
            }
            return false;
        };
        window->Bouton_Click(3);
        EXPECT_EQ(window->Saisie(3)->text(), "DUP|ONT=1,O'B");
        window->close();
    });
    EXPECT_EQ(restoredTiers, "DUP|ONT=1,O'B");
}

TEST_F(EditionEndToEndTest, ThePrinterOfASavedSetIsRememberedForThisWorkstation)
{
    QTemporaryDir pdf;
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        // Set to O for this test and back to N before the lambda ends.
        fo::app::sharedUtilityServices().PutPref("EDIT06", "O");
        fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
        menu.RunItem("regl", 3);
        auto* window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditRgl", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        const fo::report::PrinterTriple chosen { "PDF", "pdf", "" };
        fo::report::reportEngine().setPrinter(chosen);
        // One callback serves the save dialog, the restore dialog and the message boxes, since all
        // three can come up during this test.
        answer = [&](QWidget* w) {
            if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
                save->Saisie->setText("Banque");
                save->btnValider->click();
                return true;
            }
            if (auto* restore = qobject_cast<fo::report::frmParaMasque*>(w)) {
                restore->btnValider->click();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        window->Bouton_Click(2);
        // Saved sets are keyed in SysEditImp as caption@name, so exactly one row must exist under
        // that key after saving.
        const QString key = window->windowTitle() + "@Banque";
        auto db = company();
        ASSERT_EQ(count(*db, "SELECT Count(*) FROM SysEditImp WHERE TypeEdition = '" + key + "'"), 1);

        // Reading the set brings its printer back.
        fo::report::reportEngine().setPrinter({ "Autre", "cups", "LPT9" });
        // The engine was set to another printer first, so getting chosen back shows the restore
        // did it.
        window->Bouton_Click(3);
        EXPECT_EQ(fo::report::reportEngine().printer(), chosen);

        // A printer that went away is forgotten, with a warning, for the default one.
        db->Execute("UPDATE SysEditImp SET Imprimante = 'Disparue' WHERE TypeEdition = '" + key + "'");
        window->Bouton_Click(3);
        EXPECT_TRUE(messages.join("|").contains("L'imprimante mémorisée n'existe plus")) << messages.join("\n").toStdString();
        // The stale row is deleted, not just skipped, and the engine falls back to the printers
        // service's default.
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM SysEditImp WHERE TypeEdition = '" + key + "'"), 0);
        EXPECT_EQ(fo::report::reportEngine().printer(), fo::report::reportServices().printers->defaultPrinter());
        window->close();
        fo::app::sharedUtilityServices().PutPref("EDIT06", "N");
    });
}

TEST_F(EditionEndToEndTest, RubricsOfTheRowBeingPrinted)
{
    run([&](fo::app::frmMenu& menu) {
        fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
        menu.RunItem("Ech", 3);
        auto* window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditEch", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr);
        auto db = company();
        // count returns the query's single value, here a minimum rather than a count; zero or less
        // means DUPONT has no customer due date.
        const long numEch = count(*db, "SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'");
        ASSERT_GT(numEch, 0);
        // Expected values come straight from the table: amount plus interest, and the amount
        // already settled.
        const fo::vb::Currency total = amount(*db, QString("SELECT MontantDev + MontantInteret FROM Echeance WHERE NumEch = %1").arg(numEch));
        const fo::vb::Currency settled = amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch));
        std::vector<fo::vb::Variant> none;
        // Opens a print pass; rubric values are asked for between MsgCopyStart and MsgCopyEnd.
        window->FROMQELIMPR(fo::report::MsgCopyStart, none);
        auto rubric = [&](int number, const fo::vb::Variant& key) {
            // The rubric number goes as a 16-bit integer, followed by the row key.
            std::vector<fo::vb::Variant> args { fo::vb::Variant(qint16(number)), key };
            return window->FROMQELIMPR(fo::report::MsgRubricValue, args);
        };
        const fo::vb::Variant key { qint32(numEch) };
        // With 1000 due plus 50 interest and 300 settled, rubric 23 gives 1050 and rubric 24 gives
        // 750.
        EXPECT_EQ(rubric(23, key).toCurrency(), total);
        EXPECT_EQ(rubric(24, key).toCurrency(), total - settled);
        EXPECT_FALSE(rubric(32, key).toString().isEmpty()) << "the customer's name from the master application";
        // A row the table no longer holds gives nothing.
        EXPECT_TRUE(rubric(20, fo::vb::Variant(qint32(999999))).isEmpty());
        // The selection carries the type and the criteria.
        window->Saisie(0)->clear();
        window->Saisie(1)->clear();
        window->Saisie(3)->setText("DUPONT");
        std::vector<fo::vb::Variant> list { fo::vb::Variant(QStringLiteral("SELECTION")) };
        // With SELECTION the message returns the WHERE text built from the window's current
        // criteria.
        const QString where = window->FROMQELIMPR(fo::report::MsgListCondition, list).toString();
        EXPECT_TRUE(where.contains("Echeance.TypeTiers = 'C'")) << where.toStdString();
        EXPECT_TRUE(where.contains("Echeance.Code = 'DUPONT'")) << where.toStdString();
        // Entering a customer code sets field 4 to Tout and disables it.
        EXPECT_EQ(window->Saisie(4)->text(), "Tout");
        EXPECT_FALSE(window->Saisie(4)->isEnabled());
        // "Tout" in any case sets no condition and gives the account criterion back.
        window->Saisie(3)->setText("tout");
        EXPECT_TRUE(window->Saisie(4)->isEnabled());
        EXPECT_FALSE(window->FROMQELIMPR(fo::report::MsgListCondition, list).toString().contains("Code"));
        // The next run reads the row again: a payment entered meanwhile by another station shows.
        EXPECT_EQ(rubric(24, key).toCurrency(), total - settled);
        // Ending the pass and starting a new one makes the window read the row again after the
        // update below.
        window->FROMQELIMPR(fo::report::MsgCopyEnd, none);
        db->Execute(QString("UPDATE Echeance SET MontantRglDev = MontantRglDev + 1 WHERE NumEch = %1").arg(numEch));
        window->FROMQELIMPR(fo::report::MsgCopyStart, none);
        // Continuing the example, 1050 minus 300 minus the added 1 gives 749.
        EXPECT_EQ(rubric(24, key).toCurrency(), total - settled - fo::vb::Currency::fromDouble(1));
        window->FROMQELIMPR(fo::report::MsgCopyEnd, none);
        window->close();
    });
}

} // namespace
