#include "platform/win/FontConfigLoad.h"

#include <clocale>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <sched.h>
#include <string>
#include <system_error>

namespace fo::win {

namespace {

// Removing a variable moves the later ones down the list under a reader that walks it: a read for
// one of them beside the removal can miss it.
void MoveToEnvironmentEnd(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return;
    const std::string kept = value;
    unsetenv(name);
    setenv(name, kept.c_str(), 1);
}

} // namespace

FontConfigLoad::~FontConfigLoad()
{
    wait();
}

void FontConfigLoad::start(int processors, std::initializer_list<const char*> removedLater)
{
    if (m_started)
        return;
    m_started = true;
    // On a single processor the thread only adds its own cost to the start.
    if (processors < 2)
        return;
    // What the application's construction changes while the load reads it, done first: the user's
    // locale, by which fontconfig reads its configuration's numbers, then set again to the same;
    // the launch's start-up id (and Wayland's token), which Qt removes, and the variables the
    // program removes: last in the list.
    std::setlocale(LC_ALL, "");
    MoveToEnvironmentEnd("DESKTOP_STARTUP_ID");
    MoveToEnvironmentEnd("XDG_ACTIVATION_TOKEN");
    for (const char* name : removedLater)
        MoveToEnvironmentEnd(name);
    {
        // A wait before the start waited for nothing.
        std::lock_guard lock(m_mutex);
        m_waited = false;
    }
    try {
        m_thread = std::thread([this] { run(); });
        m_threaded = true;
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

int FontConfigLoad::AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    const unsigned count = std::thread::hardware_concurrency();
    return count ? int(count) : 1;
}

} // namespace fo::win
