// The fax manager through the program's set-up: the company opening prepares "FAX.MDB", a report
// printed to fax is queued, and the manager reached from the menu sends it.
#include "admin/installation/DemoData.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/frmMenu.h"
#include "core/data/DatabaseTransactions.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/WindowManager.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FaxDialogs.h"
#include "dunning/ui/FrmFax.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"
#include "program/ProgramSetup.h"
#include "report/engine/ReportServices.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using fo::core::programState;
using fo::core::stationState;

// Looks first among the menu's MDI subwindows, then among the loaded windows for a visible
// manager; returns null when neither holds one.
fo::dunning::FrmFax* findFaxManager(fo::app::frmMenu& menu)
{
    for (QMdiSubWindow* sub : menu.mdiArea()->subWindowList())
        if (auto* fax = qobject_cast<fo::dunning::FrmFax*>(sub->widget()))
            return fax;
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* fax = qobject_cast<fo::dunning::FrmFax*>(w); fax && fax->isVisible())
            return fax;
    return nullptr;
}

TEST(FaxProgramTest, AFaxQueuedByTheReportRunIsSentFromTheManagerOfTheMenu)
{
    // Two temporary folders: one for the company data, one standing for the station's own machine
    // folder, both removed when the test ends.
    QTemporaryDir tmp;
    QTemporaryDir machine;
    const QString data = tmp.path() + "/data/";
    // The demo company is written under data; the assertion expects no error text back.
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
    fo::program::InstallProgram(fo::app::startupServices());
    // The station identifier file goes into the machine folder as one CRLF-ended line.
    QFile id(machine.path() + "/Vestrel.dat");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write(fo::admin::DemoData::stationIdentifier().toLatin1() + "\r\n");
    id.close();
    // Global program and station state is reset so nothing from an earlier test leaks in; both are
    // reset again at the end.
    programState() = fo::core::ProgramState();
    stationState() = fo::core::StationState();
    stationState().machineFolder = machine.path();
    fo::win::PrivateProfile(data + "Vestrel.ini").write("Poste : 00", "DerSoc", "-DEMO");
    // Every modal window the program raises is answered by its "Oui" button, so no dialog waits
    // for a user.
    fo::forms::ScopedModalAnswers answers { true };
    fo::forms::ModalAnswers::setHandler(
        [](QWidget* w) { return fo::forms::ModalAnswer::caption("Oui").apply(w); });
    // The fake transport records each job instead of sending it, which lets the checks below read
    // the dialled number.
    auto transport = std::make_shared<fo::dunning::FakeFaxTransport>();
    fo::dunning::faxService().setTransport(transport);

    fo::win::FakeLauncher launcher;
    fo::core::NoDatabaseTransactions transactions;
    fo::app::StartupEnvironment env;
    env.launcher = &launcher;
    env.databaseTransactions = &transactions;
    env.programFolder = machine.path();
    env.screenSize = [] { return QSize(1024, 768); };
    env.adjustInit
        = [](fo::core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };
    fo::app::Startup startup(env);
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    // Every 10 ms the poll waits for a working menu; ran keeps the body to one pass even if the
    // timer fires again before it stops.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        fo::app::frmMenu* menu = startup.menu();
        if (ran || !menu || !menu->working())
            return;
        ran = true;
        poll.stop();
        // A failed check still ends the program.
        [&] {
            // The checks sit in an inner lambda so a failing ASSERT returns only from it and the
            // menu is still quit below.
            fo::dunning::FaxService& service = fo::dunning::faxService();
            EXPECT_TRUE(service.available());
            EXPECT_TRUE(QFile::exists(QDir(data).filePath("FAX.MDB")));
            // The report engine must reach this same service, so a report printed to fax lands in
            // its queue.
            ASSERT_EQ(fo::report::reportServices().fax, &service);
            // An empty page file stands in the FIC folder; sending the fax must delete it.
            QDir(data).mkpath("FIC");
            QFile page(QDir(data).filePath("FIC/e2e.PCX"));
            page.open(QIODevice::WriteOnly);
            page.close();
            fo::report::FaxQueueRow row;
            row.NumFax = "01 02 03";
            row.TitreFax = "Relance";
            row.NomTiers = "Durand";
            row.Concepteur = service.station();
            row.FichierPCX = "FIC/e2e.PCX";
            ASSERT_TRUE(service.queue(row));

            // Menu "Util", item 4, opens the fax manager.
            menu->RunItem("Util", 4);
            fo::dunning::FrmFax* fax = findFaxManager(*menu);
            ASSERT_NE(fax, nullptr);
            EXPECT_EQ(fax->windowTitle(), QString("Gestionnaire de Télécopie"));
            ASSERT_EQ(fax->ListFaxAtt()->count(), 1);
            fax->ListFaxAtt()->setCurrentRow(0);
            // Sends the selected queued row: it leaves the waiting list for the sent list, and the
            // number reaches the transport without spaces, "01 02 03" becoming "010203".
            fax->SendQueued();
            EXPECT_EQ(fax->ListFaxAtt()->count(), 0);
            EXPECT_EQ(fax->ListEnvoi()->count(), 1);
            ASSERT_EQ(transport->jobs.size(), 1u);
            EXPECT_EQ(transport->jobs[0].number, "010203");
            EXPECT_FALSE(page.exists());
            EXPECT_FALSE(fax->FaxAttente(0)->isEnabled()); // the queue is empty now
            QStringList users;
            for (int i = 0; i < fax->ListUt()->count(); ++i)
                users << fax->ListUt()->item(i)->text();
            // The station must appear once among the manager's users, matched without regard to
            // case; on failure the list, the allowed setting and the profile are printed.
            EXPECT_EQ(fax->ListUt()->findItems(service.station(), Qt::MatchFixedString).size(), 1)
                << service.station().toStdString() << " " << users.join('|').toStdString() << " "
                << service.settings().allowed.toStdString() << service.profile().toStdString();
            fax->close();

            // The directory's list window creates an entry through the entry window.
            ASSERT_TRUE(fo::lists::OpenListByCode(menu, "ANNUAIRE"));
            fo::lists::frmQELListe* list = nullptr;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* l = qobject_cast<fo::lists::frmQELListe*>(w); l && l->GetType() == "ANNUAIRE")
                    list = l;
            ASSERT_NE(list, nullptr);
            // Pushed before the button press, this answers the entry window the list opens: it
            // checks the proposed code, fills name and number, and clicks the button of index 1.
            fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([](QWidget* w) {
                auto* entry = qobject_cast<fo::dunning::FrmAnnuaire*>(w);
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->Saisie(0)->text(), "00000001");
                entry->Saisie(1)->setText("Durand");
                entry->Saisie(2)->setText("01 02 03");
                for (auto* b : entry->findChildren<fo::forms::StdBout*>())
                    if (fo::core::boutonIndex(b) == 1)
                        b->click();
            }));
            list->pressButton(1);
            // Read through the fax service's own database, one directory row proves the entry was
            // saved.
            auto rows = service.database()->OpenRecordset("SELECT Count(*) FROM Annuaire", fo::dao::dbOpenSnapshot);
            EXPECT_EQ(rows->value(0).toLong(), 1);
            list->close();
        }();
        // Quitting is skipped when the menu has already unloaded.
        if (!menu->isUnloaded())
            menu->MenuQuitter();
    });
    poll.start();
    // Main runs the program's event loop, in which the poll fires, and returns once the menu
    // quits.
    startup.Main({ "/DEBUG", "/CH:" + data });
    // Fails if the menu never became working, since the checks then never ran.
    EXPECT_TRUE(ran);
    fo::dunning::faxService().setTransport({});
    programState() = fo::core::ProgramState();
    stationState() = fo::core::StationState();
}

} // namespace
