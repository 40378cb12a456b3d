// SIGTERM (the desktop session ending, a shutdown) turned into a call on the event loop: the
// handler only writes a byte into a pipe, which a socket notifier reads.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace fo::win {

class TerminationSignal : public QObject {
public:
    // Installs the handler; onTerminate runs on the thread of the event loop at each SIGTERM.
    explicit TerminationSignal(std::function<void()> onTerminate, QObject* parent = nullptr);
    // Puts the default action back.
    ~TerminationSignal() override;

    bool installed() const { return m_installed; }

private:
    void readPipe();

    std::function<void()> m_onTerminate;
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace fo::win
