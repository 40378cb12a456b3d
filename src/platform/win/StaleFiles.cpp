// Leftovers of dead processes of this machine.
#include "StaleFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace fo::win {

QString MachineTag()
{
    QString host = QSysInfo::machineHostName();
    for (QChar& c : host)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return host.isEmpty() ? QStringLiteral("poste") : host;
}

bool ProcessAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

QString OwnerTag() { return MachineTag() + QLatin1Char('-') + QString::number(::getpid()); }

int RemoveDeadTempFiles(const QString& folder, bool legacyToo)
{
    // Compiled once, not at each database opened; again should the machine's name change.
    thread_local QString taggedFor;
    thread_local QRegularExpression tagged;
    if (const QString tag = MachineTag(); tag != taggedFor) {
        tagged.setPattern(QStringLiteral("^\\..+\\.") + QRegularExpression::escape(tag)
                          + QStringLiteral("-(\\d+)\\.\\d+\\.tmp$"));
        taggedFor = tag;
    }
    static const QRegularExpression legacy(QStringLiteral("^\\..+\\.(\\d+)\\.\\d+\\.tmp$"));
    int removed = 0;
    const QDir dir(folder);
    // No name filter: the folder's listing would compile one more expression. Both shapes start
    // with a dot and end in ".tmp".
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".tmp")))
            continue;
        QRegularExpressionMatch m = tagged.match(name);
        if (!m.hasMatch() && legacyToo)
            m = legacy.match(name);
        if (m.hasMatch() && !ProcessAlive(m.captured(1).toLongLong()) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace fo::win
