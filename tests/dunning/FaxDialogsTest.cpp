// The destination, directory, archive and purge windows, answered through the modal hook.
#include "dunning/ui/FaxDialogs.h"

#include "core/ui/WindowManager.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FrmFax.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/DateTime.h"
#include "report/FaxPages.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>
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

TEST_F(DialogFixture, TheDestinationWindowRefusesAnEmptyNumberAndKeepsTheDigits)
{
    db()->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('00000001', 'Durand', '01 02')");
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmRechNumFax*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Paramètres d'envoi");
        ModalAnswers::pushPosition(1); // the message on the empty number
        press(f, 1);
        EXPECT_FALSE(f->validated());
        ASSERT_EQ(f->ListAnnu()->count(), 1);
        emit f->ListAnnu()->itemClicked(f->ListAnnu()->item(0));
        EXPECT_EQ(f->Saisie(0)->text(), "Durand");
        press(f, 1);
    }));
    EXPECT_TRUE(FrmRechNumFax::AffRechercheFax(service, nullptr, "", "", "", "", "Relance"));
    EXPECT_EQ(service.destination().number, "0102");
    EXPECT_EQ(service.destination().name, "Durand");
    EXPECT_EQ(service.destination().title, "Relance");
    EXPECT_EQ(ModalAnswers::unanswered(), 0);

    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) { press(w, 0); }));
    EXPECT_FALSE(FrmRechNumFax::AffRechercheFax(service, nullptr, "0304"));
}

TEST_F(DialogFixture, PurgeAndArchiveWindowsFromTheJournalTab)
{
    auto rs = db()->OpenRecordset("Journal");
    for (double ago : { 10.0, 0.0 }) {
        rs->AddNew();
        rs->setValue("DateHeureEnv", vb::Date(vb::Today().serial() - ago + 0.5));
        rs->setValue("Resultat", kFaxSent);
        rs->Update();
    }
    rs.reset();
    FrmFax fax(service);
    ASSERT_EQ(fax.ListEnvoi()->count(), 2);

    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmArchFax*>(w);
        ASSERT_NE(f, nullptr);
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
        f->Saisie(0)->setText("Arch0.Arc");
        press(f, 1);
    }));
    fax.OpenArchive();
    EXPECT_TRUE(fax.modeArchive());
    EXPECT_EQ(fax.ListEnvoi()->count(), 1);
    fax.SetModeArchive(false);

    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmPurgeFax*>(w);
        ASSERT_NE(f, nullptr);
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
        EXPECT_EQ(f->Saisie(0)->text(), "00000001");
        ModalAnswers::pushPosition(1);
        press(f, 1); // the name is missing
        f->Saisie(1)->setText("Durand");
        f->Saisie(2)->setText("01 02");
        press(f, 1);
    }));
    fax.EditDirectory(false);
    ASSERT_EQ(fax.ListAnnu()->count(), 1);
    EXPECT_EQ(fax.ListAnnu()->item(0)->text(), "Durand\t01 02");
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(DialogFixture, AFailedFaxGetsANewNumberAndItsPagesAreShown)
{
    db()->Execute("INSERT INTO Erreur (NumFax, FichierPCX) VALUES ('0102', 'p.PCX')");
    FrmFax fax(service);
    ASSERT_EQ(fax.ListErreur()->count(), 1);
    fax.ListErreur()->setCurrentRow(0);
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        auto* f = qobject_cast<FrmModifFax*>(w);
        ASSERT_NE(f, nullptr);
        f->Saisie(0)->setText("");
        ModalAnswers::pushPosition(1);
        press(f, 1);
        f->Saisie(0)->setText("0304");
        press(f, 1);
    }));
    fax.ModifyNumber();
    EXPECT_EQ(
        FaxText(db()->OpenRecordset("SELECT NumFax FROM Erreur", dao::dbOpenSnapshot)->value(0)), "0304");

    report::MonoPage page;
    page.width = 8;
    page.height = 2;
    page.rows = { QByteArray("\x81", 1), QByteArray("\x00", 1) };
    QFile f(dir.filePath("p.PCX"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(report::EncodePcx(page));
    f.close();
    FrmPic pic;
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
    InstallMailingWindow(service);
    service.mailingMode = true;
    ASSERT_TRUE(service.InstallFaxPrinter());
    FrmMailingFax* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<FrmMailingFax*>(w); m && m->isVisible())
            window = m;
    ASSERT_NE(window, nullptr);
    service.SetFaxDestination("01.02", {}, {}, "Durand", "Relance");
    EXPECT_EQ(window->windowTitle(), "Fax en cours : 0102 (Durand) ");
    EXPECT_EQ(window->Liste()->count(), 1);
    service.RemoveFaxPrinter();
    EXPECT_FALSE(window->isVisible());
    service.mailingMode = false;
}

} // namespace
