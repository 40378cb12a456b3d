// The method and planning windows on an open company, and the export window's deletion question.
#include "admin/backup/BackupSchedule.h"
#include "admin/export/ExportCriteria.h"
#include "admin/export/ExportDefinition.h"
#include "admin/ui/FrmExport.h"
#include "admin/ui/FrmPlanning.h"
#include "admin/ui/MethodeSauve.h"
#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/ui/frmMessage.h"
#include "lists/ui/FrmFiltre.h"
#include "platform/dao/Database.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "report/ui/EditionFilterContext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;
using fo::core::programState;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Each test opens company SOC1 from a fresh temporary data folder, with one saved method "Clé USB"
// and the planning table in place; each frmMessage is answered by the handler below.
class BackupPlanningWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        QDir().mkpath(data + "SOC1");
        // Program state and company hooks are reset so that nothing from an earlier test reaches
        // this one; TearDown resets the state again.
        programState() = fo::core::ProgramState();
        programState().dataFolder = data;
        programState().applicationProfile = data + "Vestrel.ini";
        programState().companyCode = "SOC1";
        fo::app::companyHooks() = fo::app::CompanyHooks();
        auto& ws = fo::dao::DBEngine::instance().Workspaces();
        // A single table, Client with a Code field; the export tests define their exports on it.
        const auto structure = fo::dao::StructureReader::read("database Vestrel\ntable Client\n  field Code Text(10)\n");
        auto db = fo::dao::StructureBuilder::create(ws, data + "SOC1/Vestrel.mdb", *structure);
        db->Close();
        // The parameter database is a copy of the company database, so the folder holds both
        // files.
        QFile::copy(data + "SOC1/Vestrel.mdb", data + "SOC1/PrmEdt.mdb");
        // Method 0 is written to the profile named above, as an archive ("1 (+)") into tmp/usb.
        fo::core::WriteIni("Méthode 0", "Nom", "Clé USB");
        fo::core::WriteIni("Méthode 0", "Standard", "1 (+)");
        fo::core::WriteIni("Méthode 0", "Sauvegarde", tmp.path() + "/usb");
        // Tests reach the opened database through company().
        ASSERT_EQ(fo::app::companySession().OpenCompany(false), fo::app::CompanyOpened);
        // The planning window reads and writes this table.
        BackupSchedule::EnsureBackupScheduleTable(*company());

        ModalAnswers::setAnswersRequired(true);
        // Records each frmMessage's text, then presses Escape when escape is set, or else clicks
        // the button at position reply; any other dialog is left unhandled here, as the filter
        // window is in the filter test, answered by actions pushed with ModalAnswers::push.
        ModalAnswers::setHandler([this](QWidget* w) {
            if (auto* message = qobject_cast<fo::core::frmMessage*>(w)) {
                messages << message->label()->text();
                if (escape) {
                    message->pressEscape();
                    return true;
                }
                return ModalAnswer::position(reply).apply(w);
            }
            return false;
        });
    }
    void TearDown() override
    {
        ModalAnswers::clear();
        ModalAnswers::setAnswersRequired(false);
        fo::app::companySession().UnloadCompany();
        fo::app::companySession().CloseCompany();
        programState() = fo::core::ProgramState();
    }
    static std::shared_ptr<fo::dao::Database> company() { return fo::app::companySession().companyDatabase(); }

    QTemporaryDir tmp;
    QString data;
    QStringList messages;
    // Button position clicked on a message: 1 accepts, 2 refuses, as the tests use it.
    int reply = 1;
    bool escape = false;
};

