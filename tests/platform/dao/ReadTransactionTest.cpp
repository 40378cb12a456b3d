// A read transaction on the program's connection: writes of its own during it keep the
// transactions their callers opened, and nothing of it outlives its scope.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace daotest {

class ReadTransactionTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        addDueDate("C", "a", 1);
        addDueDate("C", "b", 2);
        other = station.OpenDatabase(path("Vestrel.mdb"));
    }
    long rows(Database& d)
    {
        auto rs = d.OpenRecordset("SELECT NumEch FROM Echeance", dbOpenSnapshot);
        if (!rs->isEOF())
            rs->MoveLast();
        return rs->RecordCount();
    }
    int otherAdds()
    {
        return errorOf([&] { other->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')"); });
    }
    // The other station tries its commit again, as its transactions do, for up to 1.5 s.
    static std::thread commitRetries(Workspace& second, std::atomic<int>& commit)
    {
        return std::thread([&second, &commit] {
            QElapsedTimer waited;
            waited.start();
            int e = 0;
            do {
                QThread::msleep(5);
                e = errorOf([&] { second.CommitTrans(); });
            } while (e != 0 && waited.elapsed() < 1500);
            commit = e;
        });
    }
    Workspace station;
    std::shared_ptr<Database> other;
};

// The workspace's transaction opened while a read is going on, a recordset of the read still
// half read: its BEGIN succeeds, its rollback undoes its rows, its commit keeps them.
TEST_F(ReadTransactionTest, AWorkspaceTransactionOpenedDuringAReadIsItsOwn)
{
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        const long before = rows(*other);
        Connection& c = db->connection();
        ReadScope read(c);
        auto half = db->OpenRecordset("SELECT NumEch FROM Echeance ORDER BY NumEch", dbOpenSnapshot);
        ASSERT_FALSE(half->isEOF());
        ASSERT_EQ(errorOf([&] { ws->BeginTrans(); }), 0);
        EXPECT_TRUE(c.inTransaction());
        db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'x')");
        read.renew(); // a batch starting inside the caller's transaction opens no read
        EXPECT_FALSE(c.reading());
        db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'y')");
        if (commit)
            ws->CommitTrans();
        else
            ws->Rollback();
        EXPECT_FALSE(c.inTransaction());
        half->MoveNext();
        EXPECT_FALSE(half->isEOF()) << "the recordset of the read goes on";
        EXPECT_EQ(rows(*other), before + (commit ? 2 : 0));
    }
}

// A savepoint of the program's own SQL and a statement kept from before the read: each write
// ends the read first, lands in the savepoint it was run in, and is undone with it.
TEST_F(ReadTransactionTest, WritesDuringAReadLandInTheirOwnTransactions)
{
    Connection& c = db->connection();
    Stmt kept = c.prepareKept(
        QString("INSERT INTO %1.Echeance (TypeTiers, Code) VALUES ('C', 'k')").arg(db->schema()), LockContext::Write);
    {
        ReadScope read(c);
        EXPECT_EQ(rows(*db), 2);
        kept.step();
        EXPECT_FALSE(c.reading());
        EXPECT_EQ(rows(*other), 3) << "committed at once";
        read.renew();
        EXPECT_EQ(rows(*db), 3);
        kept.reset();
        kept.step(); // the same kept statement stepped again in a new read
        EXPECT_FALSE(c.reading());
        EXPECT_EQ(rows(*other), 4);
        read.renew();
        EXPECT_EQ(rows(*db), 4);
        c.exec("SAVEPOINT mine");
        EXPECT_FALSE(c.reading());
        c.exec(QString("INSERT INTO %1.Echeance (TypeTiers, Code) VALUES ('C', 's')").arg(db->schema()));
        read.renew(); // a batch starting inside the savepoint opens no read
        c.exec("ROLLBACK TO mine; RELEASE mine");
        EXPECT_EQ(rows(*other), 4) << "the savepoint's row went with it";
    }
    EXPECT_FALSE(c.reading());
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(otherAdds(), 0);
}

// A transaction's opening kept from before a read and stepped during it (its statement writes
// nothing itself): it opens the caller's transaction, not one nested in the read, and what is
// written in it is undone with it.
TEST_F(ReadTransactionTest, ATransactionOpeningKeptFromBeforeAReadIsTheCallersOwn)
{
    const struct {
        const char* open;
        const char* undo;
    } cases[] = {{"BEGIN", "ROLLBACK"}, {"SAVEPOINT mine", "ROLLBACK TO mine; RELEASE mine"}};
    Connection& c = db->connection();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.open);
        Stmt opening = c.prepareKept(t.open, LockContext::Write);
        ReadScope read(c);
        EXPECT_EQ(rows(*db), 2);
        EXPECT_EQ(errorOf([&] { opening.step(); }), 0);
        EXPECT_FALSE(c.reading());
        c.exec(QString("INSERT INTO %1.Echeance (TypeTiers, Code) VALUES ('C', 'x')").arg(db->schema()));
        EXPECT_EQ(errorOf([&] { c.exec(t.undo); }), 0);
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(rows(*other), 2) << "the row went with the caller's transaction";
    }
}

