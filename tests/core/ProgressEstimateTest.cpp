// Remaining-time estimates of long tasks and the progress window driven by a fixed clock.
#include "core/windows/ProgressEstimate.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmProgression.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace fo::core;

// Remaining seconds go up to the next step, an exact multiple going a whole step higher: 5 gives
// 10, 10 gives 20, 55 gives one minute, 3599 one hour; singular and plural follow the count.
TEST(ProgressEstimate, RemainingTextRoundedUpInFrench)
{
    struct Case {
        int seconds;
        const char* expected;
    };
    const Case cases[] = {
        { 5, "10 secondes restantes ..." },
        { 10, "20 secondes restantes ..." }, // an exact multiple goes up one step
        { 45, "50 secondes restantes ..." },
        { 55, "1 minute restante ..." },
        { 60, "2 minutes restantes ..." },
        { 119, "2 minutes restantes ..." },
        { 3599, "1 heure restante ..." },
        { 3600, "1 heure 10 minutes restantes ..." },
        { 7300, "2 heures 10 minutes restantes ..." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressEstimate::remainingText(ProgressEstimate::roundedRemaining(c.seconds)),
                  QString::fromUtf8(c.expected))
            << c.seconds;
}

TEST(ProgressEstimate, EstimateWaitsFiveSecondsAndStopsBelowOneSecond)
{
    ProgressEstimate e;
    // start takes the total (100) and the start time in seconds; step takes the count so far and
    // the current time.
    e.start(100, 1000.0);
    auto s = e.step(10, 1004.0); // 4 s: too early
    EXPECT_TRUE(s.percentChanged);
    EXPECT_FALSE(s.showRemaining);
    s = e.step(20, 1010.0); // 10 s for 20 %: 40 s left -> 50
    EXPECT_TRUE(s.showRemaining);
    EXPECT_EQ(s.remainingText, "50 secondes restantes ...");
    // The same count as before reports percentChanged false.
    s = e.step(20, 1011.0);
    EXPECT_FALSE(s.percentChanged);
    s = e.step(99, 1050.0); // 50 s for 99 %: 0 s left
    EXPECT_TRUE(s.hideRemaining);
    EXPECT_FALSE(e.estimating());
    s = e.step(50, 1100.0); // no estimate until the next start
    EXPECT_FALSE(s.showRemaining);
    // Counts above the total or below zero are clamped to 100 or 0 and flagged as clamped.
    s = e.step(150, 1100.0);
    EXPECT_EQ(s.percent, 100);
    EXPECT_TRUE(s.clamped);
    s = e.step(-5, 1100.0);
    EXPECT_EQ(s.percent, 0);
    EXPECT_TRUE(s.clamped);
}

TEST(ProgressEstimate, TimeOfAQuestionIsNotCounted)
{
    ProgressEstimate e;
    e.start(100, 0);
    // The start moves forward 100 seconds, so at 120 only 20 seconds count: 50 % in 20 s leaves 20
    // s, an exact step, rounded up to 30.
    e.shiftStart(100); // 100 s spent on "Confirmez-vous l'interruption ?"
    EXPECT_EQ(e.step(50, 120).remainingText, "30 secondes restantes ...");
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowManager::instance().reset();
        messageEnvironment().owner = nullptr;
        // The window reads its time from this lambda, so tests move time by changing now.
        window.setClock([this] { return now; });
    }
    void TearDown() override
    {
        window.FinProgress();
        WindowManager::instance().reset();
    }
    fo::forms::ScopedModalAnswers answers { true };
    double now = 500;
    frmProgression window;
};

TEST_F(ProgressWindowTest, ShowsPercentAndRemainingTimeThenClosesOnZeroTotal)
{
    window.SetProgress("Export", 200, 0, "Tables", "Echeance");
    EXPECT_TRUE(window.isOpen());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.NomFic->text(), "Echeance");
    EXPECT_TRUE(window.TexteDefaut->isHidden());
    // 100 of 200 is 50 % after 30 s, so 30 s remain, an exact step rounded up to 40.
    now += 30;
    EXPECT_TRUE(window.DoProgress(100, "Reglement"));
    EXPECT_EQ(window.percent(), 50);
    EXPECT_EQ(window.NomFic->text(), "Reglement");
    EXPECT_TRUE(window.remainingVisible());
    EXPECT_EQ(window.remainingText(), "40 secondes restantes ...");
    // 400 over a total of 200 is clamped to 100 % and the remaining time is hidden.
    EXPECT_TRUE(window.DoProgress(400));
    EXPECT_EQ(window.percent(), 100);
    EXPECT_FALSE(window.remainingVisible());

    // A zero total closes and hides the window.
    window.SetProgress("Vide", 0, 0);
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ProgressWindowTest, EscapeAsksAndInterruptOrContinue)
{
    window.SetProgress("Purge", 10, 0);
    QStringList questions;
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        questions << w->windowTitle();
        return fo::forms::ModalAnswer::caption("Poursuivre").apply(w);
    });
    // The Escape press is posted, so it is handled during the next DoProgress; the question is
    // titled with the task name, the handler answers "Poursuivre", and DoProgress returns true
    // with the window still open.
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(window.DoProgress(1));
    EXPECT_EQ(questions, QStringList { "Purge" });
    EXPECT_TRUE(window.isOpen());

    fo::forms::ModalAnswers::setHandler({});
    // The queued caption answers the question the button click raises; "Interrompre" makes
    // DoProgress return false and closes the window, and unanswered() at 0 shows the caption was
    // used.
    fo::forms::ModalAnswers::pushCaption("Interrompre");
    window.Bouton->click();
    EXPECT_FALSE(window.DoProgress(2));
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(fo::forms::ModalAnswers::unanswered(), 0);
}

TEST_F(ProgressWindowTest, UserCannotCloseIt)
{
    window.SetProgress("Sauvegarde", 10, 1);
    // close() leaves the window visible, so only FinProgress or a zero total ends it.
    window.close();
    EXPECT_TRUE(window.isVisible());
}
