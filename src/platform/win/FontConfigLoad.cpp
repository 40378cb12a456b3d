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
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first font pays the load as it always did.
    }
}

void FontConfigLoad::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace fo::win
