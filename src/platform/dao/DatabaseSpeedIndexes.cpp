// The speed indexes of an open database: created when the file can take them, kept through the
// rebuilds of their tables, and never part of the catalogue.
#include "Connection.h"
#include "Database.h"
#include "SpeedIndexes.h"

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
    const TableDef* t = findTable(x.table);
    if (!t || t->isAttached() || x.fields.isEmpty())
        return {};
    QStringList columns;
    for (const QString& f : x.fields)
        if (const Field* field = t->field(f))
            columns << quoteName(field->Name);
    if (columns.size() != x.fields.size())
        return {};
    QString where;
    try {
        if (!x.condition.trimmed().isEmpty())
            where = QStringLiteral(" WHERE ") + translateCondition(x.condition, t->Name);
    } catch (const std::exception&) {
        return {};
    }
    return QStringLiteral("%1 ON %2(%3)%4")
        .arg(quoteName(x.sqlName()), quoteName(t->Name), columns.join(QStringLiteral(", ")), where);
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
