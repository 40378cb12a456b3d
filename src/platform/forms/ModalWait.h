// Modal waits as nested event loops; handlers run during them and may start waits of their own.
#pragma once

#include <functional>

class QWidget;

namespace fo::forms {

class ModalWait {
public:
    // Yields to the event loop until done() holds. Timers, other windows and nested waits run
    // meanwhile, so callers must expect their state to change across the call.
    static void until(const std::function<bool()>& done);

    // Waits while the window is visible (a modal window hides itself to answer) and asks the
    // answer hook first, again after every answer that left the window open. 'dismiss' is what
    // the window does on Escape; the hook uses it when answers are required and none is given.
    static void whileVisible(QWidget* window, const std::function<void()>& dismiss = {});

    // Yields once to the event loop without waiting (the original DoEvents).
    static void yield();

    // Number of waits currently running, innermost included.
    static int depth();

    // Run at the start of every wait: what must not be held while the user takes their time.
    static void setBeforeWaiting(std::function<void()> hook);
};

} // namespace fo::forms
