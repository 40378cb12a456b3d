// Removable media of the machine.
#include "admin/backup/BackupMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace fo::admin {

namespace {

// A volume is removable when it is mounted under the usual automount folders, or when its device
// is an sd, mmcblk or sr device whose whole disk reports "1" in its sysfs "removable" file; any
// other device counts as fixed.
bool isRemovableDevice(const QStorageInfo& volume)
{
    const QString root = volume.rootPath();
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return true;
    // Only the last part of the device path is kept: "/dev/sdb1" gives "sdb1".
    QString device = QFileInfo(QString::fromLocal8Bit(volume.device())).fileName();
    if (!device.startsWith(QLatin1String("sd")) && !device.startsWith(QLatin1String("mmcblk")) && !device.startsWith(QLatin1String("sr")))
        return false;
    // The partition's disk: sdb1 -> sdb, mmcblk0p1 -> mmcblk0.
    if (device.startsWith(QLatin1String("mmcblk")) && device.contains(QLatin1Char('p')))
        device = device.section(QLatin1Char('p'), 0, 0);
    else
        while (!device.isEmpty() && device.back().isDigit() && !device.startsWith(QLatin1String("sr")))
            device.chop(1);
    // A flag file that cannot be opened, or holds anything but "1", makes the volume fixed.
    QFile flag(QStringLiteral("/sys/block/") + device + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// A backup folder not yet created still resolves to its volume: for "/mnt/key/new/sub", with only
// "/mnt/key" existing, "/mnt/key" is returned. The climb stops at "/" or at an empty path.
QString nearestExisting(const QString& path)
{
    QString p = QDir::cleanPath(path);
    while (!p.isEmpty() && !QFileInfo::exists(p) && p != QLatin1String("/"))
        p = QFileInfo(p).absolutePath();
    return p;
}

} // namespace

QStringList BackupMedia::removableMedia()
{
    QStringList out;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && isRemovableDevice(volume))
            out << volume.rootPath();
    out.sort();
    return out;
}

QStringList BackupMedia::backupPlaces()
{
    QStringList out = removableMedia();
    // The documents folder comes before home, and each is skipped when empty, when it is not a
    // folder, or when it is already listed (documents equal to home is listed once).
    for (const QString& folder : { QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath() }) {
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && QFileInfo(clean).isDir() && !out.contains(clean))
            out << clean;
    }
    return out;
}

MediumKind BackupMedia::kindOf(const QString& path)
{
    // Relative paths and "//" network names lie on no volume of this machine.
    if (!QDir::isAbsolutePath(path) || path.startsWith(QLatin1String("//")))
        return MediumKind::Other;
    // A medium's mount folder is removable even while nothing is mounted there.
    if (path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/run/media/")))
        return MediumKind::Removable;
    const QStorageInfo volume(nearestExisting(path));
    if (volume.isValid() && isRemovableDevice(volume))
        return MediumKind::Removable;
    return MediumKind::Fixed;
}

qint64 BackupMedia::freeSpace(const QString& path)
{
    const QStorageInfo volume(nearestExisting(path));
    // -1 when the volume is unknown or not ready, never a partial count.
    return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
}

} // namespace fo::admin
