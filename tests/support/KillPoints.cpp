// The kill points' preloaded library, driven from the tests.
#include "support/KillPoints.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <dlfcn.h>

namespace fotest {

namespace {

// Searches every loaded object; the result is null when the preloaded library is absent, so
// callers run unchanged without it.
template <typename F>
F* killPointFunction(const char* name)
{
    return reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

void armKillPoints()
{
    if (auto* arm = killPointFunction<void()>("fo_killpoint_arm"))
        arm();
}

void reportKillPoints()
{
    auto* kinds = killPointFunction<const char*()>("fo_killpoint_kinds");
    // The leading newline starts the marker on its own line, and runKilledAt looks for its last
    // occurrence. Without the library, the list is empty. The flush keeps the line from being
    // lost, since a SIGKILL skips the stdio buffers.
    std::printf("\nkillpoints:%s\n", kinds ? kinds() : "");
    std::fflush(stdout);
}

bool killPointsAvailable()
{
    // Tests can skip when the library file was not built at that path.
    return QFileInfo::exists(QStringLiteral(FO_KILLPOINT_LIB));
}

KillPointRun runKilledAt(const QString& name, const QStringList& args, long k)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FO_KILLPOINT_LIB));
    env.insert(QStringLiteral("FO_KILL_AFTER"), QString::number(k));
    p.setProcessEnvironment(env);
    p.start(selfExecutable(), childArguments(name, args));
    KillPointRun run;
    // A child that fails to start, or runs past 300000 ms (five minutes), is killed and reported
    // with exit code -1.
    if (!p.waitForStarted() || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        run.exitCode = -1;
        run.errors = "did not end";
        return run;
    }
    // A SIGKILL shows as a crash exit, which tells a kill-point death from a normal end.
    run.killed = p.exitStatus() == QProcess::CrashExit;
    run.exitCode = p.exitCode();
    run.output = p.readAllStandardOutput();
    run.errors = p.readAllStandardError();
    const qsizetype at = run.output.lastIndexOf("\nkillpoints:");
    if (at >= 0)
        run.kinds = run.output.mid(at + 12).trimmed();
    return run;
}

std::vector<long> killPointsToRun(const char* name, const QByteArray& kinds, int writeStep, int otherStep, int tail)
{
    const bool all = qEnvironmentVariableIsSet("FO_KILL_ALL");
    std::vector<long> points;
    int writes = 0, others = 0;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const bool inTail = i >= kinds.size() - tail;
        // Points are 1-based, like k. Writes are taken when their count is a multiple of
        // writeStep, so the first write is always taken, and the last operation is always taken.
        // For "wwwwwwwwsr" with the defaults, the result is 1, 7, 9 and 10.
        if (all || i + 1 == kinds.size() || (kinds[i] == 'w' ? writes++ % writeStep == 0 : inTail || others++ % otherStep == 0))
            points.push_back(long(i + 1));
    }
    std::printf("%s: %lld file operations, %zu killed at\n", name, static_cast<long long>(kinds.size()), points.size());
    return points;
}

std::string killPointTrace(const QByteArray& kinds, long k)
{
    // A k outside 1 to the list's size shows '?'.
    return QStringLiteral("killed after operation %1 (%2)").arg(k).arg(QChar::fromLatin1(k >= 1 && k <= kinds.size() ? kinds.at(k - 1) : '?')).toStdString();
}

void copyFolderTree(const QString& from, const QString& to)
{
    // Hidden files are included. Folders are not listed, so each target's parent is created before
    // its copy.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy leaves an existing target as it is.
        QFile::copy(path, target);
    }
}

} // namespace fotest
