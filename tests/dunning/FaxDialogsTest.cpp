// The destination, directory, archive and purge windows, answered through the modal hook.
#include "dunning/ui/FaxDialogs.h"

#include "core/ui/WindowManager.h"
#include "dunning/FaxArchive.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FrmFax.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/DateTime.h"
#include "platform/win/PrivateProfile.h"
#include "report/outputs/FaxPages.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo;
using namespace fo::dunning;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

struct DialogFixture : ::testing::Test {
    void SetUp() override
    {
        service.setStation("P1", dir.filePath("Qel.ini"));
        service.InitFaxDatabase(dir.path());
        ASSERT_TRUE(service.available());
    }
    dao::Database* db() { return service.database(); }
    // Valider (1) or Quitter (0).
    static void press(QWidget* w, int index)
    {
        for (auto* b : w->findChildren<forms::StdBout*>())
            if (core::boutonIndex(b) == index)
                return b->click();
    }
    QTemporaryDir dir;
    FaxService service;
    forms::ScopedModalAnswers answers;
};

// The directory stores the number as "01 02", but AffRechercheFax keeps only its digits. The
// destination therefore ends as "0102", while the name and title are copied as they are.
TEST_F(DialogFixture, TheDestinationWindowRefusesAnEmptyNumberAndKeepsTheDigits)
{
    db()->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('00000001', 'Durand', '01 02')");
    // The action runs on the modal window once it opens. Inside it, pushPosition(1) queues the
    // answer for the message raised by the first press on an empty number.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmRechNumFax*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Paramètres d'envoi");
        ModalAnswers::pushPosition(1); // the message on the empty number
        press(f, 1);
        // The refused press leaves the window open and not validated, so the same window can still
        // be filled in and pressed again.
        EXPECT_FALSE(f->validated());
        ASSERT_EQ(f->ListAnnu()->count(), 1);
        // The signal is emitted directly rather than clicked. It fills Saisie(0) with "Durand"
        // from the single directory entry, which is why the second press is accepted.
        emit f->ListAnnu()->itemClicked(f->ListAnnu()->item(0));
        EXPECT_EQ(f->Saisie(0)->text(), "Durand");
        press(f, 1);
    }));
    // "Relance", the last argument, becomes the destination title checked below. The empty strings
    // before it leave the number to come from the picked entry.
    EXPECT_TRUE(FrmRechNumFax::AffRechercheFax(service, nullptr, "", "", "", "", "Relance"));
    EXPECT_EQ(service.destination().number, "0102");
    EXPECT_EQ(service.destination().name, "Durand");
    EXPECT_EQ(service.destination().title, "Relance");
    // Zero unanswered proves that the queued action and the message position were both consumed. A
    // leftover answer would reach the next modal window.
    EXPECT_EQ(ModalAnswers::unanswered(), 0);

    // Quitter (index 0) closes without validating, so the call returns false even though "0304"
    // was passed in.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) { press(w, 0); }));
    EXPECT_FALSE(FrmRechNumFax::AffRechercheFax(service, nullptr, "0304"));
}

