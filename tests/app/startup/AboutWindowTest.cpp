// The about window: it closes the start-up splash, names the user, and Esc closes it as its button does.
#include "app/startup/ui/frmAProposTorvix.h"
#include "app/startup/ui/frmSplashScreen.h"
#include "core/state/ProgramState.h"
#include "platform/forms/ModalAnswers.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using fo::app::frmAProposTorvix;

TEST(AboutWindowTest, ClosesTheSplashAndNamesTheUser)
{
    // The splash is built with a callback that returns 0, then shown.
    fo::app::frmSplashScreen splash([] { return qint64(0); });
    splash.ActiveSplash();
    ASSERT_TRUE(splash.isVisible());
    fo::core::programState().currentUser = "ALICE";
    frmAProposTorvix window;
    // Load hides the splash that is still shown and fills the user label from the current user.
    window.Load();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(window.windowTitle(), "A propos...");
    EXPECT_EQ(window.LabelUtilisateur->text(), "Utilisateur : ALICE");
    EXPECT_FALSE(window.LabelApplicationName->text().isEmpty());
    // The program state is global, so it is reset for the next test.
    fo::core::programState() = fo::core::ProgramState();
}

TEST(AboutWindowTest, EscapeAndEnterCloseItLikeItsButton)
{
    // Esc and Return each hide the shown window.
    for (Qt::Key key : { Qt::Key_Escape, Qt::Key_Return }) {
        frmAProposTorvix window;
        window.Load();
        window.show();
        ASSERT_TRUE(window.isVisible());
        QTest::keyClick(&window, key);
        EXPECT_FALSE(window.isVisible()) << key;
    }
    // The scoped answers feed modal windows to a handler. This one checks the window's name, then
    // presses Esc, so ShowAboutWindow returns instead of blocking.
    fo::forms::ScopedModalAnswers answers { true };
    bool opened = false;
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        opened = w->objectName() == "frmAProposTorvix";
        QTest::keyClick(w, Qt::Key_Escape);
        return true;
    });
    fo::app::ShowAboutWindow(nullptr);
    EXPECT_TRUE(opened);
}

} // namespace
