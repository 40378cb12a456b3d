// Scoped station transaction of the record classes.
#include "RecordTransaction.h"

#include "core/stations/StationTransactions.h"

namespace fo::business {

// Begins at once: m_open is true only when station transactions exist and BeginTransaction
// returned StatusOk, and commit and rollback act only while it is true.
RecordTransaction::RecordTransaction(core::StationTransactions* transactions)
    : m_transactions(transactions)
{
    m_open = m_transactions && m_transactions->BeginTransaction() == core::StatusOk;
}

RecordTransaction::~RecordTransaction()
{
    // After a commit or an earlier rollback m_open is already false, so this does nothing.
    rollback();
}

bool RecordTransaction::commit()
{
    if (!m_open)
        return false;
    if (m_transactions->CommitTransaction() == core::StatusOk) {
        m_open = false;
        return true;
    }
    // A failed commit is rolled back here, so the caller gets false with nothing left open.
    rollback();
    return false;
}

void RecordTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_transactions->RollbackTransaction();
}

} // namespace fo::business
