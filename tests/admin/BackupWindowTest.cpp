// The backup window as the main menu opens it: a user method chosen, the run, the window closed
// by the run; a restore reported as not cancelled, "&Quitter" as cancelled.
#include "admin/backup/BackupEngine.h"
#include "admin/backup/BackupMethods.h"
#include "admin/ui/AdminStartup.h"
#include "admin/ui/FrmSauveResto2.h"
#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/ui/frmMessage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include "support/QtPrinters.h"

using namespace fo::admin;
using fo::core::programState;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

class BackupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory; the assertion stops the setup before any
        // path under it is used.
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        QDir().mkpath(data + "SOC1");
        // The global program state is reset first so a previous test's data folder, profile or
        // company code cannot leak into this one.
        programState() = fo::core::ProgramState();
        programState().dataFolder = data;
        programState().applicationProfile = data + "Vestrel.ini";
        programState().companyCode = "SOC1";
        // Company hooks go back to their defaults for the same reason, before the company is
        // opened below.
        fo::app::companyHooks() = fo::app::CompanyHooks();
        auto& ws = fo::dao::DBEngine::instance().Workspaces();
        const auto structure = fo::dao::StructureReader::read("database Vestrel\ntable Client\n  field Code Text(10)\n");
        // The company database is built from a one-table structure text, and one Client row is
        // inserted so a later restore can be checked by counting rows after they are deleted.
        auto db = fo::dao::StructureBuilder::create(ws, data + "SOC1/Vestrel.mdb", *structure);
        db->Execute("INSERT INTO Client (Code) VALUES ('C1')");
        db->Close();
        // PrmEdt.mdb starts as a copy of the company database, so the company folder holds two
        // databases when it is backed up.
        QFile::copy(data + "SOC1/Vestrel.mdb", data + "SOC1/PrmEdt.mdb");
        // Section "Méthode 0" in the application profile set above is the user method the window
        // lists after the standard one, which makes row 1 select it; with company SOC1 its
        // "$Dossier" folder becomes sauve/SOC1, where the first test finds the archive.
        fo::core::WriteIni("Méthode 0", "Nom", "Clé USB");
        fo::core::WriteIni("Méthode 0", "Standard", "1 (+)");
        fo::core::WriteIni("Méthode 0", "Sauvegarde", tmp.path() + "/sauve/$Dossier");
        fo::core::WriteIni("Méthode 0", "Restauration", tmp.path() + "/sauve/$Dossier");
        // The company must open, since backup and restore work on the session's company database.
        ASSERT_EQ(fo::app::companySession().OpenCompany(false), fo::app::CompanyOpened);

        // From here modal windows are routed to the handler below, which returns true only for the
        // windows it answers itself.
        ModalAnswers::setAnswersRequired(true);
        ModalAnswers::setHandler([this](QWidget* w) {
            // Each message is logged as "title|text" before it is answered; the tests compare
            // against that form.
            if (auto* message = qobject_cast<fo::core::frmMessage*>(w)) {
                messages << message->windowTitle() + "|" + message->label()->text();
                return ModalAnswer::position(1).apply(w);
            }
            // For the backup window, the listed methods are recorded, row `method` is selected,
            // `prepare` and `meanwhile` act on the chosen method, and only then is button `press`
            // clicked.
            if (auto* window = qobject_cast<FrmSauveResto2*>(w)) {
                methods.clear();
                for (int i = 0; i < window->ListeMethode->count(); ++i)
                    methods << window->ListeMethode->item(i)->text();
                window->ListeMethode->setCurrentRow(method);
                if (prepare)
                    prepare(*window);
                if (meanwhile)
                    std::exchange(meanwhile, nullptr)();
                // Each progress step of the run tries to close the window; `visibleAfterClose`
                // stays true only if every attempt left it visible.
                if (closeDuringRun)
                    window->environment().doProgress = [this, window](int, const QString&) {
                        window->close();
                        ++closeAttempts;
                        visibleAfterClose = visibleAfterClose && window->isVisible();
                    };
                window->Bouton[press]->click();
                // When the action leaves the window open, as after a "no longer exists" message,
                // button 0 quits it so the modal call can return.
                if (quitAfterwards && window->isVisible())
                    window->Bouton[0]->click();
                return true;
            }
            return false;
        });
    }
    // The handlers are removed and the company unloaded, then closed, and the state reset, so the
    // next SetUp starts from defaults.
    void TearDown() override
    {
        ModalAnswers::clear();
        ModalAnswers::setAnswersRequired(false);
        fo::app::companySession().UnloadCompany();
        fo::app::companySession().CloseCompany();
        programState() = fo::core::ProgramState();
    }

    QTemporaryDir tmp;
    QString data;
    QStringList messages;
    QStringList methods;
    // Row 1 is the user method "Clé USB", row 0 the standard method.
    int method = 1;
    // Button 1 runs the action; button 0 is the quit button, which a restore treats as cancelled.
    int press = 1;
    bool closeDuringRun = false;
    // Starts true and is only and-ed, so a single attempt that hides the window makes it false for
    // good.
    bool visibleAfterClose = true;
    int closeAttempts = 0;
    std::function<void()> meanwhile; // another station, once the method is chosen
    std::function<void(FrmSauveResto2&)> prepare; // the user, once the method is chosen
    bool quitAfterwards = false;
};

