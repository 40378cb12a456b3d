// Takes a byte range, retrying for a bounded time while another holder keeps it.
#pragma once

#include "platform/win/ByteLockFile.h"
#include "platform/win/WaitClock.h"

namespace fo::win {

class LockWaiter {
public:
    explicit LockWaiter(WaitClock& clock = WaitClock::system(), int pauseMs = 5);

    // Done when taken within timeoutMs; HeldByOther when the time ran out; a system failure
    // (or an empty range) comes back at once.
    LockResult lock(ByteLockFile& file, qint64 first, qint64 last, int timeoutMs) const;

private:
    WaitClock& m_clock;
    int m_pauseMs;
};

} // namespace fo::win