TEST_F(BackupPlanningWindowTest, MethodsAreSavedOverwrittenOnlyOnRequestAndDeletedKeepingTheDefault)
{
    // QPointer becomes null if the window is deleted.
    QPointer<MethodeSauve> window = new MethodeSauve;
    window->Nom->setEditText("Copie");
    window->Saisie->setText(tmp.path() + "/copies/");
    // A new name goes to the first free section, Méthode 1; the folder is stored without its
    // trailing slash, the name field is cleared and the list holds both methods.
    window->Valider();
    EXPECT_EQ(fo::core::ReadIni("Méthode 1", "Nom"), "Copie");
    EXPECT_EQ(fo::core::ReadIni("Méthode 1", "Sauvegarde"), tmp.path() + "/copies");
    EXPECT_EQ(window->Nom->currentText(), "");
    EXPECT_EQ(window->Nom->count(), 2);

    // A namesake, modified: the question, answered Non, keeps the stored one.
    window->Nom->setEditText("Clé USB");
    // Loading fills the folder and leaves the window unmodified, so only the edit below counts as
    // a change.
    window->loadByName("Clé USB");
    EXPECT_EQ(window->Saisie->text(), tmp.path() + "/usb");
    EXPECT_FALSE(window->modified());
    window->Saisie->setText(tmp.path() + "/ailleurs");
    // The overwrite question is answered with the second button, so Méthode 0 keeps its stored
    // folder.
    reply = 2;
    window->Valider();
    EXPECT_EQ(messages, QStringList({"Cette méthode existe déjà .\nVoulez-vous l'écraser ?"}));
    EXPECT_EQ(fo::core::ReadIni("Méthode 0", "Sauvegarde"), tmp.path() + "/usb");

    // The data root itself is refused.
    reply = 1;
    messages.clear();
    window->Nom->setEditText("Racine");
    // The data folder itself as target is refused with a message.
    window->Saisie->setText(data);
    window->Valider();
    EXPECT_EQ(messages, QStringList({"Vous ne pouvez pas sauvegarder dans le repertoire de l'application ."}));

    // "Copie" is the default (position 2); deleting "Clé USB" moves it to position 1.
    BackupSchedule::writeDefaults(*company(), 2, QString());
    window->Nom->setEditText("Clé USB");
    window->Supprimer();
    EXPECT_EQ(fo::core::ReadIni("Méthode 0", "Nom"), "Copie");
    EXPECT_EQ(fo::core::ReadIni("Méthode 1", "Nom"), "");
    EXPECT_EQ(BackupSchedule::read(*company())->defaut, 1);
    window->close();
}

TEST_F(BackupPlanningWindowTest, ThePlanningNamesOnlyExistingMethods)
{
    QPointer<FrmPlanning> window = new FrmPlanning;
    // Once shown, saisie[0] offers the one saved method.
    window->show();
    EXPECT_EQ(window->saisie[0]->count(), 1);
    // saisie is indexed from Monday, so 2 is Wednesday and 6 is Sunday.
    window->saisie[2]->setEditText("Inconnue");
    window->Valider();
    // An unknown name stops the save with a message, and the window stays open for correction.
    EXPECT_EQ(messages, QStringList({"La méhode saisie n'existe pas."}));
    EXPECT_TRUE(window->isVisible());
    window->saisie[2]->setEditText("Clé USB");
    window->saisie[6]->setEditText("Clé USB");
    window->Valider();
    const auto plan = BackupSchedule::read(*company());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->days, QStringList({"", "", "Clé USB", "", "", "", "Clé USB"}));
}

// Another station plans Tuesday while the window is open: the window's Sunday is written beside
// it; its own Tuesday, typed over the other station's, is refused and the stored days shown.
TEST_F(BackupPlanningWindowTest, ThePlanningKeepsTheDaysAnotherStationChangedMeanwhile)
{
    // A second method, so that the other station can plan an existing one.
    fo::core::WriteIni("Méthode 1", "Nom", "Disque");
    fo::core::WriteIni("Méthode 1", "Standard", "1");
    fo::core::WriteIni("Méthode 1", "Sauvegarde", tmp.path() + "/disque");
    fo::dao::Workspace otherWorkspace;
    // Opens the company file through a workspace of its own, as another station would.
    auto other = otherWorkspace.OpenDatabase(data + "SOC1/Vestrel.mdb");
    QPointer<FrmPlanning> window = new FrmPlanning;
    window->show();
    // The table was empty when the window read it; the other station then makes the row with
    // Tuesday.
    other->Execute("INSERT INTO SauveGarde (Defaut, Unite, Mardi) VALUES (0, '', 'Disque')");
    window->saisie[6]->setEditText("Clé USB");
    // Only Sunday changed in the window, so it is written into the other station's row without a
    // question.
    window->Valider();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(BackupSchedule::read(*company())->days, QStringList({"", "Disque", "", "", "", "", "Clé USB"}));
    auto rows = other->OpenRecordset("SELECT Count(*) FROM SauveGarde", fo::dao::dbOpenSnapshot);
    // No second row was inserted.
    EXPECT_EQ(rows->value(0).toLong(), 1);

    // This window reads the row that now has Tuesday "Disque".
    window = new FrmPlanning;
    window->show();
    // Tuesday is changed under the window, and the window then clears the same day.
    other->Execute("UPDATE SauveGarde SET Mardi = 'Clé USB'");
    window->saisie[1]->setEditText("");
    window->Valider();
    EXPECT_EQ(messages, QStringList({"Les données ont été mises à jour par une autre tâche."}));
    EXPECT_TRUE(window->isVisible());
    // After the refusal the field shows the stored value, not what was typed, and the stored days
    // are unchanged.
    EXPECT_EQ(window->saisie[1]->currentText(), "Clé USB");
    EXPECT_EQ(BackupSchedule::read(*company())->days, QStringList({"", "Clé USB", "", "", "", "", "Clé USB"}));
    window->close();
}

