// Integrity check, compaction and repair of a database file that nobody has open.
#include "DatabaseMaintenance.h"

#include "DaoError.h"
#include "EngineFunctions.h"
#include "OpenLock.h"
#include "SharedFolderFiles.h"
#include "platform/win/FileDoor.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace fo::dao {

namespace {

// A private connection holding the file exclusively for the operation.
class Exclusive {
public:
    // Checks existence first so a missing file raises FileNotFound rather than an open failure.
    // Another's exclusive hold raises AlreadyExclusive and any shared hold raises FileInUse; every
    // other lock result goes on. SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE never makes a
    // new file. The two-second busy timeout rides over short engine locks.
    explicit Exclusive(const QString& path)
    {
        if (!QFileInfo::exists(path))
            raise(err::FileNotFound, {path});
        switch (m_lock.acquire(path, true)) {
        case OpenLock::Result::HeldExclusively: raise(err::AlreadyExclusive, {QStringLiteral("Admin"), QString()});
        case OpenLock::Result::HeldShared: raise(err::FileInUse, {path});
        default: break;
        }
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, sharedFolderFiles()) != SQLITE_OK)
            raise(err::UnrecognizedFormat, {path});
        sqlite3_busy_timeout(m_db, 2000);
        registerEngineFunctions(m_db);
    }
    // The body runs before the members are destroyed, so the connection closes while m_lock still
    // holds the file.
    ~Exclusive() { sqlite3_close_v2(m_db); }
    sqlite3* db() const { return m_db; }
    void exec(const QString& sql, const QString& path)
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Masking drops the extended part of the result code, e.g. SQLITE_BUSY_SNAPSHOT (517)
            // & 0xff gives 5, SQLITE_BUSY, so every busy or locked variant maps to FileInUse.
            const int rc = sqlite3_errcode(m_db) & 0xff;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                raise(err::FileInUse, {path});
            raise(err::UnrecognizedFormat, {path});
        }
    }
    // A sound file yields one "ok" row, which is dropped, so an empty list means sound. A failed
    // prepare returns the engine's message alone, and a step that ends in error appends its
    // message to the rows already read.
    QStringList integrity()
    {
        QStringList problems;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK)
            return {QString::fromUtf8(sqlite3_errmsg(m_db))};
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            if (line != QLatin1String("ok"))
                problems << line;
        }
        if (rc != SQLITE_DONE)
            problems << QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(s);
        return problems;
    }

private:
    OpenLock m_lock;
    sqlite3* m_db = nullptr;
};

// Makes an SQL string literal by doubling each single quote, e.g. a'b becomes 'a''b'.
QString quoted(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Flushes a file, or a folder opened read-only, to disk with fsync. A path that cannot be opened
// is skipped without error.
void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QStringList DatabaseMaintenance::checkIntegrity(const QString& path)
{
    Exclusive file(path);
    return file.integrity();
}

void DatabaseMaintenance::CompactDatabase(const QString& source, const QString& destination)
{
    // Checked before the source is locked, so an existing destination fails without touching the
    // source.
    if (QFileInfo::exists(destination))
        raise(3204);
    Exclusive file(source);
    file.exec(QStringLiteral("VACUUM INTO %1").arg(quoted(destination)), source);
    // Runs while the source is still held, so the copy is on disk before the lock goes.
    syncFile(destination);
}

void DatabaseMaintenance::compactInPlace(const QString& path)
{
    const QFileInfo info(path);
    // The copy sits beside the file, e.g. /data/orders.db gives /data/~orders.db.compact, the name
    // removeCompactionLeftovers matches.
    const QString temporary = info.absolutePath() + QStringLiteral("/~") + info.fileName() + QStringLiteral(".compact");
    // Clears a copy left by an earlier run so VACUUM INTO starts from nothing.
    QFile::remove(temporary);
    {
        Exclusive file(path);
        file.exec(QStringLiteral("VACUUM INTO %1").arg(quoted(temporary)), path);
        syncFile(temporary);
        {
            sqlite3* copy = nullptr;
            // Opened read-only with the default file layer. A failed open, prepare or step, or a
            // first row other than "ok", marks the copy unsound.
            bool sound = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &copy, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
            if (sound) {
                registerEngineFunctions(copy);
                sqlite3_stmt* s = nullptr;
                sound = sqlite3_prepare_v2(copy, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW
                    && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok";
                sqlite3_finalize(s);
            }
            sqlite3_close_v2(copy);
            // The original is untouched here: only the copy is removed before raising.
            if (!sound) {
                QFile::remove(temporary);
                raise(err::UnrecognizedFormat, {path});
            }
        }
        // Still holding the file exclusively: the rename replaces it in one step.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
            // On a failed rename the copy is removed and the original stays in place.
            QFile::remove(temporary);
            raise(err::FileInUse, {path});
        }
        // Syncs the folder so that the rename's new entry is on disk too.
        syncFile(info.absolutePath());
    }
}

QStringList DatabaseMaintenance::removeCompactionLeftovers(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    // The copy and the engine's journal of it.
    for (const QFileInfo& copy : dir.entryInfoList({ QStringLiteral("~*.compact*") }, QDir::Files | QDir::Hidden)) {
        // Takes the text between the leading '~' and the last ".compact", e.g.
        // "~orders.db.compact-journal" gives "orders.db".
        const QString source = copy.fileName().mid(1, copy.fileName().lastIndexOf(QLatin1String(".compact")) - 1);
        // A compaction at work holds its source exclusively: a copy whose source opens shared is
        // a dead one's.
        OpenLock lock;
        // A missing source or an exclusive hold on it means the copy is left alone. The lock is
        // released at the end of each pass.
        if (!QFileInfo::exists(dir.filePath(source)) || lock.acquire(dir.filePath(source), false) == OpenLock::Result::HeldExclusively)
            continue;
        // A name from the folder's listing: removed at its door, never a link nor what it leads to.
        if (win::IsPlainFile(copy.absoluteFilePath()) && win::FileDoor(folder).removeOwn(copy.absoluteFilePath()).ok())
            removed << copy.absoluteFilePath();
    }
    return removed;
}

void DatabaseMaintenance::RepairDatabase(const QString& path)
{
    {
        // REINDEX runs only when the check reports problems. The block closes this connection and
        // its lock before compactInPlace takes its own.
        Exclusive file(path);
        if (!file.integrity().isEmpty())
            file.exec(QStringLiteral("REINDEX"), path);
    }
    compactInPlace(path);
}

} // namespace fo::dao
