// Runs a test's code between two runs of one statement of a connection: when a query read in
// batches starts its second batch, say, with no read lock held, as another station could write.
#pragma once

#include "platform/dao/Connection.h"

#include <QString>
#include <functional>
#include <sqlite3.h>

namespace fotest {

class BetweenRuns {
public:
    // before(n) is called as the n-th run (from 1) of a statement whose text holds `part` starts.
    BetweenRuns(fo::dao::Connection& connection, QString part, std::function<void(int)> before)
        : m_db(connection.handle()), m_part(std::move(part)), m_before(std::move(before))
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &BetweenRuns::traced, this);
    }
    ~BetweenRuns() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    BetweenRuns(const BetweenRuns&) = delete;
    BetweenRuns& operator=(const BetweenRuns&) = delete;
    int runs() const { return m_runs; }

private:
    // Called at a statement's first instruction, before it takes the file's read lock.
    static int traced(unsigned, void* self, void* stmt, void*)
    {
        auto* me = static_cast<BetweenRuns*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql && QString::fromUtf8(sql).contains(me->m_part, Qt::CaseInsensitive) && !me->m_inside) {
            me->m_inside = true;
            me->m_before(++me->m_runs);
            me->m_inside = false;
        }
        return 0;
    }
    sqlite3* m_db;
    QString m_part;
    std::function<void(int)> m_before;
    int m_runs = 0;
    bool m_inside = false;
};

} // namespace fotest
