// Reads of a linked application's database meet the other stations' brief locks (a commit in
// progress): they are tried again for a few seconds before counting as a failure.
#pragma once

#include "platform/vb/RuntimeError.h"
#include "platform/win/WaitClock.h"

#include <algorithm>
#include <array>

namespace fo::link {

inline bool IsLockError(int number)
{
    static constexpr std::array<int, 16> locks
        = { 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260, 3261, 3262, 3263, 3624 };
    return std::find(locks.begin(), locks.end(), number) != locks.end();
}

// Runs fn again while it fails on a lock, for up to timeoutMs; the last error is raised.
template <typename F>
auto RetryWhileLocked(F&& fn, int timeoutMs = 5000, win::WaitClock& clock = win::WaitClock::system())
{
    const qint64 start = clock.nowMs();
    for (;;) {
        try {
            return fn();
        } catch (const vb::RuntimeError& error) {
            if (!IsLockError(error.number()) || clock.nowMs() - start >= timeoutMs)
                throw;
            clock.sleepMs(5);
        }
    }
}

} // namespace fo::link
