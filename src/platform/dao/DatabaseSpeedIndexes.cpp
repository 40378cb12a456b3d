// The speed indexes of an open database: created when the file can take them, kept through the
// rebuilds of their tables, and never part of the catalogue.
#include "Connection.h"
#include "Database.h"
#include "EngineFunctions.h"
#include "SharedFolderFiles.h"
#include "SpeedIndexes.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sqlite3.h>

namespace fo::dao {

namespace {

const QString prefix = QStringLiteral("__fo_sx_");

} // namespace

bool Database::hasSpeedIndex(const QString& table, const QString& name)
{
    // Another station may have made, made again or dropped it since: trusted as read at the
    // opening, a query counting on the walk would read the whole table.
    if (m_open) {
        try {
            if (!speedIndexesStand()) {
                m_speedTrust.valid = false;
                if (schemaVersion() != m_speedSchemaVersion)
                    loadSpeedIndexes();
            }
            noteSpeedIndexesStand();
        } catch (const std::exception&) {
            // A lock held longer than a commit takes: what was read stands.
        }
    }
    // The same one or two indexes asked at every payment: the answer kept until they are read again.
    for (SpeedAsk& a : m_speedAsks)
        if (a.table == table && a.name == name) {
            if (a.loads != m_speedLoads) {
                a.held = m_speedIndexes.contains(a.sqlName);
                a.loads = m_speedLoads;
            }
            return a.held;
        }
    SpeedAsk a { table, name, (prefix + table + QLatin1Char('_') + name).toUpper() };
    a.held = m_speedIndexes.contains(a.sqlName);
    a.loads = m_speedLoads;
    if (m_speedAsks.size() < 16)
        m_speedAsks.push_back(a);
    return a.held;
}

// The schema read last stands when no other station can have committed since and this station
// changed nothing that could touch it: checked without a statement, by the file's data version,
// in a transaction holding the file's lock (so that another's commit has been seen).
bool Database::speedIndexesStand()
{
    const SpeedTrust& t = m_speedTrust;
    Connection& c = connection();
    if (!t.valid || c.level() == 0 || c.schemaTouches() != t.touches
        || sqlite3_txn_state(c.handle(), m_aliasUtf8.constData()) < SQLITE_TXN_READ)
        return false;
    const std::optional<unsigned> now = c.dataVersion(m_aliasUtf8);
    if (!now)
        return false;
    // Noted in this transaction: its lock held since, no other commit came between.
    if (c.transactionNumber() == t.transaction)
        return *now == t.dataVersion;
    // Noted in the transaction this station committed last: nobody else committed after it.
    return c.lastCommitted() == t.transaction && c.dataVersionAfterCommit(m_aliasUtf8) == now;
}

void Database::noteSpeedIndexesStand()
{
    Connection& c = connection();
    m_speedTrust.valid = false;
    if (c.level() == 0 || sqlite3_txn_state(c.handle(), m_aliasUtf8.constData()) < SQLITE_TXN_READ)
        return;
    const std::optional<unsigned> now = c.dataVersion(m_aliasUtf8);
    if (!now)
        return;
    c.watchDataVersion(m_aliasUtf8);
    m_speedTrust = {true, c.transactionNumber(), c.schemaTouches(), *now};
}

qint64 Database::schemaVersion()
{
    if (m_schemaVersionSql.isEmpty())
        m_schemaVersionSql = QStringLiteral("PRAGMA %1.schema_version").arg(m_alias);
    Stmt s = connection().prepare(m_schemaVersionSql);
    return s.step() ? s.columnInt(0) : -1;
}

void Database::loadSpeedIndexes()
{
    ++m_speedLoads;
    m_speedIndexes.clear();
    m_speedIndexStatements.clear();
    m_speedSchemaVersion = schemaVersion();
    {
        Stmt s = connection().prepare(QStringLiteral(
            "SELECT name, sql FROM %1.sqlite_master WHERE type = 'index' AND substr(name, 1, 8) = '%2'")
                                          .arg(m_alias, prefix));
        while (s.step())
            m_speedIndexStatements.insert(s.columnText(0).toUpper(), s.columnText(1));
    }
    // One of a declared name made to another definition (another program's condition) is not
    // the one the query states: trusted, it would read the table whole.
    for (const SpeedIndex& x : DeclaredSpeedIndexes()) {
        const auto made = m_speedIndexStatements.constFind(x.sqlName().toUpper());
        if (made == m_speedIndexStatements.constEnd())
            continue;
        const QString definition = speedIndexDefinition(x);
        if (!definition.isEmpty() && *made == QStringLiteral("CREATE INDEX ") + definition)
            m_speedIndexes.insert(x.sqlName().toUpper());
    }
}

// What follows "CREATE INDEX" in the statement that makes the index, as SQLite keeps it in the
// file; empty when the table cannot take it (missing, attached, a field missing).
QString Database::speedIndexDefinition(const SpeedIndex& x)
{
    // A catalogue read under a lock since released is read again by the condition's translation:
    // read first, the definition held below stays the one read.
    reloadIfUndone();
    const TableDef* t = findTable(x.table);
    if (!t || t->isAttached() || x.fields.isEmpty())
        return {};
    const QString table = t->Name;
    QStringList columns;
    for (const QString& f : x.fields)
        if (const Field* field = t->field(f))
            columns << quoteName(field->Name);
    if (columns.size() != x.fields.size())
        return {};
    QString where;
    try {
        if (!x.condition.trimmed().isEmpty())
            where = QStringLiteral(" WHERE ") + translateCondition(x.condition, table);
    } catch (const std::exception&) {
        return {};
    }
    return QStringLiteral("%1 ON %2(%3)%4")
        .arg(quoteName(x.sqlName()), quoteName(table), columns.join(QStringLiteral(", ")), where);
}

void Database::ensureSpeedIndexes(const QString& table)
{
    if (m_readOnly || !m_open)
        return;
    bool created = false;
    for (const SpeedIndex& x : DeclaredSpeedIndexes(table)) {
        const QString name = x.sqlName().toUpper();
        if (m_speedIndexes.contains(name))
            continue;
        const QString definition = speedIndexDefinition(x);
        if (definition.isEmpty())
            continue;
        const bool other = m_speedIndexStatements.contains(name);
        Connection& c = connection();
        // Inside a caller's transaction the index comes and goes with it; alone, a lock held by
        // another station makes it give up at once rather than make the opening wait.
        const bool own = !c.inTransaction();
        try {
            c.exec(own ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT fo_speed"), LockContext::Schema);
            try {
                if (other)
                    c.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(m_alias, quoteName(x.sqlName())),
                        LockContext::Schema);
                c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1.%2").arg(m_alias, definition),
                    LockContext::Schema);
                c.exec(
                    own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE fo_speed"), LockContext::Schema);
            } catch (...) {
                if (!own)
                    c.exec(QStringLiteral("ROLLBACK TO fo_speed; RELEASE fo_speed"));
                else if (c.inTransaction())
                    c.exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            created = true;
        } catch (const std::exception&) {
            // Only slower without it: the next opening tries again.
        }
    }
    if (created)
        loadSpeedIndexes();
}

std::vector<SpeedIndex> Database::missingSpeedIndexes()
{
    std::vector<SpeedIndex> out;
    if (m_readOnly || !m_open)
        return out;
    if (schemaVersion() != m_speedSchemaVersion)
        loadSpeedIndexes();
    for (const SpeedIndex& x : DeclaredSpeedIndexes())
        if (!m_speedIndexes.contains(x.sqlName().toUpper()) && !speedIndexDefinition(x).isEmpty())
            out.push_back(x);
    return out;
}

namespace {

struct SpeedJob {
    QByteArray drop; // empty unless one of that name stands to another definition
    QByteArray create;
    double weight = 1; // instructions SQLite is expected to run for it
};

struct SpeedShared {
    std::atomic<quint64> ticks { 0 };
    std::atomic<int> finished { 0 }; // jobs done
    std::atomic<bool> stop { false };
    // The first instructions of the build wait for one answer of the caller's progress: an
    // interruption asked then always meets the build under way.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, answered = false, done = false;
};

constexpr int ticksEvery = 1000; // virtual machine instructions between two progress calls

int speedTick(void* p)
{
    auto* shared = static_cast<SpeedShared*>(p);
    if (shared->ticks.fetch_add(1, std::memory_order_relaxed) == 0 && shared->finished.load() == 0) {
        std::unique_lock lock(shared->mutex);
        shared->started = true;
        shared->changed.notify_all();
        shared->changed.wait(lock, [shared] { return shared->answered; });
    }
    return shared->stop.load(std::memory_order_relaxed) ? 1 : 0;
}

bool execOn(sqlite3* db, const QByteArray& sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Database::SpeedBuild runSpeedJobs(const QString& path, const std::vector<SpeedJob>& jobs, SpeedShared& shared)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, sharedFolderFiles())
        != SQLITE_OK) {
        sqlite3_close_v2(db);
        return Database::SpeedBuild::Refused;
    }
    sqlite3_busy_timeout(db, 0); // another station's lock: the next opening tries again
    registerEngineFunctions(db);
    sqlite3_progress_handler(db, ticksEvery, speedTick, &shared);
    Database::SpeedBuild result = Database::SpeedBuild::Built;
    for (const SpeedJob& job : jobs) {
        shared.ticks.store(0, std::memory_order_relaxed);
        const bool made = execOn(db, "BEGIN IMMEDIATE") && (job.drop.isEmpty() || execOn(db, job.drop))
            && execOn(db, job.create) && execOn(db, "COMMIT");
        if (!made) {
            const bool interrupted = shared.stop.load() || (sqlite3_errcode(db) & 0xff) == SQLITE_INTERRUPT;
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            if (sqlite3_get_autocommit(db) == 0)
                execOn(db, "ROLLBACK");
            result = interrupted ? Database::SpeedBuild::Interrupted : Database::SpeedBuild::Refused;
            break;
        }
        shared.finished.fetch_add(1);
    }
    sqlite3_close_v2(db);
    return result;
}

} // namespace

