// The database helpers against another station as a real process on the same database file:
// record conflicts, locks held briefly and for too long, and concurrent increments.
#include "ErrorTestSupport.h"
#include "StationTestSupport.h"
#include "core/data/DataAccess.h"
#include "core/data/DatabaseTransactions.h"
#include "core/stations/StationWaitDialog.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fo::core;
using namespace fo::dao;
using fo::vb::Variant;

namespace {

TableDef counterTable()
{
    TableDef t;
    t.Name = QStringLiteral("Compteur");
    t.Fields.push_back(Field(QStringLiteral("Id"), dbLong));
    t.Fields.push_back(Field(QStringLiteral("Valeur"), dbLong));
    Index pk;
    pk.Name = QStringLiteral("Id");
    pk.Fields = Index::parseFields(QStringLiteral("Id"));
    pk.Primary = true;
    pk.Unique = true;
    t.Indexes.push_back(pk);
    return t;
}

// Writes one line and flushes at once, because the parent's tell() waits for a whole line and
// reports "no answer" after 10 seconds if it never arrives.
void tellParent(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Puts a fresh recordset on the row with the given Id through the primary index named "Id" that
// counterTable declares; every caller here asks only for ids 1 or 2, which SetUp inserts.
std::unique_ptr<Recordset> openRow(Database& db, int id)
{
    std::unique_ptr<Recordset> rs = db.OpenRecordset(QStringLiteral("Compteur"));
    rs->setIndex(QStringLiteral("Id"));
    rs->Seek(QStringLiteral("="), id);
    return rs;
}

// Child: another station obeying lines: "lock <id>" (an edit inside an open transaction holds the
// file), "lockfor <id> <ms>" (the same, given back after ms), "release", "set <id> <value>",
// "delete <id>", "quit".
int dbStationChild(const QStringList& args)
{
    Workspace ws;
    std::shared_ptr<Database> db = ws.OpenDatabase(args.at(0));
    // Keeps the edited recordset alive between commands so the edit made by "lock" lasts until
    // "release"; both "release" and "lockfor" reset it before rolling the transaction back.
    std::unique_ptr<Recordset> held;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 4;
    for (;;) {
        // Each command is one space-separated line; a closed stdin reads as an empty line, whose
        // first word matches no command, so the child returns 0 just as for "quit".
        const QStringList cmd = QString::fromUtf8(in.readLine()).trimmed().split(QLatin1Char(' '));
        try {
            if (cmd[0] == QLatin1String("lock") || cmd[0] == QLatin1String("lockfor")) {
                // The transaction is begun before the edit so that, as the header says, the file
                // stays held after this command ends, until "release" or the lockfor delay rolls
                // it back.
                ws.BeginTrans();
                held = openRow(*db, cmd[1].toInt());
                held->Edit();
                // "locked" is sent before the lockfor sleep, so the parent's tell() returns at
                // once and its own write meets the lock while this child is still asleep; nothing
                // is sent when the lock is given back.
                tellParent(QStringLiteral("locked"));
                if (cmd[0] == QLatin1String("lockfor")) {
                    ::usleep(useconds_t(cmd[2].toInt()) * 1000);
                    held.reset();
                    ws.Rollback();
                }
            } else if (cmd[0] == QLatin1String("release")) {
                held.reset();
                ws.Rollback();
                tellParent(QStringLiteral("released"));
            } else if (cmd[0] == QLatin1String("set")) {
                std::unique_ptr<Recordset> rs = openRow(*db, cmd[1].toInt());
                rs->Edit();
                rs->setValue(QStringLiteral("Valeur"), Variant(cmd[2].toInt()));
                rs->Update();
                tellParent(QStringLiteral("ok"));
            } else if (cmd[0] == QLatin1String("delete")) {
                openRow(*db, cmd[1].toInt())->Delete();
                tellParent(QStringLiteral("ok"));
            } else {
                return 0;
            }
        } catch (const fo::vb::RuntimeError& e) {
            // Engine errors become an "error <number>" reply instead of ending the child, so the
            // parent still gets one line per command and the loop goes on reading commands.
            tellParent(QStringLiteral("error %1").arg(e.number()));
        }
    }
}
FO_CHILD_MAIN(dbStation, dbStationChild);

// Child: adds 1 to the counter row count times, each under EditRecord and UpdateAndCommit.
// The exit code is the number of failed writes.
int incrementChild(const QStringList& args)
{
    Workspace ws;
    // Points the helpers at this process's own workspace, as the fixture does in its process,
    // before EditRecord or UpdateAndCommit run.
    dataAccessSettings().workspace = &ws;
    std::shared_ptr<Database> db;
    std::unique_ptr<Recordset> rs;
    // Opening reads the catalogue, which a commit of the other station may hold for an instant.
    for (int attempt = 0; !rs; ++attempt) {
        try {
            db = OpenDatabase(args.at(0));
            rs = openRow(*db, 1);
        } catch (const fo::vb::RuntimeError&) {
            if (attempt == 1000)
                return 100;
            ::usleep(1000);
        }
    }
    int failures = 0;
    for (int i = 0, n = args.at(1).toInt(); i < n; ++i) {
        // A refused edit counts as one failure and skips that increment without retrying it, so
        // any refusal makes the exit code non-zero and the final total short.
        if (EditRecord(*rs) != 0) {
            ++failures;
            continue;
        }
        // The value read after EditRecord is the one incremented, so each child must see the
        // other's committed writes; a lost update would leave row 1 below 2 * Each.
        rs->setValue(QStringLiteral("Valeur"), Variant(rs->value(QStringLiteral("Valeur")).toLong() + 1));
        // UpdateAndCommit yields 0 on success and 1 on failure in these tests, so adding it makes
        // the exit code the count of failed writes.
        failures += UpdateAndCommit(*rs);
    }
    rs.reset();
    CloseDatabase(db);
    return failures;
}
FO_CHILD_MAIN(dbIncrement, incrementChild);

class DataAccessProcessesTest : public ::testing::Test {
protected:
    // Each test gets a new file holding rows 1 and 2 at 0, then the helpers are given this
    // workspace and the fake-clock waiter; the tests compare their results against these starting
    // zeros.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Vestrel.mdb"));
        db = ws.CreateDatabase(path);
        db->appendTableDef(counterTable());
        std::unique_ptr<Recordset> rs = db->OpenRecordset(QStringLiteral("Compteur"));
        for (int id : { 1, 2 }) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Id"), Variant(id));
            rs->setValue(QStringLiteral("Valeur"), Variant(0));
            rs->Update();
        }
        dataAccessSettings().workspace = &ws;
        dataAccessSettings().waiter = &fakeWaiter;
    }
    void TearDown() override
    {
        // A station child still running is told to quit and given up to 10 seconds to end before
        // the settings are cleared and the database is closed.
        if (child.state() != QProcess::NotRunning) {
            child.write("quit\n");
            child.waitForFinished(10000);
        }
        dataAccessSettings().workspace = nullptr;
        dataAccessSettings().waiter = nullptr;
        CloseDatabase(db);
    }

