// The answer hook and the modal wait: windows answered by position, caption, action or handler.
#include "platform/forms/ModalAnswers.h"

#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace fo::forms;

namespace {

// A small modal window with three buttons that records which one answered.
struct ThreeButtons {
    QWidget window;
    StdBout* oui = new StdBout("&Oui", &window);
    StdBout* non = new StdBout("&Non;Ech", &window);
    StdBout* aide = new StdBout("Aide", &window);
    int answer = 0;

    ThreeButtons()
    {
        window.setWindowTitle("Question");
        QObject::connect(oui, &QPushButton::clicked, [this] { close(1); });
        QObject::connect(non, &QPushButton::clicked, [this] { close(2); });
        // Help leaves the window open, as in the message window.
        QObject::connect(aide, &QPushButton::clicked, [] {});
    }
    void close(int n)
    {
        answer = n;
        window.hide();
    }
    int run()
    {
        window.show();
        ModalWait::whileVisible(&window, [this] { non->click(); });
        return answer;
    }
};

} // namespace

TEST(ModalAnswers, ByPositionAndByCaption)
{
    ScopedModalAnswers scope;
    ModalAnswers::pushPosition(2);
    ModalAnswers::pushCaption("oui");
    ModalAnswers::pushCaption("&Non;Ech");
    ThreeButtons a, b, c;
    EXPECT_EQ(a.run(), 2);
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(c.run(), 2);
    EXPECT_EQ(ModalAnswers::pending(), 0);
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST(ModalAnswers, AnswerThatLeavesWindowOpenTakesTheNext)
{
    ScopedModalAnswers scope;
    ModalAnswers::pushCaption("Aide");
    ModalAnswers::pushPosition(1);
    ThreeButtons w;
    EXPECT_EQ(w.run(), 1);
}

TEST(ModalAnswers, MissingAnswerDismissesAndIsCounted)
{
    ScopedModalAnswers scope(true);
    ModalAnswers::pushPosition(7); // names no button
    ThreeButtons w;
    EXPECT_EQ(w.run(), 2); // dismissed through its Escape
    EXPECT_EQ(ModalAnswers::misses(), 1);
    EXPECT_EQ(ModalAnswers::unanswered(), 1);
}

TEST(ModalAnswers, HandlerSeesTheWindowAndAnswersByAction)
{
    ScopedModalAnswers scope;
    QString seen;
    ModalAnswers::setHandler([&](QWidget* w) {
        seen = w->windowTitle();
        return ModalAnswer::caption("Oui").apply(w);
    });
    ThreeButtons w;
    EXPECT_EQ(w.run(), 1);
    EXPECT_EQ(seen, "Question");

    ModalAnswers::push(ModalAnswer::action([](QWidget* win) { win->hide(); }));
    ThreeButtons v;
    EXPECT_EQ(v.run(), 0);
}

TEST(ModalWait, NestedWaitsInsideHandlers)
{
    ScopedModalAnswers scope(false);
    ThreeButtons outer;
    int innerAnswer = -1;
    // While the outer window waits, a timer opens a second window and waits for it: the outer
    // wait must survive and return after the person answers both.
    QTimer::singleShot(0, [&] {
        ThreeButtons inner;
        QTimer::singleShot(0, [&] { inner.oui->click(); });
        innerAnswer = inner.run();
        EXPECT_EQ(ModalWait::depth(), 1);
        outer.non->click();
    });
    EXPECT_EQ(outer.run(), 2);
    EXPECT_EQ(innerAnswer, 1);
    EXPECT_EQ(ModalWait::depth(), 0);
}

TEST(ModalWait, UntilCondition)
{
    bool done = false;
    QTimer::singleShot(10, [&] { done = true; });
    ModalWait::until([&] { return done; });
    EXPECT_TRUE(done);
}
