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

class BackupPlanningEndToEndTest : public fotest::RunningProgram {};

template <class Window>
Window* openPlanningWindow()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            return window;
    return nullptr;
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
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("UtilS", 4);
        QPointer<fo::admin::MethodeSauve> method = openPlanningWindow<fo::admin::MethodeSauve>();
        ASSERT_TRUE(method);
        method->Nom->setEditText("Chaque jour");
        method->Saisie->setText(target.path());
        method->Bouton[1]->click();
        savedName = fo::core::ReadIni("Méthode 0", "Nom");
        method->Bouton[0]->click();

        menu.RunItem("UtilS", 3);
        QPointer<fo::admin::FrmPlanning> planning = openPlanningWindow<fo::admin::FrmPlanning>();
        ASSERT_TRUE(planning);
        for (QComboBox* day : planning->saisie)
            day->setEditText("Chaque jour");
        planning->Bouton[1]->click();
        EXPECT_FALSE(planning && planning->isVisible());
        planned = count(*company(), "SELECT Count(*) FROM SauveGarde WHERE Lundi = 'Chaque jour' AND Dimanche = 'Chaque jour'") == 1
            ? "oui" : "non";
    });
    EXPECT_EQ(savedName, "Chaque jour");
    EXPECT_EQ(planned, "oui");
    EXPECT_TRUE(messages.contains("Sauvegarde|La sauvegarde programmée aujourd'hui\nn'a pas encore été effectuée.\n\nSouhaitez-vous la réaliser maintenant ?"))
        << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.contains("Avertissement|Sauvegarde non effectuée.")) << messages.join("\n").toStdString();
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

} // namespace
