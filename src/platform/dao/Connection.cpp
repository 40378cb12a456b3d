// The workspace's SQLite connection: statement cache, savepoints and the mapping of SQLite
// failures to the engine's error numbers.
#include "Connection.h"

#include "DaoError.h"
#include "EngineFunctions.h"
#include "SharedFolderFiles.h"
#include "platform/win/StaleFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::dao {

QString quoteName(const QString& name)
{
    if (!name.contains(QLatin1Char('"'))) {
        QString q;
        q.reserve(name.size() + 2);
        q.append(QLatin1Char('"')).append(name).append(QLatin1Char('"'));
        return q;
    }
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString quoteText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

Stmt::Stmt(Connection& connection, sqlite3_stmt* stmt, bool owned, LockContext context)
    : m_connection(&connection), m_alive(connection.m_alive), m_stmt(stmt), m_owned(owned), m_context(context)
{
}

Stmt::Stmt(Stmt&& other) noexcept
    : m_connection(other.m_connection), m_alive(std::move(other.m_alive)), m_stmt(other.m_stmt),
      m_owned(other.m_owned), m_context(other.m_context)
{
    other.m_stmt = nullptr;
}

Stmt::~Stmt()
{
    if (!m_stmt)
        return;
    if (m_owned)
        sqlite3_finalize(m_stmt);
    else if (!m_alive.expired())
        m_connection->giveBack(m_stmt);
}

void Stmt::bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
void Stmt::bindInt(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
void Stmt::bindDouble(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }

void Stmt::bindText(int index, const QString& value)
{
    // Most texts bound are empty or short ASCII (codes, flags, references): SQLite copies
    // them from the stack, without a conversion of their own in between.
    const qsizetype n = value.size();
    if (n == 0) {
        sqlite3_bind_text(m_stmt, index, "", 0, SQLITE_STATIC);
        return;
    }
    if (n <= 64) {
        char ascii[64];
        const QChar* p = value.constData();
        qsizetype i = 0;
        for (; i < n && p[i].unicode() < 0x80; ++i)
            ascii[i] = char(p[i].unicode());
        if (i == n) {
            sqlite3_bind_text(m_stmt, index, ascii, int(n), SQLITE_TRANSIENT);
            return;
        }
    }
    QByteArray u = value.toUtf8();
    sqlite3_bind_text(m_stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void Stmt::bindBlob(int index, const QByteArray& value)
{
    sqlite3_bind_blob(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

void Stmt::bindVariant(int index, const vb::Variant& v)
{
    using vb::VarType;
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: bindNull(index); break;
    // Numbers bound straight through SQLite's own calls: one call fewer for each field of each
    // row written.
    case VarType::Boolean: sqlite3_bind_int64(m_stmt, index, v.boolValue() ? -1 : 0); break;
    case VarType::Byte: sqlite3_bind_int64(m_stmt, index, v.byteValue()); break;
    case VarType::Integer: sqlite3_bind_int64(m_stmt, index, v.intValue()); break;
    case VarType::Long: sqlite3_bind_int64(m_stmt, index, v.longValue()); break;
    case VarType::Single: sqlite3_bind_double(m_stmt, index, double(v.singleValue())); break;
    case VarType::Double: sqlite3_bind_double(m_stmt, index, v.doubleValue()); break;
    case VarType::Currency: sqlite3_bind_double(m_stmt, index, double(v.currencyValue().raw()) / 10000.0); break;
    case VarType::Date: sqlite3_bind_double(m_stmt, index, v.dateValue().serial()); break;
    case VarType::String: bindText(index, v.stringValue()); break;
    }
}

namespace {

bool waitsForCommits(LockContext context) { return context == LockContext::Read || context == LockContext::Open; }

// A read that gave way to another station's commit takes its transaction again when the statement
// that met the commit is done: the rest of its batch reads one state of the files, as before.
class ReadTakenBack {
public:
    explicit ReadTakenBack(Connection& connection)
        : m_connection(connection)
        , m_wasReading(connection.reading())
    {
    }
    ~ReadTakenBack()
    {
        if (m_wasReading)
            m_connection.beginRead();
    }
    ReadTakenBack(const ReadTakenBack&) = delete;
    ReadTakenBack& operator=(const ReadTakenBack&) = delete;

private:
    Connection& m_connection;
    const bool m_wasReading;
};

std::atomic<quint64> waitsBegun{0};
std::atomic<quint64> waitsRunOut{0};

// Runs `attempt` again while it meets another station's lock, up to the commit wait.
template <typename F>
int retryWhileBusy(LockContext context, F&& attempt)
{
    int rc = attempt();
    if (!waitsForCommits(context) || (rc & 0xff) != SQLITE_BUSY)
        return rc;
    ++waitsBegun;
    QElapsedTimer waited;
    waited.start();
    while ((rc & 0xff) == SQLITE_BUSY) {
        if (waited.elapsed() >= kCommitWaitMs) {
            ++waitsRunOut;
            break;
        }
        QThread::usleep(500);
        rc = attempt();
    }
    return rc;
}

// Runs the reading of each attached file's schema version (the temporary one excepted) once;
// stops at the first whose run `each` (statement, file's name, its index) returns true for, and
// returns true then.
template <typename F>
bool forEachSchemaVersion(sqlite3* db, F&& each)
{
    for (int i = 0; const char* name = sqlite3_db_name(db, i); ++i) {
        if (i == 1)
            continue; // "temp", of this connection alone
        const QByteArray sql = "PRAGMA " + quoteName(QString::fromUtf8(name)).toUtf8() + ".schema_version";
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
            continue;
        const bool stop = each(s, name, i);
        sqlite3_finalize(s);
        if (stop)
            return true;
    }
    return false;
}

// The schema version of one file that the connection's statements are prepared against: the one
// their opening step checks, which EXPLAIN lists without reading the file.
std::optional<quint32> preparedSchemaVersion(sqlite3* db, const char* name, int index)
{
    const QByteArray sql
        = "EXPLAIN SELECT 1 FROM " + quoteName(QString::fromUtf8(name)).toUtf8() + ".sqlite_master";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
        return std::nullopt; // its schema must be read again
    std::optional<quint32> version;
    while (sqlite3_step(s) == SQLITE_ROW)
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), "Transaction") == 0
            && sqlite3_column_int(s, 2) == index)
            version = quint32(sqlite3_column_int64(s, 4));
    sqlite3_finalize(s);
    return version;
}

// The schema version in the file's header, read through the connection's own handle without a
// lock: another station holding the file may be writing it, but a changed schema is written
// there before that station's commit ends. (Opening the file again would drop this process's
// locks on it when closed.)
std::optional<quint32> storedSchemaVersion(sqlite3* db, const char* name)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return std::nullopt;
    unsigned char b[4];
    if (file->pMethods->xRead(file, b, 4, 40) != SQLITE_OK)
        return std::nullopt;
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

// True when another station's commit keeps a file's schema from being read now and a schema may
// differ from the one the connection prepares against: a name the engine did not find may then
// exist. The engine checks the files in their order and stops at the first it cannot read: the
// changed schema may be that file's, or that of a file after it, read freely. Files held without
// any change of schema cannot hide a name.
bool aLockedSchemaMayHaveChanged(sqlite3* db)
{
    bool locked = false;
    bool changed = false;
    forEachSchemaVersion(db, [&](sqlite3_stmt* s, const char* name, int index) {
        const int rc = sqlite3_step(s) & 0xff;
        locked = locked || rc == SQLITE_BUSY;
        if (!changed) {
            const std::optional<quint32> prepared = preparedSchemaVersion(db, name, index);
            const std::optional<quint32> stored = rc == SQLITE_ROW
                ? std::optional(quint32(sqlite3_column_int64(s, 0)))
                : storedSchemaVersion(db, name);
            changed = !prepared || prepared != stored;
        }
        return locked && changed;
    });
    return locked && changed;
}

// Waits, up to one commit wait in all, until the schema of every file attached to the connection
// can be read.
void waitForSchemas(sqlite3* db)
{
    QElapsedTimer waited;
    waited.start();
    bool begun = false;
    bool runOut = false;
    forEachSchemaVersion(db, [&](sqlite3_stmt* s, const char*, int) {
        while ((sqlite3_step(s) & 0xff) == SQLITE_BUSY) {
            // Counted as it begins, as the other waits are: a station may watch for it.
            if (!begun)
                ++waitsBegun;
            begun = true;
            if (waited.elapsed() >= kCommitWaitMs) {
                runOut = true;
                break;
            }
            QThread::usleep(500);
            sqlite3_reset(s);
        }
        return false;
    });
    waitsRunOut += runOut;
}

// A SELECT: what the engine counts as read-only also holds BEGIN, SAVEPOINT and RELEASE, which a
// read must not run inside.
bool isSelect(const char* sql)
{
    while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r')
        ++sql;
    // A query's plan, asked, reads nothing more than the query would.
    static constexpr char plan[] = "EXPLAIN QUERY PLAN ";
    if (sqlite3_strnicmp(sql, plan, int(sizeof plan) - 1) == 0)
        sql += sizeof plan - 1;
    return sqlite3_strnicmp(sql, "SELECT", 6) == 0 && !std::isalnum(static_cast<unsigned char>(sql[6]))
        && sql[6] != '_';
}

} // namespace

bool Stmt::step()
{
    // A read meets a lock only while another station commits, which takes milliseconds: wait
    // for it here rather than fail; writers' conflicts go back to the callers' retry loops.
    // Whether the engine ended the transaction is looked at first: it seldom did, and then
    // neither the statement's state nor its kind needs asking.
    const Connection& c = *m_connection;
    // A statement kept from before the read that writes or opens a transaction (which the engine
    // counts as reading only) ends the read first.
    if (c.m_reading && !sqlite3_stmt_busy(m_stmt) && (!sqlite3_stmt_readonly(m_stmt) || !isSelect(sqlite3_sql(m_stmt))))
        m_connection->endRead();
    if ((c.m_engineEnded || (c.m_level > 0 && !c.m_engineWriting && sqlite3_get_autocommit(c.m_db))) && !sqlite3_stmt_busy(m_stmt)
        && !sqlite3_stmt_readonly(m_stmt))
        m_connection->requireWritable();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return afterStep(rc);
}

__attribute__((cold, noinline)) bool Stmt::afterStep(int rc)
{
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    if ((rc & 0xff) == SQLITE_BUSY) {
        const ReadTakenBack readAgain(*m_connection);
        rc = retryWhileBusy(m_context, [&] {
            ++m_connection->m_undoneStatements;
            sqlite3_reset(m_stmt);
            // The commit waited on may itself wait on the read's shared locks: they go first.
            m_connection->endRead();
            return sqlite3_step(m_stmt);
        });
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(m_stmt);
            m_connection->fail(rc, m_context); // before the read is taken again: its message
        }
    }
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    m_connection->fail(rc, m_context);
}

void Stmt::reset() { sqlite3_reset(m_stmt); }
int Stmt::columnCount() const { return sqlite3_column_count(m_stmt); }
bool Stmt::isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
qint64 Stmt::columnInt(int c) const { return sqlite3_column_int64(m_stmt, c); }
double Stmt::columnDouble(int c) const { return sqlite3_column_double(m_stmt, c); }
int Stmt::columnStorage(int c) const { return sqlite3_column_type(m_stmt, c); }

QString Stmt::columnText(int c) const
{
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c));
}

