// For a scope, no file of this process may grow past a size: a write beyond it fails as on a full
// disk (the signal the system sends then is ignored meanwhile).
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace fotest {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_signal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_before;
        capped.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~ScopedFileSizeLimit() { release(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool ok() const { return m_ok; }
    // Lifted before the scope ends, for the checks that follow.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_ok = false;
    bool m_released = false;
};

} // namespace fotest