// Two sent journal rows, ten days old and from today, drive the archive, the reopening of the
// archive and then the purge, all through FrmFax.
TEST_F(DialogFixture, PurgeAndArchiveWindowsFromTheJournalTab)
{
    auto rs = db()->OpenRecordset("Journal");
    for (double ago : { 10.0, 0.0 }) {
        rs->AddNew();
        // Adding 0.5 to a day serial puts each row at midday. With ago 10, the row falls ten days
        // before today at noon, well clear of any midnight cut-off.
        rs->setValue("DateHeureEnv", vb::Date(vb::Today().serial() - ago + 0.5));
        rs->setValue("Resultat", kFaxSent);
        rs->Update();
    }
    // The recordset is released before FrmFax opens and reads the journal.
    rs.reset();
    FrmFax fax(service);
    ASSERT_EQ(fax.ListEnvoi()->count(), 2);

    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmArchFax*>(w);
        ASSERT_NE(f, nullptr);
        // Arch(1) with "5" in Saisie(1) archives rows older than five days. Only the ten-day row
        // leaves the journal, so the list drops from 2 to 1.
        f->Arch(1)->setChecked(true);
        f->Saisie(1)->setText("5");
        press(f, 1);
    }));
    fax.OpenArchive();
    EXPECT_EQ(fax.ListEnvoi()->count(), 1);

    // The archive file back into the journal tab.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmArchFax*>(w);
        ASSERT_NE(f, nullptr);
        // Arch0.Arc is the file written by the first archive above. Opening it switches the window
        // into archive mode, and the list then shows the single archived row.
        f->Saisie(0)->setText("Arch0.Arc");
        press(f, 1);
    }));
    fax.OpenArchive();
    EXPECT_TRUE(fax.modeArchive());
    EXPECT_EQ(fax.ListEnvoi()->count(), 1);
    // Journal mode is restored so that the purge below acts on the journal list, not on the
    // archive.
    fax.SetModeArchive(false);

    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmPurgeFax*>(w);
        ASSERT_NE(f, nullptr);
        // Suppr(1) with "0" days only reaches rows sent before today. Today's row survives, as the
        // next expectation records.
        f->Suppr(1)->setChecked(true);
        f->Saisie(0)->setText("0");
        press(f, 1);
    }));
    fax.OpenPurge();
    EXPECT_EQ(fax.ListEnvoi()->count(), 1); // sent today: kept
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(DialogFixture, DirectoryEntriesAreCreatedWithTheFirstFreeCode)
{
    FrmFax fax(service);
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmAnnuaire*>(w);
        ASSERT_NE(f, nullptr);
        // With an empty directory, the proposed code is the first free one, "00000001".
        EXPECT_EQ(f->Saisie(0)->text(), "00000001");
        // This answers the message raised by the first press, whose name field is still empty.
        ModalAnswers::pushPosition(1);
        press(f, 1); // the name is missing
        f->Saisie(1)->setText("Durand");
        f->Saisie(2)->setText("01 02");
        press(f, 1);
    }));
    fax.EditDirectory(false);
    ASSERT_EQ(fax.ListAnnu()->count(), 1);
    // The directory list shows the name, a tab and the number exactly as typed, spaces included.
    EXPECT_EQ(fax.ListAnnu()->item(0)->text(), "Durand\t01 02");
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(DialogFixture, AFailedFaxGetsANewNumberAndItsPagesAreShown)
{
    // One error row whose page file name, p.PCX, is written into the data folder further down.
    db()->Execute("INSERT INTO Erreur (NumFax, FichierPCX) VALUES ('0102', 'p.PCX')");
    FrmFax fax(service);
    ASSERT_EQ(fax.ListErreur()->count(), 1);
    // ModifyNumber works on the current row of ListErreur, so a row is selected first.
    fax.ListErreur()->setCurrentRow(0);
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmModifFax*>(w);
        ASSERT_NE(f, nullptr);
        // The empty number is refused with a message, answered by pushPosition(1). "0304" is then
        // accepted and written back into the Erreur row.
        f->Saisie(0)->setText("");
        ModalAnswers::pushPosition(1);
        press(f, 1);
        f->Saisie(0)->setText("0304");
        press(f, 1);
    }));
    fax.ModifyNumber();
    EXPECT_EQ(
        FaxText(db()->OpenRecordset("SELECT NumFax FROM Erreur", dao::dbOpenSnapshot)->value(0)), "0304");

    // An 8 by 2 single-bit page, one byte per row, is encoded as PCX under the same name the error
    // row holds.
    report::MonoPage page;
    page.width = 8;
    page.height = 2;
    page.rows = { QByteArray("\x81", 1), QByteArray("\x00", 1) };
    QFile f(dir.filePath("p.PCX"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(report::EncodePcx(page));
    f.close();
    FrmPic pic;
    // A path to a .txt file that was never written returns false. The real PCX loads and is
    // checked pixel by pixel below.
    EXPECT_FALSE(pic.AffPicture(dir.filePath("p.txt")));
    ASSERT_TRUE(pic.AffPicture(dir.filePath("p.PCX")));
    const QImage image = pic.image()->pixmap().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 1), QColor(Qt::white));
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(DialogFixture, TheMailingWindowListsEachDestinationWhileTheFaxPrinterIsInstalled)
{
    // While mailingMode is set, installing the fax printer shows a FrmMailingFax window. The loop
    // finds it among the visible top-level widgets.
    InstallMailingWindow(service);
    service.mailingMode = true;
    ASSERT_TRUE(service.InstallFaxPrinter());
    FrmMailingFax* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<FrmMailingFax*>(w); m && m->isVisible())
            window = m;
    ASSERT_NE(window, nullptr);
    // The number "01.02" is shown reduced to its digits, with the name in parentheses. Each
    // destination set adds one line to Liste.
    service.SetFaxDestination("01.02", {}, {}, "Durand", "Relance");
    EXPECT_EQ(window->windowTitle(), "Fax en cours : 0102 (Durand) ");
    EXPECT_EQ(window->Liste()->count(), 1);
    // Removing the fax printer hides the mailing window, and the mode flag is then put back.
    service.RemoveFaxPrinter();
    EXPECT_FALSE(window->isVisible());
    service.mailingMode = false;
}

