// Transactions serialised by the transaction byte: nesting, waiting, giving up, engine outcomes.
#include "core/stations/StationTransactions.h"

#include "StationTestSupport.h"
#include "core/stations/TaskFileLayout.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace fo::core;
namespace L = TaskFileLayout;

namespace {

// Answers each call with the next scripted error number (0 when the script is empty).
class ScriptedDatabase final : public DatabaseTransactions {
public:
    // Each engine call has its own queue, and each call consumes the front of that queue.
    std::deque<int> beginScript, commitScript, rollbackScript;
    // The counters go up even when a queue is empty, so tests can count retries.
    int begins = 0, commits = 0, rollbacks = 0;

    EngineOutcome begin() override { return next(beginScript, begins); }
    EngineOutcome commit() override { return next(commitScript, commits); }
    EngineOutcome rollback() override { return next(rollbackScript, rollbacks); }

private:
    static EngineOutcome next(std::deque<int>& script, int& calls)
    {
        ++calls;
        // An empty queue gives the default outcome, number 0 as the class comment says, which
        // counts as success.
        if (script.empty())
            return {};
        const int n = script.front();
        script.pop_front();
        // The text "erreur N" gives each scripted failure a message of its own.
        return { n, QStringLiteral("erreur %1").arg(n) };
    }
};

class StationTransactionsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::FakeWaiting waiting;
    fotest::RecordingSink sink;
    ScriptedDatabase db;
    // Members are built in declaration order, so dir, the waiter, sink and db all exist before
    // taskFile and tx take them by reference.
    TaskFile taskFile { dir.path(), waiting.waiter, sink };
    StationTransactions tx { taskFile, db, waiting.waiter, sink };

    // Whether another station could take the transaction byte now.
    bool byteFree()
    {
        // A second handle on the task file acts as another station, and lock().done() is true only
        // if that station could take the byte now.
        fo::win::ByteLockFile other;
        if (!other.open(taskFile.path()).ok())
            return false;
        return other.lock(L::TransactionByte, L::TransactionByte).done();
    }
};

TEST_F(StationTransactionsTest, InnerCommitKeepsTheByteUntilTheOutermostLevelEnds)
{
    ASSERT_EQ(tx.BeginTransaction(), 0);
    ASSERT_EQ(tx.BeginTransaction(), 0);
    EXPECT_EQ(tx.depth(), 2);
    // Both nesting levels count as holders of the transaction byte.
    EXPECT_EQ(taskFile.transactionHolders(), 2);
    EXPECT_FALSE(byteFree());

    // Committing the inner level keeps the byte; only ending the outermost level, here by a
    // rollback, frees it.
    EXPECT_EQ(tx.CommitTransaction(), 0);
    EXPECT_FALSE(byteFree());
    EXPECT_EQ(tx.RollbackTransaction(), 0);
    EXPECT_EQ(tx.depth(), 0);
    EXPECT_TRUE(byteFree());
    // The engine was begun once for each level.
    EXPECT_EQ(db.begins, 2);
}

