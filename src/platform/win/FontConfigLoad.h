// The system's font configuration loaded on a thread of its own during the start.
#pragma once

#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

namespace fo::win {

// fontconfig's first start (its configuration files and font caches: about a third of a bare
// window's start on this kind of machine) needs nothing of the program. Started at the top of
// main(), it runs beside the application's and the program's own set-up; wait() comes before the
// first font is asked for, so that the fonts are never loaded twice. Qt's font database, which
// needs the application made first, may follow on the same thread (then()); its functions are
// safe from any thread, and a font asked for meanwhile waits for it under Qt's own lock.
class FontConfigLoad {
public:
    FontConfigLoad() = default;
    FontConfigLoad(const FontConfigLoad&) = delete;
    FontConfigLoad& operator=(const FontConfigLoad&) = delete;
    // Waits: a program ending early (a usage line, a refused start) never leaves the thread behind.
    ~FontConfigLoad();

    // Starts the load once where a second processor can take it; on a single one, or where no
    // thread can be started, the first font loads it as before. `removedLater` names the
    // environment's variables the start removes while the load may read the environment (Qt
    // removes the launch's start-up id itself).
    void start(int processors = AvailableProcessors(), std::initializer_list<const char*> removedLater = {});
    // What the thread does once fontconfig is loaded; once, and only when given before wait().
    void then(std::function<void()> next);
    // Returns once the thread's work is over, what then() gave included (at once when it was never
    // started or already waited for).
    void wait();
    bool started() const { return m_started; }
    // Whether the load was given a thread of its own.
    bool threaded() const { return m_threaded; }

    // The processors this process may run on.
    static int AvailableProcessors();

private:
    void run();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_next;
    bool m_waited = false;
    bool m_started = false;
    bool m_threaded = false;
};

} // namespace fo::win
