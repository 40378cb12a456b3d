// Stations sharing a folder clean up each other's finished commits: rolling back a hot journal
// ends with SQLite reading the super-journal it names and deleting it once no journal names it
// any more, and the rollback of the other file of the same commit, or a station's start-up
// cleanup, may remove that super-journal (or a child journal it lists) between SQLite's check
// that it exists and its reading. Plain SQLite then refuses the opening ("unable to open
// database file"). A file that is gone is the answer the reading was after: its owner finished
// (committed, or rolled back by whoever removed it), so it is read as empty and its deletion
// counts as done. Every other file goes straight to the layer underneath.
#include "SharedFolderFiles.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::dao {

namespace {

sqlite3_vfs* underlying = nullptr;
sqlite3_vfs layer;

// --- A file that is gone, read as an empty one.

int goneClose(sqlite3_file*) { return SQLITE_OK; }
int goneRead(sqlite3_file*, void* buffer, int amount, sqlite3_int64)
{
    if (amount <= 0)
        return SQLITE_OK;
    std::memset(buffer, 0, size_t(amount));
    return SQLITE_IOERR_SHORT_READ;
}
int goneWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_IOERR_WRITE; }
int goneTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_IOERR_TRUNCATE; }
int goneSync(sqlite3_file*, int) { return SQLITE_OK; }
int goneSize(sqlite3_file*, sqlite3_int64* size)
{
    *size = 0;
    return SQLITE_OK;
}
int goneLock(sqlite3_file*, int) { return SQLITE_OK; }
int goneCheckReserved(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}
int goneControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int goneSector(sqlite3_file*) { return 4096; }
int goneCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods goneMethods = {1, goneClose, goneRead, goneWrite, goneTruncate, goneSync, goneSize,
                                        goneLock, goneLock, goneCheckReserved, goneControl, goneSector,
                                        goneCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

bool gone(const char* path)
{
    struct stat st;
    return ::stat(path, &st) != 0 && errno == ENOENT;
}

void syncFolderOf(const char* path)
{
    QByteArray folder(path);
    const qsizetype slash = folder.lastIndexOf('/');
    folder = slash > 0 ? folder.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int fd = ::open(folder.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int sharedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = underlying->xOpen(underlying, name, file, flags, outFlags);
    // SQLite opens a super-journal, and the journals it lists, read-only with this flag only to
    // decide whether the super-journal can go.
    const bool cleanupRead = (flags & SQLITE_OPEN_SUPER_JOURNAL) && (flags & SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK || !cleanupRead || !name || !gone(name))
        return rc;
    file->pMethods = &goneMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int sharedDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    const int rc = underlying->xDelete(underlying, name, syncFolder);
    if (rc != SQLITE_IOERR_DELETE_NOENT || !isSuperJournalName(name))
        return rc;
    // Removed by another station: make its removal as durable as ours would have been.
    if (syncFolder & 1)
        syncFolderOf(name);
    return SQLITE_OK;
}

} // namespace

bool isSuperJournalName(const char* path)
{
    if (!path)
        return false;
    const size_t n = std::strlen(path);
    constexpr size_t tail = 12; // "-mj" + 6 hex digits + '9' + 2 hex digits
    if (n < tail || std::strncmp(path + n - tail, "-mj", 3) != 0 || path[n - 3] != '9')
        return false;
    for (size_t i = n - 9; i < n; ++i) {
        const char c = path[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

const char* sharedFolderFiles()
{
    static const char* const name = [] {
        underlying = sqlite3_vfs_find(nullptr);
        layer = *underlying;
        layer.pNext = nullptr;
        layer.zName = "fo_shared_folder";
        layer.xOpen = sharedOpen;
        layer.xDelete = sharedDelete;
        sqlite3_vfs_register(&layer, 0);
        return layer.zName;
    }();
    return name;
}

} // namespace fo::dao
