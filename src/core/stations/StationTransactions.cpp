// Begin, commit and rollback with the cross-station byte and the nesting counts.
#include "core/stations/StationTransactions.h"

#include <algorithm>
#include <array>

namespace fo::core {

namespace {

// Wraps the database's begin, commit and rollback with the task file's transaction byte and counts
// the open levels in m_depth. BeginTransaction takes the byte before the database begins. finish,
// behind CommitTransaction and RollbackTransaction, ends the database level before it gives the
// byte back. Both wait through the StationWaiter while another station holds a lock, and
// StatusKeeper puts the message bar back when they return.
constexpr int NoTransaction = 3034;
constexpr int RecordChanged = 3022;
constexpr int RecordDeleted = 3167;

// Engine numbers treated as a lock held by another station: finish waits on them and tries again
// instead of reporting them.
constexpr std::array<int, 16> LockErrors
    = { 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260, 3261, 3262, 3263, 3624 };

bool isLockError(int number, bool rollback)
{
    // A rollback does not wait on 3187.
    if (rollback && number == 3187)
        return false;
    return std::find(LockErrors.begin(), LockErrors.end(), number) != LockErrors.end();
}

// Puts the message bar's text back on the way out.
class StatusKeeper {
public:
    // Captures the bar's text when constructed; the destructor writes it back only when it has
    // changed.
    explicit StatusKeeper(MessageSink& messages)
        : m_messages(messages)
        , m_text(messages.statusText())
    {
    }
    ~StatusKeeper()
    {
        if (m_messages.statusText() != m_text)
            m_messages.showStatus(m_text);
    }

private:
    MessageSink& m_messages;
    QString m_text;
};

} // namespace

StationTransactions::StationTransactions(
    TaskFile& taskFile, DatabaseTransactions& database, StationWaiter& waiter, MessageSink& messages)
    : m_taskFile(taskFile)
    , m_database(database)
    , m_waiter(waiter)
    , m_messages(messages)
{
}

int StationTransactions::BeginTransaction()
{
    // The wait writes its own text in the message bar.
    const StatusKeeper keeper(m_messages);
    // Taken once before the loop so that the waiter measures the whole wait from the first
    // attempt.
    qint64 start = m_waiter.clock().nowMs();
    for (;;) {
        const win::LockResult r = m_taskFile.acquireTransactionByte();
        if (r.done())
            break;
        // Only a byte held by another station is waited for, and a false answer from the waiter
        // ends the attempt.
        if (r.outcome == win::LockOutcome::HeldByOther) {
            if (m_waiter.waitForOtherStations(start, QString(), 0))
                continue;
            // Without the byte the transaction would run uncoordinated: the caller stops.
            return StatusFailed;
        }
        // Any other lock failure is shown and not retried.
        m_messages.showMessage(TaskFile::lockErrorText(r.error), QString());
        return StatusFailed;
    }
    const EngineOutcome begun = m_database.begin();
    // A refused begin gives the byte back at once so other stations are not blocked, and m_depth
    // stays unchanged.
    if (!begun.ok()) {
        lastRefusedWrite() = begun;
        m_taskFile.releaseTransactionByte();
        m_messages.reportError(begun.number, begun.text, m_title + QStringLiteral(" (T_BA)"));
        return StatusFailed;
    }
    // A level counts only once both the byte and the database transaction are held.
    ++m_depth;
    return StatusOk;
}

int StationTransactions::CommitTransaction(bool silent)
{
    return finish(true, silent);
}

int StationTransactions::RollbackTransaction()
{
    return finish(false, false);
}

int StationTransactions::finish(bool commit, bool silent)
{
    const QString title = QStringLiteral("Mise à jour");
    const StatusKeeper keeper(m_messages);
    qint64 start = m_waiter.clock().nowMs();
    int status = StatusOk;
    EngineOutcome refused;
    for (;;) {
        const EngineOutcome o = commit ? m_database.commit() : m_database.rollback();
        // NoTransaction counts as done, since there was no open level to end.
        if (o.number == 0 || o.number == NoTransaction)
            break;
        status = StatusFailed;
        refused = o;
        // RecordChanged and RecordDeleted are final only for a commit. The plain text goes to
        // lastRefusedWrite, and the marked-up text goes to the message box unless silent is set.
        if (commit && o.number == RecordChanged) {
            refused.text = QStringLiteral("Les données ont été mises à jour par une autre tâche.");
            if (!silent)
                m_messages.showMessage(
                    QStringLiteral("!# Les données ont été mises à jour par une autre tâche."), title);
        } else if (commit && o.number == RecordDeleted) {
            refused.text = QStringLiteral("Les données à mettre à jour@ont été effacées par une autre tâche.");
            if (!silent)
                m_messages.showMessage(
                    QStringLiteral("!# Les données à mettre à jour@ont été effacées par une autre tâche."),
                    title);
        } else if (isLockError(o.number, !commit)) {
            // A successful wait resets the status and tries the commit or rollback again; a wait
            // given up leaves the call failed with no further message.
            if (m_waiter.waitForOtherStations(start, o.text, 0)) {
                status = StatusOk;
                continue;
            }
        } else if (!silent) {
            // silent only spares the messages; the failure is still returned.
            m_messages.reportError(
                o.number, o.text, m_title + (commit ? QStringLiteral(" (T_CA)") : QStringLiteral(" (T_RA)")));
        }
        break;
    }
    // Only a commit's refusal is kept in lastRefusedWrite.
    if (status != StatusOk && commit)
        lastRefusedWrite() = refused;
    // A commit that failed leaves its level open: the caller rolls it back.
    if (status == StatusOk || !commit) {
        // The byte goes back and one level closes on success and on every rollback, even a failed
        // one. std::max keeps m_depth at 0 when nothing was open.
        m_taskFile.releaseTransactionByte();
        m_depth = std::max(0, m_depth - 1);
    }
    return status;
}

} // namespace fo::core