QByteArray Stmt::columnBlob(int c) const
{
    auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, c));
    return QByteArray(p, sqlite3_column_bytes(m_stmt, c));
}

namespace {

// A workspace's main file is named after the machine and the process that own it, so that a
// station can tell the leftovers of its own dead processes from another station's live files.
QString mainFilePrefix() { return QStringLiteral(".fo-") + win::MachineTag() + QLatin1Char('-'); }

// The pid in ".fo-<machine>-<pid>-<n>.ws...", or 0 when the name is not one of ours.
qint64 ownerOf(const QString& fileName, const QString& prefix)
{
    if (!fileName.startsWith(prefix))
        return 0;
    const QStringList parts = fileName.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).split(QLatin1Char('-'));
    return parts.size() == 2 ? parts[0].toLongLong() : 0;
}

// The journals a super-journal names, NUL-separated; nothing when it cannot be read.
std::optional<QStringList> childJournals(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList names;
    for (const QByteArray& name : f.readAll().split('\0'))
        if (!name.isEmpty())
            names << QFile::decodeName(name);
    return names;
}

// True when the journal exists and ends with the super-journal's name, as a journal of a commit
// across files does until that commit is complete or rolled back.
bool namesSuperJournal(const QString& journal, const QString& superJournal)
{
    QFile f(journal);
    // One that exists but cannot be read may name it: removing the super-journal then would make
    // its half-done commit pass for a complete one.
    if (!f.open(QIODevice::ReadOnly))
        return QFileInfo::exists(journal);
    // The engine writes it by its real path, which the folder's path given may not be (a link on
    // the way): its name, unique to it, tells.
    const QByteArray name = '/' + QFile::encodeName(QFileInfo(superJournal).fileName());
    const qint64 tail = name.size() + 64;
    f.seek(std::max<qint64>(0, f.size() - tail));
    return f.read(tail).contains(name);
}

} // namespace

