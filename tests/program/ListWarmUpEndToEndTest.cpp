// The bare list drawn while the program waits: never under a message the user is reading once the
// program works on the demo company.
#include "RunningProgram.h"

#include "core/ui/ShowMessage.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/ModalWait.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace {

class ListWarmUpEndToEndTest : public fotest::RunningProgram { };

// Notes the bare list's drawing (its polish) made under a message or a dialog.
class BareListWatch : public QObject {
public:
    BareListWatch() { qApp->installEventFilter(this); }
    ~BareListWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* list = qobject_cast<fo::lists::frmQELListe*>(watched);
        if (list && event->type() == QEvent::Polish && !list->isVisible()
            && (fo::forms::ModalWait::depth() > 0 || QApplication::activeModalWidget()))
            ++underAWindow;
        return false;
    }
    int underAWindow = 0;
};

TEST_F(ListWarmUpEndToEndTest, AMessageReadForLongerThanHalfASecondGetsNoBareListDrawnUnderIt)
{
    // A fresh watch, as the program's set-up arms it (the one of this process may be spent).
    fo::lists::PrepareListDrawingWhenIdle();
    BareListWatch watch;
    bool delayed = false;
    answer = [&](QWidget* w) {
        if (!messageText(w).contains("Lecture"))
            return false;
        // The user reads it for 0.7 s.
        if (!delayed) {
            delayed = true;
            QTimer::singleShot(700, w, [w] { fo::forms::ModalAnswer::position(1).apply(w); });
        }
        return true;
    };
    run([&](fo::app::frmMenu&) { fo::core::ShowMessage(QStringLiteral("Lecture"), QStringLiteral("Test")); });
    EXPECT_TRUE(delayed);
    EXPECT_EQ(watch.underAWindow, 0);
}

} // namespace
