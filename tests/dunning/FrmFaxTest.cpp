// The fax manager opened by name as the menu does: send, delete, cancel question.
#include "dunning/ui/FrmFax.h"

#include "app/startup/ui/NamedWindows.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FaxWindows.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalAnswers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo;
using namespace fo::dunning;

namespace {

// Two faxes are queued under one page file, and TENTATIVE=1 gives one attempt each. The FIC folder
// is made first so the page file can be created in it.
TEST(FrmFaxTest, TheMenuOpensTheManagerWhichSendsAndDeletesQueuedFaxes)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("FIC");
    QFile ini(dir.filePath("Qel.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[QELFAX]\r\nPORT=1\r\nTENTATIVE=1\r\nUTIL=/P1/\r\n");
    ini.close();
    FaxService service;
    auto transport = std::make_shared<FakeFaxTransport>();
    service.setTransport(transport);
    service.setStation("P1", dir.filePath("Qel.ini"));
    service.InitFaxDatabase(dir.path());
    ASSERT_TRUE(service.available());
    QFile page(dir.filePath("FIC/p.PCX"));
    page.open(QIODevice::WriteOnly);
    page.close();
    report::FaxQueueRow row;
    row.NumFax = "0102";
    row.TitreFax = "Relance";
    row.NomTiers = "Dupont";
    row.FichierPCX = "FIC/p.PCX";
    ASSERT_TRUE(service.queue(row));
    row.NomTiers = "Martin";
    ASSERT_TRUE(service.queue(row));

    // The menu opens windows by name, so the fax windows must be registered before "frmFax" can be
    // found.
    InstallFaxWindows();
    ASSERT_TRUE(app::NamedWindowRegistry::instance().contains("frmFax"));
    FrmFax w(service);
    ASSERT_EQ(w.ListFaxAtt()->count(), 2);
    // Each waiting row shows the fax title and the recipient's name, separated by a tab.
    EXPECT_EQ(w.ListFaxAtt()->item(0)->text(), "Relance\tDupont");

    forms::ScopedModalAnswers answers;
    forms::ModalAnswers::pushPosition(1);
    // The pushed answer is used up by the question shown when no row is selected, so nothing is
    // sent.
    w.SendQueued(); // nothing selected
    EXPECT_EQ(forms::ModalAnswers::pending(), 0);

    w.ListFaxAtt()->setCurrentRow(0);
    w.SendQueued();
    EXPECT_EQ(w.ListFaxAtt()->count(), 1);
    EXPECT_EQ(w.ListEnvoi()->count(), 1);
    // Sending moves the fax from the waiting list to the sent list and removes its page file.
    EXPECT_FALSE(QFile::exists(dir.filePath("FIC/p.PCX")));

    w.ListFaxAtt()->setCurrentRow(0);
    // Answer 2 declines the delete question and the row stays; answer 1 then confirms it.
    forms::ModalAnswers::pushPosition(2);
    w.DeleteSelected(w.ListFaxAtt(), "ListeFax");
    EXPECT_EQ(w.ListFaxAtt()->count(), 1);
    forms::ModalAnswers::pushPosition(1);
    w.DeleteSelected(w.ListFaxAtt(), "ListeFax");
    EXPECT_EQ(w.ListFaxAtt()->count(), 0);
    EXPECT_EQ(forms::ModalAnswers::unanswered(), 0);

    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.Onglet()->currentIndex(), 1);
    QTest::keyClick(&w, Qt::Key_PageUp);
    // From the second tab, two PageUp presses wrap past the first tab to the fifth.
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.Onglet()->currentIndex(), 4);

    // The third input field holds the number of attempts, which saving writes to the station's
    // settings.
    w.Saisie(2)->setText("4");
    w.SaveSettings();
    EXPECT_EQ(service.settings().attempts, 4);
}

} // namespace

namespace {

// "Voir" shows a page file only inside the data folder's "FIC": a row naming a file by an absolute
// path, by "..", or through a link leading out is refused by name, the file never read.
TEST(FrmFaxTest, SeeShowsOnlyPageFilesOfTheFaxFolder)
{
    QTemporaryDir dir;
    // The page files live in data/FIC. The victim file sits in another folder, beside.PCX sits one
    // level above the data folder, and lien.PCX is a link inside FIC that leads to the victim.
    QDir(dir.path()).mkpath("data/FIC");
    const QString data = dir.filePath("data");
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim.PCX");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("victim");
    v.close();
    QFile beside(dir.filePath("beside.PCX"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    ASSERT_TRUE(QFile::link(victim, data + "/FIC/lien.PCX"));
    QFile ini(dir.filePath("Qel.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[QELFAX]\r\nPORT=1\r\nTENTATIVE=1\r\nUTIL=/P1/\r\n");
    ini.close();
    FaxService service;
    service.setTransport(std::make_shared<FakeFaxTransport>());
    service.setStation("P1", dir.filePath("Qel.ini"));
    service.InitFaxDatabase(data);
    ASSERT_TRUE(service.available());
    // The four names reach outside FIC by an absolute path, by a leading "..", by ".." after FIC,
    // and through the link.
    const QStringList hostile = {victim, "../beside.PCX", "FIC/../../beside.PCX", "FIC/lien.PCX"};
    for (const QString& name : hostile) {
        report::FaxQueueRow row;
        row.NumFax = "0102";
        row.TitreFax = "Relance";
        row.NomTiers = "Dupont";
        row.FichierPCX = name;
        ASSERT_TRUE(service.queue(row));
    }
    FrmFax w(service);
    ASSERT_EQ(w.ListFaxAtt()->count(), hostile.size());
    // Counts the picture windows that are visible, so a page shown for any row would raise the
    // count.
    const auto pictures = [] {
        int n = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            n += widget->inherits("fo::dunning::FrmPic") && widget->isVisible() ? 1 : 0;
        return n;
    };
    const int before = pictures();
    for (int i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].toStdString());
        forms::ScopedModalAnswers answers;
        // The answer is there for the refusal; a pending count of 0 shows the refusal was said.
        forms::ModalAnswers::pushPosition(1);
        w.ListFaxAtt()->setCurrentRow(i);
        w.ShowPage(w.ListFaxAtt(), "ListeFax");
        EXPECT_EQ(pictures(), before) << "a page shown";
        EXPECT_EQ(forms::ModalAnswers::pending(), 0) << "no refusal said";
    }
}

} // namespace
