// A backup method made and planned for every day from the main menu: quitting the program then
// offers today's backup.
#include "RunningProgram.h"

#include "admin/ui/FrmPlanning.h"
#include "admin/ui/MethodeSauve.h"
#include "core/data/Profiles.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>

namespace {

// Each test drives the running program through the fixture; `answer` sees each modal window, and
// windows without text or bearing the program's own title are left unhandled.
class BackupPlanningEndToEndTest : public fotest::RunningProgram {};

// Scans every application widget and returns the first visible one of type Window, or null; hidden
// instances are skipped, so a window closed earlier is not picked up again.
template <class Window>
Window* openPlanningWindow()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// A method "Chaque jour" into the folder, planned for every day, from the main menu.
void planEveryDay(fo::app::frmMenu& menu, const QString& folder, QString& savedName, QString& planned)
{
    menu.RunItem("UtilS", 4);
    // QPointer turns null if a click deletes the window, so later checks never touch a dead
    // pointer.
    QPointer<fo::admin::MethodeSauve> method = openPlanningWindow<fo::admin::MethodeSauve>();
    // A failed ASSERT returns only from this helper, leaving savedName and planned empty so the
    // caller's checks fail as well.
    ASSERT_TRUE(method);
    method->Nom->setEditText("Chaque jour");
    method->Saisie->setText(folder);
    method->Bouton[1]->click();
    // Read back after saving with Bouton[1] and before Bouton[0], from section "Méthode 0", so the
    // new method must be the first one stored.
    savedName = fo::core::ReadIni("Méthode 0", "Nom");
    method->Bouton[0]->click();

    menu.RunItem("UtilS", 3);
    QPointer<fo::admin::FrmPlanning> planning = openPlanningWindow<fo::admin::FrmPlanning>();
    ASSERT_TRUE(planning);
    // Every day's box gets the method, so whatever day the test runs on, today is planned.
    for (QComboBox* day : planning->saisie)
        day->setEditText("Chaque jour");
    planning->Bouton[1]->click();
    // Passes whether saving deleted the window (null pointer) or only hid it.
    EXPECT_FALSE(planning && planning->isVisible());
    auto rows = fo::app::companySession().companyDatabase()->OpenRecordset(
        "SELECT Count(*) FROM SauveGarde WHERE Lundi = 'Chaque jour' AND Dimanche = 'Chaque jour'", fo::dao::dbOpenSnapshot);
    // Exactly one matching row gives "oui"; none or duplicates give "non".
    planned = rows->value(0).toLong() == 1 ? "oui" : "non";
}

TEST_F(BackupPlanningEndToEndTest, TheMethodPlannedForTodayIsOfferedAtQuit)
{
    QTemporaryDir target;
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + "|" + text;
        // "Non" to the planned backup.
        return fo::forms::ModalAnswer::position(text.contains("Souhaitez-vous") ? 2 : 1).apply(w);
    };
    QString savedName;
    QString planned;
    run([&](fo::app::frmMenu& menu) { planEveryDay(menu, target.path(), savedName, planned); });
    EXPECT_EQ(savedName, "Chaque jour");
    EXPECT_EQ(planned, "oui");
    EXPECT_TRUE(messages.contains("Sauvegarde|La sauvegarde programmée aujourd'hui\nn'a pas encore été effectuée.\n\nSouhaitez-vous la réaliser maintenant ?"))
        << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.contains("Avertissement|Sauvegarde non effectuée.")) << messages.join("\n").toStdString();
    // Declining leaves nothing written to the target folder.
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

// A user without the backup right is not offered the planned backup when leaving.
TEST_F(BackupPlanningEndToEndTest, AUserWithoutTheBackupRightIsNotOfferedThePlannedBackup)
{
    QTemporaryDir target;
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + "|" + text;
        // "Oui" to any question: an offered backup would be made.
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QString savedName, planned;
    run([&](fo::app::frmMenu& menu) {
        planEveryDay(menu, target.path(), savedName, planned);
        fo::app::LoadUserRights("/65/");
        menu.OuvreMenu(std::nullopt);
    });
    EXPECT_EQ(planned, "oui");
    EXPECT_FALSE(messages.join("\n").contains("Souhaitez-vous")) << messages.join("\n").toStdString();
    EXPECT_TRUE(QDir(target.path()).isEmpty()) << "no backup made";
}

} // namespace
