// One transaction level of a workspace, rolled back unless committed, so that no path out of a
// change leaves it half done.
#pragma once

#include "platform/dao/Workspace.h"

namespace fo::dao {

class TransactionScope {
public:
    explicit TransactionScope(Workspace& ws)
        : m_ws(ws)
    {
        m_ws.BeginTrans();
    }
    ~TransactionScope()
    {
        if (!m_done) {
            try {
                m_ws.Rollback();
            } catch (...) {
            }
        }
    }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    void commit()
    {
        m_ws.CommitTrans();
        m_done = true;
    }

private:
    Workspace& m_ws;
    bool m_done = false;
};

} // namespace fo::dao
