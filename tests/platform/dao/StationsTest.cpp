// Several stations on one file: real processes change, delete and lock rows under each other.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace daotest {

namespace {

// How long the program's callers wait for other stations' locks before giving up.
constexpr int kStationWaitMs = 120000;

bool waitForFile(const QString& path, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// args: database, action, row number, folder for signals
int stationMain(const QStringList& args)
{
    try {
        Workspace ws;
        auto db = ws.OpenDatabase(args[0]);
        const QString action = args[1];
        const int row = args[2].toInt();
        auto rs = db->OpenRecordset("Echeance", dbOpenTable);
        rs->setIndex("NumEch");
        if (action == "change" || action == "delete") {
            rs->Seek("=", row);
            if (action == "delete") {
                rs->Delete();
            } else {
                rs->Edit();
                rs->setValue("Code", Variant("other"));
                rs->Update();
            }
            return 0;
        }
        if (action == "hold") {
            // Holds the file for writing inside a transaction until told to let go.
            ws.BeginTrans();
            rs->Seek("=", row);
            rs->Edit();
            rs->setValue("Code", Variant("held"));
            rs->Update();
            touch(args[3] + "/locked");
            if (!waitForFile(args[3] + "/release"))
                return 3;
            ws.CommitTrans();
            return 0;
        }
    } catch (const fo::vb::RuntimeError& e) {
        return e.number() % 256;
    }
    return 2;
}

FO_CHILD_MAIN(dao_station, stationMain);

// args: database, folder for signals, station letter. Commits small transactions until told to
// stop; its own lock conflicts with the other writers are retried, as the callers' loops do.
int writerMain(const QStringList& args)
{
    Workspace ws;
    auto db = ws.OpenDatabase(args[0]);
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    int commits = 0;
    while (!QFile::exists(args[1] + "/stop")) {
        try {
            ws.BeginTrans();
            for (int i = 0; i < 5; ++i) {
                rs->AddNew();
                rs->setValue("Code", Variant(args[2]));
                rs->Update();
            }
            ws.CommitTrans();
            if (++commits == 1)
                touch(args[1] + "/writing" + args[2]);
        } catch (const fo::vb::RuntimeError&) {
            if (ws.transactionLevel() > 0)
                ws.Rollback();
        }
    }
    return commits > 0 ? 0 : 1;
}

FO_CHILD_MAIN(dao_writer, writerMain);

// args: database, times. Opens and closes the file; the exit code counts the failures. An opening
// must wait out the commits it meets for the engine's whole commit wait: refused sooner, it gave
// up early. Refused after that wait, the writers kept the file locked longer (a loaded machine
// leaves a writer holding its lock off the processor): tried again, as the program's callers do
// with a lock conflict, for up to their wait for other stations.
int openerMain(const QStringList& args)
{
    Workspace ws;
    int failures = 0;
    for (int i = 0; i < args[1].toInt(); ++i) {
        QElapsedTimer opening;
        opening.start();
        for (;;) {
            QElapsedTimer attempt;
            attempt.start();
            const auto waitsBefore = fo::dao::Connection::waitsForOtherStations();
            try {
                auto db = ws.OpenDatabase(args[0]);
                db->Close();
                break;
            } catch (const fo::vb::RuntimeError& e) {
                const bool waitedFully = e.number() == err::TableInUse
                    && fo::dao::Connection::waitsForOtherStations().runOut > waitsBefore.runOut;
                if (waitedFully && opening.elapsed() < kStationWaitMs)
                    continue;
                if (++failures == 1)
                    fprintf(stderr, "open failed: %d after %lld ms\n", e.number(), static_cast<long long>(attempt.elapsed()));
                break;
            }
        }
    }
    return std::min(failures, 255);
}

FO_CHILD_MAIN(dao_opener, openerMain);

int runStation(const QStringList& args)
{
    QProcess p;
    p.start(fotest::selfExecutable(), fotest::childArguments("dao_station", args));
    p.waitForFinished(30000);
    return p.exitCode();
}

} // namespace

class StationsTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        ws->BeginTrans();
        for (int i = 1; i <= 4; ++i)
            addDueDate("C", "own", i);
        ws->CommitTrans();
        rs = db->OpenRecordset("Echeance", dbOpenTable);
        rs->setIndex("NumEch");
    }
    QString codeOf(int row)
    {
        auto check = db->OpenRecordset(QStringLiteral("SELECT Code FROM Echeance WHERE NumEch = %1").arg(row), dbOpenSnapshot);
        return check->isEOF() ? QStringLiteral("<none>") : check->value(0).toString();
    }
    std::unique_ptr<Recordset> rs;
};

