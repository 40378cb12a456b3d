/*
 * Lets the test executable act as its own child process. Entries registered by name are found when
 * main passes "--fo-child name args", and each runs inside its own QCoreApplication, with its
 * return value becoming the exit code. runChildIfAsked records the absolute path of argv[0] on
 * every call, so selfExecutable gives that path only after it has run. For a station with its own
 * mount, unshare starts a shell in new user and mount namespaces that bind-mounts the folder over
 * ownPath and then execs the child.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace fotest {

static std::map<QString, ChildMain>& registry()
{
    // A function-local static is built on first use, so registrations from other files' static
    // initialisers find it ready.
    static std::map<QString, ChildMain> children;
    return children;
}

static QString& selfPath()
{
    static QString path;
    return path;
}

bool registerChild(const QString& name, ChildMain entry)
{
    registry()[name] = std::move(entry);
    return true;
}

bool runChildIfAsked(int argc, char** argv, int& exitCode)
{
    // Recorded before the argv check, so the parent process has its own path too.
    selfPath() = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    if (argc < 3 || QString::fromLocal8Bit(argv[1]) != QStringLiteral("--fo-child"))
        return false;
    const QString name = QString::fromLocal8Bit(argv[2]);
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    auto it = registry().find(name);
    if (it == registry().end()) {
        // An unknown name returns true with exit code 127, without running anything.
        exitCode = 127;
        return true;
    }
    QCoreApplication app(argc, argv);
    exitCode = it->second(args);
    return true;
}

QStringList childArguments(const QString& name, const QStringList& args)
{
    return QStringList{QStringLiteral("--fo-child"), name} + args;
}

QString selfExecutable()
{
    return selfPath();
}

static QStringList ownMountPrefix(const QString& folder, const QString& ownPath)
{
    // unshare execs in place: the pid started is the child's, so killing it kills the station.
    return {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("--"),
            QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" \"$1\" && shift && exec \"$@\""),
            folder, ownPath};
}

bool ownMountsAvailable()
{
    // Probed once per process and cached. A probe that fails, or runs longer than 10 s, counts as
    // unavailable.
    static const bool available = [] {
        QTemporaryDir folder, own;
        QProcess probe;
        probe.start(QStringLiteral("unshare"), ownMountPrefix(folder.path(), own.path()) + QStringList{QStringLiteral("true")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return available;
}

void childWithOwnMount(const QString& folder, const QString& ownPath, const QString& name, const QStringList& args,
                       QString& program, QStringList& arguments)
{
    program = QStringLiteral("unshare");
    arguments = ownMountPrefix(folder, ownPath) + QStringList{selfExecutable()} + childArguments(name, args);
}

} // namespace fotest
