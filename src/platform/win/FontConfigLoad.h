// The system's font configuration loaded on a thread of its own during the start.
#pragma once

#include <thread>

namespace fo::win {

// fontconfig's first start (its configuration files and font caches: about a third of a bare
// window's start on this kind of machine) needs nothing of the program. Started at the top of
// main(), it runs beside the application's and the program's own set-up; wait() comes before the
// first font is asked for, so that fontconfig is never entered from two threads at once and
// never loaded twice. Qt's own first use then finds it loaded.
class FontConfigLoad {
public:
    FontConfigLoad() = default;
    FontConfigLoad(const FontConfigLoad&) = delete;
    FontConfigLoad& operator=(const FontConfigLoad&) = delete;
    // Waits: a program ending early (a usage line, a refused start) never leaves the thread behind.
    ~FontConfigLoad();

    // Starts the load once where a second processor can take it; on a single one, or where no
    // thread can be started, the first font loads it as before.
    void start(int processors = AvailableProcessors());
    // Returns once the load is over (at once when it was never started or already waited for).
    void wait();
    bool started() const { return m_started; }
    // Whether the load was given a thread of its own.
    bool threaded() const { return m_threaded; }

    // The processors this process may run on.
    static int AvailableProcessors();

private:
    std::thread m_thread;
    bool m_started = false;
    bool m_threaded = false;
};

} // namespace fo::win
