// Stations as real processes on one data folder: letters, task conflicts, transactions, crashes.
#include "StationTestSupport.h"
#include "core/stations/LogUtilFile.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkstationIdentity.h"
#include "platform/win/PrivateProfile.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace fo::core;

namespace {

// Each reply ends in a newline and is flushed at once, because the child's stdout is a pipe and
// the parent's Child::readLine blocks until a whole line arrives.
void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Child: a station that claims a slot, answers "slot X", then obeys lines on its input:
// "reg <task>\t<conflicts>", "unreg <task>", "quit".
int stationChild(const QStringList& args)
{
    fo::core::BoundedStationWaiter waiter;
    TaskFile taskFile(args.at(0), waiter);
    taskFile.SetTaskCompany(QStringLiteral("ACME"));
    // The exit codes 2, 3 and 4 tell the parent which step failed, and the parent sees them
    // through finish or quit.
    if (!taskFile.InitTache())
        return 2;
    StationState state;
    state.dataFolder = args.at(0);
    WorkstationIdentity identity(state, taskFile);
    // The second argument is optional. With it, this station's name is recorded, which lets
    // another process's ParseTaskEntry turn slot letter A back into that name.
    if (args.size() > 1 && !identity.RegisterStation(args.at(1)))
        return 3;
    say(QStringLiteral("slot ") + QLatin1Char(taskFile.slotLetter()));
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 4;
    for (;;) {
        // chopped(1) drops the trailing newline that the parent always sends.
        const QString line = QString::fromUtf8(in.readLine()).chopped(1);
        if (line.startsWith(QLatin1String("reg "))) {
            // "reg 59=1234\t59=1234\t62=1234" gives the task "59=1234" and, rejoined with tabs,
            // the conflict list "59=1234\t62=1234".
            const QStringList parts = line.mid(4).split(QLatin1Char('\t'));
            const TaskRegistration r
                = taskFile.RegisterTask(parts.at(0), parts.mid(1).join(QLatin1Char('\t')));
            // A refusal carries, after "refused ", the 30-byte entry that blocked it; the parent
            // strips the prefix with mid(8).
            say(r.registered() ? QStringLiteral("ok") : QStringLiteral("refused ") + r.entry);
        } else if (line.startsWith(QLatin1String("unreg "))) {
            say(taskFile.UnregisterTask(line.mid(6)) ? QStringLiteral("ok") : QStringLiteral("failed"));
        } else {
            taskFile.ReleaseStationSlot();
            return 0;
        }
    }
}
FO_CHILD_MAIN(station, stationChild);

// Child: count transactions, each adding one to the number in a shared file.
int counterChild(const QStringList& args)
{
    fo::core::BoundedStationWaiter waiter;
    TaskFile taskFile(args.at(0), waiter);
    NoDatabaseTransactions db;
    StationTransactions tx(taskFile, db, waiter);
    // The arguments are the data folder, the counter file and the number of increments.
    const int count = args.at(2).toInt();
    for (int i = 0; i < count; ++i) {
        if (tx.BeginTransaction() != 0)
            return 2;
        QFile f(args.at(1));
        if (!f.open(QIODevice::ReadWrite))
            return 3;
        // This read-modify-write between Begin and Commit is only correct if no other process runs
        // the same span at the same time; the test's total detects any lost increment.
        const int value = f.readAll().trimmed().toInt();
        ::usleep(100); // widen the window a missing lock would leave open
        f.seek(0);
        // The value is padded with spaces to 12 bytes so each write covers whatever was there
        // before, and trimmed() on the next read drops the padding.
        f.write(QByteArray::number(value + 1).leftJustified(12, ' '));
        f.close();
        if (tx.CommitTransaction() != 0)
            return 4;
    }
    return 0;
}
FO_CHILD_MAIN(counter, counterChild);

// Child: a computer with its own identifier file identifies itself; prints its station number.
int identifyChild(const QStringList& args)
{
    fo::core::BoundedStationWaiter waiter;
    TaskFile taskFile(args.at(0), waiter);
    if (!taskFile.InitTache())
        return 2;
    StationState state;
    state.dataFolder = args.at(0);
    state.machineFolder = args.at(1);
    WorkstationIdentity identity(state, taskFile);
    // Each child gets its own machine folder, so the identifier file written here belongs to it
    // alone, while the data folder is shared by all children.
    if (!identity.WriteComputerIdentifier(args.at(2)) || !identity.IdentifyWorkstation(false, false))
        return 3;
    // Only the station number goes back to the parent, which collects the numbers in a set.
    say(state.stationNumber);
    return 0;
}
FO_CHILD_MAIN(identify, identifyChild);

// Runs this test binary again as a named child and talks to it line by line over its stdin and
// stdout.
class Child {
public:
    Child(const QString& name, const QStringList& args)
    {
        m_process.start(fotest::selfExecutable(), fotest::childArguments(name, args));
    }
    ~Child()
    {
        // Killing a child that is still running when a test ends keeps a failed assertion from
        // leaving behind a process that holds its slot in the shared folder.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QString readLine()
    {
        while (!m_process.canReadLine()) {
            // After 30 seconds without output the placeholder "<no answer>" is returned, so a hung
            // child fails the comparison instead of blocking the test.
            if (!m_process.waitForReadyRead(30000))
                return QStringLiteral("<no answer>");
        }
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }
    QString ask(const QString& line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        return readLine();
    }
    int quit()
    {
        m_process.write("quit\n");
        return finish();
    }
    int finish()
    {
        if (!m_process.waitForFinished(60000))
            return -1;
        // -1 means the child did not end within 60 seconds and -2 means it crashed; otherwise the
        // child's own return value is given.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    void killHard()
    {
        // The child gets no chance to release its slot or erase its entries, as when a station's
        // process dies.
        m_process.kill(); // SIGKILL
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

class StationProcessesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::FakeWaiting waiting;

    // position is 1-based, as in the task file checks: entryAt(512) reads the 30 bytes starting at
    // index 511.
    QByteArray entryAt(qint64 position) const
    {
        QFile f(dir.filePath(QStringLiteral("TacheRes.Dat")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().mid(position - 1, 30) : QByteArray();
    }
};

TEST_F(StationProcessesTest, TwoThenFourProcessesGetDistinctSlots)
{
    std::vector<std::unique_ptr<Child>> children;
    QStringList letters;
    for (int i = 0; i < 2; ++i)
        children.push_back(std::make_unique<Child>(QStringLiteral("station"), QStringList { dir.path() }));
    // Children may answer in any order, so the letters are sorted before they are compared.
    for (auto& c : children)
        letters << c->readLine();
    letters.sort();
    EXPECT_EQ(letters, (QStringList { QStringLiteral("slot A"), QStringLiteral("slot B") }));

    // The first two children stay alive, so slots A and B are still held when the next two start,
    // and those must get C and D.
    for (int i = 0; i < 2; ++i)
        children.push_back(std::make_unique<Child>(QStringLiteral("station"), QStringList { dir.path() }));
    for (std::size_t i = 2; i < children.size(); ++i)
        letters << children[i]->readLine();
    letters.sort();
    EXPECT_EQ(letters,
        (QStringList { QStringLiteral("slot A"), QStringLiteral("slot B"), QStringLiteral("slot C"),
            QStringLiteral("slot D") }));
    for (auto& c : children)
        EXPECT_EQ(c->quit(), 0);
}

TEST_F(StationProcessesTest, TaskOfOneProcessIsRefusedToAnotherUntilUnregistered)
{
    // a must answer before b starts, which makes their letters A and B certain.
    Child a(QStringLiteral("station"), { dir.path(), QStringLiteral("COMPTA") });
    ASSERT_EQ(a.readLine(), QStringLiteral("slot A"));
    Child b(QStringLiteral("station"), { dir.path(), QStringLiteral("CAISSE") });
    ASSERT_EQ(b.readLine(), QStringLiteral("slot B"));

    ASSERT_EQ(a.ask(QStringLiteral("reg 59=1234\t59=1234\t62=1234")), QStringLiteral("ok"));
    const QString refused = b.ask(QStringLiteral("reg 59=1234\t59=1234\t62=1234"));
    // The refusal quotes a's entry: the company padded to 8 bytes, the task padded to 21, then a's
    // letter A.
    EXPECT_EQ(refused, QStringLiteral("refused ACME    59=1234              A"));

    TaskFile reader(dir.path(), waiting.waiter);
    // mid(8) strips "refused ", and the letter A resolves to COMPTA, the name that child a
    // registered.
    const TaskEntryParts parts = reader.ParseTaskEntry(refused.mid(8));
    EXPECT_EQ(parts.task, QStringLiteral("59=1234"));
    EXPECT_EQ(parts.identifier, QStringLiteral("COMPTA"));

    // Once a drops its entry, the same request from b succeeds.
    ASSERT_EQ(a.ask(QStringLiteral("unreg 59=1234")), QStringLiteral("ok"));
    EXPECT_EQ(b.ask(QStringLiteral("reg 59=1234\t59=1234\t62=1234")), QStringLiteral("ok"));
    EXPECT_EQ(a.quit(), 0);
    EXPECT_EQ(b.quit(), 0);
}

TEST_F(StationProcessesTest, TransactionByteSerialisesFourProcesses)
{
    // Four processes of 200 increments each must total 800; any increment lost to an overlap would
    // leave less.
    const QString counterPath = dir.filePath(QStringLiteral("counter.txt"));
    {
        QFile f(counterPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0");
    }
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(std::make_unique<Child>(
            QStringLiteral("counter"), QStringList { dir.path(), counterPath, QStringLiteral("200") }));
    for (auto& c : children)
        EXPECT_EQ(c->finish(), 0);
    QFile f(counterPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed().toInt(), 800);
}

TEST_F(StationProcessesTest, KilledStationFreesItsSlotAndItsTask)
{
    TaskFile self(dir.path(), waiting.waiter);
    self.SetTaskCompany(QStringLiteral("ACME"));
    // This process initialises first, so it takes slot A and the victim must take B.
    ASSERT_TRUE(self.InitTache());
    ASSERT_EQ(self.slotLetter(), 'A');

    Child victim(QStringLiteral("station"), { dir.path(), QStringLiteral("CAISSE") });
    ASSERT_EQ(victim.readLine(), QStringLiteral("slot B"));
    // The victim holds task "X 3" under the pattern "X ", so any "X " task of ACME conflicts with
    // it.
    ASSERT_EQ(victim.ask(QStringLiteral("reg X 3\tX ")), QStringLiteral("ok"));
    EXPECT_EQ(self.slotState(2), TaskFile::SlotState::Live);
    EXPECT_EQ(self.RegisterTask(QStringLiteral("X 4"), QStringLiteral("X ")).status,
        TaskRegistration::Status::Conflict);

    // After SIGKILL the victim has released nothing itself, yet its slot must read Free and its
    // entry must no longer block.
    victim.killHard();
    EXPECT_EQ(self.slotState(2), TaskFile::SlotState::Free);
    EXPECT_TRUE(self.RegisterTask(QStringLiteral("X 4"), QStringLiteral("X ")).registered());
    // The new entry lands at 512, where the victim's entry was, and carries this station's letter.
    EXPECT_EQ(entryAt(512), QByteArray("ACME    X 4                  A"));

    StationState state;
    state.dataFolder = dir.path();
    WorkstationIdentity identity(state, self);
    // The victim's registered name is gone as well: CAISSE is not connected and slot 2 has no
    // identifier.
    EXPECT_FALSE(identity.IsStationConnected(QStringLiteral("CAISSE")));
    EXPECT_EQ(LogUtilFile(dir.path()).identifier(2), QString());
}

TEST_F(StationProcessesTest, ComputersStartedTogetherGetDistinctStationNumbers)
{
    // Separate machine folders stand for separate computers that start at the same moment on one
    // data folder.
    QTemporaryDir machines;
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < 4; ++i) {
        const QString machine = machines.filePath(QString::number(i));
        children.push_back(std::make_unique<Child>(QStringLiteral("identify"),
            QStringList { dir.path(), machine, QStringLiteral("POSTE%1").arg(i) }));
    }
    QSet<QString> numbers;
    for (auto& c : children)
        numbers.insert(c->readLine());
    for (auto& c : children)
        EXPECT_EQ(c->finish(), 0);
    // Four distinct numbers from 00 to 03 mean that no two computers were given the same one.
    EXPECT_EQ(numbers,
        (QSet<QString> {
            QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03") }));
    // The shared profile must hold a distinct name in its "Réseau" section under each of the four
    // numbers.
    fo::win::PrivateProfile profile(dir.filePath(QStringLiteral("Vestrel.ini")));
    QSet<QString> names;
    for (int n = 0; n < 4; ++n)
        names.insert(profile.read(QStringLiteral("Réseau"), StationNumbers::numberText(n)));
    EXPECT_EQ(names.size(), 4);
}

} // namespace
