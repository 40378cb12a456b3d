// A workspace: its open databases and the one transaction that spans them.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace fo::dao {

class Connection;
class Database;

constexpr int dbForceOSFlush = 1;

class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Raises 3024 for a missing file, 3044 for a missing folder, 3343 for a file that is no
    // database, 3356 when another program holds it exclusively, 3045 when exclusive use is
    // asked while others have it open.
    std::shared_ptr<Database> OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false,
                                           const QString& connect = {});
    // Both raise 3048 when as many files as the engine takes are held open already.
    // Raises 3204 when the file exists.
    std::shared_ptr<Database> CreateDatabase(const QString& path);
    const std::vector<std::shared_ptr<Database>>& Databases() const { return m_databases; }

    // Nested up to any depth: an inner Rollback undoes its level only; the outermost CommitTrans
    // makes every database's changes durable at once. Raise 3034 with no transaction open.
    void BeginTrans();
    void CommitTrans(int options = 0);
    void Rollback();
    int transactionLevel() const;

    void Close();

    Connection& connection() { return *m_connection; }
    // Internal: called by Database.
    QString attach(const QString& path, bool readOnly, bool create);
    void release(Database* database);

private:
    void detachPending();
    int attachedFiles();
    // Raises 3048 when the engine takes no more files and every one attached is still held.
    void makeRoom(const QString& path);

    std::unique_ptr<Connection> m_connection;
    std::vector<std::shared_ptr<Database>> m_databases;
    std::vector<QString> m_pendingDetach;
    int m_nextAlias = 1;
};

// The engine: workspace 0 is the default one every database is opened in.
class DBEngine {
public:
    static DBEngine& instance();
    Workspace& Workspaces(int index = 0);

private:
    std::vector<std::unique_ptr<Workspace>> m_workspaces;
};

} // namespace fo::dao
