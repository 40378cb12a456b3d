// One station transaction around a record class's write: rolled back unless committed, so that
// no path out of a write leaves a level or the cross-station byte held.
#pragma once

namespace fo::core {
class StationTransactions;
}

namespace fo::business {

class RecordTransaction {
public:
    // Begins at once; without station transactions nothing is begun and begun() is false.
    explicit RecordTransaction(core::StationTransactions* transactions);
    ~RecordTransaction();
    RecordTransaction(const RecordTransaction&) = delete;
    RecordTransaction& operator=(const RecordTransaction&) = delete;

    bool begun() const { return m_open; }
    // True when committed; a commit that fails is rolled back here.
    bool commit();
    void rollback();

private:
    core::StationTransactions* m_transactions;
    bool m_open = false;
};

} // namespace fo::business
