// The one SQLite connection of a workspace: every database file is attached to it, so one
// transaction spans them all. Prepared statements are cached by their text.
#pragma once

#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace fo::dao {

class Connection;

// The layer's code run for every row added (the write hook and AddNew, then the usual addition),
// laid in two sections of their own that Recordset.cpp places (see there).
#if defined(__GNUC__) && defined(__ELF__) && defined(__x86_64__)
#define FO_ROW_CODE __attribute__((hot, section(".text.fo_rows")))
#define FO_ROW_CODE_2 __attribute__((hot, section(".text.fo_rows2")))
#else
#define FO_ROW_CODE __attribute__((hot))
#define FO_ROW_CODE_2 __attribute__((hot))
#endif

// What a lock conflict means to the caller of the failing statement. Reads and the opening of a
// file (attaching it, checking its catalogue) wait out another station's commit; the others fail
// at once and leave the retry to their callers.
enum class LockContext { Read, Write, Commit, Schema, Open };

// How long a read or an opening waits for another station's commit.
constexpr int kCommitWaitMs = 2000;

// A prepared statement borrowed from the cache; reset and unbound when it goes out of scope.
class Stmt {
public:
    Stmt(Connection& connection, sqlite3_stmt* stmt, bool owned, LockContext context);
    ~Stmt();
    Stmt(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindBlob(int index, const QByteArray& value);
    // A value as the database stores it (Boolean -1/0, Currency and dates as REAL).
    void bindVariant(int index, const vb::Variant& value);
    // Steps once; true when a row came, false when done. Errors raise the engine's numbers.
    bool step();
    // What step() does with a result other than a row or the end: waits out a lock or raises.
    // For a caller that stepped the statement itself.
    bool afterStep(int rc);
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;
    int columnStorage(int column) const; // SQLITE_INTEGER ...
    sqlite3_stmt* handle() const { return m_stmt; }
    // True for a statement of its own, prepared because the cached one was in use.
    bool owned() const { return m_owned; }

private:
    Connection* m_connection;
    std::weak_ptr<int> m_alive; // a borrowed statement outliving its connection is not given back
    sqlite3_stmt* m_stmt;
    bool m_owned;
    LockContext m_context;
};

// A reader that put off its first read: told to make it before the connection writes anything.
class DeferredRead {
public:
    virtual void readNow() = 0;

protected:
    ~DeferredRead() = default;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    // Moves the main file into the folder (only while no file is attached): a commit spanning
    // several files then leaves its super-journal there, visible to every station. False when
    // the folder cannot take it (read-only): the connection keeps its previous main file.
    bool placeMainIn(const QString& folder);
    QString mainPath() const { return m_mainPath; }
    Stmt prepare(const QString& sql, LockContext context = LockContext::Read);
    // A statement kept across many executions by its caller, borrowed from the cache when free so
    // that recordsets opened again and again do not parse it again; drop it when generation()
    // has changed since it was prepared.
    Stmt prepareKept(const QString& sql, LockContext context = LockContext::Read);
    // Changes whenever the cache is cleared (schema changes, detaching).
    quint64 generation() const { return m_generation; }
    // Runs one or more statements with no result.
    void exec(const QString& sql, LockContext context = LockContext::Write);
    // The same for one statement run often (locks, savepoints): kept prepared in the cache.
    void execKept(const QString& sql, LockContext context = LockContext::Write);
    int changes() const;
    qint64 lastInsertRowid() const;
    // A transaction of the workspace's or of SQLite's own statements; a read one is not counted.
    bool inTransaction() const;
    // Reads from here to endRead() share one snapshot and one shared lock of each file instead of
    // taking and dropping it around every statement. Nothing while a transaction is open. Any
    // statement other than a SELECT ends it first, so that no write waits for its end; keep it
    // short, since other stations cannot commit while it holds its locks.
    void beginRead();
    void endRead();
    bool reading() const { return m_reading; }
    // Ends every read this thread holds open: no lock may outlive a wait for the user, who can
    // leave a message on screen while other stations wait to commit.
    static void endReadsOfThisThread();
    // Waits for other stations' commits begun and waits that ran out their time, counted for the
    // whole process (what a wait cost is told by these, not by a clock).
    struct Waits {
        quint64 begun = 0;
        quint64 runOut = 0;
    };
    static Waits waitsForOtherStations();
    // True while this connection's transaction holds the write lock of the attached file.
    bool holdsWriteLock(const QString& schema) const;
    bool holdsWriteLock(const QByteArray& schemaUtf8) const;
    // Equal stamps of one table taken inside one workspace transaction mean that none of its rows
    // changed between them: no write to it through this connection (triggers' included), no
    // write SQLite did not tell of, no rollback, no change of schema.
    struct WriteStamp {
        quint64 transaction = 0;
        qint64 tableWrites = 0;
        qint64 untold = 0;
        quint64 undone = 0;
        quint64 generation = 0;
        bool operator==(const WriteStamp&) const = default;
    };
    // schema and table as SQLite names them ("db1", "Reglement"; case does not matter).
    WriteStamp writeStamp(const QByteArray& schema, const QByteArray& table) const;
    // Where a table's counts lie among the tables written: found by name once, then only among
    // the tables written for the first time since. Kept by a caller that stamps one table often.
    struct TableWritesPlace {
        const Connection* connection = nullptr;
        quint64 list = 0; // the list it was found in
        size_t scanned = 0;
        std::vector<size_t> entries; // one for each spelling of the name
    };
    WriteStamp writeStamp(const QByteArray& schema, const QByteArray& table, TableWritesPlace& place) const;
    // The same with SQLite's total of changes given by the caller, who has just taken it or knows it.
    WriteStamp writeStamp(const QByteArray& schema, const QByteArray& table, TableWritesPlace& place, qint64 totalChanges) const;
    // Rows written through this connection since it was opened, triggers' included.
    qint64 totalChanges() const;
    // True when the text is exactly one statement that writes nothing.
    bool isSingleReadOnly(const QString& sql);
    void clearCache();
    // Reads put off by table recordsets see the rows as they were when put off: each is made
    // before another write through this connection (the writer's own excepted).
    void deferRead(DeferredRead* reader) { m_deferred.push_back(reader); }
    void forgetRead(DeferredRead* reader);
    void readDeferred(const DeferredRead* writer = nullptr)
    {
        // Most often no reader is put off, or only the writer itself: nothing to read, no call.
        if (!m_deferred.empty() && !(m_deferred.size() == 1 && m_deferred.front() == writer))
            readDeferredOf(writer);
    }
    std::weak_ptr<int> aliveToken() const { return m_alive; }
    // Internal: a borrowed statement comes back to the cache.
    void giveBack(sqlite3_stmt* stmt);