TEST_F(DialogFixture, TheManagerButtonsFollowTheirListsAndTheTickedStationsBecomeTheModemUsers)
{
    // The Réseau section lists stations P1 to P3, and UTIL allows P2 and OLD. ListUt shows the
    // three stations, then OLD, with P2 and OLD ticked.
    win::PrivateProfile ini(dir.filePath("Qel.ini"));
    ini.write("Réseau", "00", "P1");
    ini.write("Réseau", "01", "P2");
    ini.write("Réseau", "02", "P3");
    ini.write("QELFAX", "UTIL", "/P2/OLD/");
    FrmFax fax(service);
    ASSERT_EQ(fax.ListUt()->count(), 4); // the stations, then an allowed one no longer listed
    EXPECT_FALSE(fax.ListUt()->item(0)->isSelected());
    EXPECT_TRUE(fax.ListUt()->item(1)->isSelected());
    EXPECT_TRUE(fax.ListUt()->item(3)->isSelected());
    fax.ListUt()->item(2)->setSelected(true);
    fax.ListUt()->item(3)->setSelected(false);
    // SaveSettings rebuilds the allowed string from the ticked items in list order. After P3 is
    // ticked and OLD unticked, it becomes "/P2/P3/".
    fax.SaveSettings();
    EXPECT_EQ(service.settings().allowed, "/P2/P3/");

    // Empty lists: only creating, archiving and viewing an archive are offered.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(fax.FaxAttente(i)->isEnabled()) << i;
    // All four BtErreur buttons stay disabled while the Erreur table is empty.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(fax.BtErreur(i)->isEnabled()) << i;
    // Only the buttons that need no selected row are enabled on empty lists: BtEnvoi(0) and
    // BtAnnu(0).
    EXPECT_TRUE(fax.BtEnvoi(0)->isEnabled());
    EXPECT_FALSE(fax.BtEnvoi(1)->isEnabled());
    EXPECT_TRUE(fax.BtAnnu(0)->isEnabled());
    EXPECT_FALSE(fax.BtAnnu(1)->isEnabled());

    db()->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('00000001', 'Durand', '0102')");
    db()->Execute("INSERT INTO Erreur (NumFax, FichierPCX) VALUES ('0102', 'p.PCX')");
    // After RefreshLists, BtAnnu(1) follows the current directory item: off with none, on once row
    // 0 is current.
    fax.RefreshLists();
    fax.ListAnnu()->setCurrentItem(nullptr);
    EXPECT_FALSE(fax.BtAnnu(1)->isEnabled());
    fax.ListAnnu()->setCurrentRow(0);
    EXPECT_TRUE(fax.BtAnnu(1)->isEnabled());
    EXPECT_TRUE(fax.BtAnnu(2)->isEnabled());
    fax.ListErreur()->setCurrentRow(0);
    EXPECT_TRUE(fax.BtErreur(2)->isEnabled());

    // The journal's buttons open the archive and purge windows.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        EXPECT_NE(qobject_cast<FrmArchFax*>(w), nullptr);
        press(w, 0);
    }));
    // Clicking BtEnvoi(0) opens FrmArchFax, and Quitter closes it without archiving.
    fax.BtEnvoi(0)->click();
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(DialogFixture, DirectoryEntryKeysFirstFreeCodeRefusedSemicolonAndNeighbours)
{
    // The new-entry proposal follows AB00099, the highest code. It adds one to its digits and
    // keeps their width, giving AB00100.
    db()->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('AB00099', 'Durand', '0102')");
    db()->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('AB00050', 'Martin', '0304')");
    FrmFax fax(service);
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmAnnuaire*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Saisie(0)->text(), "AB00100");
        f->Saisie(0)->clear();
        // After the field is cleared, F11 puts the proposal back.
        QTest::keyClick(f->Saisie(0), Qt::Key_F11);
        EXPECT_EQ(f->Saisie(0)->text(), "AB00100");
        // Of the typed "X;", only X reaches the field, and the semicolon is dropped.
        QTest::keyClicks(f->Saisie(0), "X;");
        EXPECT_EQ(f->Saisie(0)->text(), "AB00100X");
        press(f, 0);
    }));
    fax.EditDirectory(false);

    // From the first entry, PgDn and "Suivant" walk the list; past its end nothing moves.
    fax.ListAnnu()->setCurrentRow(0);
    // Row 0 holds Martin (AB00050), listed before Durand (AB00099), so editing opens on Martin.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmAnnuaire*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Saisie(1)->text(), "Martin");
        // PageDown moves to Durand, the last entry. PrecSuiv(1) then leaves it there, and
        // PrecSuiv(0) returns to AB00050.
        QTest::keyClick(f, Qt::Key_PageDown);
        EXPECT_EQ(f->Saisie(1)->text(), "Durand");
        f->PrecSuiv(1)->click();
        EXPECT_EQ(f->Saisie(1)->text(), "Durand");
        f->PrecSuiv(0)->click();
        EXPECT_EQ(f->Saisie(0)->text(), "AB00050");
        EXPECT_EQ(f->windowTitle(), "Annnuaire [Modifier]");
        press(f, 0);
    }));
    fax.EditDirectory(true);

    // A last code whose digits cannot grow: no proposal, the message names it.
    db()->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('ZZ99', 'Petit', '0506')");
    // ZZ99 is now the last code, and its two digits cannot grow within its width. Building
    // FrmAnnuaire raises the message answered here and proposes nothing.
    ModalAnswers::pushPosition(1);
    FrmAnnuaire none(service, {});
    EXPECT_EQ(none.Saisie(0)->text(), "");
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    EXPECT_EQ(NoNextCodeMessage("ZZ99"), "i#Impossible de déterminer le premier@code qui suit 'ZZ99'.");
}

TEST_F(DialogFixture, F4InTheArchiveFieldOffersTheArchiveFilesOfTheDataFolder)
{
    QDir(dir.path()).mkpath("Archive");
    QString caption, folder, filter;
    // openFileDialog is a replaceable static hook. It is saved, swapped for a recorder, and
    // restored right after the key press, so that later tests see the original.
    const auto saved = FrmArchFax::openFileDialog;
    FrmArchFax::openFileDialog = [&](QWidget*, const QString& c, const QString& d, const QString& f) {
        caption = c;
        folder = d;
        filter = f;
        return dir.filePath("Archive/Arch3.Arc");
    };
    FrmArchFax w(service);
    QTest::keyClick(w.Saisie(0), Qt::Key_F4);
    FrmArchFax::openFileDialog = saved;
    EXPECT_EQ(caption, "Ouvrir un fichier archive...");
    EXPECT_EQ(folder, QDir(dir.path()).filePath("Archive/*.Arc"));
    EXPECT_EQ(filter, "Archives Qel(*.Arc)");
    EXPECT_EQ(QDir::fromNativeSeparators(w.Saisie(0)->text()), dir.filePath("Archive/Arch3.Arc"));
}

} // namespace