TEST_F(StationsTest, ChangedOrDeletedByAnotherStationSinceRead)
{
    rs->Seek("=", 1);
    rs->Edit();
    rs->setValue("Code", Variant("mine"));
    ASSERT_EQ(runStation({path("Vestrel.mdb"), "change", "1"}), 0);
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DuplicateKey);
    EXPECT_EQ(codeOf(1), "other"); // the other station's write is kept
    // Read again, the edit goes through.
    rs->CancelUpdate();
    rs->Move(0);
    rs->Edit();
    rs->setValue("Code", Variant("mine"));
    rs->Update();
    EXPECT_EQ(codeOf(1), "mine");

    rs->Seek("=", 2);
    rs->Edit();
    ASSERT_EQ(runStation({path("Vestrel.mdb"), "delete", "2"}), 0);
    rs->setValue("Code", Variant("mine"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::RecordDeleted);
    rs->CancelUpdate();
    EXPECT_EQ(errorOf([&] { rs->Move(0); }), err::RecordDeleted);
    rs->Seek("=", 3);
    EXPECT_EQ(errorOf([&] { rs->Delete(); }), 0);
    EXPECT_EQ(codeOf(2), "<none>");
}

TEST_F(StationsTest, LockHeldByAnotherStationThenReleased)
{
    QProcess holder;
    holder.start(fotest::selfExecutable(), fotest::childArguments("dao_station", {path("Vestrel.mdb"), "hold", "4", dir.path()}));
    ASSERT_TRUE(waitForFile(dir.filePath("locked")));
    // Reading goes on while the other station writes.
    rs->Seek("=", 3);
    EXPECT_EQ(rs->value("Code").toString(), "own");
    rs->Edit();
    rs->setValue("Code", Variant("mine"));
    const int locked = errorOf([&] { rs->Update(); });
    EXPECT_EQ(locked, err::RecordLockedByUser);
    ws->BeginTrans();
    rs->Seek("=", 1);
    EXPECT_EQ(errorOf([&] { rs->Edit(); }), err::RecordLockedByUser);
    ws->Rollback();
    touch(dir.filePath("release"));
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
    // The retry of the same update succeeds, and both stations' writes are there.
    rs->Seek("=", 3);
    rs->Edit();
    rs->setValue("Code", Variant("mine"));
    rs->Update();
    EXPECT_EQ(codeOf(3), "mine");
    EXPECT_EQ(codeOf(4), "held");
}

TEST_F(StationsTest, OpeningWhileOtherStationsCommit)
{
    rs.reset();
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* letter : {"A", "B", "C", "D"}) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(fotest::selfExecutable(),
                              fotest::childArguments("dao_writer", {path("Vestrel.mdb"), dir.path(), letter}));
    }
    for (const char* letter : {"A", "B", "C", "D"})
        ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("writing") + letter), kStationWaitMs));
    QProcess opener;
    opener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener.start(fotest::selfExecutable(), fotest::childArguments("dao_opener", {path("Vestrel.mdb"), "300"}));
    ASSERT_TRUE(opener.waitForFinished(2 * kStationWaitMs));
    touch(dir.filePath("stop"));
    for (auto& w : writers) {
        ASSERT_TRUE(w->waitForFinished(30000));
        EXPECT_EQ(w->exitCode(), 0);
    }
    EXPECT_EQ(opener.exitCode(), 0) << "failed openings";
}

} // namespace daotest
