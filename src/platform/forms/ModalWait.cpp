// Modal waits as nested event loops; handlers run during them and may start waits of their own.
#include "ModalWait.h"

#include "ModalAnswers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace fo::forms {

namespace {
int g_depth = 0;
std::function<void()> g_beforeWaiting;

void beforeWaiting()
{
    if (g_beforeWaiting)
        g_beforeWaiting();
}

struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
};
} // namespace

void ModalWait::until(const std::function<bool()>& done)
{
    DepthGuard guard;
    beforeWaiting();
    // A slow tick wakes the loop when the condition was changed by a nested wait that has since
    // returned, with no event left to deliver to this one.
    QTimer tick;
    tick.start(50);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void ModalWait::whileVisible(QWidget* window, const std::function<void()>& dismiss)
{
    beforeWaiting();
    QPointer<QWidget> w(window);
    auto open = [&] { return w && w->isVisible(); };
    // Answers may post their clicks; let them arrive before asking again.
    for (int round = 0; open() && round < 100; ++round) {
        const ModalAnswers::Outcome outcome = ModalAnswers::answer(w, dismiss);
        if (outcome == ModalAnswers::Outcome::None)
            break;
        yield();
        if (outcome == ModalAnswers::Outcome::Dismissed && open()) {
            w->hide();
            break;
        }
    }
    if (open())
        until([&] { return !open(); });
}

void ModalWait::yield()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int ModalWait::depth()
{
    return g_depth;
}

void ModalWait::setBeforeWaiting(std::function<void()> hook)
{
    g_beforeWaiting = std::move(hook);
}

} // namespace fo::forms
