// Opening a system library at its first use.
#include "platform/win/LateLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

namespace fo::win {

LateLibrary::LateLibrary(std::string fileName)
    : m_fileName(std::move(fileName))
{
}

void* LateLibrary::symbol(const char* name)
{
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!m_handle) {
            const char* error = dlerror();
            m_openError = error ? error : m_fileName;
        }
    });
    if (!m_handle)
        throw std::runtime_error(m_openError);
    void* address = dlsym(m_handle, name);
    if (!address)
        throw std::runtime_error(m_fileName + ": " + name + " missing");
    return address;
}

} // namespace fo::win
