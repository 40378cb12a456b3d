// Launcher for tests: records every request and answers with programmed results.
#pragma once

#include "platform/win/Launcher.h"

#include <QMap>
#include <deque>
#include <vector>

namespace fo::win {

class FakeLauncher final : public Launcher {
public:
    LaunchResult launch(const LaunchRequest& request) override;

    // Results handed out in order, before any per-program answer.
    void queueResult(const LaunchResult& result) { m_queue.push_back(result); }
    // Exit code of a finished run of that program (its file name or full path).
    void setExitCode(const QString& program, int exitCode) { m_exitCodes.insert(program, exitCode); }
    // A program that cannot be started.
    void setMissing(const QString& program) { m_missing.insert(program, true); }

    const std::vector<LaunchRequest>& requests() const { return m_requests; }
    const LaunchRequest& last() const { return m_requests.back(); }
    void clear() { m_requests.clear(); }

private:
    std::vector<LaunchRequest> m_requests;
    std::deque<LaunchResult> m_queue;
    QMap<QString, int> m_exitCodes;
    QMap<QString, bool> m_missing;
};

} // namespace fo::win