bool isWorkspaceFile(const QString& fileName) { return fileName.startsWith(QLatin1String(".fo-")) && fileName.contains(QLatin1String(".ws")); }

namespace {

// The names of the folder that start with one of the prefixes, folders left out, in name order.
// The temporary folder holds thousands of other names: each is compared once here, where QDir's
// filters matched every one against patterns and sorted them all (a tenth of the start-up's work).
QStringList namesStartingWith(const QString& folder, const std::array<QString, 2>& prefixes)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    std::array<QByteArray, 2> encoded;
    std::transform(prefixes.begin(), prefixes.end(), encoded.begin(), [](const QString& p) { return QFile::encodeName(p); });
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::none_of(encoded.begin(), encoded.end(),
                [&](const QByteArray& p) { return std::strncmp(name, p.constData(), size_t(p.size())) == 0; }))
            continue;
        bool folderEntry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folderEntry = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folderEntry)
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

void removeDeadWorkspaceFiles(const QString& folder)
{
    const QString prefix = mainFilePrefix();
    // Earlier versions kept the main file in the temporary folder, without owner in its name:
    // theirs go once an hour old, far longer than any commit takes.
    static const QString legacy = QStringLiteral("fo_workspace_");
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const QDir dir(folder);
    const QStringList names = namesStartingWith(folder, { prefix, legacy });
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (name.startsWith(legacy)) {
            if (QFileInfo(path).lastModified() > hourAgo)
                continue;
        } else {
            const qint64 owner = ownerOf(name, prefix);
            if (owner == 0 || win::ProcessAlive(owner))
                continue;
        }
        if (name.contains(QLatin1String("-mj"))) {
            // A hot journal still naming it must find it, or its rollback would be skipped.
            std::optional<QStringList> children = childJournals(path);
            if (children) {
                // Named by the dead station's path to the folders, which may not be ours: the
                // one beside it tells how the others are reached.
                rememberFolder(folder);
                for (int pass = 0; pass < 2; ++pass)
                    for (QString& c : *children)
                        if (const QString local = localPathOf(c); !local.isEmpty())
                            c = local;
            }
            if (!children
                || std::any_of(children->begin(), children->end(), [&](const QString& c) { return namesSuperJournal(c, path); }))
                continue;
        }
        QFile::remove(path);
    }
}

