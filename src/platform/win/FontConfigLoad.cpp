#include "platform/win/FontConfigLoad.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace fo::win {

FontConfigLoad::~FontConfigLoad()
{
    wait();
}

void FontConfigLoad::start()
{
    if (m_started)
        return;
    m_started = true;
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