TEST_F(StationTransactionsTest, WaitsForAnotherStationThenGivesUpWithoutBeginning)
{
    fo::win::ByteLockFile other;
    ASSERT_TRUE(other.open(taskFile.path()).ok());
    ASSERT_TRUE(other.lock(L::TransactionByte, L::TransactionByte).done());

    const qint64 before = waiting.clock.now;
    // On the fake clock the wait moves time forward by at least 120 seconds without sleeping.
    // Begin then gives up with 1 and leaves no trace: no engine call, depth 0 and no holder.
    EXPECT_EQ(tx.BeginTransaction(), 1);
    EXPECT_GE(waiting.clock.now - before, 120'000);
    EXPECT_EQ(db.begins, 0);
    EXPECT_EQ(tx.depth(), 0);
    EXPECT_EQ(taskFile.transactionHolders(), 0);

    other.unlock(L::TransactionByte, L::TransactionByte);
    // Once the byte is free again, the same object begins normally.
    EXPECT_EQ(tx.BeginTransaction(), 0);
    EXPECT_EQ(db.begins, 1);
}

TEST_F(StationTransactionsTest, RefusedBeginReleasesTheByte)
{
    // The engine refuses to begin, and the byte taken before that must not stay held.
    db.beginScript = { 3000 };
    EXPECT_EQ(tx.BeginTransaction(), 1);
    EXPECT_EQ(tx.depth(), 0);
    EXPECT_TRUE(byteFree());
}

TEST_F(StationTransactionsTest, NoTaskFileMeansNoTransaction)
{
    TaskFile missing(dir.filePath(QStringLiteral("no/such/folder")), waiting.waiter, sink);
    StationTransactions t(missing, db, waiting.waiter, sink);
    // Without a task file the byte cannot be taken, so the engine is never begun and exactly one
    // lock error message is shown.
    EXPECT_EQ(t.BeginTransaction(), 1);
    EXPECT_EQ(db.begins, 0);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().startsWith(QStringLiteral("Erreur de lock n°")));
}

TEST_F(StationTransactionsTest, CommitRetriesLockConflictsAndCountsMissingTransactionAsSuccess)
{
    ASSERT_EQ(tx.BeginTransaction(), 0);
    // The commit is retried after each of the first two scripted numbers, so three engine calls
    // end in success.
    db.commitScript = { 3260, 3218, 0 };
    EXPECT_EQ(tx.CommitTransaction(), 0);
    EXPECT_EQ(db.commits, 3);
    EXPECT_EQ(tx.depth(), 0);

    // depth is already 0 here. The engine answers 3034, and the commit still counts as success
    // with no message.
    db.commitScript = { 3034 };
    EXPECT_EQ(tx.CommitTransaction(), 0);
    EXPECT_EQ(tx.depth(), 0);
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(StationTransactionsTest, FailedCommitShowsItsMessageAndLeavesTheLevelForTheRollback)
{
    ASSERT_EQ(tx.BeginTransaction(), 0);
    db.commitScript = { 3022 };
    // The failed commit returns 1 and shows its text with the title "Mise à jour", but keeps its
    // level and the byte so the caller can roll back.
    EXPECT_EQ(tx.CommitTransaction(), 1);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages.first(),
        QStringLiteral("!# Les données ont été mises à jour par une autre tâche.|Mise à jour"));
    EXPECT_EQ(tx.depth(), 1);
    EXPECT_FALSE(byteFree());

    EXPECT_EQ(tx.RollbackTransaction(), 0);
    EXPECT_EQ(tx.depth(), 0);
    EXPECT_TRUE(byteFree());
}

TEST_F(StationTransactionsTest, EngineOutcomesOfCommitAndRollback)
{
    struct Case {
        bool commit;
        bool silent;
        int number;
        int expectedCalls;
        const char* message;
        const char* error;
    };
    // Each case gives commit or rollback, the silent flag, the scripted number, the expected
    // engine calls, and the expected message ("text|title") and error ("number|tag").
    const Case cases[] = {
        { true, false, 3167, 1,
            "!# Les données à mettre à jour@ont été effacées par une autre tâche.|Mise à jour", nullptr },
        { true, true, 3022, 1, nullptr, nullptr }, { true, false, 3999, 1, nullptr, "3999|Fondral (T_CA)" },
        { true, true, 3999, 1, nullptr, nullptr },
        { false, false, 3187, 1, nullptr, "3187|Fondral (T_RA)" }, // not waited on by a rollback
        { false, false, 3022, 1, nullptr, "3022|Fondral (T_RA)" }, // no messages for a rollback
    };
    // The title becomes the prefix of the error tags: "Fondral (T_CA)" for a commit and "Fondral
    // (T_RA)" for a rollback.
    tx.setApplicationTitle(QStringLiteral("Fondral"));
    for (const Case& c : cases) {
        sink.messages.clear();
        sink.errors.clear();
        db.commits = db.rollbacks = 0;
        ASSERT_EQ(tx.BeginTransaction(), 0);
        (c.commit ? db.commitScript : db.rollbackScript) = { c.number };
        EXPECT_EQ(c.commit ? tx.CommitTransaction(c.silent) : tx.RollbackTransaction(), 1) << c.number;
        EXPECT_EQ(c.commit ? db.commits : db.rollbacks, c.expectedCalls) << c.number;
        EXPECT_EQ(sink.messages, c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList())
            << c.number;
        EXPECT_EQ(sink.errors, c.error ? QStringList { QString::fromUtf8(c.error) } : QStringList())
            << c.number;
        // After a failed commit its level is still open, so it is rolled back to start the next
        // case at depth 0; a failed rollback already leaves depth 0.
        if (c.commit)
            tx.RollbackTransaction();
        EXPECT_EQ(tx.depth(), 0);
    }
}