bool isJournalFile(const QString& fileName) { return fileName.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive); }

bool journalHoldsCommit(const QString& path)
{
    QFile f(path);
    char first = 0;
    // One that exists but cannot be read may hold one.
    if (!f.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path);
    return f.read(&first, 1) == 1 && first != 0;
}

bool settleDeadCommits(const QString& folder)
{
    const QDir dir(folder);
    rememberFolder(folder);
    QStringList databases;
    auto addOwnerOf = [&](const QString& journal) {
        const QString database = journal.chopped(8);
        if (QFileInfo(database).isFile() && !databases.contains(database))
            databases << database;
    };
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (isSuperJournalName(QFile::encodeName(path).constData())) {
            std::optional<QStringList> children = childJournals(path);
            if (!children)
                continue;
            for (int pass = 0; pass < 2; ++pass)
                for (QString& c : *children)
                    if (const QString local = localPathOf(c); !local.isEmpty())
                        c = local;
            for (const QString& c : std::as_const(*children))
                if (isJournalFile(c) && namesSuperJournal(c, path))
                    addOwnerOf(c);
        } else if (isJournalFile(name) && !isWorkspaceFile(name) && journalHoldsCommit(path)) {
            addOwnerOf(path);
        }
    }
    // Reading a file whose journal no live station holds rolls it back; the super-journal stays
    // until the last file of its commit is rolled back.
    for (const QString& database : std::as_const(databases)) {
        sqlite3* handle = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(database).constData(), &handle, SQLITE_OPEN_READWRITE, sharedFolderFiles()) == SQLITE_OK)
            sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle);
    }
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isJournalFile(name) && !isWorkspaceFile(name) && QFileInfo(dir.filePath(name.chopped(8))).isFile()
            && journalHoldsCommit(dir.filePath(name)))
            return false;
    return true;
}

Connection::Connection() { openMain(QString()); }

void Connection::openMain(const QString& path)
{
    // An empty name is SQLite's private scratch database, never seen by another process.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             sharedFolderFiles()); // the files attached later go through it as well
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (path.isEmpty())
            raise(err::FileNotFound, {path});
        QFile::remove(path);
        openMain(QString());
        return;
    }
    m_mainPath = path;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 0); // callers retry lock conflicts themselves
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 125);
    registerEngineFunctions(m_db);
    m_tableWrites.clear();
    static std::atomic<quint64> lists{0};
    m_tableWritesList = ++lists;
    m_toldWrites = 0;
    forgetWrittenNames();
    sqlite3_update_hook(m_db, &Connection::rowWritten, this);
    m_engineWriting = false;
    sqlite3_commit_hook(m_db, &Connection::transactionCommitting, this);
    sqlite3_rollback_hook(m_db, &Connection::transactionRolledBack, this);
    exec(QStringLiteral("PRAGMA main.journal_mode=DELETE"));
}

void Connection::closeMain()
{
    endRead();
    clearCache();
    sqlite3_close_v2(m_db); // a statement still lent keeps the old handle alive until it is done
    m_db = nullptr;
    if (!m_mainPath.isEmpty()) {
        QFile::remove(m_mainPath);
        QFile::remove(m_mainPath + QStringLiteral("-journal"));
    }
    m_mainPath.clear();
}

bool Connection::placeMainIn(const QString& folder)
{
    // SQLite writes the super-journal of a commit that spans several files beside the main
    // file: it must live where every station that opens those files can see it, or a station
    // killed in the middle of a commit leaves journals the others take for committed ones.
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!m_mainPath.isEmpty() && QFileInfo(m_mainPath).absolutePath() == dir)
        return true;
    if (inTransaction())
        return false;
    static QSet<QString> cleaned;
    if (!cleaned.contains(dir)) {
        cleaned.insert(dir);
        removeDeadWorkspaceFiles(dir);
        win::RemoveDeadTempFiles(dir);
    }
    static std::atomic<int> counter {0};
    QString path;
    int fd = -1;
    // A killed process that had this pid may have left its names behind: take the next free one.
    for (int tries = 0; fd < 0 && tries < 100000; ++tries) {
        path = dir + QLatin1Char('/') + mainFilePrefix() + QString::number(::getpid()) + QLatin1Char('-')
            + QString::number(++counter) + QStringLiteral(".ws");
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return false; // a folder this station cannot write to: keep the scratch it has
    ::close(fd);
    closeMain();
    openMain(path);
    return m_mainPath == path;
}