    void startStation()
    {
        child.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("dbStation"), { path }));
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    // Sends one command and waits up to 10 seconds per read for a full reply line; "no answer"
    // never equals an expected reply, so a silent child fails the ASSERT_EQ instead of blocking
    // the test.
    QString tell(const QString& line)
    {
        child.write((line + QLatin1Char('\n')).toUtf8());
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(10000))
                return QStringLiteral("no answer");
        }
        return QString::fromUtf8(child.readLine()).trimmed();
    }
    int value(int id) { return openRow(*db, id)->value(QStringLiteral("Valeur")).toLong(); }

    QTemporaryDir dir;
    QString path;
    Workspace ws;
    std::shared_ptr<Database> db;
    QProcess child;
    fotest::FakeClock fakeClock;
    // The waiter is driven by fakeClock, so the 120-second default delay passes without real
    // waiting; LockHeldBrieflyIsRetriedToSuccess swaps in a waiter on the real clock.
    StationWaitDialog fakeWaiter { fakeClock, 1000 };
    fotest::RecordedErrorServices services;
};

TEST_F(DataAccessProcessesTest, ChangedAndDeletedRecordsGiveTheirMessages)
{
    startStation();
    std::unique_ptr<Recordset> rs = openRow(*db, 1);
    rs->Edit();
    rs->setValue(QStringLiteral("Valeur"), Variant(10));
    ASSERT_EQ(tell(QStringLiteral("set 1 5")), QStringLiteral("ok"));
    // The other station wrote row 1 after this Edit began, so the write is refused (1) and the row
    // keeps the station's 5, giving the first of the two expected messages.
    EXPECT_EQ(UpdateRecord(*rs), 1);
    EXPECT_EQ(value(1), 5);

    // Re-reading the row lets the next Edit start from current data, so the second refusal comes
    // only from the other station's delete.
    RefreshCurrentRecord(*rs);
    rs->Edit();
    rs->setValue(QStringLiteral("Valeur"), Variant(11));
    ASSERT_EQ(tell(QStringLiteral("delete 1")), QStringLiteral("ok"));
    EXPECT_EQ(UpdateRecord(*rs), 1);
    EXPECT_EQ(services.messages,
        (QStringList { QStringLiteral("!# Les données ont été mises à jour par une autre tâche.|Mise à jour"),
            QStringLiteral(
                "!#Les données à mettre à jour@ ont été effacées par une autre tâche.|Mise à jour") }));

    // Silent: the same results without a word.
    services.messages.clear();
    std::unique_ptr<Recordset> two = openRow(*db, 2);
    two->Edit();
    ASSERT_EQ(tell(QStringLiteral("set 2 3")), QStringLiteral("ok"));
    // With silent set, the refusal is not shown but recorded in lastRefusedWrite, with the number
    // and text the test checks below.
    EXPECT_EQ(UpdateRecord(*two, true), 1);
    EXPECT_EQ(lastRefusedWrite().number, 3022);
    EXPECT_EQ(lastRefusedWrite().text, QStringLiteral("Les données ont été mises à jour par une autre tâche."));
    // A record the other station has just deleted counts as deleted.
    RefreshCurrentRecord(*two);
    ASSERT_EQ(tell(QStringLiteral("delete 2")), QStringLiteral("ok"));
    // A delete that meets a row the other station already removed returns 0, as though it had
    // succeeded, and shows nothing.
    EXPECT_EQ(DeleteRecord(*two), 0);
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_TRUE(services.systemMessages.isEmpty());
}