// A read given up by an error, and the connection's file closed during a read: no lock stays.
TEST_F(ReadTransactionTest, AReadEndedByAnErrorLeavesNoLock)
{
    Connection& c = db->connection();
    try {
        ReadScope read(c);
        EXPECT_EQ(rows(*db), 2);
        EXPECT_NE(otherAdds(), 0);
        throw std::runtime_error("stopped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(c.reading());
    EXPECT_EQ(otherAdds(), 0);
    // A recordset of the read kept half read after it, as a report's last batch.
    std::unique_ptr<Recordset> kept;
    {
        ReadScope read(c);
        kept = db->OpenRecordset("SELECT NumEch FROM Echeance ORDER BY NumEch", dbOpenSnapshot);
        ASSERT_FALSE(kept->isEOF());
    }
    EXPECT_EQ(otherAdds(), 0);
    kept->MoveNext();
    EXPECT_FALSE(kept->isEOF());
}

// A row read for an edit inside a read, the read ended, then changed by another station: the
// update still sees the other station's change.
TEST_F(ReadTransactionTest, AnEditReadInAReadStillSeesAnotherStationsChange)
{
    Connection& c = db->connection();
    ReadScope read(c);
    auto rs = db->OpenRecordset("SELECT * FROM Echeance WHERE Code = 'a'", dbOpenDynaset);
    rs->Edit();
    read.renew();
    other->Execute("UPDATE Echeance SET Numero = 9 WHERE Code = 'a'");
    rs->setValue("Numero", Variant(int16_t(5)));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DuplicateKey) << "changed by another task";
    EXPECT_FALSE(c.reading());
    auto check = other->OpenRecordset("SELECT Numero FROM Echeance WHERE Code = 'a'", dbOpenSnapshot);
    EXPECT_EQ(check->value("Numero").toLong(), 9);
}

// Another station commits across two files while a read holds the first: the read's next file
// does not wait on the other station's commit that waits on the read.
TEST_F(ReadTransactionTest, AReadMeetingACommitAcrossTwoFilesGivesWay)
{
    auto mine = ws->CreateDatabase(path("Gestion.mdb"));
    TableDef t;
    t.Name = "Solde";
    t.Fields = {Field("Code", dbText, 8)};
    mine->appendTableDef(t);
    Workspace second; // the second file first
    auto theirs = second.OpenDatabase(path("Gestion.mdb"));
    auto theirDue = second.OpenDatabase(path("Vestrel.mdb"));
    Connection& c = db->connection();
    ReadScope read(c);
    EXPECT_EQ(rows(*db), 2);
    second.BeginTrans();
    theirs->Execute("INSERT INTO Solde (Code) VALUES ('g')");
    theirDue->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')");
    ASSERT_NE(errorOf([&] { second.CommitTrans(); }), 0) << "the read holds the first file";
    // The other station tries again, as its transactions do, while this station reads on.
    std::atomic<int> commit{-1};
    std::thread retries = commitRetries(second, commit);
    const int readSecond = errorOf([&] { mine->OpenRecordset("SELECT Code FROM Solde", dbOpenSnapshot)->isEOF(); });
    retries.join();
    EXPECT_EQ(readSecond, 0);
    EXPECT_EQ(commit, 0);
    EXPECT_EQ(rows(*db), 3);
}

// Another station adds a table or a field, then commits across two files while a read holds
// the second: a statement of the read that names what was added checks the schema against the
// first file, locked by that commit. The read gives way, waits for the commit, and then sees the
// addition instead of failing on a name it does not know yet; a statement kept by a recordset
// (a seek's, an addition's read back) as well as one borrowed for a single use.
TEST_F(ReadTransactionTest, AStatementPreparedDuringAReadMeetingASchemaChangeGivesWay)
{
    const struct {
        const char* name;
        bool table; // else a field of "Solde"
        const char* select; // %1: the file's schema
        qint64 seen; // once the other station committed
    } cases[] = {{"table", true, "SELECT count(*) FROM %1.Cloture", 0},
                 {"field", false, "SELECT count(*) FROM %1.Solde WHERE Note IS NULL", 1}};
    for (const bool kept : {false, true})
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SCOPED_TRACE(kept ? "kept" : "borrowed");
        const QString file = path(QStringLiteral("Gestion-%1-%2.mdb").arg(t.name, kept ? "kept" : "borrowed"));
        auto mine = ws->CreateDatabase(file);
        TableDef solde;
        solde.Name = "Solde";
        solde.Fields = {Field("Code", dbText, 8)};
        mine->appendTableDef(solde);
        Workspace second; // the first file first
        auto theirs = second.OpenDatabase(file);
        auto theirDue = second.OpenDatabase(path("Vestrel.mdb"));
        Connection& c = db->connection();
        ReadScope read(c);
        EXPECT_EQ(rows(*db), 2);
        if (t.table) {
            TableDef added;
            added.Name = "Cloture";
            added.Fields = {Field("Code", dbText, 8)};
            theirs->appendTableDef(added);
        } else {
            theirs->appendField("Solde", Field("Note", dbText, 8));
        }
        second.BeginTrans();
        theirs->Execute("INSERT INTO Solde (Code) VALUES ('g')");
        theirDue->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')");
        ASSERT_NE(errorOf([&] { second.CommitTrans(); }), 0) << "the read holds the second file";
        std::atomic<int> commit{-1};
        std::thread retries = commitRetries(second, commit);
        qint64 seen = -1;
        const int readAdded = errorOf([&] {
            const QString sql = QString::fromLatin1(t.select).arg(mine->schema());
            Stmt s = kept ? c.prepareKept(sql) : c.prepare(sql);
            if (s.step())
                seen = s.columnInt(0);
        });
        retries.join();
        EXPECT_EQ(readAdded, 0);
        EXPECT_EQ(seen, t.seen);
        EXPECT_EQ(commit, 0);
        EXPECT_EQ(rows(*db), 3) << "the other station's commit";
        db->Execute("DELETE FROM Echeance WHERE Code = 'o'");
        second.Close();
        mine->Close();
    }
}