Connection::~Connection()
{
    endRead();
    for (sqlite3_stmt* s : std::as_const(m_cache))
        sqlite3_finalize(s);
    for (sqlite3_stmt* s : std::as_const(m_orphans))
        sqlite3_finalize(s);
    sqlite3_close_v2(m_db);
    if (!m_mainPath.isEmpty()) {
        QFile::remove(m_mainPath);
        QFile::remove(m_mainPath + QStringLiteral("-journal"));
    }
}

void Connection::clearCache()
{
    ++m_schemaTouches;
    forgetWrittenNames();
    ++m_generation;
    for (sqlite3_stmt* s : std::as_const(m_cache)) {
        if (m_lent.contains(s))
            m_orphans.insert(s);
        else
            sqlite3_finalize(s);
    }
    m_cache.clear();
}

void Connection::giveBack(sqlite3_stmt* stmt)
{
    m_lent.remove(stmt);
    if (m_orphans.remove(stmt)) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

Stmt Connection::prepare(const QString& sql, LockContext context) { return borrow(sql, context, true); }

// A recordset's statement prepared during a read gives way to another station's schema change as
// a borrowed one does; inside a write transaction it fails at once, as it always did.
Stmt Connection::prepareKept(const QString& sql, LockContext context) { return borrow(sql, context, !inTransaction()); }

namespace {

// The connections of this thread holding a read open.
thread_local std::vector<Connection*> t_reading;

} // namespace

void Connection::beginRead()
{
    if (m_reading || m_level > 0 || !m_db || !sqlite3_get_autocommit(m_db))
        return;
    // Deferred: the shared lock of each file is taken at its first read.
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_reading = true;
        t_reading.push_back(this);
    }
}

void Connection::endRead()
{
    if (!m_reading)
        return;
    m_reading = false;
    t_reading.erase(std::remove(t_reading.begin(), t_reading.end(), this), t_reading.end());
    if (m_db && !sqlite3_get_autocommit(m_db) && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); // nothing was written in it
}

Connection::Waits Connection::waitsForOtherStations()
{
    return {waitsBegun.load(), waitsRunOut.load()};
}

void Connection::endReadsOfThisThread()
{
    while (!t_reading.empty())
        t_reading.back()->endRead();
}

Stmt Connection::borrow(const QString& sql, LockContext context, bool retry)
{
    if (m_reading && (context != LockContext::Read || !isSelect(sql.toUtf8().constData())))
        endRead();
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd() && !m_lent.contains(*it)) {
        m_lent.insert(*it);
        return Stmt(*this, *it, false, context);
    }
    QByteArray u = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    auto attempt = [&] { return sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr); };
    int rc = attempt();
    // Another station's commit that changed a schema makes the engine wait to read it again, or,
    // when its check of a schema read before could not be made, tell of a name it does not know.
    // That commit may itself wait on the read's shared locks: they go first, then the statement is
    // prepared again once every file's schema can be read, and the read is taken again for the
    // rest of its batch. A name mistyped, a syntax error, or any error while no locked file's
    // schema changed, fails at once and keeps the read; inside a write transaction no lock can be
    // given back, and the check would keep a shared lock of each file to its end.
    if (rc != SQLITE_OK && retry && waitsForCommits(context)) {
        const int primary = rc & 0xff;
        const ReadTakenBack readAgain(*this);
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            endRead(); // before any wait
            rc = retryWhileBusy(context, attempt);
        } else if (primary == SQLITE_ERROR && !inTransaction()) {
            if (aLockedSchemaMayHaveChanged(m_db)) {
                endRead();
                waitForSchemas(m_db);
            }
            // Prepared again in any case: the check's calls replaced the engine's message.
            rc = retryWhileBusy(context, attempt);
        }
        if (rc != SQLITE_OK)
            fail(rc, context);
    }
    if (rc != SQLITE_OK)
        fail(rc, context);
    if (it != m_cache.constEnd())
        return Stmt(*this, s, true, context); // the cached one is in use by another caller
    if (m_cache.size() > 400)
        clearCache();
    m_cache.insert(sql, s);
    m_lent.insert(s);
    return Stmt(*this, s, false, context);
}

void Connection::exec(const QString& sql, LockContext context)
{
    ++m_schemaTouches; // any text may change a schema
    endRead();
    forgetWrittenNames(); // a change of schema or a savepoint undone may free SQLite's names
    // Only idempotent statements (ATTACH, CREATE ... IF NOT EXISTS, PRAGMA) run as Open, so a
    // batch stopped by a lock can run again from its start.
    const QByteArray u = sql.toUtf8();
    int rc = retryWhileBusy(context, [&] {
        const int r = sqlite3_exec(m_db, u.constData(), nullptr, nullptr, nullptr);
        if (r != SQLITE_OK)
            ++m_undoneStatements;
        return r;
    });
    forgetWrittenNames(); // the batch may have dropped a table after writing to it
    // A statement prepared before a change of schema and run after it fails inside SQLite, which
    // prepares it again but keeps the error's text on the connection for good: every reset then
    // costs more. Those made afterwards are prepared against the new schema.
    if (context == LockContext::Schema)
        clearCache();
    if (rc != SQLITE_OK)
        fail(rc, context);
}