// Type "1" backs up and the call returns false; type "2" restores and returns true.
TEST_F(BackupWindowTest, BackupThenRestoreThroughTheWindow)
{
    EXPECT_FALSE(OpenBackupWindow("1"));
    EXPECT_EQ(methods, QStringList({"Méthode standard", "Clé USB"}));
    EXPECT_EQ(messages, QStringList({"Sauvegarde|La sauvegarde est terminée"}));
    EXPECT_FALSE(BackupWindowCancelled());
    const QString archive = tmp.path() + "/sauve/SOC1/SOC1.zip";
    ASSERT_TRUE(QFile::exists(archive));
    // No .sgf file named after the running executable is left in the company folder once the
    // backup ends.
    EXPECT_FALSE(QFile::exists(data + "SOC1/" + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".sgf"));
    ASSERT_TRUE(fo::app::companySession().companyDatabase());

    // The row is deleted before restoring, so a count of 1 afterwards shows the restore brought
    // back the backed-up data.
    fo::app::companySession().companyDatabase()->Execute("DELETE FROM Client");
    messages.clear();
    // The restore first asks for confirmation, answered by the handler, then reports its end: two
    // messages.
    EXPECT_TRUE(OpenBackupWindow("2"));
    ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages[0].startsWith("Restauration|Voulez- vous restaurer le dossier SOC1,"));
    EXPECT_EQ(messages[1], "Restauration|La restauration est terminée.");
    // The session's database is fetched again after the restore and checked there.
    const auto& company = fo::app::companySession().companyDatabase();
    ASSERT_TRUE(company);
    EXPECT_EQ(company->OpenRecordset("SELECT Count(*) AS N FROM Client")->value("N").toLong(), 1);
}

// Another station deletes a method listed before the one chosen: the chosen one runs, not the
// method that moved down into its section.
TEST_F(BackupWindowTest, TheChosenMethodRunsAfterAnotherStationDeletedAnEarlierOne)
{
    // The store works on the same application profile the window reads its methods from.
    auto profile = BackupMethodStore::onProfile([] { return programState().applicationProfile; });
    const auto add = [&](const QString& name, const QString& folder) {
        BackupMethod m;
        m.name = name;
        m.folder = tmp.path() + "/sauve/" + folder;
        // Each save must be written; added in this order, the list becomes standard, "Clé USB",
        // "Disque", "Autre".
        ASSERT_EQ(profile.save(m, true, {}), BackupMethodStore::SaveOutcome::Written);
    };
    add("Disque", "disque");
    add("Autre", "autre");
    // With "Clé USB" in section 0, removing it moves "Disque" to section 0 and "Autre" into
    // section 1, so only a run by name leaves sauve/autre absent.
    method = 2; // "Disque", section 1
    // remove is expected to return 0 here.
    meanwhile = [&] { EXPECT_EQ(profile.remove("Clé USB"), 0); };
    EXPECT_FALSE(OpenBackupWindow("1"));
    EXPECT_EQ(methods, QStringList({"Méthode standard", "Clé USB", "Disque", "Autre"}));
    EXPECT_EQ(messages, QStringList({"Sauvegarde|La sauvegarde est terminée"}));
    EXPECT_TRUE(QDir(tmp.path() + "/sauve/disque").exists());
    EXPECT_FALSE(QDir(tmp.path() + "/sauve/autre").exists());

    // Deleted meanwhile itself: said, nothing run.
    messages.clear();
    // The list is now standard, "Disque", "Autre"; row 1 is "Disque", removed after it is chosen,
    // so the window reports it and runs nothing.
    meanwhile = [&] { EXPECT_EQ(profile.remove("Disque"), 0); };
    method = 1;
    // The window stays open after the message, so button 0 must quit it.
    quitAfterwards = true;
    OpenBackupWindow("1");
    EXPECT_EQ(messages.value(0), "Sauvegarde|La méthode Disque n'existe plus.");
    EXPECT_FALSE(QDir(tmp.path() + "/sauve/autre").exists());
}

