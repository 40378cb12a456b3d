// QProcess behind the launcher interface.
#include "platform/win/Launcher.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace fo::win {

namespace {

void prepare(QProcess& process, const LaunchRequest& request)
{
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    // Starts from the program's own environment. An entry of the request replaces an inherited
    // variable of the same name and leaves the others as they are.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
}

QString notStarted(const LaunchRequest& request, const QString& reason)
{
    return QStringLiteral("Impossible de lancer le programme ") + request.program + QStringLiteral(" : ") + reason;
}

bool waitForEnd(QProcess& process, const LaunchRequest& request)
{
    // Blocks this thread without handling events. Qt takes a timeoutMs of -1 as no limit.
    if (!request.keepEventsFlowing)
        return process.waitForFinished(request.timeoutMs);
    // A program that has already ended would never emit finished() to the loop below, which would
    // then wait for ever.
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer timer;
    // With a negative timeout there is no timer, so only finished() quits the loop. When the timer
    // quits it, ended stays false and the caller treats the run as timed out.
    if (request.timeoutMs >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(request.timeoutMs);
    }
    loop.exec();
    return ended;
}

} // namespace

LaunchResult ProcessLauncher::launch(const LaunchRequest& request)
{
    LaunchResult result;
    QProcess process;
    prepare(process, request);

    // The QProcess is destroyed on return without ending a detached child, so only the process id
    // remains. Its standard channels go to the null device.
    if (!request.wait) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        result.started = process.startDetached(&pid);
        result.processId = pid;
        if (!result.started)
            result.error = notStarted(request, process.errorString());
        return result;
    }

    if (!request.captureOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // Standard error always reaches the program's own channel. Standard output is either captured
    // for LaunchResult::output or discarded by the null device set above.
    process.setProcessChannelMode(request.captureOutput ? QProcess::ForwardedErrorChannel
                                                        : QProcess::ForwardedChannels);
    process.start();
    // Waits with no limit for the start. A program that cannot be found or run fails here, with
    // started left false.
    if (!process.waitForStarted(-1)) {
        result.error = notStarted(request, process.errorString());
        return result;
    }
    result.started = true;
    result.processId = process.processId();
    if (!waitForEnd(process, request)) {
        result.timedOut = true;
        result.error = QStringLiteral("Le programme ") + request.program
            + QStringLiteral(" ne s'est pas terminé dans le délai prévu.");
        // Given up to 5 seconds to end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    if (request.captureOutput)
        result.output = process.readAllStandardOutput();
    result.finished = true;
    // exitCode is still copied after a crash, but succeeded() rejects that result anyway.
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    if (result.crashed)
        result.error = QStringLiteral("Le programme ") + request.program + QStringLiteral(" s'est arrêté anormalement.");
    return result;
}

} // namespace fo::win
