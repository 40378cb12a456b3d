// The shared task file: station slots, the mutex over the task entries, and the entries themselves.
#pragma once

#include "core/errors/MessageSink.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskEntry.h"
#include "core/stations/TaskFileLayout.h"
#include "platform/win/ByteLockFile.h"

#include <QString>

namespace fo::core {

// Outcome of RegisterTask. A failure means the task file could not be consulted: nothing was
// registered and the caller must not go on as if it had been.
struct TaskRegistration {
    enum class Status { Registered, Conflict, Failed };

    Status status = Status::Registered;
    QString entry; // the conflicting entry (Conflict)
    QString error; // French text (Failed)

    bool registered() const { return status == Status::Registered; }
};

class TaskFile {
public:
    enum class SlotState { Free, Live, Unknown };

    TaskFile(const QString& dataFolder, StationWaiter& waiter, MessageSink& messages = MessageSink::silent());
    ~TaskFile();
    TaskFile(const TaskFile&) = delete;
    TaskFile& operator=(const TaskFile&) = delete;

    QString path() const;
    const QString& dataFolder() const { return m_dataFolder; }

    // Opens the file, creating it (511 + 9000 zero bytes) when missing or empty.
    win::IoStatus OpenTaskFile();
    bool isOpen() const { return m_file.isOpen(); }

    // Claims a free slot among the first slotCount; true when one is held. The first station of
    // the folder resets the task entries and removes "LOGUTIL.DAT".
    bool InitTache(int slotCount = TaskFileLayout::DefaultSlotCount);
    // Erases this station's entries, frees its slot and closes the file.
    void ReleaseStationSlot();

    // 0 and ' ' while no slot is held.
    int slot() const { return m_slot; }
    char slotLetter() const { return m_slot > 0 ? SlotLetter(m_slot) : ' '; }

    void SetTaskCompany(const QString& company);
    const QString& taskCompany() const { return m_company; }

    // Registers the task unless an entry matches one of the tab-separated conflict patterns. A
    // program without a slot registers nothing: it fails with noSlotText(), shown.
    TaskRegistration RegisterTask(const QString& task, const QString& conflicts = {});
    // Erases this station's entry for the task; false when the file could not be consulted.
    bool UnregisterTask(const QString& task);
    // Company, task, slot letter and the identifier of the computer in that slot.
    TaskEntryParts ParseTaskEntry(const QString& entry) const;

    // An entry of this station that conflict checks skip, and a switch that makes them skip
    // every entry of this station; set by the rights checks around a check.
    void SetOwnTaskEntry(const QString& task) { m_ownTask = task; }
    void ClearOwnTaskEntry() { m_ownTask.clear(); }
    void SetIgnoreStationEntries(bool ignore) { m_ignoreStation = ignore; }

    // Whether a program holds the slot (this one included). A slot nobody holds any more
    // belongs to a program that ended, maybe by a crash.
    SlotState slotState(int slot);
    // Blanks record r of "LOGUTIL.DAT" when slot r is free; true when it did.
    bool releaseStaleStationRecord(int slot);

    // The transaction byte, counted for this program: a second request of the holder is counted,
    // not locked again. HeldByOther while another station holds it.
    win::LockResult acquireTransactionByte();
    // Unlocks when the last holder releases it.
    void releaseTransactionByte();
    int transactionHolders() const { return m_transactionHolders; }

    // Takes a byte with a bounded wait (through the waiter); on failure shows the message and
    // fills error. Used for the mutex and the station-number byte.
    bool lockWithWait(qint64 position, QString* error = nullptr);
    void unlockByte(qint64 position);

    // "Erreur de lock n°" + the system error.
    static QString lockErrorText(int error);
    // Why a program that got no slot may not register a task (nor open a company).
    static QString noSlotText();
    // The text of a lock that stayed held past the wait delay.
    static QString lockTimeoutText();

private:
    bool ensureOpen(QString* error);
    bool lockMutex(QString* error = nullptr) { return lockWithWait(TaskFileLayout::MutexByte, error); }
    void unlockMutex() { unlockByte(TaskFileLayout::MutexByte); }
    // With the mutex held.
    SlotState slotStateLocked(int slot);
    void resetEntries();
    bool eraseEntriesOf(char letter);
    QByteArray readBlock(int block);
    int blockCount();

    QString m_dataFolder;
    StationWaiter& m_waiter;
    MessageSink& m_messages;
    win::ByteLockFile m_file;
    int m_slot = 0;
    QString m_company;
    QString m_ownTask;
    bool m_ignoreStation = false;
    int m_transactionHolders = 0;
};

} // namespace fo::core