// The right withdrawn (by another station) while the window is open: its button runs nothing,
// for a backup as for a restore over the company.
TEST_F(BackupWindowTest, ARightWithdrawnWhileTheWindowIsOpenRunsNothing)
{
    const struct {
        const char* typeSR;
        const char* rights;
    } cases[] = { { "1", "/65/" }, { "2", "/66/" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeSR);
        messages.clear();
        // The rights are loaded after the window is shown and the method chosen, just before the
        // button is clicked.
        meanwhile = [&c] { fo::app::LoadUserRights(QString::fromLatin1(c.rights)); };
        quitAfterwards = true;
        OpenBackupWindow(c.typeSR);
        // An empty rights string is loaded after each case, so every case starts from the same
        // rights.
        fo::app::LoadUserRights(QString());
        // Neither the restore's question nor a run's end is shown.
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        // No backup folder is created for the company in either case.
        EXPECT_FALSE(QDir(tmp.path() + "/sauve/SOC1").exists());
    }
}

TEST_F(BackupWindowTest, TheWindowCannotBeClosedDuringARun)
{
    closeDuringRun = true;
    OpenBackupWindow("1");
    // At least one progress step ran, so a close was attempted during the run.
    EXPECT_GT(closeAttempts, 0);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(messages, QStringList({"Sauvegarde|La sauvegarde est terminée"}));
    EXPECT_FALSE(BackupWindowCancelled());
}

TEST_F(BackupWindowTest, QuittingTheWindowIsACancelledRestore)
{
    // Quitting runs nothing: no message, and a type "2" window reports cancelled.
    press = 0;
    EXPECT_FALSE(OpenBackupWindow("2"));
    EXPECT_TRUE(BackupWindowCancelled());
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

// The standard method offers the places a backup goes to, and a folder chosen by browsing takes
// the backup.
TEST_F(BackupWindowTest, TheStandardMethodOffersItsPlacesAndAFolderChosenByBrowsing)
{
    // The folder `chooseFolder` returns in place of a dialog, created so the backup can be written
    // into it.
    const QString chosen = tmp.path() + "/choisi";
    QDir().mkpath(chosen);
    QStringList places;
    QString started;
    bool browsable = false;
    method = 0;
    // `prepare` runs once the method is chosen, before the action button is clicked.
    prepare = [&](FrmSauveResto2& window) {
        for (int i = 0; i < window.Drive1->count(); ++i)
            places << window.Drive1->itemText(i);
        browsable = window.Parcourir->isVisible() && window.Parcourir->isEnabled();
        // Browsing calls `chooseFolder`; the replacement records the folder it starts from and
        // returns `chosen`.
        window.chooseFolder = [&](const QString& start) {
            started = start;
            return chosen;
        };
        window.Parcourir->click();
    };
    EXPECT_FALSE(OpenBackupWindow("1"));
    EXPECT_TRUE(places.contains(QDir::homePath())) << places.join("\n").toStdString();
    EXPECT_TRUE(browsable);
    EXPECT_FALSE(started.isEmpty());
    EXPECT_EQ(messages, QStringList({"Sauvegarde|La sauvegarde est terminée"}));
    // The archive lands directly in the browsed folder as SOC1.zip, without the company subfolder.
    EXPECT_TRUE(QFile::exists(chosen + "/SOC1.zip"));
}
