// A workspace: its open databases and the one transaction that spans them.
#include "Workspace.h"

#include "Connection.h"
#include "DaoError.h"
#include "Database.h"
#include "OpenLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

namespace fo::dao {

Workspace::Workspace() : m_connection(std::make_unique<Connection>()) {}

Workspace::~Workspace() { Close(); }

void Workspace::Close()
{
    if (!m_connection)
        return;
    while (m_connection->level() > 0)
        m_connection->rollback();
    for (auto& db : std::vector<std::shared_ptr<Database>>(m_databases))
        db->Close();
    detachPending();
}

QString Workspace::attach(const QString& path, bool readOnly, bool create)
{
    if (m_connection->inTransaction())
        raise(err::OperationNotSupported);
    makeRoom(path);
    // The first file of an empty workspace brings the main file into its folder (the company
    // folder for a company's databases), where a commit across files keeps its super-journal.
    if (m_databases.empty() && m_pendingDetach.empty())
        m_connection->placeMainIn(QFileInfo(path).absolutePath());
    const QString alias = QStringLiteral("db%1").arg(m_nextAlias++);
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QString uri = url.toString(QUrl::FullyEncoded) + (readOnly ? QStringLiteral("?mode=ro") : create ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
    // Attaching reads the file's schema: another station's commit makes it wait, not fail.
    m_connection->exec(QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteText(uri), alias), LockContext::Open);
    try {
        // ATTACH reads nothing when the file is empty: make a file that is no database fail now.
        Stmt s = m_connection->prepare(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(alias), LockContext::Open);
        s.step();
        if (!readOnly && !create)
            m_connection->exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(alias), LockContext::Open);
    } catch (const vb::RuntimeError& e) {
        m_connection->exec(QStringLiteral("DETACH DATABASE %1").arg(alias));
        if (e.number() == err::TableInUse)
            throw; // locked longer than a commit takes, not a damaged file
        raise(err::UnrecognizedFormat, {path});
    }
    return alias;
}

int Workspace::attachedFiles()
{
    int n = 0;
    Stmt s = m_connection->prepare(QStringLiteral("PRAGMA database_list"), LockContext::Open);
    while (s.step())
        n += s.columnText(1) != QLatin1String("main") && s.columnText(1) != QLatin1String("temp");
    return n;
}

void Workspace::makeRoom(const QString& path)
{
    const int most = sqlite3_limit(m_connection->handle(), SQLITE_LIMIT_ATTACHED, -1);
    if (attachedFiles() < most)
        return;
    // The engine takes only so many files: one nobody holds any more (its last reference dropped
    // without a Close, on some error path) is let go. Its attached tables' files are left to
    // whoever else holds them, and go in the next round when nobody does.
    for (size_t before = 0; before != m_databases.size();) {
        before = m_databases.size();
        for (const std::shared_ptr<Database>& db : std::vector<std::shared_ptr<Database>>(m_databases))
            if (db.use_count() == 2) { // this copy's and the workspace's
                db->m_linked.clear();
                db->Close();
            }
    }
    detachPending();
    if (attachedFiles() >= most)
        raise(err::TooManyDatabases, {QDir::toNativeSeparators(path)});
}

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool exclusive, bool readOnly, const QString&)
{
    QFileInfo info(path);
    if (!info.absoluteDir().exists())
        raise(err::InvalidPath, {path});
    if (!info.exists() || info.isDir())
        raise(err::FileNotFound, {path});
    auto lock = std::make_unique<OpenLock>();
    switch (lock->acquire(path, exclusive)) {
    case OpenLock::Result::HeldExclusively: raise(err::AlreadyExclusive, {QStringLiteral("Admin"), QString()});
    case OpenLock::Result::HeldShared: raise(err::FileInUse, {path});
    default: break;
    }
    if (!readOnly && !info.isWritable())
        readOnly = true;
    QString alias = attach(path, readOnly, false);
    auto db = std::make_shared<Database>(*this, info.absoluteFilePath(), alias, exclusive, readOnly, std::move(lock));
    try {
        if (!readOnly)
            db->ensureCatalogue();
        db->loadCatalogue();
    } catch (...) {
        db->Close();
        throw;
    }
    m_databases.push_back(db);
    return db;
}

std::shared_ptr<Database> Workspace::CreateDatabase(const QString& path)
{
    QFileInfo info(path);
    if (!info.absoluteDir().exists())
        raise(err::InvalidPath, {path});
    if (info.exists())
        raise(3204);
    auto lock = std::make_unique<OpenLock>();
    lock->acquire(path, false);
    QString alias = attach(path, false, true);
    auto db = std::make_shared<Database>(*this, info.absoluteFilePath(), alias, false, false, std::move(lock));
    try {
        m_connection->exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(alias));
        db->ensureCatalogue(true);
        db->loadCatalogue();
    } catch (...) {
        db->Close(); // the file stays attached otherwise, out of anyone's reach
        throw;
    }
    m_databases.push_back(db);
    return db;
}

void Workspace::release(Database* database)
{
    const QString alias = database->schema();
    std::erase_if(m_databases, [&](const std::shared_ptr<Database>& d) { return d.get() == database; });
    m_pendingDetach.push_back(alias);
    if (!m_connection->inTransaction())
        detachPending();
}

void Workspace::detachPending()
{
    if (m_pendingDetach.empty())
        return;
    m_connection->clearCache();
    for (const QString& alias : m_pendingDetach) {
        try {
            m_connection->exec(QStringLiteral("DETACH DATABASE %1").arg(alias), LockContext::Schema);
        } catch (const vb::RuntimeError&) {
        }
    }
    m_pendingDetach.clear();
}

void Workspace::BeginTrans() { m_connection->begin(); }

void Workspace::CommitTrans(int)
{
    m_connection->commit();
    if (m_connection->level() == 0)
        detachPending();
}

void Workspace::Rollback()
{
    m_connection->rollback();
    if (m_connection->level() == 0)
        detachPending();
}

int Workspace::transactionLevel() const { return m_connection->level(); }

DBEngine& DBEngine::instance()
{
    static DBEngine engine;
    return engine;
}

Workspace& DBEngine::Workspaces(int index)
{
    while (int(m_workspaces.size()) <= index)
        m_workspaces.push_back(std::make_unique<Workspace>());
    return *m_workspaces[size_t(index)];
}

} // namespace fo::dao
