// The list window in its anomaly mode, as the remittance shows it.
#include "dunning/ui/FrmListeRelance.h"

#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "remittance/ui/AnomalyList.h"

#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace fo::dunning;

TEST(FrmListeRelanceTest, AnomalyModeShowsTheLinesWithQuitOnly)
{
    FrmListeRelance w;
    w.setNiveauRecherche(FrmListeRelance::AnomalyMode);
    // In anomaly mode, buttons 1 and 3 are hidden and button 0 stays visible. The title label
    // reads the anomaly caption in Arial.
    EXPECT_TRUE(w.Bouton(1)->isHidden());
    EXPECT_TRUE(w.Bouton(3)->isHidden());
    EXPECT_FALSE(w.Bouton(0)->isHidden());
    EXPECT_EQ(w.TitreSel()->text(), QStringLiteral("Liste des anomalies"));
    EXPECT_EQ(w.TitreSel()->font().family(), QStringLiteral("Arial"));
}

TEST(FrmListeRelanceTest, TheRemittanceShowsItsAnomaliesHereAndWaits)
{
    // After this call, ShowAnomalies opens a FrmListeRelance. The last line of the test unsets the
    // window again.
    InstallAnomalyListWindow();
    fo::forms::ScopedModalAnswers answers;
    QStringList seen;
    QString caption;
    // The queued action reads the caption and every list line, then clicks button 0, which ends
    // the modal wait. An ASSERT inside the lambda returns only from the lambda.
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([&](QWidget* window) {
        auto* list = qobject_cast<FrmListeRelance*>(window);
        ASSERT_NE(list, nullptr);
        caption = list->windowTitle();
        for (int i = 0; i < list->Liste()->count(); ++i)
            seen << list->Liste()->item(i)->text();
        list->Bouton(0)->click();
    }));
    fo::remittance::ShowAnomalies(nullptr, QStringLiteral("remises en banque."),
        { QStringLiteral("- Numéro d'abonné non renseigné."), QStringLiteral("- R.I.B. erroné (Durand, le 01/03/26)") });
    EXPECT_EQ(caption, QStringLiteral("remises en banque."));
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(fo::forms::ModalAnswers::unanswered(), 0);
    fo::remittance::setAnomalyListWindow({});
}