Database::SpeedBuild Database::buildMissingSpeedIndexes(const std::function<bool(int permille)>& progress)
{
    const std::vector<SpeedIndex> missing = missingSpeedIndexes();
    if (missing.empty())
        return SpeedBuild::NothingMissing;
    // Inside a transaction or a read of this station the other connection would wait for it.
    if (connection().inTransaction() || connection().reading())
        return SpeedBuild::Refused;
    std::vector<SpeedJob> jobs;
    double total = 0;
    for (const SpeedIndex& x : missing) {
        SpeedJob job;
        const QString name = x.sqlName();
        const QString definition = speedIndexDefinition(x);
        const TableDef* t = findTable(x.table);
        // Another station dropped its table since the list was made.
        if (definition.isEmpty() || !t)
            continue;
        if (m_speedIndexStatements.contains(name.toUpper()))
            job.drop = QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteName(name)).toUtf8();
        job.create = (QStringLiteral("CREATE INDEX ") + definition).toUtf8();
        // Reading each row takes a few instructions a field, its place in the index a few more.
        qint64 rows = 0;
        try {
            Stmt s = connection().prepare(QStringLiteral("SELECT count(*) FROM %1.%2").arg(m_alias, quoteName(t->Name)));
            if (s.step())
                rows = s.columnInt(0);
        } catch (const std::exception&) {
            // Only the progress's share: the build says whether the table takes it.
        }
        job.weight = std::max<double>(1, double(rows) * (x.fields.size() + 16) / ticksEvery);
        total += job.weight;
        jobs.push_back(std::move(job));
    }
    if (jobs.empty())
        return SpeedBuild::NothingMissing;
    if (progress && !progress(0))
        return SpeedBuild::Interrupted;
    SpeedShared shared;
    auto run = std::async(std::launch::async, [&] {
        const SpeedBuild result = runSpeedJobs(m_path, jobs, shared);
        std::lock_guard lock(shared.mutex);
        shared.done = true;
        shared.changed.notify_all();
        return result;
    });
    for (;;) {
        std::unique_lock lock(shared.mutex);
        shared.changed.wait_for(lock, std::chrono::milliseconds(40),
            [&] { return shared.done || (shared.started && !shared.answered); });
        if (shared.done)
            break;
        const bool first = shared.started && !shared.answered;
        lock.unlock();
        if (progress && !shared.stop.load()) {
            const int finished = shared.finished.load();
            double done = 0;
            for (int i = 0; i < finished && i < int(jobs.size()); ++i)
                done += jobs[i].weight;
            if (finished < int(jobs.size()))
                done += std::min(0.95 * jobs[finished].weight, double(shared.ticks.load()));
            if (!progress(int(std::min(999.0, 1000 * done / total))))
                shared.stop.store(true);
        }
        if (first) {
            lock.lock();
            shared.answered = true;
            shared.changed.notify_all();
        }
    }
    const SpeedBuild result = run.get();
    if (shared.finished.load() > 0)
        loadSpeedIndexes();
    if (result == SpeedBuild::Built && progress)
        progress(1000);
    return result;
}

void Database::dropSpeedIndexes(const QString& table)
{
    QStringList names;
    {
        Stmt s = connection().prepare(
            QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'index' AND "
                           "substr(name, 1, 8) = '%2' AND tbl_name = %3 COLLATE NOCASE")
                .arg(m_alias, prefix, quoteText(table)));
        while (s.step())
            names << s.columnText(0);
    }
    for (const QString& name : names)
        connection().exec(
            QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(m_alias, quoteName(name)), LockContext::Schema);
    if (!names.isEmpty())
        loadSpeedIndexes();
}

} // namespace fo::dao