    // Raises the engine error that matches a failed SQLite call.
    [[noreturn]] void fail(int rc, LockContext context);

    // Workspace transactions as savepoints.
    int level() const { return m_level; }
    // Inside a transaction of the workspace that the engine has not been seen to end, with no
    // read of beginRead() open: a write needs only to know that the engine has not ended it since.
    bool writingInTransaction() const { return m_level > 0 && !m_engineEnded && !m_reading; }
    // Rows the write hook has told of: with a stamp's untold ones, totalChanges() at the stamp.
    qint64 toldWrites() const { return m_toldWrites; }
    // The rowid of the last row the write hook told of.
    qint64 lastToldRowid() const { return m_lastToldRowid; }
    // True from a row added inside the transaction until the engine commits or rolls back (its
    // hooks tell both): the engine's transaction is known open without asking it.
    bool engineWriting() const { return m_engineWriting; }
    void addedInTransaction() { m_engineWriting = true; }
    // True once the engine has rolled back on its own a transaction whose levels are still open.
    bool engineEndedTransaction();
    // Raises 3246 while the engine has ended the open transaction: nothing may be written then.
    void requireWritable();
    void begin();
    void commit();
    void rollback();

    // What tells, without a statement, that a file's schema stands as last read. Own changes
    // that may touch a schema or undo one (statements run as text, caches cleared, rollbacks)
    // are counted; a transaction is known by its number, which changes at its start and end.
    quint64 schemaTouches() const { return m_schemaTouches; }
    quint64 transactionNumber() const { return m_transaction; }
    quint64 lastCommitted() const { return m_lastCommitted; } // the number it had
    // SQLite's data version of an attached file: it moves at each commit of this connection and
    // at another's commit seen when a lock of the file is taken. Nothing for an unknown file.
    std::optional<unsigned> dataVersion(const QByteArray& schema) const;
    // The same taken right after each commit of the workspace's transaction, once asked for.
    void watchDataVersion(const QByteArray& schema);
    std::optional<unsigned> dataVersionAfterCommit(const QByteArray& schema) const;

private:
    sqlite3* m_db = nullptr;
    QString m_mainPath; // empty: SQLite's private scratch database
    QHash<QString, sqlite3_stmt*> m_cache;
    QSet<sqlite3_stmt*> m_lent; // borrowed by a live Stmt
    QSet<sqlite3_stmt*> m_orphans; // dropped from the cache while lent: finalized on return
    int m_level = 0;
    bool m_reading = false; // a read transaction of beginRead() is open
    bool m_engineEnded = false;
    quint64 m_transaction = 0; // changes at each begin and end of a transaction, and at each rollback
    quint64 m_generation = 0;
    quint64 m_schemaTouches = 0;
    quint64 m_lastCommitted = 0;
    struct WatchedVersion {
        QByteArray schema;
        std::optional<unsigned> afterCommit;
    };
    std::vector<WatchedVersion> m_watchedVersions;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<DeferredRead*> m_deferred;
    // Rows written to each table, as SQLite's update hook tells them.
    struct TableWrites {
        std::string schema;
        std::string table;
        qint64 count = 0;
    };
    std::vector<TableWrites> m_tableWrites;
    size_t m_lastWritten = 0; // the entry of the last row told
    // The name strings SQLite gave for the last row told inside a transaction, that entry's while
    // set (see rowWritten); forgotten at each end of a transaction and change of schema.
    const char* m_lastSchemaName = nullptr;
    const char* m_lastTableName = nullptr;
    void forgetWrittenNames() { m_lastTableName = nullptr; }
    void readDeferredOf(const DeferredRead* writer);
    quint64 m_tableWritesList = 0; // each list emptied, of every connection, numbered apart
    qint64 m_toldWrites = 0;
    qint64 m_lastToldRowid = 0;
    bool m_engineWriting = false;
    static int transactionCommitting(void* self);
    static void transactionRolledBack(void* self);
    // Statements stopped by an error or a lock: the rows the hook told of for them were undone
    // and never counted, which could hide an untold write of the same number.
    quint64 m_undoneStatements = 0;
    static void rowWritten(void* self, int op, const char* schema, const char* table, qint64 rowid);

