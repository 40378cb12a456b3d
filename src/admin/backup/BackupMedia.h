// The removable media mounted on the machine, which stand for the drives of the standard method,
// and the kind of medium a backup path lies on.
#pragma once

#include "admin/backup/BackupEngine.h"

#include <QStringList>

namespace fo::admin {

class BackupMedia {
public:
    // Mount folders of removable media (USB keys, card readers, optical discs), in name order.
    static QStringList removableMedia();
    // The places a backup goes to or comes from: the removable media, then the user's documents
    // and personal folders (those that exist), each once.
    static QStringList backupPlaces();
    // Removable when the path lies on one of them, fixed for any other absolute path, other for
    // a path that names no folder of this machine (relative, or a network name).
    static MediumKind kindOf(const QString& path);
    static qint64 freeSpace(const QString& path);
};

} // namespace fo::admin
