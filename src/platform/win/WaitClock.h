// Time source for bounded waits, replaceable so that tests never really sleep.
#pragma once

#include <QtGlobal>

namespace fo::win {

class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual qint64 nowMs() = 0; // monotonic
    virtual void sleepMs(int ms) = 0;

    // The process-wide real clock.
    static WaitClock& system();
};

} // namespace fo::win
