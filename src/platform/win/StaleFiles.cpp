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
    const QRegularExpression tagged(QStringLiteral("^\\..+\\.") + QRegularExpression::escape(MachineTag())
                                    + QStringLiteral("-(\\d+)\\.\\d+\\.tmp$"));
    static const QRegularExpression legacy(QStringLiteral("^\\..+\\.(\\d+)\\.\\d+\\.tmp$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)) {
        QRegularExpressionMatch m = tagged.match(name);
        if (!m.hasMatch() && legacyToo)
            m = legacy.match(name);
        if (m.hasMatch() && !ProcessAlive(m.captured(1).toLongLong()) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace fo::win
