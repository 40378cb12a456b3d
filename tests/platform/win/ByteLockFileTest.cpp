// Byte-range locks between handles and processes, positioned reads and writes, bounded waits.
#include "platform/win/ByteLockFile.h"
#include "platform/win/LockWaiter.h"
#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::win;

namespace {

// Child: tries to lock [first, last] of the file; exit code = the LockOutcome.
int tryLockChild(const QStringList& args)
{
    // Runs in the child process. Exit code 100 means the file could not be opened; otherwise the
    // exit code is the lock outcome as an int, for the parent to compare.
    ByteLockFile file;
    if (!file.open(args.at(0)).ok())
        return 100;
    return int(file.lock(args.at(1).toLongLong(), args.at(2).toLongLong()).outcome);
}
// Registers tryLockChild under the name "tryLock", so runChild can start this same executable in
// that role.
FO_CHILD_MAIN(tryLock, tryLockChild);

// Starts the test binary again as the named child and waits up to 30000 ms. It returns -1 if the
// child did not finish in time, -2 if the child did not exit normally, and otherwise the child's
// exit code.
int runChild(const QString& name, const QStringList& args)
{
    QProcess p;
    p.start(fotest::selfExecutable(), fotest::childArguments(name, args));
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// Each test gets its own temporary directory, removed with the fixture, so locks and file contents
// never carry over between tests.
class ByteLockFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("TacheRes.Dat")); }
};

TEST_F(ByteLockFileTest, SecondHandleInSameProcessIsRefused)
{
    ByteLockFile a, b;
    ASSERT_TRUE(a.open(path()).ok());
    ASSERT_TRUE(b.open(path()).ok());
    // Ranges are [first, last], both inclusive. A second handle is refused any overlapping range
    // even within one process, but the next byte, 507, is free.
    EXPECT_EQ(a.lock(506, 506).outcome, LockOutcome::Done);
    EXPECT_EQ(b.lock(506, 506).outcome, LockOutcome::HeldByOther);
    EXPECT_EQ(b.lock(500, 510).outcome, LockOutcome::HeldByOther); // overlap
    EXPECT_EQ(b.lock(507, 507).outcome, LockOutcome::Done); // neighbour is free
}

TEST_F(ByteLockFileTest, SameHandleRelockIsRefusedAndUnlockMustMatch)
{
    ByteLockFile a;
    ASSERT_TRUE(a.open(path()).ok());
    EXPECT_EQ(a.lock(1, 1).outcome, LockOutcome::Done);
    // A handle relocking its own range is refused too. unlock must name a range that is locked:
    // unlocking 2 while only 1 is locked gives NotLocked, as does a second unlock of 1.
    EXPECT_EQ(a.lock(1, 1).outcome, LockOutcome::HeldByOther);
    EXPECT_EQ(a.unlock(2, 2).outcome, LockOutcome::NotLocked);
    EXPECT_EQ(a.unlock(1, 1).outcome, LockOutcome::Done);
    EXPECT_EQ(a.unlock(1, 1).outcome, LockOutcome::NotLocked);
    EXPECT_EQ(a.lock(1, 1).outcome, LockOutcome::Done);
}

TEST_F(ByteLockFileTest, ClosingOneHandleKeepsAnothersLock)
{
    ByteLockFile holder, other, third;
    ASSERT_TRUE(holder.open(path()).ok());
    ASSERT_TRUE(other.open(path()).ok());
    ASSERT_TRUE(third.open(path()).ok());
    ASSERT_TRUE(holder.lock(2, 2).done());
    ASSERT_TRUE(other.lock(3, 3).done());
    // Closing a handle releases only that handle's locks, so holder keeps byte 2.
    other.close();
    EXPECT_EQ(third.lock(2, 2).outcome, LockOutcome::HeldByOther);
    EXPECT_EQ(third.lock(3, 3).outcome, LockOutcome::Done); // closing released only its own
}

TEST_F(ByteLockFileTest, UnlockThenLockByAnotherHandleSucceeds)
{
    ByteLockFile a, b;
    ASSERT_TRUE(a.open(path()).ok());
    ASSERT_TRUE(b.open(path()).ok());
    ASSERT_TRUE(a.lock(512, 541).done());
    EXPECT_EQ(b.lock(512, 541).outcome, LockOutcome::HeldByOther);
    ASSERT_TRUE(a.unlock(512, 541).done());
    EXPECT_EQ(b.lock(512, 541).outcome, LockOutcome::Done);
}

TEST_F(ByteLockFileTest, OtherProcessIsRefusedAndItsEndReleasesItsLocks)
{
    ByteLockFile a;
    ASSERT_TRUE(a.open(path()).ok());
    // The parent holds byte 5, so a child asking for 5 gets HeldByOther, while a child asking for
    // 6 exits still holding it.
    ASSERT_TRUE(a.lock(5, 5).done());
    EXPECT_EQ(runChild(QStringLiteral("tryLock"), {path(), QStringLiteral("5"), QStringLiteral("5")}),
              int(LockOutcome::HeldByOther));
    EXPECT_EQ(runChild(QStringLiteral("tryLock"), {path(), QStringLiteral("6"), QStringLiteral("6")}),
              int(LockOutcome::Done));
    // The child ended holding byte 6: the system released it.
    EXPECT_EQ(a.lock(6, 6).outcome, LockOutcome::Done);
}

