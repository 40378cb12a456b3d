// The dunning levels of a letter's due dates.
#include "dunning/DunningLevels.h"

#include "core/data/DataAccess.h"
#include "dunning/DunningRun.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

namespace fo::dunning {

DunningLevelStore::DunningLevelStore(DatabaseSource database, AwaitingLetters awaiting)
    : m_database(std::move(database)), m_awaiting(std::move(awaiting))
{
}

// Releases only a hold that Raise obtained. The flag is cleared even without a release hook, so
// the next pending Raise asks for a hold again.
void DunningLevelStore::releaseHold()
{
    if (m_holding && m_awaiting.release)
        m_awaiting.release();
    m_holding = false;
}

// A negative NumRela is a level still waiting for the print question.
int DunningLevelStore::CleanAbandoned()
{
    const std::shared_ptr<dao::Database> db = m_database ? m_database() : nullptr;
    // With no database, or with another station awaiting its answer, no row is touched and 0 is
    // returned.
    if (!db || (m_awaiting.othersAwaiting && m_awaiting.othersAwaiting()))
        return 0;
    std::vector<std::pair<qint32, int>> left;
    {
        // The rows are gathered while the snapshot is open and written only after its scope
        // closes, so reading and editing never share a recordset.
        auto rs = core::OpenRecordset(
            *db, QStringLiteral("SELECT NumEch, NumRela FROM Echeance WHERE NumRela < 0"), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            const qint32 numEch = core::FieldValue(*rs, QStringLiteral("NumEch")).toInt();
            // This store's own due dates are skipped: their negative level waits for this
            // station's answer.
            if (!m_changes.count(numEch))
                left.emplace_back(numEch, core::FieldValue(*rs, QStringLiteral("NumRela")).toInt());
        }
    }
    int cleaned = 0;
    // For a negative value, -numRela - 1 equals Abs(NumRela) - 1, so -3 becomes 2. Passing numRela
    // as the stored value skips a row that changed after it was read.
    for (const auto& [numEch, numRela] : left)
        if (write(*db, numEch, -numRela - 1, numRela))
            ++cleaned;
    return cleaned;
}

void DunningLevelStore::BeginLetter()
{
    m_changes.clear();
}

// An empty result means the due date is gone or no longer holds the expected value, and false is
// returned. An update that fails after the row was found throws error 3022 instead.
bool DunningLevelStore::write(dao::Database& db, qint32 numEch, int value, std::optional<int> stored)
{
    QString sql = QStringLiteral("SELECT NumEch, NumRela FROM Echeance WHERE NumEch = ") + jet::JetQuote::integer(numEch);
    if (stored)
        sql += QStringLiteral(" AND NumRela = ") + jet::JetQuote::integer(*stored);
    auto rs = core::OpenRecordset(db, sql, dao::dbOpenDynaset);
    if (rs->isEOF())
        return false;
    rs->Edit();
    // The value is narrowed to a 16-bit integer before it is stored.
    rs->setValue("NumRela", vb::Variant(qint16(value)));
    if (core::UpdateRecord(*rs, true) != core::WriteOk)
        throw vb::RuntimeError(3022, QStringLiteral("Le niveau de relance de l'échéance %1 n'a pas pu être écrit.").arg(numEch));
    return true;
}

std::optional<int> DunningLevelStore::Raise(qint32 numEch, int letterLevel, bool detailed, bool automatic, bool pending)
{
    const std::shared_ptr<dao::Database> db = m_database ? m_database() : nullptr;
    if (!db)
        return std::nullopt;
    // Written only while the row still holds the level read: another station's level written
    // meanwhile is read again and the letter raises from it.
    for (int attempt = 0;; ++attempt) {
        // Each attempt rereads the level from a fresh snapshot, so a level written meanwhile by
        // another station becomes the new starting point.
        int stored = 0;
        {
            auto rs = core::OpenRecordset(*db,
                QStringLiteral("SELECT NumRela FROM Echeance WHERE NumEch = ") + jet::JetQuote::integer(numEch),
                dao::dbOpenSnapshot);
            if (rs->isEOF())
                return std::nullopt;
            stored = core::FieldValue(*rs, QStringLiteral("NumRela")).toInt();
        }
        auto it = m_changes.find(numEch);
        // Printed twice in one letter: it still starts from the level it had before the letter.
        const int before = it == m_changes.end() ? stored : it->second.before;
        const int after = NextDueDateLevel(before, letterLevel, detailed, automatic);
        // A pending level is stored negated: after 3 is written as -3. Confirm and Restore later
        // expect exactly that value in the row.
        const int value = pending ? -after : after;
        // The hold is asked for before the negative value is written, and only while none is held.
        // A false answer leaves m_holding unset, so the next pending Raise asks again.
        if (pending && !m_holding && m_awaiting.hold)
            m_holding = m_awaiting.hold();
        if (write(*db, numEch, value, stored)) {
            // The change is recorded only after a successful write, so m_changes lists just the
            // rows this letter actually changed.
            m_changes[numEch] = Change { before, after, pending };
            return value;
        }
        // Five attempts (0 to 4), each finding the row changed under it, end in error 3022.
        if (attempt == 4)
            throw vb::RuntimeError(3022,
                QStringLiteral("Le niveau de relance de l'échéance %1 n'a pas pu être écrit.").arg(numEch));
    }
}

// Tells whether any due date of the current letter still waits for the print question.
bool DunningLevelStore::hasPending() const
{
    for (const auto& [numEch, change] : m_changes)
        if (change.pending)
            return true;
    return false;
}

// Even without a database the hold is released, so the station does not stay marked as awaiting an
// answer.
void DunningLevelStore::Confirm(bool printed)
{
    const std::shared_ptr<dao::Database> db = m_database ? m_database() : nullptr;
    if (!db) {
        releaseHold();
        return;
    }
    for (auto& [numEch, change] : m_changes) {
        // When printed, the confirmed changes are already final; a pending one goes from -after to
        // after. When not printed, every due date returns to before. With before 2, after 3 and
        // pending, the row is expected to hold -3 and gets 3 or 2.
        if (!change.pending && printed)
            continue;
        // Only while the row still holds this letter's level: another station's is left alone.
        write(*db, numEch, printed ? change.after : change.before, change.pending ? -change.after : change.after);
        // Once pending is cleared, a later Restore expects the positive after value that Confirm
        // just wrote.
        change.pending = false;
    }
    // After a printed letter the changes are kept, so Restore can still give back the before
    // levels. After a refusal nothing is left to follow.
    if (!printed)
        m_changes.clear();
    releaseHold();
}

// Each due date gets its before value back, but only where the row still holds this letter's
// value. A failed write is ignored, and the changes and the hold are dropped either way.
void DunningLevelStore::Restore()
{
    const std::shared_ptr<dao::Database> db = m_database ? m_database() : nullptr;
    if (db)
        for (const auto& [numEch, change] : m_changes)
            write(*db, numEch, change.before, change.pending ? -change.after : change.after);
    m_changes.clear();
    releaseHold();
}

} // namespace fo::dunning
