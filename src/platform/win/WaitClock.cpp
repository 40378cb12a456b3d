// The real monotonic clock behind bounded waits.
#include "platform/win/WaitClock.h"

#include <chrono>
#include <thread>

namespace fo::win {

namespace {

class SystemWaitClock final : public WaitClock {
public:
    qint64 nowMs() override
    {
        using namespace std::chrono;
        // Counted from steady_clock's own epoch: only the difference between two calls means
        // anything.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

WaitClock& WaitClock::system()
{
    // A function-local static, built at the first call and the same object for every caller.
    static SystemWaitClock clock;
    return clock;
}

} // namespace fo::win