TEST_F(ByteLockFileTest, FailuresAreNeverSuccess)
{
    ByteLockFile closed;
    // A handle that was never opened gives SystemError for lock and unlock, -1 from readAt and
    // false from writeAt.
    EXPECT_EQ(closed.lock(1, 1).outcome, LockOutcome::SystemError);
    EXPECT_EQ(closed.unlock(1, 1).outcome, LockOutcome::SystemError);
    QByteArray buf(4, ' ');
    EXPECT_EQ(closed.readAt(1, buf), -1);
    EXPECT_FALSE(closed.writeAt(1, "x"));

    ByteLockFile a;
    ASSERT_TRUE(a.open(path()).ok());
    // A range with last < first is EmptyRange. Position 0 lies before the first 1-based byte and
    // gives SystemError.
    EXPECT_EQ(a.lock(3, 2).outcome, LockOutcome::EmptyRange);
    EXPECT_EQ(a.lock(0, 1).outcome, LockOutcome::SystemError);

    ByteLockFile missing;
    const IoStatus st = missing.open(dir.filePath(QStringLiteral("absent/TacheRes.Dat")));
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.message.isEmpty());
}

TEST_F(ByteLockFileTest, ReadsAndWritesAtOneBasedPositions)
{
    ByteLockFile a, b;
    ASSERT_TRUE(a.open(path()).ok());
    // Position 1 is offset 0, so writing 9511 zero bytes there makes the file exactly 9511 bytes
    // long.
    ASSERT_TRUE(a.writeAt(1, QByteArray(511 + 9000, '\0')));
    EXPECT_EQ(a.size(), 9511);
    const QByteArray entry = "ACME    EXPORT               B";
    ASSERT_EQ(entry.size(), 30);
    ASSERT_TRUE(a.writeAt(512 + 30, entry));

    ASSERT_TRUE(b.open(path()).ok());
    // Position 542 is offset 541. The byte at position 541, just before the entry, is still zero.
    EXPECT_EQ(b.readAt(542, 30), entry);
    EXPECT_EQ(b.readAt(541, 1), QByteArray(1, '\0'));

    // Past the end: the count says how much came, the rest of the buffer is left as it was.
    QByteArray buf(10, ' ');
    // Reading from position 9508 stops at the last byte, 9511, so 9511 - 9508 + 1 = 4 bytes come
    // back and the other 6 buffer bytes keep their blanks.
    EXPECT_EQ(b.readAt(9508, buf), 4);
    EXPECT_EQ(buf, QByteArray(4, '\0') + QByteArray(6, ' '));
}

// A scripted clock: a sleep only moves now forward by the asked milliseconds and counts the call.
// onSleep lets a test change state between retries.
class FakeClock : public WaitClock {
public:
    qint64 now = 1000;
    int sleeps = 0;
    std::function<void()> onSleep;
    qint64 nowMs() override { return now; }
    void sleepMs(int ms) override
    {
        now += ms;
        ++sleeps;
        if (onSleep)
            onSleep();
    }
};

TEST_F(ByteLockFileTest, WaiterGivesUpAfterTheDelay)
{
    ByteLockFile holder, waiter;
    ASSERT_TRUE(holder.open(path()).ok());
    ASSERT_TRUE(waiter.open(path()).ok());
    ASSERT_TRUE(holder.lock(1, 1).done());
    FakeClock clock;
    // With a step of 10 and a limit of 100, the waiter sleeps 100 / 10 = 10 times before giving up
    // with HeldByOther.
    EXPECT_EQ(LockWaiter(clock, 10).lock(waiter, 1, 1, 100).outcome, LockOutcome::HeldByOther);
    EXPECT_EQ(clock.sleeps, 10);
}

TEST_F(ByteLockFileTest, WaiterTakesTheRangeOnceReleased)
{
    ByteLockFile holder, waiter;
    ASSERT_TRUE(holder.open(path()).ok());
    ASSERT_TRUE(waiter.open(path()).ok());
    ASSERT_TRUE(holder.lock(1, 1).done());
    FakeClock clock;
    // The holder unlocks during the third sleep, so the next try succeeds and no fourth sleep
    // happens.
    clock.onSleep = [&] {
        if (clock.sleeps == 3)
            holder.unlock(1, 1);
    };
    EXPECT_EQ(LockWaiter(clock, 10).lock(waiter, 1, 1, 1000).outcome, LockOutcome::Done);
    EXPECT_EQ(clock.sleeps, 3);

    ByteLockFile closed;
    // An outcome other than HeldByOther is passed back: the unopened handle gives SystemError.
    EXPECT_EQ(LockWaiter(clock).lock(closed, 1, 1, 1000).outcome, LockOutcome::SystemError);
}

} // namespace
