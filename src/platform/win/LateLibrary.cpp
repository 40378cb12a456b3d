// Opening a system library at its first use.
#include "platform/win/LateLibrary.h"

#include <atomic>
#include <dlfcn.h>
#include <stdexcept>

namespace fo::win {

namespace {
// Shared by every LateLibrary in the process. It is atomic so that a test can set or clear it
// while other threads are asking for libraries.
std::atomic<bool> g_missing {false};
} // namespace

void LateLibrary::setMissingForTests(bool missing) { g_missing = missing; }

LateLibrary::LateLibrary(std::string fileName)
    : m_fileName(std::move(fileName))
{
}

bool LateLibrary::available()
{
    if (g_missing)
        return false;
    // Opens the library once per object, even when several threads ask at the same time. A failed
    // open is never tried again, so later calls see the same null handle. While the missing flag
    // is set, nothing is opened.
    std::call_once(m_opened, [this] { open(); });
    return m_handle != nullptr;
}

void LateLibrary::open()
{
    m_handle = dlopen(m_fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        // dlerror() can return null, and the file name then serves as the error text.
        m_openError = error ? error : m_fileName;
    }
}

void* LateLibrary::symbol(const char* name)
{
    if (g_missing)
        throw std::runtime_error(m_fileName + ": missing");
    std::call_once(m_opened, [this] { open(); });
    if (!m_handle)
        throw std::runtime_error(m_openError);
    void* address = dlsym(m_handle, name);
    if (!address)
        throw std::runtime_error(m_fileName + ": " + name + " missing");
    return address;
}

} // namespace fo::win
