#include "platform/win/FontConfigLoad.h"

#include <fontconfig/fontconfig.h>
#include <system_error>
#if defined(__linux__)
#include <sched.h>
#endif

namespace fo::win {

int UsableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return int(std::thread::hardware_concurrency());
}

FontConfigLoad::~FontConfigLoad()
{
    wait();
}

void FontConfigLoad::start()
{
    if (m_started)
        return;
    m_started = true;
    // On one processor the thread would only take turns with the start: measured slower.
    if (UsableProcessors() < 2)
        return;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first font pays the load as it always did.
    }
}

void FontConfigLoad::run()
{
    FcInit();
    std::function<void()> next;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_next || m_waited; });
        if (!m_next)
            return;
        next = std::move(m_next);
    }
    next();
}

void FontConfigLoad::then(std::function<void()> next)
{
    if (!next)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_waited || m_next)
            return;
        m_next = std::move(next);
    }
    m_changed.notify_one();
}

void FontConfigLoad::wait()
{
    {
        std::lock_guard lock(m_mutex);
        m_waited = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace fo::win
