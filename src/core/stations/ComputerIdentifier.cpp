// Reading and writing the computer identifier file.
#include "core/stations/ComputerIdentifier.h"

#include "platform/win/CodePage.h"
#include "platform/win/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace fo::core {

// Keeps this computer's identifier in one file of a per-machine folder. ReadComputerIdentifier
// takes the file's first line, decoded from Windows-1252, and falls back to "/UT:" of the command
// line when that line is empty. WriteComputerIdentifier replaces the whole file with one
// CRLF-ended line.
ComputerIdentifier::ComputerIdentifier(const QString& machineFolder, const QString& commandLine)
    : m_folder(machineFolder.isEmpty() ? defaultMachineFolder() : machineFolder)
    , m_commandLine(commandLine)
{
}

QString ComputerIdentifier::defaultMachineFolder()
{
    // FO_MACHINE_DIR, when set and not empty, overrides every other choice.
    const QString own = qEnvironmentVariable("FO_MACHINE_DIR");
    if (!own.isEmpty())
        return own;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = config.isEmpty() ? QDir::home().filePath(QStringLiteral(".config")) : config;
    return QDir(base).filePath(QStringLiteral("fondral"));
}

QString ComputerIdentifier::filePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(FileName));
}

// An absent "/UT:" gives "", and a value " ws7 " gives "WS7".
QString ComputerIdentifier::commandLineIdentifier(const QString& commandLine)
{
    // The original read the whole command line in upper case.
    return win::CommandLine(commandLine)
        .value(QStringLiteral("/UT:"))
        .value_or(QString())
        .trimmed()
        .toUpper();
}

bool ComputerIdentifier::ReadComputerIdentifier(QString& identifier) const
{
    QFile file(filePath());
    // A missing or unreadable file returns false before the command line is looked at.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray line = file.readLine();
    // Strips any mix of trailing CR and LF.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    identifier = win::fromCp1252(line).trimmed();
    if (identifier.isEmpty())
        identifier = commandLineIdentifier(m_commandLine);
    return !identifier.isEmpty();
}

bool ComputerIdentifier::WriteComputerIdentifier(const QString& identifier) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    // QSaveFile writes to a separate file and replaces the real one only on commit, so a failed
    // write keeps the old identifier.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(win::toCp1252(identifier) + "\r\n");
    return file.commit();
}

} // namespace fo::core