void Connection::execKept(const QString& sql, LockContext context)
{
    // As exec: the statement runs to its end, again from its start while a lock makes it wait.
    forgetWrittenNames();
    Stmt s = borrow(sql, context, true);
    if (!sqlite3_stmt_readonly(s.handle()))
        requireWritable();
    int rc = retryWhileBusy(context, [&] {
        sqlite3_reset(s.handle());
        int r = sqlite3_step(s.handle());
        while (r == SQLITE_ROW)
            r = sqlite3_step(s.handle());
        if (r != SQLITE_DONE)
            ++m_undoneStatements;
        return r;
    });
    forgetWrittenNames();
    if (rc != SQLITE_DONE) {
        sqlite3_reset(s.handle());
        fail(rc, context);
    }
}

int Connection::changes() const { return sqlite3_changes(m_db); }
qint64 Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(m_db); }
bool Connection::isSingleReadOnly(const QString& sql)
{
    QByteArray u = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &s, &tail);
    if (rc != SQLITE_OK)
        fail(rc, LockContext::Read);
    const bool readOnly = s && sqlite3_stmt_readonly(s) && !sqlite3_stmt_isexplain(s);
    sqlite3_finalize(s);
    QString rest = QString::fromUtf8(tail).trimmed();
    while (rest.startsWith(QLatin1Char(';')))
        rest = rest.mid(1).trimmed();
    return readOnly && rest.isEmpty();
}

bool Connection::inTransaction() const { return !m_reading && !sqlite3_get_autocommit(m_db); }

bool Connection::holdsWriteLock(const QString& schema) const { return holdsWriteLock(schema.toUtf8()); }

bool Connection::holdsWriteLock(const QByteArray& schemaUtf8) const
{
    return sqlite3_txn_state(m_db, schemaUtf8.constData()) == SQLITE_TXN_WRITE;
}

void Connection::forgetRead(DeferredRead* reader)
{
    m_deferred.erase(std::remove(m_deferred.begin(), m_deferred.end(), reader), m_deferred.end());
}

void Connection::readDeferredOf(const DeferredRead* writer)
{
    if (std::all_of(m_deferred.begin(), m_deferred.end(), [&](const DeferredRead* r) { return r == writer; }))
        return;
    // Each reader forgets itself once read.
    const std::vector<DeferredRead*> readers = m_deferred;
    for (DeferredRead* r : readers)
        if (r != writer && std::find(m_deferred.begin(), m_deferred.end(), r) != m_deferred.end())
            r->readNow();
}

qint64 Connection::totalChanges() const { return sqlite3_total_changes64(m_db); }

namespace {

// Names compared byte by byte in line: called for every row written, most of them a few bytes
// long, where a call to strlen and memcmp costs more than the comparison.
bool sameName(const std::string& known, const char* told)
{
    const char* k = known.c_str();
    while (*k != '\0' && *k == *told) {
        ++k;
        ++told;
    }
    return *k == *told;
}

} // namespace

FO_ROW_CODE void Connection::rowWritten(void* self, int, const char* schema, const char* table, qint64 rowid)
{
    auto* c = static_cast<Connection*>(self);
    ++c->m_toldWrites;
    c->m_lastToldRowid = rowid;
    // The same name strings as the last row's: the same table. SQLite frees a table's name only
    // with its file's schema, which no other station can change while this transaction holds the
    // write lock that row took; this station's own changes of schema, savepoints undone and
    // transactions ended forget the strings first.
    if (table == c->m_lastTableName && schema == c->m_lastSchemaName) [[likely]] {
        ++c->m_tableWrites[c->m_lastWritten].count;
        return;
    }
    // Apart, so that the usual row above saves and restores no registers.
    [](Connection* c, const char* schema, const char* table) __attribute__((noinline)) {
        // Outside a transaction no lock keeps the strings alive from one row to the next, and the
        // temporary tables' schema is read again whenever any file's schema is.
        const char* kept = c->m_level > 0 && !c->m_engineEnded && std::strcmp(schema, "temp") != 0 ? table : nullptr;
        // Rows come in runs of one table: the table of the last row is compared first.
        if (c->m_lastWritten < c->m_tableWrites.size()) {
            TableWrites& w = c->m_tableWrites[c->m_lastWritten];
            if (sameName(w.table, table) && sameName(w.schema, schema)) {
                ++w.count;
                c->m_lastTableName = kept;
                c->m_lastSchemaName = schema;
                return;
            }
        }
        // SQLite gives each table's own spelling every time: compared as is. Other tables' names
        // mostly differ at their first byte.
        for (size_t i = 0; i < c->m_tableWrites.size(); ++i) {
            TableWrites& w = c->m_tableWrites[i];
            if (sameName(w.table, table) && sameName(w.schema, schema)) {
                ++w.count;
                c->m_lastWritten = i;
                c->m_lastTableName = kept;
                c->m_lastSchemaName = schema;
                return;
            }
        }
        c->m_lastWritten = c->m_tableWrites.size();
        c->m_tableWrites.push_back({schema, table, 1});
        c->m_lastTableName = kept;
        c->m_lastSchemaName = schema;
    }(c, schema, table);
}

