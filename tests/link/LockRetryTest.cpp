// Brief locks of other stations are waited out; other errors and long locks are not.
#include "link/LockRetry.h"

#include <gtest/gtest.h>

using fo::link::RetryWhileLocked;
using fo::vb::RuntimeError;

namespace {

// Sleeping only advances the fake time, so a wait of a full second costs no real time and the time
// waited can be checked.
class FakeClock : public fo::win::WaitClock {
public:
    qint64 nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
    qint64 now = 0;
};

// Gives the number of the RuntimeError the call throws, or 0 if it throws none.
int errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(LockRetry, WaitsOutABriefLockOnly)
{
    FakeClock clock;
    int calls = 0;
    // Error 3262 is retried: the first two calls throw, the third returns 3 and that value is
    // passed through.
    EXPECT_EQ(RetryWhileLocked([&] { return ++calls < 3 ? throw RuntimeError(3262, "") : calls; }, 1000, clock), 3);

    calls = 0;
    // Error 3024 is not retried: it is rethrown after a single call.
    EXPECT_EQ(errorOf([&] { RetryWhileLocked([&] { ++calls; throw RuntimeError(3024, ""); }, 1000, clock); }), 3024);
    EXPECT_EQ(calls, 1);

    clock.now = 0;
    // Error 3211 is retried until the 1000 ms limit has passed on the clock, then rethrown.
    EXPECT_EQ(errorOf([&] { RetryWhileLocked([&] { throw RuntimeError(3211, ""); }, 1000, clock); }), 3211);
    EXPECT_GE(clock.now, 1000);
}

} // namespace