    Stmt borrow(const QString& sql, LockContext context, bool retry);
    void openMain(const QString& path);
    void closeMain();
    friend class Stmt;
};

// A read transaction for the time of a scope (see Connection::beginRead), renewed at will so that
// other stations commit between two parts of a long read.
class ReadScope {
public:
    explicit ReadScope(Connection& connection)
        : m_connection(connection)
    {
        m_connection.beginRead();
    }
    ~ReadScope() { m_connection.endRead(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    void renew()
    {
        m_connection.endRead();
        m_connection.beginRead();
    }

private:
    Connection& m_connection;
};

// Removes the main files and finished super-journals that dead processes of this machine left
// in the folder; a super-journal that a journal still names stays for that journal's rollback.
void removeDeadWorkspaceFiles(const QString& folder);

// Rolls back the commits dead stations left half done in the folder's databases, and in every
// other database a super-journal of the folder still names (the master application's beside
// the company). False when a journal stays beside a database of the folder (a commit still under
// way, or a file this station cannot write): the folder is then no whole company to copy or
// to drop.
bool settleDeadCommits(const QString& folder);

// True for a database's rollback journal ("<file>-journal").
bool isJournalFile(const QString& fileName);
// True when the journal at that path holds a commit to roll back (its header was written): one
// that does not is a leftover the engine passes over.
bool journalHoldsCommit(const QString& path);

// True for a workspace's main file or super-journal: a station's working file, never data.
bool isWorkspaceFile(const QString& fileName);

QString quoteName(const QString& name); // "name" for SQLite
QString quoteText(const QString& text); // 'text' for SQLite

} // namespace fo::dao