Connection::WriteStamp Connection::writeStamp(const QByteArray& schema, const QByteArray& table) const
{
    // A write the hook does not see (a table emptied at once, a table without rowid) changes
    // the count of the untold ones: every stamp then differs.
    WriteStamp stamp{m_transaction, 0, sqlite3_total_changes64(m_db) - m_toldWrites, m_undoneStatements, m_generation};
    // Names that differ in length differ in any case; the same spelling, the usual one, needs no
    // case-blind comparison.
    auto same = [](const std::string& told, const QByteArray& asked) {
        return told.size() == size_t(asked.size())
            && (std::memcmp(told.data(), asked.constData(), told.size()) == 0
                || sqlite3_stricmp(told.c_str(), asked.constData()) == 0);
    };
    for (const TableWrites& w : m_tableWrites)
        if (same(w.table, table) && same(w.schema, schema))
            stamp.tableWrites += w.count;
    return stamp;
}

// Inlined where the recordsets, built with this file, stamp their rows: the stamp's fields then
// stay in registers. Elsewhere (a build file by file) it stays a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) Connection::WriteStamp Connection::writeStamp(const QByteArray& schema, const QByteArray& table,
                                                                             TableWritesPlace& place) const
{
    return writeStamp(schema, table, place, sqlite3_total_changes64(m_db));
}

__attribute__((always_inline)) Connection::WriteStamp Connection::writeStamp(const QByteArray& schema, const QByteArray& table,
                                                                             TableWritesPlace& place, qint64 totalChanges) const
{
    // Looked for apart, so that the usual stamp, of a place already found, saves few registers.
    if (place.connection != this || place.list != m_tableWritesList || place.scanned < m_tableWrites.size()) [[unlikely]]
        [](const Connection* c, const QByteArray& schema, const QByteArray& table, TableWritesPlace& place) __attribute__((noinline)) {
            if (place.connection != c || place.list != c->m_tableWritesList) {
                place.connection = c;
                place.list = c->m_tableWritesList;
                place.scanned = 0;
                place.entries.clear();
            }
            // Entries are only ever added to the list: those already looked at keep their names.
            for (; place.scanned < c->m_tableWrites.size(); ++place.scanned) {
                const TableWrites& w = c->m_tableWrites[place.scanned];
                if (w.table.size() == size_t(table.size()) && w.schema.size() == size_t(schema.size())
                    && sqlite3_stricmp(w.table.c_str(), table.constData()) == 0
                    && sqlite3_stricmp(w.schema.c_str(), schema.constData()) == 0)
                    place.entries.push_back(place.scanned);
            }
        }(this, schema, table, place);
    qint64 writes = 0;
    for (size_t i : place.entries)
        writes += m_tableWrites[i].count;
    return {m_transaction, writes, totalChanges - m_toldWrites, m_undoneStatements, m_generation};
}
#pragma GCC diagnostic pop

// Every end of the engine's transaction, whoever asked it and for whatever cause, passes through
// one of these two: what was known open is no longer.
int Connection::transactionCommitting(void* self)
{
    static_cast<Connection*>(self)->m_engineWriting = false;
    return 0;
}

void Connection::transactionRolledBack(void* self) { static_cast<Connection*>(self)->m_engineWriting = false; }

void Connection::fail(int rc, LockContext context)
{
    ++m_undoneStatements;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY) {
        switch (context) {
        case LockContext::Read: raise(err::CouldNotLockTable, {QString(), QString(), QString()});
        case LockContext::Write: raise(err::RecordLockedByUser, {QString(), QString()});
        case LockContext::Commit: raise(err::UpdateLocked);
        case LockContext::Schema:
        case LockContext::Open: raise(err::TableInUse);
        }
    }
    if (primary == SQLITE_LOCKED)
        raise(err::TableInUse);
    if (primary == SQLITE_CONSTRAINT) {
        static const QRegularExpression engineCode(QStringLiteral("__fo_(\\d+)(?:_|\\s)?([^\\s]*)"));
        auto m = engineCode.match(msg);
        if (m.hasMatch())
            raise(m.captured(1).toInt(), {m.captured(2)});
        static const QRegularExpression lenCheck(QStringLiteral("__fo_len_(.+)$"));
        if (auto l = lenCheck.match(msg); l.hasMatch())
            raise(err::FieldTooSmall);
        static const QRegularExpression zlsCheck(QStringLiteral("__fo_zls_(.+)$"));
        if (auto z = zlsCheck.match(msg); z.hasMatch())
            raise(err::ZeroLengthNotAllowed, {z.captured(1)});
        if (rc == SQLITE_CONSTRAINT_NOTNULL) {
            QString field = msg.section(QLatin1Char('.'), -1);
            raise(err::NullNotAllowed, {field});
        }
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            raise(err::DuplicateKey);
        raise(err::DuplicateKey);
    }
    if (primary == SQLITE_READONLY)
        raise(err::NotUpdatable);
    if (primary == SQLITE_FULL)
        raise(err::DiskFull);
    // A write the file system refused for want of room (or of room allowed) is a full disk too.
    if (primary == SQLITE_IOERR) {
        const int system = sqlite3_system_errno(m_db);
        raise(system == ENOSPC || system == EDQUOT || system == EFBIG ? err::DiskFull : err::DiskIo);
    }
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        raise(err::UnrecognizedFormat, {msg});
    if (primary == SQLITE_CANTOPEN)
        raise(err::FileNotFound, {msg});
    if (msg.startsWith(QLatin1String("no such table")))
        raise(3078, {msg.section(QLatin1Char(':'), 1).trimmed()});
    if (msg.startsWith(QLatin1String("no such column")))
        raise(err::TooFewParameters, {QStringLiteral("1")});
    if (msg == u"Dépassement de capacité")
        throw vb::RuntimeError(vb::err::Overflow, msg, QStringLiteral("DAO.Database"));
    if (msg.startsWith(QLatin1String("__fo_")))
        raise(msg.mid(5, 4).toInt(), {msg.mid(10)});
    throw vb::RuntimeError(3075, errorText(3075, {msg}), QStringLiteral("DAO.Database"));
}

