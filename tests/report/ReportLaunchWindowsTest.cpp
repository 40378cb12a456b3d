// The launch dialog lists the sets of a report type and keeps the workstation's default; the
// printers window makes the chosen printer the report printer.
#include "ReportTestSupport.h"

#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/win/PrivateProfile.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportEngine.h"
#include "report/ui/frmEdtParam.h"
#include "report/outputs/TextMode.h"
#include "report/ui/frmImprimante.h"
#include "report/ui/frmModeTexte.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

using namespace fo::report;
using namespace fo::report::testing;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

// Each test gets a company profile in the fixture folder and workstation 03, plus three stored
// sets: numbers 1 and 4 of LECHDC and one of another type, which LECHDC's list must leave out.
class ReportLaunchWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        fo::core::programState().companyProfile = fixture.dir.filePath("Ste.ini");
        fo::core::stationState().stationNumber = "03";
        const EditionLayout layout = makeLayout({ { "Detail", 20 } });
        EditionParamStore store(*fixture.db);
        store.SaveEditionParam("LECHDC", 1, "Standard", layout);
        store.SaveEditionParam("LECHDC", 4, "Par client", layout);
        store.SaveEditionParam("LRGLDC", 1, "Autre type", layout);
    }
    // The profile path is cleared so later tests don't keep a path into this fixture's folder.
    void TearDown() override { fo::core::programState().companyProfile.clear(); }

    ReportFixture fixture;
    // Queued answers drive, in order, the modal windows each test opens while this fixture lives.
    fo::forms::ScopedModalAnswers answers { true };
};

TEST_F(ReportLaunchWindows, TheListOfSetsAndTheDefaultOfTheWorkstation)
{
    QListWidget list;
    // Items show the set number and name, e.g. " 1. Standard", and hold the number under UserRole,
    // 4 for the second.
    frmEdtParam::InitListe(&list, "LECHDC");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), " 1. Standard");
    EXPECT_EQ(list.item(1)->data(Qt::UserRole).toInt(), 4);
    // Without a stored default, the first set is selected.
    ASSERT_NE(list.currentItem(), nullptr);
    EXPECT_EQ(list.currentRow(), 0);

    frmEdtParam dialog;
    // Runs when Saisie shows the dialog modally: it picks set 4, clicks the default box and
    // validates.
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* d = static_cast<frmEdtParam*>(w);
        d->lstParam->setCurrentRow(1);
        // Ticked or unticked, a click keeps the selected set as the default.
        d->chkDefaut->click();
        EXPECT_EQ(d->chkDefaut->value(), 1);
        d->btnValider->click();
    }));
    // After validation, the set number and copy count are read from the dialog, and set 4 is
    // stored as this workstation's default, so rebuilding the list selects row 1.
    ASSERT_TRUE(dialog.Saisie(nullptr, "LECHDC"));
    EXPECT_EQ(dialog.Numero(), 4);
    EXPECT_EQ(dialog.Exemplaires(), 1);
    EXPECT_FALSE(dialog.panSortie->isVisibleTo(&dialog));
    EXPECT_EQ(reportEngine().DefaultParamForWorkstation("LECHDC"), 4);
    frmEdtParam::InitListe(&list, "LECHDC");
    EXPECT_EQ(list.currentRow(), 1);

    // A type without sets: an empty list and no validation.
    frmEdtParam empty;
    // Nothing is stored for LINCONNU: the list is empty, Valider is disabled, and cancelling makes
    // Saisie return false.
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* d = static_cast<frmEdtParam*>(w);
        EXPECT_EQ(d->lstParam->count(), 0);
        EXPECT_FALSE(d->btnValider->isEnabled());
        d->btnAnnuler->click();
    }));
    EXPECT_FALSE(empty.Saisie(nullptr, "LINCONNU"));
}

