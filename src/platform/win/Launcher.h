// Starting outside programs from an argument list, never through a shell.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace fo::win {

struct LaunchRequest {
    QString program; // a path, or a name looked up in PATH
    QStringList arguments; // passed as they are: no quoting, no expansion
    QString workingFolder; // empty: the current folder
    // Added to (or replacing in) the program's inherited environment. Secrets such as a
    // password go here, never in the arguments, which any local user can read.
    QMap<QString, QString> environment;
    bool wait = true;
    int timeoutMs = -1; // with wait: -1 waits for ever; on time-out the program is killed
    bool captureOutput = false; // with wait: standard output into LaunchResult::output
    // With wait: the wait runs a nested event loop, so windows repaint and timers tick while a
    // long program (the bank link) works; handlers must then tolerate being entered meanwhile.
    bool keepEventsFlowing = false;
};

struct LaunchResult {
    bool started = false;
    bool finished = false; // ended by itself (wait only)
    bool crashed = false;
    bool timedOut = false;
    int exitCode = -1; // meaningful when finished
    qint64 processId = 0;
    QByteArray output;
    QString error; // French text when not started, crashed or timed out

    bool succeeded() const { return started && finished && !crashed && exitCode == 0; }
};

class Launcher {
public:
    virtual ~Launcher() = default;
    virtual LaunchResult launch(const LaunchRequest& request) = 0;
};

// The real one, on QProcess.
class ProcessLauncher final : public Launcher {
public:
    LaunchResult launch(const LaunchRequest& request) override;
};

} // namespace fo::win
