// Recording launcher for tests.
#include "platform/win/FakeLauncher.h"

#include <QFileInfo>

namespace fo::win {

// Each request is recorded first, even one answered from the queue. Without a queued result, a
// program marked missing (by full path or file name) fails; otherwise it starts as process 4242. A
// waited run then finishes with the exit code set for its path, else its file name, else 0.
LaunchResult FakeLauncher::launch(const LaunchRequest& request)
{
    m_requests.push_back(request);
    if (!m_queue.empty()) {
        LaunchResult result = m_queue.front();
        m_queue.pop_front();
        return result;
    }
    const QString shortName = QFileInfo(request.program).fileName();
    LaunchResult result;
    if (m_missing.contains(request.program) || m_missing.contains(shortName)) {
        result.error = QStringLiteral("Impossible de lancer le programme ") + request.program;
        return result;
    }
    result.started = true;
    result.processId = 4242;
    if (request.wait) {
        result.finished = true;
        result.exitCode = m_exitCodes.value(request.program, m_exitCodes.value(shortName, 0));
    }
    return result;
}

} // namespace fo::win
