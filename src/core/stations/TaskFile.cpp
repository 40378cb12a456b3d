// Station slots and task entries of "TacheRes.Dat", under the mutex byte.
#include "core/stations/TaskFile.h"

#include "core/data/DataFolderFile.h"
#include "core/stations/LogUtilFile.h"
#include "platform/win/CodePage.h"

namespace fo::core {

namespace L = TaskFileLayout;
using win::LockOutcome;
using win::LockResult;

// Nothing is opened here. The file opens on the first lock, slot claim or transaction request.
TaskFile::TaskFile(const QString& dataFolder, StationWaiter& waiter, MessageSink& messages)
    : m_dataFolder(dataFolder)
    , m_waiter(waiter)
    , m_messages(messages)
{
}

TaskFile::~TaskFile() = default;

QString TaskFile::path() const
{
    return DataFolderFile(m_dataFolder, QString::fromLatin1(L::FileName));
}

QString TaskFile::lockErrorText(int error)
{
    return QStringLiteral("Erreur de lock n°") + QString::number(error);
}

QString TaskFile::noSlotText()
{
    return QStringLiteral("!#Tous les postes du dossier de données sont occupés : ce programme n'a pas de place@"
                          "dans le fichier des tâches et ne peut ouvrir aucune société.@"
                          "Quittez le logiciel sur un autre poste, puis relancez-le ici.");
}

QString TaskFile::lockTimeoutText()
{
    return QStringLiteral("!#Le fichier ") + QString::fromLatin1(L::FileName)
        + QStringLiteral("@reste verrouillé par un autre poste.");
}

win::IoStatus TaskFile::OpenTaskFile()
{
    // An already open file is reported done without being touched.
    if (m_file.isOpen())
        return win::IoStatus::done();
    const win::IoStatus io = m_file.open(path());
    if (!io.ok())
        return io;
    // lockMutex passes through ensureOpen, which returns at once because the file is now open, so
    // this does not recurse. The NewFileSize zeros (511 + 9000) written from byte 1 fill the
    // header bytes and one whole block of entries. All-zero entries count as free.
    if (m_file.size() == 0 && lockMutex()) {
        // Two stations may find the file empty at once: only one writes the zeros.
        if (m_file.size() == 0)
            m_file.writeAt(1, QByteArray(L::NewFileSize, '\0'));
        unlockMutex();
    }
    return win::IoStatus::done();
}

bool TaskFile::ensureOpen(QString* error)
{
    if (m_file.isOpen())
        return true;
    const win::IoStatus io = OpenTaskFile();
    if (io.ok())
        return true;
    // On failure the lock error text is both shown and returned through error.
    const QString text = lockErrorText(io.error);
    m_messages.showMessage(text, QString());
    if (error)
        *error = text;
    return false;
}

bool TaskFile::lockWithWait(qint64 position, QString* error)
{
    if (!ensureOpen(error))
        return false;
    // The start time comes from the waiter's own clock, because the waiter compares it with that
    // clock's current time.
    qint64 start = m_waiter.clock().nowMs();
    for (;;) {
        const LockResult r = m_file.lock(position, position);
        if (r.done())
            return true;
        QString text;
        // Only a byte held by another station is waited for, and delay 0 means the waiter's
        // default. The waiter may move start when the user chooses to wait on. Any other lock
        // failure gives up at once.
        if (r.outcome == LockOutcome::HeldByOther) {
            if (m_waiter.waitForOtherStations(start, QString(), 0))
                continue;
            // With a waiter that gives up silently at the default delay, as StationWaitDialog
            // does, this is the text the user sees.
            text = lockTimeoutText();
        } else {
            text = lockErrorText(r.error);
        }
        m_messages.showMessage(text, QString());
        if (error)
            *error = text;
        return false;
    }
}

void TaskFile::unlockByte(qint64 position)
{
    m_file.unlock(position, position);
}

QByteArray TaskFile::readBlock(int block)
{
    // Block k starts at EntriesStart + k * 9000. A read near the end returns fewer bytes, which
    // the callers take as the last block.
    return m_file.readAt(L::EntriesStart + qint64(block) * L::BlockSize, L::BlockSize);
}

void TaskFile::resetEntries()
{
    const QByteArray blanks(L::BlockSize, ' ');
    // The first block is always blanked. Each further block that begins at or before the current
    // size is overwritten whole with blanks.
    m_file.writeAt(L::EntriesStart, blanks);
    const qint64 size = m_file.size();
    for (qint64 pos = L::EntriesStart + L::BlockSize; pos <= size; pos += L::BlockSize)
        m_file.writeAt(pos, blanks);
}

bool TaskFile::eraseEntriesOf(char letter)
{
    bool ok = true;
    // Blocks are read one by one until a short read. Each entry whose last byte is the letter is
    // blanked, and only changed blocks are written back.
    for (int k = 0;; ++k) {
        QByteArray block = readBlock(k);
        bool changed = false;
        for (qsizetype at = 0; at + L::EntrySize <= block.size(); at += L::EntrySize) {
            if (block.at(at + L::EntrySize - 1) == letter) {
                block.replace(at, L::EntrySize, QByteArray(L::EntrySize, ' '));
                changed = true;
            }
        }
        if (changed)
            ok = m_file.writeAt(L::EntriesStart + qint64(k) * L::BlockSize, block) && ok;
        if (block.size() < L::BlockSize)
            return ok;
    }
}

TaskFile::SlotState TaskFile::slotStateLocked(int slot)
{
    if (slot < 1 || slot > L::MaxSlots)
        return SlotState::Unknown;
    // The own slot is reported Live without a lock attempt. A lock that succeeds means no program
    // holds the slot, so it is released at once and reported Free. A slot held by another station
    // is Live, and any other failure is Unknown.
    if (slot == m_slot)
        return SlotState::Live;
    const LockResult r = m_file.lock(L::slotByte(slot), L::slotByte(slot));
    if (r.done()) {
        m_file.unlock(L::slotByte(slot), L::slotByte(slot));
        return SlotState::Free;
    }
    return r.outcome == LockOutcome::HeldByOther ? SlotState::Live : SlotState::Unknown;
}

TaskFile::SlotState TaskFile::slotState(int slot)
{
    // The own slot is answered without the mutex. Other slots are probed under it.
    if (slot == m_slot && slot > 0)
        return SlotState::Live;
    if (!lockMutex())
        return SlotState::Unknown;
    const SlotState state = slotStateLocked(slot);
    unlockMutex();
    return state;
}

bool TaskFile::releaseStaleStationRecord(int slot)
{
    // The own slot is never released here. The result is also false when the mutex cannot be had.
    if (slot == m_slot || !lockMutex())
        return false;
    // Under the mutex, so that no station claims the slot between the check and the blanking.
    const bool stale = slotStateLocked(slot) == SlotState::Free;
    if (stale)
        LogUtilFile(m_dataFolder).blank(slot);
    unlockMutex();
    return stale;
}

bool TaskFile::InitTache(int slotCount)
{
    if (m_slot > 0)
        return true;
    // slotCount is clamped to 1..504.
    slotCount = qBound(1, slotCount, L::MaxSlots);
    if (!lockMutex())
        return false;
    bool otherRunning = false;
    int retained = 0;
    // The scan stops once a slot is kept and another program is known to run. With slots 1 and 2
    // held elsewhere and 3 free, otherRunning is set at slot 1, slot 3 stays locked and the scan
    // ends. If slot 1 is free it is kept, a free slot 2 is unlocked again, and scanning goes on
    // until a held slot is met.
    for (int s = 1; s <= slotCount && !(retained && otherRunning); ++s) {
        const LockResult r = m_file.lock(L::slotByte(s), L::slotByte(s));
        if (r.outcome == LockOutcome::HeldByOther) {
            otherRunning = true;
        } else if (r.done()) {
            if (!retained)
                retained = s;
            else
                m_file.unlock(L::slotByte(s), L::slotByte(s));
        } else {
            // A lock error other than HeldByOther releases the kept slot and the mutex before the
            // message, so no slot stays held.
            if (retained)
                m_file.unlock(L::slotByte(retained), L::slotByte(retained));
            unlockMutex();
            m_messages.showMessage(lockErrorText(r.error), QString());
            return false;
        }
    }
    // A program scanning fewer slots than another must still see it before resetting the file: one
    // lock over all the slots beyond tells whether any is held (a thousand system calls a start
    // one by one), and they are asked one by one only when that lock fails otherwise.
    if (!otherRunning && slotCount < L::MaxSlots) {
        // With slotCount 26 the range is bytes 28 to 505, below TransactionByte 506.
        const qint64 first = L::slotByte(slotCount + 1);
        const qint64 last = L::slotByte(L::MaxSlots);
        const LockResult beyond = m_file.lock(first, last);
        if (beyond.done())
            m_file.unlock(first, last);
        else if (beyond.outcome == LockOutcome::HeldByOther)
            otherRunning = true;
        else
            for (int s = slotCount + 1; s <= L::MaxSlots && !otherRunning; ++s)
                otherRunning = slotStateLocked(s) == SlotState::Live;
    }

    LogUtilFile logUtil(m_dataFolder);
    if (!otherRunning) {
        // Only a program that finds no other slot held resets the entries and the station records.
        resetEntries();
        logUtil.remove();
    } else if (retained) {
        // Whatever a program that died in this slot left behind is not ours.
        eraseEntriesOf(SlotLetter(retained));
        logUtil.blank(retained);
    }
    // This is 0 when every scanned slot was held elsewhere, and the result is then false.
    m_slot = retained;
    unlockMutex();
    return retained != 0;
}

void TaskFile::ReleaseStationSlot()
{
    if (m_slot > 0) {
        // Entries are erased only when the mutex is had. The slot byte is released either way.
        if (lockMutex()) {
            eraseEntriesOf(SlotLetter(m_slot));
            unlockMutex();
        }
        m_file.unlock(L::slotByte(m_slot), L::slotByte(m_slot));
        m_slot = 0;
    }
    m_file.close();
    // The count is zeroed because the file is closed, so a later acquireTransactionByte reopens
    // and locks the byte instead of only counting.
    m_transactionHolders = 0;
}

void TaskFile::SetTaskCompany(const QString& company)
{
    // Codes are folder names, whose case does not count: the command line gives them in upper case.
    m_company = company.toUpper().left(L::CompanyWidth);
}

TaskRegistration TaskFile::RegisterTask(const QString& task, const QString& conflicts)
{
    TaskRegistration result;
    if (!lockMutex(&result.error)) {
        result.status = TaskRegistration::Status::Failed;
        return result;
    }
    // An empty company returns Registered with nothing checked or written.
    if (m_company.isEmpty()) {
        unlockMutex();
        return result;
    }
    if (m_slot == 0) {
        // Its entries would carry no letter of their own: another program without a slot would
        // take them for its own, and nothing would erase them when it ends.
        unlockMutex();
        result.status = TaskRegistration::Status::Failed;
        result.error = noSlotText();
        m_messages.showMessage(result.error, QString());
        return result;
    }
    const char letter = slotLetter();
    const QByteArray entry = MakeTaskEntry(m_company, task, letter);
    // This is the entry of m_ownTask with this station's letter. The scan compares it byte for
    // byte and skips it.
    const QByteArray own = m_ownTask.isEmpty() ? QByteArray() : MakeTaskEntry(m_company, m_ownTask, letter);
    const std::vector<QByteArray> prefixes = BuildConflictPrefixes(conflicts, entry);

    // Position 0 means no free entry has been found yet, because entries begin at 512.
    qint64 freePosition = 0;
    qint64 endPosition = L::EntriesStart;
    bool rescan = true;
    while (rescan) {
        rescan = false;
        freePosition = 0;
        endPosition = L::EntriesStart;
        for (int k = 0; !rescan; ++k) {
            const QByteArray block = readBlock(k);
            const qint64 blockStart = L::EntriesStart + qint64(k) * L::BlockSize;
            for (qsizetype at = 0; at + L::EntrySize <= block.size() && !rescan; at += L::EntrySize) {
                const QByteArray e = block.mid(at, L::EntrySize);
                // endPosition follows the end of the last whole entry read, the place for an
                // append. With all 300 entries of the first block in use it ends at 512 + 9000 =
                // 9512, and the new entry extends the file.
                endPosition = blockStart + at + L::EntrySize;
                if (IsFreeTaskEntry(e)) {
                    if (!freePosition)
                        freePosition = blockStart + at;
                    continue;
                }
                const char holder = e.at(L::EntrySize - 1);
                // With no prefixes no entry conflicts, and only a free place is sought.
                if (prefixes.empty() || !MatchesConflict(e, prefixes))
                    continue;
                if (m_ignoreStation && holder == letter)
                    continue;
                if (!own.isEmpty() && e == own)
                    continue;
                // A letter naming no slot gives slot 0, whose state is Unknown, so that entry
                // conflicts. After a stale holder's entries are erased, the scan restarts from the
                // first block, since blanked entries may offer an earlier free place.
                if (holder != letter && slotStateLocked(SlotFromLetter(holder)) == SlotState::Free) {
                    // Its program ended without releasing its entries.
                    if (!eraseEntriesOf(holder)) {
                        unlockMutex();
                        result.status = TaskRegistration::Status::Failed;
                        result.error = lockErrorText(m_file.lastError());
                        return result;
                    }
                    rescan = true;
                    continue;
                }
                unlockMutex();
                result.status = TaskRegistration::Status::Conflict;
                result.entry = win::fromCp1252(e);
                return result;
            }
            if (block.size() < L::BlockSize)
                break;
        }
    }
    // The entry goes to the first free place if one was found, otherwise to the end.
    if (!m_file.writeAt(freePosition ? freePosition : endPosition, entry)) {
        result.status = TaskRegistration::Status::Failed;
        result.error = lockErrorText(m_file.lastError());
    }
    unlockMutex();
    return result;
}

bool TaskFile::UnregisterTask(const QString& task)
{
    if (!lockMutex())
        return false;
    // Without a slot nothing was registered: an entry without a letter is never this program's.
    if (m_slot == 0) {
        unlockMutex();
        return true;
    }
    // The search looks for the exact bytes RegisterTask wrote for this company, task and letter.
    // Only the first match is blanked, and a task that is not found still returns true.
    const QByteArray entry = MakeTaskEntry(m_company, task, slotLetter());
    bool ok = true;
    bool found = false;
    for (int k = 0; !found; ++k) {
        const QByteArray block = readBlock(k);
        for (qsizetype at = 0; at + L::EntrySize <= block.size(); at += L::EntrySize) {
            if (block.mid(at, L::EntrySize) == entry) {
                ok = m_file.writeAt(
                    L::EntriesStart + qint64(k) * L::BlockSize + at, QByteArray(L::EntrySize, ' '));
                found = true;
                break;
            }
        }
        if (block.size() < L::BlockSize)
            break;
    }
    unlockMutex();
    return ok;
}

TaskEntryParts TaskFile::ParseTaskEntry(const QString& entry) const
{
    // The text is turned back into Windows-1252 bytes, as the entry of a Conflict result was
    // decoded from them. The identifier is looked up in LOGUTIL.DAT by the slot of the entry's
    // letter.
    TaskEntryParts parts = SplitTaskEntry(win::toCp1252(entry));
    parts.identifier = LogUtilFile(m_dataFolder).identifier(SlotFromLetter(parts.letter));
    return parts;
}

LockResult TaskFile::acquireTransactionByte()
{
    // A nested request only adds to the count and returns a default result without touching the
    // file.
    if (m_transactionHolders > 0) {
        ++m_transactionHolders;
        return {};
    }
    // A failure to open is reported as SystemError with the file's last error.
    if (!m_file.isOpen() && !OpenTaskFile().ok())
        return { LockOutcome::SystemError, m_file.lastError() };
    const LockResult r = m_file.lock(L::TransactionByte, L::TransactionByte);
    if (r.done())
        m_transactionHolders = 1;
    return r;
}

void TaskFile::releaseTransactionByte()
{
    // A release with no holder is ignored, so the count never goes below zero.
    if (m_transactionHolders == 0)
        return;
    if (--m_transactionHolders == 0)
        m_file.unlock(L::TransactionByte, L::TransactionByte);
}

} // namespace fo::core