// A read that gave way to another station's commit across two files (a statement's step meeting
// it, or a preparation meeting a change of schema) takes its transaction again: the rest of its
// batch reads one state of the files and keeps other stations' commits out until it ends.
TEST_F(ReadTransactionTest, AReadThatGaveWayTakesItsTransactionAgain)
{
    for (const bool schemaChange : {false, true}) {
        SCOPED_TRACE(schemaChange ? "preparation meeting a change of schema" : "step meeting a commit");
        const QString file = path(QStringLiteral("Gestion-%1.mdb").arg(schemaChange));
        auto mine = ws->CreateDatabase(file);
        TableDef solde;
        solde.Name = "Solde";
        solde.Fields = {Field("Code", dbText, 8)};
        mine->appendTableDef(solde);
        Workspace second; // the ledger first
        auto theirs = second.OpenDatabase(file);
        auto theirDue = second.OpenDatabase(path("Vestrel.mdb"));
        Connection& c = db->connection();
        {
            ReadScope read(c);
            EXPECT_EQ(rows(*db), 2);
            if (schemaChange)
                theirs->appendField("Solde", Field("Note", dbText, 8));
            second.BeginTrans();
            theirs->Execute("INSERT INTO Solde (Code) VALUES ('g')");
            theirDue->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')");
            ASSERT_NE(errorOf([&] { second.CommitTrans(); }), 0) << "the read holds the due dates";
            std::atomic<int> commit{-1};
            std::thread retries = commitRetries(second, commit);
            qint64 seen = -1;
            const int readLedger = errorOf([&] {
                Stmt s = c.prepare(QString::fromLatin1(schemaChange ? "SELECT count(*) FROM %1.Solde WHERE Note IS NULL"
                                                                    : "SELECT count(*) FROM %1.Solde")
                                       .arg(mine->schema()));
                if (s.step())
                    seen = s.columnInt(0);
            });
            retries.join();
            EXPECT_EQ(readLedger, 0);
            EXPECT_EQ(seen, 1);
            EXPECT_EQ(commit, 0);
            EXPECT_TRUE(c.reading());
            EXPECT_EQ(rows(*db), 3) << "the other station's commit, read after it";
            EXPECT_NE(otherAdds(), 0) << "kept out until the read ends";
            EXPECT_EQ(rows(*db), 3);
        }
        EXPECT_EQ(otherAdds(), 0);
        EXPECT_EQ(rows(*db), 4);
        db->Execute("DELETE FROM Echeance WHERE Code = 'o'");
        second.Close();
        mine->Close();
    }
}

// Before a wait for the user every read of the thread ends: a message left on screen must not
// keep other stations from committing.
TEST_F(ReadTransactionTest, EveryReadOfTheThreadEndsBeforeAWaitForTheUser)
{
    Workspace second;
    auto more = second.OpenDatabase(path("Vestrel.mdb"));
    ReadScope read(db->connection());
    ReadScope read2(more->connection());
    EXPECT_EQ(rows(*db), 2);
    EXPECT_EQ(rows(*more), 2);
    EXPECT_NE(otherAdds(), 0) << "the reads hold their locks";
    Connection::endReadsOfThisThread();
    EXPECT_FALSE(db->connection().reading());
    EXPECT_FALSE(more->connection().reading());
    EXPECT_EQ(otherAdds(), 0);
    read.renew(); // the next batch reads again
    EXPECT_TRUE(db->connection().reading());
}

} // namespace daotest
