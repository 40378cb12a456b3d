// Database transactions serialised between stations by the transaction byte of the task file.
#pragma once

#include "core/data/DatabaseTransactions.h"
#include "core/errors/MessageSink.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"

namespace fo::core {

// Status codes as the shared write operations return them.
inline constexpr int StatusOk = 0;
inline constexpr int StatusFailed = 1;

class StationTransactions {
public:
    StationTransactions(TaskFile& taskFile, DatabaseTransactions& database, StationWaiter& waiter,
        MessageSink& messages = MessageSink::silent());

    // The application's title, put before the tags of reported errors.
    void setApplicationTitle(const QString& title) { m_title = title; }

    // Takes the transaction byte, waiting while another station holds it, then begins a
    // database transaction. 1 when the byte could not be had (the wait given up, a lock failure)
    // or the database refused: nothing is begun then.
    int BeginTransaction();
    // 0 or 1. A failed commit leaves its level open, for the caller's rollback.
    int CommitTransaction(bool silent = false);
    int RollbackTransaction();

    // Transactions open in the workspace.
    int depth() const { return m_depth; }

private:
    int finish(bool commit, bool silent);

    TaskFile& m_taskFile;
    DatabaseTransactions& m_database;
    StationWaiter& m_waiter;
    MessageSink& m_messages;
    QString m_title;
    int m_depth = 0;
};

} // namespace fo::core
