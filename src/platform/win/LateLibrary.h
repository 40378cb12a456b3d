// A system library opened at its first use rather than when the program starts.
#pragma once

#include <mutex>
#include <string>

namespace fo::win {

// The loader maps and relocates every library an executable names before main() runs; one the
// start-up never calls (archives, workbooks) costs the user that time at every start. Code that
// calls such a library through symbol() names it nowhere at link time.
class LateLibrary {
public:
    explicit LateLibrary(std::string fileName);

    const std::string& fileName() const { return m_fileName; }
    // The function's address; std::runtime_error naming the library or the function when the
    // system lacks them.
    void* symbol(const char* name);
    // Opens it when not yet done: false when the system lacks it. Callers ask before their first
    // call, so that a missing library ends in their own message rather than in an exception.
    bool available();

    // Tests: every library is missing while set, as on a machine without them.
    static void setMissingForTests(bool missing);

private:
    void open();

    std::string m_fileName;
    std::once_flag m_opened;
    void* m_handle = nullptr;
    std::string m_openError;
};

// A library function of the given type (decltype(&::function): a type only, no reference).
template <typename Function> Function lateFunction(LateLibrary& library, const char* name)
{
    return reinterpret_cast<Function>(library.symbol(name));
}

} // namespace fo::win

// The library function named, looked up once at each call site; `library` is a function giving
// the LateLibrary.
#define FO_LATE_FUNCTION(library, function) \
    ([] { \
        static const auto address = fo::win::lateFunction<decltype(&::function)>(library(), #function); \
        return address; \
    }())