TEST_F(StationTransactionsTest, CommitLockConflictGivesUpAtTheDelay)
{
    ASSERT_EQ(tx.BeginTransaction(), 0);
    // Every commit answers with the same number, so the loop must stop at the waiter's delay, well
    // before the script runs out.
    db.commitScript = std::deque<int>(1000, 3260);
    EXPECT_EQ(tx.CommitTransaction(), 1);
    EXPECT_GE(db.commits, 2);
    EXPECT_LT(db.commits, 1000);
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(StationTransactionsTest, OverARealWorkspace)
{
    fo::dao::Workspace workspace;
    WorkspaceTransactions engine(workspace);
    StationTransactions t(taskFile, engine, waiting.waiter, sink);
    ASSERT_EQ(t.BeginTransaction(), 0);
    ASSERT_EQ(t.BeginTransaction(), 0);
    // Each StationTransactions level opens a transaction in the workspace.
    EXPECT_EQ(workspace.transactionLevel(), 2);
    // The rollback ends the inner level and the commit ends the outer one.
    EXPECT_EQ(t.RollbackTransaction(), 0);
    EXPECT_EQ(t.CommitTransaction(), 0);
    EXPECT_EQ(workspace.transactionLevel(), 0);
    EXPECT_TRUE(byteFree());
    // No transaction open: 3034, which counts as success.
    EXPECT_EQ(engine.commit().number, 3034);
    EXPECT_EQ(t.CommitTransaction(), 0);
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(StationTransactionsTest, WaitsUntilTheOtherStationCommitsAndRestoresTheMessageBar)
{
    fo::win::ByteLockFile other;
    ASSERT_TRUE(other.open(taskFile.path()).ok());
    ASSERT_TRUE(other.lock(L::TransactionByte, L::TransactionByte).done());

    // Shows its text as the real wait does; the other station commits during the third wait.
    struct Waiter : fo::core::StationWaiter {
        fotest::FakeClock fakeClock;
        fotest::RecordingSink* sink = nullptr;
        fo::win::ByteLockFile* other = nullptr;
        int calls = 0;
        // Each call stands for one wait period: it shows the waiting text as the status and, on
        // the third call, frees the byte that other holds.
        bool waitForOtherStations(qint64&, const QString&, int) override
        {
            sink->showStatus(QStringLiteral("Transaction en cours, veuillez patienter ... "));
            if (++calls == 3)
                other->unlock(L::TransactionByte, L::TransactionByte);
            return true;
        }
        fo::win::WaitClock& clock() override { return fakeClock; }
    } waiter;
    waiter.sink = &sink;
    waiter.other = &other;
    // The status is set before Begin to check that it comes back after the waits have overwritten
    // it.
    sink.status = QStringLiteral("Prêt");

    StationTransactions t(taskFile, db, waiter, sink);
    EXPECT_EQ(t.BeginTransaction(), 0);
    // Begin waited three times, then took the byte and began the engine once.
    EXPECT_EQ(waiter.calls, 3);
    EXPECT_EQ(db.begins, 1);
    EXPECT_EQ(sink.status, QStringLiteral("Prêt"));
    EXPECT_EQ(t.CommitTransaction(), 0);
}

} // namespace
