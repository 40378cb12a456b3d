// The fax manager opened by name as the menu does: send, delete, cancel question.
#include "dunning/ui/FrmFax.h"

#include "app/startup/ui/NamedWindows.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FaxWindows.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ModalAnswers.h"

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

    InstallFaxWindows();
    ASSERT_TRUE(app::NamedWindowRegistry::instance().contains("frmFax"));
    FrmFax w(service);
    ASSERT_EQ(w.ListFaxAtt()->count(), 2);
    EXPECT_EQ(w.ListFaxAtt()->item(0)->text(), "Relance\tDupont");

    forms::ScopedModalAnswers answers;
    forms::ModalAnswers::pushPosition(1);
    w.SendQueued(); // nothing selected
    EXPECT_EQ(forms::ModalAnswers::pending(), 0);

    w.ListFaxAtt()->setCurrentRow(0);
    w.SendQueued();
    EXPECT_EQ(w.ListFaxAtt()->count(), 1);
    EXPECT_EQ(w.ListEnvoi()->count(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("FIC/p.PCX")));

    w.ListFaxAtt()->setCurrentRow(0);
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
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.Onglet()->currentIndex(), 4);

    w.Saisie(2)->setText("4");
    w.SaveSettings();
    EXPECT_EQ(service.settings().attempts, 4);
}

} // namespace