TEST_F(ReportLaunchWindows, ThePrinterChosenBecomesTheReportPrinter)
{
    frmImprimante window;
    // Three printers; each row is name, fast-text column and port separated by tabs, e.g. "Laser
    // Compta", then LPT2.
    ASSERT_EQ(window.lstImprimantes->count(), 3);
    EXPECT_TRUE(window.lstImprimantes->item(1)->text().startsWith("Laser Compta\t"));
    EXPECT_TRUE(window.lstImprimantes->item(1)->text().endsWith("\tLPT2"));
    // Row 2 chosen and validated, so Matricielle on LPT3 becomes the report printer.
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* d = static_cast<frmImprimante*>(w);
        d->lstImprimantes->setCurrentRow(2);
        d->btnValider->click();
    }));
    ASSERT_TRUE(window.Execute());
    EXPECT_EQ(reportEngine().printer().name, "Matricielle");
    EXPECT_EQ(reportEngine().printer().port, "LPT3");

    // Nothing selected: the message, and the printer stays.
    frmImprimante none;
    // Valider with no row selected opens a message. The next queued answer handles it before
    // Quitter is clicked.
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* d = static_cast<frmImprimante*>(w);
        d->lstImprimantes->setCurrentRow(-1);
        d->btnValider->click();
        d->btnQuitter->click();
    }));
    QString shown;
    // Reads the message text, then answers with the first button.
    ModalAnswers::push(ModalAnswer::action([&shown](QWidget* w) {
        if (auto* message = qobject_cast<fo::core::frmMessage*>(w))
            shown = message->label()->text();
        ModalAnswer::position(1).apply(w);
    }));
    EXPECT_FALSE(none.Execute());
    EXPECT_TRUE(shown.contains("Sélectionnez d'abord une imprimante")) << shown.toStdString();
    EXPECT_EQ(reportEngine().printer().name, "Matricielle");
}

TEST_F(ReportLaunchWindows, FastTextOfTheSelectedPrinterMarksItsColumn)
{
    frmImprimante window;
    window.lstImprimantes->setCurrentRow(2);
    EXPECT_FALSE(window.lstImprimantes->item(2)->text().contains("\tOui\t"));
    QString title;
    // Fills and saves the fast-text settings of the selected printer; the title names it with its
    // port, and LPI 6 is written to its section in the sequence file.
    ModalAnswers::push(ModalAnswer::action([&title](QWidget* w) {
        auto* texte = qobject_cast<frmModeTexte*>(w);
        ASSERT_NE(texte, nullptr);
        title = texte->windowTitle();
        texte->field("Lpi")->setText("6");
        texte->field("Cpi1")->setText("17");
        texte->field("Cpi2")->setText("15");
        texte->field("Cpi3")->setText("10");
        texte->field("LPage")->setText("66");
        ASSERT_TRUE(texte->save());
        texte->close();
    }));
    window.btnRapide->click();
    EXPECT_EQ(title, "Mode Rapide - Matricielle (LPT3)");
    EXPECT_EQ(fo::win::PrivateProfile(TextSequenceFilePath()).read("Matricielle", "LPI"), "6");
    // Saving puts "Oui" in the middle column of that printer's row.
    EXPECT_EQ(window.lstImprimantes->item(2)->text(), "Matricielle\tOui\tLPT3");
    // Abandoned without saving, another printer stays without fast text.
    window.lstImprimantes->setCurrentRow(1);
    // Closing without saving leaves Laser Compta's middle column empty.
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) { w->close(); }));
    window.btnRapide->click();
    EXPECT_EQ(window.lstImprimantes->item(1)->text(), "Laser Compta\t\tLPT2");
}

TEST_F(ReportLaunchWindows, TheInterruptButtonAsksThenStopsTheRun)
{
    frmEdtParam dialog;
    // The progress panel replaces the buttons while a run is shown.
    dialog.showProgress(nullptr, "Impression en cours... page 3");
    EXPECT_TRUE(dialog.panEditEnCours->isVisible());
    EXPECT_FALSE(dialog.panBoutons->isVisible());
    // "Poursuivre": the run goes on.
    ModalAnswers::push(ModalAnswer::position(2));
    dialog.btnInterrompre->click();
    EXPECT_FALSE(dialog.interrupted());
    EXPECT_TRUE(dialog.isVisible());
    ModalAnswers::push(ModalAnswer::position(1));
    dialog.btnInterrompre->click();
    EXPECT_TRUE(dialog.interrupted());
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
