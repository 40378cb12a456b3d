/*
 * Wraps SQLite's default file layer so that each file opened afterwards is reached through a
 * KillFile, whose methods pass every call on to the real file; only the sync does more. Once a
 * super-journal has been opened (a commit spanning several databases), each sync of a main
 * database file counts `syncsBeforeKill` down, and the process raises SIGKILL when it reaches
 * zero, after that sync has run. The state lives in file-scope globals shared by every connection,
 * set by killAfterDatabaseSyncs, which must run before the connections open.
 */
#include "support/KilledCommit.h"

#include <csignal>
#include <sqlite3.h>

namespace fotest {

namespace {

// SQLite allocates szOsFile bytes per file. `base` comes first, so the sqlite3_file* it passes is
// the KillFile, and the real layer's file sits right after it.
struct KillFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool database;
};

sqlite3_vfs* realVfs = nullptr;
// Once set, this stays set for the rest of the process.
bool superJournalOpened = false;
int syncsBeforeKill = 1;

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<KillFile*>(f)->real; }

// The real file's methods are null when its open failed, and then there is nothing to close.
int killClose(sqlite3_file* f) { return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK; }
int killRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int killWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), b, n, o); }
int killTruncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int killSync(sqlite3_file* f, int flags)
{
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    // Only main database syncs count, and only once a super-journal has been opened. With syncs =
    // 2, the first such sync leaves 1 and the second kills, after its data is synced.
    if (superJournalOpened && reinterpret_cast<KillFile*>(f)->database && --syncsBeforeKill == 0)
        ::raise(SIGKILL);
    return rc;
}
int killSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
int killLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int killUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int killCheck(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int killControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int killSector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int killCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

// Version 1, so SQLite reads none of the later entries, and these files offer no shared memory or
// memory mapping.
const sqlite3_io_methods killMethods = {1, killClose, killRead, killWrite, killTruncate, killSync, killSize, killLock,
                                        killUnlock, killCheck, killControl, killSector, killCharacteristics,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int killOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* k = reinterpret_cast<KillFile*>(f);
    k->real = reinterpret_cast<sqlite3_file*>(k + 1);
    k->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (flags & SQLITE_OPEN_SUPER_JOURNAL)
        superJournalOpened = true;
    const int rc = realVfs->xOpen(realVfs, name, k->real, flags, outFlags);
    // A null pMethods tells SQLite the open failed and that there is nothing to close.
    k->base.pMethods = rc == SQLITE_OK ? &killMethods : nullptr;
    return rc;
}

} // namespace

void killAfterDatabaseSyncs(int syncs)
{
    syncsBeforeKill = syncs;
    // Static, because SQLite keeps the pointer after registration.
    static sqlite3_vfs vfs;
    realVfs = sqlite3_vfs_find(nullptr);
    vfs = *realVfs;
    vfs.zName = "fo_kill";
    // Each file's allocation must hold the KillFile and the real file behind it.
    vfs.szOsFile = int(sizeof(KillFile)) + realVfs->szOsFile;
    vfs.xOpen = killOpen;
    // The 1 makes this the default layer.
    sqlite3_vfs_register(&vfs, 1);
}

} // namespace fotest
