#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace fotest {

static std::map<QString, ChildMain>& registry()
{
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
    selfPath() = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    if (argc < 3 || QString::fromLocal8Bit(argv[1]) != QStringLiteral("--fo-child"))
        return false;
    const QString name = QString::fromLocal8Bit(argv[2]);
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    auto it = registry().find(name);
    if (it == registry().end()) {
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

} // namespace fotest
