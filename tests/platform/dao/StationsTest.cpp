// Several stations on one file: real processes change, delete and lock rows under each other.
#include "DaoFixture.h"

#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace daotest {

namespace {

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

} // namespace daotest