bool Connection::engineEndedTransaction()
{
    // A full disk, an I/O error or a lack of memory can make the engine roll everything back on
    // its own: our levels stay open and it stays so until they are all closed.
    if (!m_engineEnded && m_level > 0 && !inTransaction()) {
        m_engineEnded = true;
        ++m_transaction;
        forgetWrittenNames();
    }
    return m_engineEnded;
}

void Connection::requireWritable()
{
    // Each write would be committed at once, alone: half a payment stored. The usual case, a
    // transaction open and going on, is told in line: this runs before every row written.
    if ((m_engineEnded || (m_level > 0 && !m_engineWriting && sqlite3_get_autocommit(m_db))) && engineEndedTransaction())
        raise(err::TransactionAborted);
}

namespace {

// The texts of the first levels made once: every payment opens and closes a few.
QString levelStatement(bool release, int level)
{
    static const auto made = [] {
        std::array<std::array<QString, 9>, 2> texts;
        for (int l = 0; l < 9; ++l) {
            texts[0][size_t(l)] = QStringLiteral("SAVEPOINT fo_") + QString::number(l);
            texts[1][size_t(l)] = QStringLiteral("RELEASE fo_") + QString::number(l);
        }
        return texts;
    }();
    if (level >= 0 && level < 9)
        return made[release ? 1 : 0][size_t(level)];
    return (release ? QStringLiteral("RELEASE fo_") : QStringLiteral("SAVEPOINT fo_")) + QString::number(level);
}

} // namespace

void Connection::begin()
{
    if (engineEndedTransaction()) {
        ++m_level; // no savepoint: it would start a transaction of its own
        return;
    }
    execKept(levelStatement(false, m_level + 1), LockContext::Write);
    if (m_level == 0)
        ++m_transaction;
    ++m_level;
}

void Connection::commit()
{
    if (m_level == 0)
        raise(err::NoTransaction);
    // What the engine undid cannot be committed; the levels stay open for the caller's rollback.
    requireWritable();
    // The outermost release is the commit; when locked, the level stays open for a retry.
    execKept(levelStatement(true, m_level), LockContext::Commit);
    if (m_level == 1) {
        m_lastCommitted = m_transaction;
        for (WatchedVersion& w : m_watchedVersions)
            w.afterCommit = dataVersion(w.schema);
        ++m_transaction;
        forgetWrittenNames();
    }
    --m_level;
}

void Connection::rollback()
{
    if (m_level == 0)
        raise(err::NoTransaction);
    ++m_transaction;
    ++m_schemaTouches;
    forgetWrittenNames();
    m_engineWriting = false; // asked again after any level undone
    if (engineEndedTransaction()) {
        // Nothing left to undo: the engine's savepoints went with its transaction.
        if (--m_level == 0)
            m_engineEnded = false;
        return;
    }
    if (m_level == 1) {
        if (inTransaction())
            exec(QStringLiteral("ROLLBACK"), LockContext::Commit);
    } else {
        exec(QStringLiteral("ROLLBACK TO fo_%1; RELEASE fo_%1").arg(m_level), LockContext::Commit);
    }
    --m_level;
}

std::optional<unsigned> Connection::dataVersion(const QByteArray& schema) const
{
    unsigned version = 0;
    if (sqlite3_file_control(m_db, schema.constData(), SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

void Connection::watchDataVersion(const QByteArray& schema)
{
    for (const WatchedVersion& w : m_watchedVersions)
        if (w.schema == schema)
            return;
    m_watchedVersions.push_back({schema, std::nullopt});
}

std::optional<unsigned> Connection::dataVersionAfterCommit(const QByteArray& schema) const
{
    for (const WatchedVersion& w : m_watchedVersions)
        if (w.schema == schema)
            return w.afterCommit;
    return std::nullopt;
}

} // namespace fo::dao