TEST_F(DataAccessProcessesTest, LockHeldBrieflyIsRetriedToSuccess)
{
    StationWaitDialog realWaiter; // the real clock: the other station gives the lock back in 300 ms
    dataAccessSettings().waiter = &realWaiter;
    // While it retries, the wait shows StationWaitDialog::waitText() as the status (see
    // WaitDecisionTest), so the last check proves the earlier status is put back after success.
    services.status = QStringLiteral("F4 : Recherche tiers");
    startStation();
    ASSERT_EQ(tell(QStringLiteral("lockfor 1 300")), QStringLiteral("locked"));
    std::unique_ptr<Recordset> rs = openRow(*db, 1);
    rs->Edit();
    rs->setValue(QStringLiteral("Valeur"), Variant(42));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(UpdateRecord(*rs), 0);
    // At least 100 ms elapsed shows the write waited for the lock instead of going through at
    // once; the child keeps the lock for 300 ms after answering.
    EXPECT_GE(timer.elapsed(), 100);
    EXPECT_EQ(value(1), 42);
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_EQ(services.status, QStringLiteral("F4 : Recherche tiers"));
}

TEST_F(DataAccessProcessesTest, LockHeldPastTheDelayFails)
{
    startStation();
    ASSERT_EQ(tell(QStringLiteral("lock 1")), QStringLiteral("locked"));
    std::unique_ptr<Recordset> rs = openRow(*db, 1);
    rs->Edit();
    rs->setValue(QStringLiteral("Valeur"), Variant(7));
    // The default delay: given up after 120 seconds (of the fake clock) without a word.
    EXPECT_EQ(UpdateRecord(*rs), 1);
    EXPECT_GE(fakeClock.now, 1'000'000 + 120'000);
    EXPECT_TRUE(services.messages.isEmpty());
    // Another delay asks; "Interrompre" gives up.
    services.answers = { 2 };
    // A delay of 30 instead of the default makes the wait ask; answer 2 picks "Interrompre", a
    // second message announces the interruption, and row 1 keeps its 0.
    EXPECT_EQ(UpdateRecord(*rs, false, 30), 1);
    ASSERT_EQ(services.messages.size(), 2);
    EXPECT_TRUE(services.messages[0].endsWith(QStringLiteral("|Réseau|+&Attendre;-&Interrompre")));
    EXPECT_TRUE(services.messages[1].startsWith(QStringLiteral("!#Le traitement va être interrompu.")));
    EXPECT_EQ(value(1), 0);
    // Once the lock is given back the pending edit goes through.
    ASSERT_EQ(tell(QStringLiteral("release")), QStringLiteral("released"));
    // The edit begun before is still pending on rs, so after release the same recordset writes 7
    // without a new Edit.
    EXPECT_EQ(UpdateRecord(*rs), 0);
    EXPECT_EQ(value(1), 7);
}

TEST_F(DataAccessProcessesTest, TwoStationsIncrementingLoseNothing)
{
    // Two children of 40 increments each, so a final value of 80 proves no increment was lost or
    // failed.
    constexpr int Each = 40;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("dbIncrement"), { path, QString::number(Each) }));
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        // Standard error is printed only when the check fails, so a child that crashed shows its
        // output.
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(value(1), 2 * Each);
}

} // namespace
