// Integrity check, compaction and repair of a database file that nobody has open.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::dao {

class DatabaseMaintenance {
public:
    // Empty when the file is sound, else SQLite's findings. Raises 3024 for a missing file.
    static QStringList checkIntegrity(const QString& path);
    // Writes a compacted copy; raises 3204 when the destination exists, 3356/3045 while the
    // source is in use.
    static void CompactDatabase(const QString& source, const QString& destination);
    // Compacts into a new file beside it, checks the copy, then puts it in place with one rename:
    // the old file is never removed before the new one is complete.
    static void compactInPlace(const QString& path);
    // Rebuilds the indexes, then compacts in place; raises 3343 when the file cannot be read.
    static void RepairDatabase(const QString& path);
    // The copies a compaction killed before its rename left in the folder ("~<name>.compact" and
    // its journal):
    // removed, since the database they were copied from stands. Returns the files removed.
    static QStringList removeCompactionLeftovers(const QString& folder);
};

} // namespace fo::dao
