// Decides whether a lock held by another station is tried again (WaitForOtherStations).
#pragma once

#include "platform/win/WaitClock.h"

#include <QString>

namespace fo::core {

class StationWaiter {
public:
    static constexpr int DefaultDelaySeconds = 120;

    virtual ~StationWaiter() = default;

    // True to try again, false to give up. startMs is the clock's time when the wait began (a
    // waiter that lets the user choose to wait on resets it); delaySeconds 0 means the default.
    virtual bool waitForOtherStations(qint64& startMs, const QString& errorText, int delaySeconds) = 0;

    // The time source of startMs.
    virtual win::WaitClock& clock() = 0;
};

// Tries again after a short pause until the delay has passed, then gives up silently.
class BoundedStationWaiter final : public StationWaiter {
public:
    explicit BoundedStationWaiter(win::WaitClock& clock = win::WaitClock::system(), int pauseMs = 1)
        : m_clock(clock)
        , m_pauseMs(pauseMs)
    {
    }

    bool waitForOtherStations(qint64& startMs, const QString& errorText, int delaySeconds) override
    {
        Q_UNUSED(errorText);
        const qint64 delayMs = qint64(delaySeconds > 0 ? delaySeconds : DefaultDelaySeconds) * 1000;
        if (m_clock.nowMs() - startMs >= delayMs)
            return false;
        m_clock.sleepMs(m_pauseMs);
        return true;
    }

    win::WaitClock& clock() override { return m_clock; }

private:
    win::WaitClock& m_clock;
    int m_pauseMs;
};

} // namespace fo::core