TEST_F(BackupPlanningWindowTest, EscapeNeverConfirmsTheDeletionOfAnExport)
{
    // Button 2 asks to delete the loaded definition.
    QPointer<FrmExport> window = new FrmExport;
    ExportDefinition d;
    d.nom = "GARDER";
    d.table = "Client";
    d.typeExport = "P";
    d.fichierExporte = "x.txt";
    // Saved in the company database before the window loads it.
    ExportStore::save(*company(), d);
    window->loadDefinition("GARDER");
    EXPECT_EQ(window->fieldText(0), "GARDER");
    // Escape on the confirmation counts as a refusal, so the definition stays stored.
    escape = true;
    window->Bouton_Click(2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Confirmez-vous la suppression de la fiche d'export GARDER?");
    EXPECT_TRUE(ExportStore::load(*company(), "GARDER"));
    escape = false;
    // Answered with button 1, the deletion goes through and the form is emptied.
    window->Bouton_Click(2);
    EXPECT_FALSE(ExportStore::load(*company(), "GARDER"));
    EXPECT_EQ(window->fieldText(0), "");
    window->close();
}

// Escape with a field still being typed in asks as "&Quitter" does, and "Oui" keeps the typing.
TEST_F(BackupPlanningWindowTest, EscapeInATypedFieldAsksWhetherToSaveTheExport)
{
    QPointer<FrmExport> window = new FrmExport;
    ExportDefinition d;
    d.nom = "GARDER";
    d.table = "Client";
    d.typeExport = "P";
    d.fichierExporte = "x.txt";
    ExportStore::save(*company(), d);
    // Shown and activated so that the field can take keyboard focus and receive the key events.
    window->show();
    window->activateWindow();
    window->loadDefinition("GARDER");
    // Saisie[3] is the exported file's field, holding "x.txt" from the load.
    auto* file = qobject_cast<QLineEdit*>(window->Saisie[3]);
    ASSERT_TRUE(file);
    file->setFocus();
    QCoreApplication::processEvents();
    // Selecting first makes the typed "y.txt" replace the old text.
    file->selectAll();
    QTest::keyClicks(file, "y.txt");
    QTest::keyClick(file, Qt::Key_Escape);
    // The question may close and delete the window; the loop stops once the QPointer is null,
    // after 20 rounds at most.
    for (int i = 0; i < 20 && window; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    // Button 1 answers yes, so the typed file name is saved before the window goes.
    EXPECT_EQ(messages[0], "La fiche a été modifiée , Voulez-vous la sauvegarder maintenant ?");
    const auto stored = ExportStore::load(*company(), "GARDER");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fichierExporte, "y.txt");
    // The window is either deleted or hidden; deleting a null QPointer does nothing.
    EXPECT_TRUE(!window || window->isHidden());
    delete window;
}

// The definition loaded here was saved since on another station: saving this form would put back
// what the other station changed. It is refused and the form kept.
TEST_F(BackupPlanningWindowTest, AnExportSavedOnAnotherStationIsNotWrittenOver)
{
    QPointer<FrmExport> window = new FrmExport;
    ExportDefinition d;
    d.nom = "GARDER";
    d.table = "Client";
    d.typeExport = "P";
    d.fichierExporte = "x.txt";
    ExportStore::save(*company(), d);
    // The form now holds the definition as first read.
    window->loadDefinition("GARDER");
    {
        fo::dao::Workspace otherWs;
        auto other = otherWs.OpenDatabase(data + "SOC1/Vestrel.mdb");
        // Another station reads the same definition and saves it with that read copy as its base,
        // so its own save is accepted.
        const std::optional<ExportDefinition> read = ExportStore::load(*other, "GARDER");
        ExportDefinition theirs = *read;
        theirs.fichierExporte = "autre.txt";
        ASSERT_TRUE(ExportStore::save(*other, theirs, std::make_optional(read)));
        other->Close();
        // The other station is closed before this form tries its save.
        otherWs.Close();
    }
    // Field 2 is the export type, changed from "P" to "D".
    window->setFieldText(2, "D");
    // Button 1 saves; the stored definition no longer matches what the form read, so the save is
    // refused with a message and the form keeps its content.
    window->Bouton_Click(1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("La fiche d'export GARDER a été enregistrée sur un autre poste")) << messages[0].toStdString();
    EXPECT_EQ(window->fieldText(0), "GARDER");
    const auto stored = ExportStore::load(*company(), "GARDER");
    ASSERT_TRUE(stored);
    // The other station's file name stays, and the type is still "P".
    EXPECT_EQ(stored->fichierExporte, "autre.txt");
    EXPECT_EQ(stored->typeExport, "P");
    // Loaded again (its changes given up), the form saves.
    messages.clear();
    // reply is 2 only around the reload and back to 1 for the save; across both a single question
    // is asked, and type "D" is then stored.
    reply = 2;
    window->loadDefinition("GARDER");
    reply = 1;
    window->setFieldText(2, "D");
    window->Bouton_Click(1);
    EXPECT_EQ(messages, QStringList({"La fiche a été modifiée, Voulez-vous la sauvegarder maintenant ?"}));
    EXPECT_EQ(ExportStore::load(*company(), "GARDER")->typeExport, "D");
    delete window;
}

TEST_F(BackupPlanningWindowTest, TheFilterOfAnExportIsMadeInTheFilterWindowAndComesBackWithItsDefinition)
{
    QPointer<FrmExport> window = new FrmExport;
    // Fields 0 to 3 are name, table, type and exported file.
    window->setFieldText(0, "FILTRE");
    window->setFieldText(1, "CLIENT");
    window->setFieldText(2, "P");
    window->setFieldText(3, "f.txt");
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* filter = qobject_cast<fo::lists::FrmFiltre*>(w);
        ASSERT_NE(filter, nullptr);
        filter->setFilterField(0, "[Client].[Code]", "Code");
        filter->Combo[0]->setEditText("=");
        filter->txtFiltre[4]->setText("A'1");
        filter->btnValider->click();
    }));
    window->Bouton_Click(4);
    // The filter made marks the form modified and changes button 4's ImageType.
    EXPECT_TRUE(window->modified());
    EXPECT_EQ(window->Bouton[4]->property("ImageType").toInt(), 19);
    const ExportDefinition made = window->definition();
    // The filter is stored in the current form, starting with its first line's tag, and is not
    // taken for the older form.
    EXPECT_TRUE(made.filtre.startsWith("Tag 0=[Client].[Code]|")) << made.filtre.toStdString();
    EXPECT_FALSE(ExportCriteria::isOlderForm(made.filtre, made.tris));
    window->ListSource->setCurrentRow(0);
    window->Bouton_Click(5);
    window->Bouton_Click(1);
    EXPECT_EQ(window->Bouton[4]->property("ImageType").toInt(), 18);

    window->loadDefinition("FILTRE");
    // Reloading rebuilds the filter window from the stored definition.
    auto* filter = qobject_cast<fo::lists::FrmFiltre*>(window->filterContext().filter->widget());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->txtFiltre[0]->property("tag").toString(), "[Client].[Code]");
    EXPECT_EQ(filter->txtFiltre[4]->text(), "A'1");
    // The single quote in the value is doubled in the SQL text.
    EXPECT_EQ(filter->SqlWhere(), "[Client].[Code] = 'A''1'");
    // The same ImageType as when the filter was first made, and a fresh load leaves the form
    // unmodified.
    EXPECT_EQ(window->Bouton[4]->property("ImageType").toInt(), 19);
    EXPECT_FALSE(window->modified());

    // A definition of the earlier editor keeps its lines until the user agrees to replace them.
    ExportDefinition older = made;
    older.nom = "ANCIEN";
    // Tab-separated lines of the earlier editor: one filter line and one sort line.
    older.filtre = "Code\t=\tA";
    older.tris = "Code\tDESC";
    ExportStore::save(*company(), older);
    // Loaded as they are: the definition keeps the older text, and button 4 still shows a filter.
    window->loadDefinition("ANCIEN");
    EXPECT_TRUE(window->hasOlderCriteria());
    EXPECT_EQ(window->definition().filtre, older.filtre);
    EXPECT_EQ(window->Bouton[4]->property("ImageType").toInt(), 19);
    messages.clear();
    // Refusing the replacement leaves the older lines in place and the form unmodified.
    reply = 2;
    window->Bouton_Click(4);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Le filtre et le tri de cet export ont été définis par une version antérieure."));
    EXPECT_EQ(window->definition().tris, older.tris);
    EXPECT_FALSE(window->modified());
    reply = 1;
    // These two answers and reply 1 accept the replacement and validate the filter window, so the
    // older lines give way to the current form and the form becomes modified.
    ModalAnswers::push(ModalAnswer::position(1));
    ModalAnswers::push(ModalAnswer::action([](QWidget* w) {
        auto* f = qobject_cast<fo::lists::FrmFiltre*>(w);
        ASSERT_NE(f, nullptr);
        f->btnValider->click();
    }));
    window->Bouton_Click(4);
    EXPECT_FALSE(window->hasOlderCriteria());
    EXPECT_TRUE(window->modified());
    EXPECT_FALSE(ExportCriteria::isOlderForm(window->definition().filtre, window->definition().tris));
    window->close();
}

} // namespace
