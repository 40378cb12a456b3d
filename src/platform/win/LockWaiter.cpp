// Bounded retry of a byte-range lock.
#include "platform/win/LockWaiter.h"

namespace fo::win {

LockWaiter::LockWaiter(WaitClock& clock, int pauseMs)
    : m_clock(clock)
    , m_pauseMs(pauseMs)
{
}

LockResult LockWaiter::lock(ByteLockFile& file, qint64 first, qint64 last, int timeoutMs) const
{
    // The deadline is fixed before the first try. With a timeoutMs of 0 or less, a range held by
    // another comes back after that one try.
    const qint64 deadline = m_clock.nowMs() + timeoutMs;
    for (;;) {
        const LockResult result = file.lock(first, last);
        if (result.outcome != LockOutcome::HeldByOther)
            return result;
        // The time is checked after each failed try, so the last try can come up to pauseMs after
        // the deadline.
        if (m_clock.nowMs() >= deadline)
            return result;
        m_clock.sleepMs(m_pauseMs);
    }
}

} // namespace fo::win
