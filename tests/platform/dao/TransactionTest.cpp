// Workspace transactions: nested levels as savepoints, one commit across two database files.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sqlite3.h>

namespace daotest {

class TwoFileTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        other = ws->CreateDatabase(path("Gestion.mdb"));
        TableDef t;
        t.Name = "Solde";
        t.Fields = {Field("Code", dbText, 8), Field("Montant", dbCurrency)};
        other->appendTableDef(t);
    }
    long count(Database& d, const char* table)
    {
        return d.OpenRecordset(QString::fromLatin1(table), dbOpenTable)->RecordCount();
    }
    std::shared_ptr<Database> other;
};

TEST_F(TwoFileTest, AnEditTakesEachFilesWriteLockOnceATransaction)
{
    addDueDate("C", "a", 1);
    addDueDate("C", "b", 2);
    other->Execute("INSERT INTO Solde (Code, Montant) VALUES ('a', 0)");
    int locks = 0;
    auto traced = [](unsigned, void* n, void*, void* text) {
        if (QByteArray(static_cast<const char*>(text)).contains("__fo_counters SET high = high"))
            ++*static_cast<int*>(n);
        return 0;
    };
    sqlite3_trace_v2(ws->connection().handle(), SQLITE_TRACE_STMT, traced, &locks);
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    auto balance = other->OpenRecordset("Solde", dbOpenTable);
    auto edit = [](Recordset& rs, const char* field, const Variant& v) {
        rs.Edit();
        rs.setValue(QString::fromLatin1(field), v);
        rs.Update();
    };
    ws->BeginTrans();
    edit(*due, "Code", Variant("x")); // reading first: the edit locks
    due->MoveNext();
    edit(*due, "Code", Variant("y")); // held: no second lock
    ws->BeginTrans();
    edit(*due, "Code", Variant("z"));
    ws->Rollback(); // an inner level keeps the file's lock
    edit(*due, "Code", Variant("w"));
    edit(*balance, "Montant", Variant(*Currency::parse(QStringLiteral("5")))); // the other file locks on its own
    EXPECT_EQ(locks, 2);
    ws->CommitTrans();
    ws->BeginTrans();
    edit(*due, "Code", Variant("v")); // a new transaction locks again
    EXPECT_EQ(locks, 3);
    ws->CommitTrans();
    sqlite3_trace_v2(ws->connection().handle(), 0, nullptr, nullptr);
    auto rs = db->OpenRecordset("SELECT Code FROM Echeance ORDER BY NumEch", dbOpenSnapshot);
    EXPECT_EQ(rs->value(0).toString(), "x");
    rs->MoveNext();
    EXPECT_EQ(rs->value(0).toString(), "v");
}

// Each table's count of rows written, which the stale-row checks compare, through runs of one
// table, rows of two files in turn, a counter's trigger, a level undone, the transaction's end
// and writes outside any transaction: each row counted once, against its own table.
TEST_F(TwoFileTest, EachRowWrittenIsCountedAgainstItsOwnTable)
{
    Connection& c = db->connection();
    const QByteArray due = db->schema().toUtf8(), balance = other->schema().toUtf8();
    TableDef note;
    note.Name = "Note";
    note.Fields = {Field("Texte", dbText, 8)};
    other->appendTableDef(note);
    auto counts = [&] {
        return std::array<qint64, 3>{c.writeStamp(due, "Echeance").tableWrites, c.writeStamp(balance, "Solde").tableWrites,
                                     c.writeStamp(balance, "NOTE").tableWrites};
    };
    auto addDue = [&] { db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'x')"); };
    auto addBalance = [&] { other->Execute("INSERT INTO Solde (Code) VALUES ('s')"); };
    auto addNote = [&] { other->Execute("INSERT INTO Note (Texte) VALUES ('n')"); };
    // Steps and the counts they add: a due date is its row and its counter's (two), plus the
    // high mark's own table.
    const struct {
        const char* step;
        std::function<void()> run;
        std::array<qint64, 3> added;
    } steps[] = {
        {"begin", [&] { ws->BeginTrans(); }, {0, 0, 0}},
        {"a run of one table", [&] { addBalance(); addBalance(); addBalance(); }, {0, 3, 0}},
        {"two tables of one file in turn", [&] { addNote(); addBalance(); addNote(); }, {0, 1, 2}},
        {"two files in turn", [&] { addDue(); addBalance(); addDue(); addNote(); }, {4, 1, 1}},
        {"a level undone", [&] { ws->BeginTrans(); addNote(); addDue(); ws->Rollback(); }, {2, 0, 1}},
        {"after the level", [&] { addBalance(); addNote(); }, {0, 1, 1}},
        {"commit", [&] { ws->CommitTrans(); }, {0, 0, 0}},
        {"the next transaction, another table first", [&] { ws->BeginTrans(); addNote(); addBalance(); ws->CommitTrans(); }, {0, 1, 1}},
        {"outside any transaction", [&] { addBalance(); addDue(); addBalance(); addNote(); }, {2, 2, 1}},
    };
    for (const auto& t : steps) {
        SCOPED_TRACE(t.step);
        const auto before = counts();
        t.run();
        const auto after = counts();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(after[i] - before[i], t.added[i]) << i;
    }
    // Through recordsets' additions, the layer's own path with no statement of its own between
    // two rows: runs of one table broken by another table's rows.
    for (const char* order : {"SNSSDS", "DDSNNS"}) {
        SCOPED_TRACE(order);
        ws->BeginTrans();
        const auto before = counts();
        std::map<char, std::unique_ptr<Recordset>> rs;
        rs['S'] = other->OpenRecordset("Solde", dbOpenTable);
        rs['N'] = other->OpenRecordset("Note", dbOpenTable);
        rs['D'] = db->OpenRecordset("Echeance", dbOpenTable);
        std::array<qint64, 3> added{};
        for (const char* t = order; *t; ++t) {
            rs[*t]->AddNew();
            rs[*t]->setValue(*t == 'N' ? "Texte" : "Code", Variant("r"));
            rs[*t]->Update();
            added[*t == 'D' ? 0 : *t == 'S' ? 1 : 2] += *t == 'D' ? 2 : 1;
        }
        ws->CommitTrans();
        const auto after = counts();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(after[i] - before[i], added[i]) << i;
    }
}

TEST_F(DaoTest, AnEditReadsItsRowAgainUnlessReadUnderTheLockWithNothingChangedSince)
{
    addDueDate("C", "a", 1);
    addDueDate("C", "b", 2);
    int reads = 0; // a row read again by its rowid
    auto traced = [](unsigned, void* n, void*, void* text) {
        const QByteArray sql(static_cast<const char*>(text));
        if (sql.startsWith("SELECT") && sql.contains("WHERE rowid = ?"))
            ++*static_cast<int*>(n);
        return 0;
    };
    sqlite3_trace_v2(ws->connection().handle(), SQLITE_TRACE_STMT, traced, &reads);
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    auto same = db->OpenRecordset("Echeance", dbOpenTable);
    ws->BeginTrans();
    db->Execute("UPDATE Echeance SET Numero = 7 WHERE Code = 'b'"); // the file's write lock
    due->MoveFirst();
    same->MoveFirst();
    due->Edit(); // read under the lock, nothing written since
    EXPECT_EQ(reads, 0);
    due->setValue("Code", Variant("x"));
    due->Update();
    reads = 0;
    same->Edit(); // read before the other recordset's write: read again
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(same->value("Code").toString(), "x");
    same->setValue("Numero", Variant(int16_t(3)));
    same->Update();
    ws->BeginTrans();
    due->Edit();
    due->setValue("Code", Variant("undone"));
    due->Update();
    ws->Rollback();
    reads = 0;
    due->Edit(); // read back after its write, then rolled back: read again
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(due->value("Code").toString(), "x");
    EXPECT_EQ(due->value("Numero").toLong(), 3);
    due->setValue("Code", Variant("y"));
    due->Update();
    ws->CommitTrans();
    ws->BeginTrans();
    reads = 0;
    due->Edit(); // read in an earlier transaction
    EXPECT_EQ(reads, 1);
    due->CancelUpdate();
    ws->Rollback();
    sqlite3_trace_v2(ws->connection().handle(), 0, nullptr, nullptr);
    EXPECT_EQ(db->OpenRecordset("SELECT Code FROM Echeance ORDER BY NumEch", dbOpenSnapshot)->value(0).toString(), "y");
}

TEST_F(DaoTest, NothingIsWrittenOnceTheEngineHasEndedTheTransaction)
{
    // A full disk makes the engine roll the whole transaction back while the workspace's levels
    // stay open: a caller carrying on would store, one by one, what follows (a payment without
    // its links), the row written before being lost.
    TableDef t; // with no index nor check, a full file fails the whole transaction, not the statement
    t.Name = "Piece";
    t.Fields = {Field("Texte", dbMemo)};
    db->appendTableDef(t);
    addDueDate("C", "kept", 1);
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    auto piece = db->OpenRecordset("Piece", dbOpenTable);
    ws->BeginTrans();
    addDueDate("C", "before", 2);
    ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1").arg(db->schema())); // the file as it is now
    piece->AddNew();
    piece->setValue("Texte", Variant(QString(200000, QLatin1Char('x'))));
    EXPECT_EQ(errorOf([&] { piece->Update(); }), err::DiskFull) << "a full disk is said as such";
    ASSERT_TRUE(sqlite3_get_autocommit(ws->connection().handle())) << "the engine ended the transaction";
    auto refused = [&](const char* what, const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << what << " went through";
        } catch (const fo::vb::RuntimeError& e) {
            EXPECT_EQ(e.number(), err::TransactionAborted) << what;
            EXPECT_EQ(e.description(), QStringLiteral("La transaction en cours a été annulée par le moteur de base de données : aucune écriture n'est faite avant sa fin.")) << what;
        }
    };
    refused("Execute", [&] { db->Execute("DELETE FROM Echeance WHERE Code = 'kept'"); });
    refused("AddNew", [&] { due->AddNew(); due->setValue("Code", Variant("after")); due->Update(); });
    due->MoveFirst();
    refused("Edit", [&] { due->Edit(); due->setValue("Code", Variant("changed")); due->Update(); });
    refused("Delete", [&] { due->Delete(); });
    ws->BeginTrans(); // a level opened meanwhile is no new transaction
    refused("Execute in a further level", [&] { db->Execute("UPDATE Echeance SET Numero = 9"); });
    EXPECT_THROW(ws->CommitTrans(), fo::vb::RuntimeError);
    ws->Rollback();
    refused("Execute after an inner rollback", [&] { db->Execute("UPDATE Echeance SET Numero = 9"); });
    EXPECT_THROW(ws->CommitTrans(), fo::vb::RuntimeError) << "never reported as committed";
    EXPECT_EQ(ws->transactionLevel(), 1);
    ws->Rollback();
    EXPECT_EQ(ws->transactionLevel(), 0);
    auto rows = [&] {
        QStringList codes;
        for (auto rs = db->OpenRecordset("SELECT Code, Numero FROM Echeance ORDER BY NumEch", dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            codes << rs->value(0).toString() + QString::number(rs->value(1).toLong());
        return codes;
    };
    EXPECT_EQ(rows(), QStringList({"kept1"}));
    ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 100000").arg(db->schema()));
    ws->BeginTrans(); // closed: writes go through again
    addDueDate("C", "next", 3);
    ws->CommitTrans();
    EXPECT_EQ(rows(), QStringList({"kept1", "next3"}));
}

TEST_F(DaoTest, TheFirstWriteAfterTheEngineEndedTheTransactionIsRefused)
{
    // Whichever write comes first after the engine rolled everything back is refused by itself,
    // not only once another write has told the workspace.
    TableDef t;
    t.Name = "Piece";
    t.Fields = {Field("Texte", dbMemo)};
    db->appendTableDef(t);
    addDueDate("C", "kept", 1);
    const std::vector<std::pair<const char*, std::function<void(Recordset&)>>> writes = {
        { "Edit", [](Recordset& due) { due.Edit(); due.setValue("Code", Variant("changed")); due.Update(); } },
        { "Delete", [](Recordset& due) { due.Delete(); } },
    };
    for (const auto& [what, write] : writes) {
        auto due = db->OpenRecordset("Echeance", dbOpenTable);
        auto piece = db->OpenRecordset("Piece", dbOpenTable);
        due->MoveFirst();
        ws->BeginTrans();
        ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1").arg(db->schema()));
        piece->AddNew();
        piece->setValue("Texte", Variant(QString(200000, QLatin1Char('x'))));
        EXPECT_EQ(errorOf([&] { piece->Update(); }), err::DiskFull) << what;
        EXPECT_EQ(errorOf([&] { write(*due); }), err::TransactionAborted) << what;
        ws->Rollback();
        ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 100000").arg(db->schema()));
        auto rows = db->OpenRecordset("SELECT Code FROM Echeance", dbOpenSnapshot);
        ASSERT_FALSE(rows->isEOF()) << what;
        EXPECT_EQ(rows->value(0).toString(), "kept") << what;
    }
}

TEST_F(TwoFileTest, AnEditAfterTheEngineEndedTheTransactionReadsItsRowAgain)
{
    // An error that makes the engine roll the whole transaction back (a full disk, an I/O error;
    // played here by a conflict resolved by rollback) leaves the workspace's levels open; once
    // closed, the next transaction may find what another station wrote meanwhile.
    other->Execute("INSERT INTO Solde (Code, Montant) VALUES ('a', 100)");
    auto balance = other->OpenRecordset("Solde", dbOpenTable);
    auto add = [&](const char* amount) {
        balance->Edit();
        balance->setValue("Montant", Variant(balance->value("Montant").toCurrency() + *Currency::parse(QString::fromLatin1(amount))));
        balance->Update();
    };
    ws->BeginTrans();
    add("10");
    sqlite3* h = ws->connection().handle();
    const QString sql = QStringLiteral("INSERT OR ROLLBACK INTO %1.Solde (rowid, Code) SELECT rowid, Code FROM %1.Solde").arg(other->schema());
    EXPECT_NE(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(sqlite3_get_autocommit(h));
    {
        Workspace station;
        auto theirs = station.OpenDatabase(path("Gestion.mdb"))->OpenRecordset("Solde", dbOpenTable);
        theirs->Edit();
        theirs->setValue("Montant", Variant(theirs->value("Montant").toCurrency() + *Currency::parse(u"50")));
        theirs->Update();
    }
    EXPECT_THROW(add("1"), fo::vb::RuntimeError) << "nothing written before the levels are closed";
    ws->Rollback();
    ws->BeginTrans();
    add("1");
    EXPECT_EQ(balance->value("Montant").toCurrency(), *Currency::parse(u"151")) << "the other station's 50 kept, the undone 10 not";
    ws->Rollback();
}

namespace {

// Counts the statements that read rows of a table, by their text.
struct ReadCount {
    int reads = 0;
    static int traced(unsigned, void* self, void*, void* text)
    {
        const QByteArray sql(static_cast<const char*>(text));
        if (sql.startsWith("SELECT"))
            ++static_cast<ReadCount*>(self)->reads;
        return 0;
    }
    explicit ReadCount(Workspace& w) : ws(w) { sqlite3_trace_v2(ws.connection().handle(), SQLITE_TRACE_STMT, &ReadCount::traced, this); }
    ~ReadCount() { sqlite3_trace_v2(ws.connection().handle(), 0, nullptr, nullptr); }
    Workspace& ws;
};

} // namespace

TEST_F(DaoTest, ATableOpenedReadsItsFirstRowOnlyWhenARowIsAskedFor)
{
    const int first = addDueDate("C", "a", 1);
    addDueDate("C", "b", 2);
    {
        ReadCount count(*ws);
        auto rs = db->OpenRecordset("Echeance", dbOpenTable);
        rs->setIndex("NumEch");
        rs->Seek("=", first + 1);
        EXPECT_EQ(count.reads, 1) << "the seek only";
        EXPECT_EQ(rs->value("Code").toString(), "b");
        auto opened = db->OpenRecordset("Echeance", dbOpenTable);
        EXPECT_EQ(count.reads, 1);
        EXPECT_FALSE(opened->isEOF());
        EXPECT_EQ(opened->value("NumEch").toLong(), first) << "the first row, as the open would have found it";
    }
    // What the open would have found, whatever was added or sought since.
    struct Case {
        const char* name;
        bool emptyTable;
        bool seekMiss;
        bool bof, eof;
    };
    for (const Case& c : {Case{"rows, sought in vain, added to", false, true, false, true},
                          Case{"empty, added to", true, false, true, true}, Case{"empty, sought, added to", true, true, true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.emptyTable)
            db->Execute("DELETE FROM Echeance");
        auto rs = db->OpenRecordset("Echeance", dbOpenTable);
        rs->setIndex("NumEch");
        if (c.seekMiss) {
            rs->Seek("=", 999999);
            EXPECT_TRUE(rs->NoMatch());
        }
        rs->AddNew();
        rs->setValue("Code", Variant("new"));
        rs->Update();
        if (c.seekMiss) {
            rs->Seek("=", 999998);
            EXPECT_TRUE(rs->NoMatch());
        }
        EXPECT_EQ(rs->BOF(), c.bof);
        EXPECT_EQ(rs->isEOF(), c.eof);
        EXPECT_EQ(errorOf([&] { rs->value("Code"); }), err::NoCurrentRecord);
        if (!c.emptyTable) {
            rs->MovePrevious(); // from past the end: the last row
            EXPECT_EQ(rs->value("Code").toString(), "new");
        }
        rs->MoveFirst();
        EXPECT_EQ(rs->value("Code").toString(), c.emptyTable ? "new" : "a");
    }
}

// Its own additions, one after another or apart (another station's row between them, since
// deleted), are none of what the open found: opened on an empty table, it is still past its end.
TEST_F(DaoTest, ATableOpenedEmptyIsStillEmptyAfterItsOwnAdditionsInARunAndApart)
{
    Workspace other;
    auto otherDb = other.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    auto add = [](Recordset& rs, const char* code) {
        rs.AddNew();
        rs.setValue("Code", Variant(code));
        rs.Update();
        return rs.LastModified();
    };
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    add(*rs, "a");
    add(*rs, "b");
    auto theirs = otherDb->OpenRecordset("Echeance", dbOpenTable);
    theirs->setBookmark(add(*theirs, "x"));
    add(*rs, "c");
    theirs->Delete();
    EXPECT_TRUE(rs->isEOF());
    EXPECT_EQ(errorOf([&] { rs->value("Code"); }), err::NoCurrentRecord);
    rs->MoveFirst();
    EXPECT_EQ(rs->value("Code").toString(), "a");
}

TEST_F(DaoTest, ATableOpenedEmptyStaysAtItsEndWhenAnotherRecordsetOrAStatementAddsARow)
{
    // Opened on an empty table: past its end until moved, whatever is added elsewhere since.
    for (const bool byStatement : {false, true}) {
        SCOPED_TRACE(byStatement ? "statement" : "recordset");
        db->Execute("DELETE FROM Echeance");
        auto rs = db->OpenRecordset("Echeance", dbOpenTable);
        if (byStatement)
            db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'other')");
        else
            addDueDate("C", "other", 1);
        EXPECT_TRUE(rs->isEOF());
        EXPECT_TRUE(rs->BOF());
        EXPECT_EQ(errorOf([&] { rs->value("Code"); }), err::NoCurrentRecord);
        rs->MoveFirst();
        EXPECT_EQ(rs->value("Code").toString(), "other");
    }
}

TEST_F(DaoTest, AnUpdateKeepsWhatItWroteOnlyWhenNothingElseCanHaveChangedTheRow)
{
    const int num = addDueDate("C", "a", 1, QStringLiteral("100"));
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    due->setIndex("NumEch");
    auto edit = [&](const char* code) {
        due->Edit();
        due->setValue("Code", Variant(code));
        due->setValue("MontantDev", Variant(due->value("MontantDev").toCurrency() + *Currency::parse(u"1")));
        due->Update();
    };
    auto stored = [&](const char* field) {
        return db->OpenRecordset(QStringLiteral("SELECT %1 FROM Echeance").arg(QLatin1String(field)), dbOpenSnapshot)->value(0);
    };
    {
        ReadCount count(*ws);
        due->Seek("=", num);
        edit("x"); // outside a transaction: read back, another station may write at once
        EXPECT_EQ(count.reads, 3) << "seek, edit's fresh read, read back";
        ws->BeginTrans();
        due->Seek("=", num);
        edit("y"); // takes the lock, then reads afresh
        count.reads = 0;
        edit("z"); // under the lock: neither read again nor read back
        EXPECT_EQ(count.reads, 0);
        EXPECT_EQ(due->value("MontantDev").toCurrency(), *Currency::parse(u"103"));
        ws->CommitTrans();
    }
    EXPECT_EQ(stored("Code").toString(), "z");
    EXPECT_EQ(stored("MontantDev").toCurrency(), *Currency::parse(u"103"));

    // A trigger writing the row after the update: what it wrote is read, version included.
    ws->connection().exec(QStringLiteral("CREATE TRIGGER %1.touch AFTER UPDATE OF Code ON Echeance "
                                         "BEGIN UPDATE Echeance SET note = 'touched ' || new.Code WHERE rowid = new.rowid; END")
                              .arg(db->schema()));
    ws->BeginTrans();
    due->Seek("=", num);
    edit("t");
    EXPECT_EQ(due->value("note").toString(), "touched t");
    edit("u"); // its version is the file's: no conflict
    EXPECT_EQ(due->value("note").toString(), "touched u");
    // Undone to the savepoint: the row kept after the write is read again.
    ws->BeginTrans();
    edit("v");
    ws->Rollback();
    edit("w");
    ws->CommitTrans();
    EXPECT_EQ(stored("MontantDev").toCurrency(), *Currency::parse(u"106")) << "t, u and w: v was undone";
    EXPECT_EQ(stored("note").toString(), "touched w");
}

TEST_F(DaoTest, AnAddedRowIsKeptAsWrittenOnlyWhileNothingButItsCounterWroteIt)
{
    // Another trigger writing the row it was inserted as, for one code only.
    ws->connection().exec(QStringLiteral("CREATE TRIGGER %1.fill AFTER INSERT ON Echeance WHEN new.Code = 'trig' "
                                         "BEGIN UPDATE Echeance SET note = 'filled' WHERE rowid = new.rowid; END")
                              .arg(db->schema()));
    struct Case {
        const char* name;
        const char* code;
        bool transaction;
        Variant counter; // the value given to the counter, Null for the next one
        std::function<void(const QString& row)> between; // after the addition, before the move to it
        int reads; // of the whole row, by the move
    };
    const std::vector<Case> cases{
        {"only its counter wrote", "a", true, Variant::null(), {}, 0},
        {"outside a transaction", "a", false, Variant::null(), {}, 1},
        {"another trigger wrote it", "trig", true, Variant::null(), {}, 1},
        {"a counter given its value", "a", true, Variant(int32_t(900)), {}, 1},
        {"a statement wrote it since", "a", true, Variant::null(),
         [&](const QString& row) { db->Execute("UPDATE Echeance SET MontantDev = 99, note = 'sql'" + row); }, 1},
        {"another recordset edited it since", "a", true, Variant::null(),
         [&](const QString& row) {
             auto other = db->OpenRecordset("SELECT * FROM Echeance" + row, dbOpenDynaset);
             other->Edit();
             other->setValue("Numero", Variant(int16_t(7)));
             other->Update();
         }, 1},
        {"a write undone since", "a", true, Variant::null(),
         [&](const QString& row) {
             ws->BeginTrans();
             db->Execute("UPDATE Echeance SET note = 'undone'" + row);
             ws->Rollback();
         }, 1},
        {"its table written elsewhere since", "a", true, Variant::null(), [&](const QString&) { addDueDate("F", "x", 3); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto due = db->OpenRecordset("Echeance", dbOpenTable);
        if (c.transaction)
            ws->BeginTrans();
        due->AddNew();
        if (!c.counter.isNull())
            due->setValue("NumEch", c.counter);
        due->setValue("Code", Variant(c.code));
        due->setValue("MontantDev", Variant(*Currency::parse(u"12.5")));
        due->setValue("DateE", Variant(fo::vb::Date(46000.5)));
        due->setValue("note", Variant(QString()));
        due->Update(); // Numero left to the file
        const QByteArray bookmark = due->LastModified();
        const QString row = QStringLiteral(" WHERE Code = '%1'").arg(QLatin1String(c.code));
        if (c.between)
            c.between(row);
        int reads = 0;
        auto traced = [](unsigned, void* n, void*, void* text) {
            const QByteArray sql(static_cast<const char*>(text));
            if (sql.startsWith("SELECT") && sql.contains("\"Code\""))
                ++*static_cast<int*>(n);
            return 0;
        };
        sqlite3_trace_v2(ws->connection().handle(), SQLITE_TRACE_STMT, traced, &reads);
        due->setBookmark(bookmark);
        sqlite3_trace_v2(ws->connection().handle(), 0, nullptr, nullptr);
        EXPECT_EQ(reads, c.reads);
        auto fresh = db->OpenRecordset("SELECT * FROM Echeance" + row, dbOpenSnapshot);
        for (const Field& f : due->Fields())
            EXPECT_EQ(due->value(f.Name), fresh->value(f.Name)) << f.Name.toStdString();
        if (!c.counter.isNull()) {
            EXPECT_EQ(due->value("NumEch").toLong(), 900);
        }
        // Its version is the file's: edited again without a conflict.
        due->Edit();
        due->setValue("Code", Variant("b"));
        EXPECT_EQ(errorOf([&] { due->Update(); }), 0);
        if (c.transaction)
            ws->CommitTrans();
        db->Execute("DELETE FROM Echeance");
    }
}

TEST_F(DaoTest, AnAddedRowGoneBackToHoldsWhatTheFileHolds)
{
    TableDef t;
    t.Name = "Cours";
    Field num("Num", dbLong);
    num.Attributes = dbAutoIncrField;
    Field label("Libelle", dbText, 20);
    label.AllowZeroLength = true;
    Field kind("Sorte", dbText, 1);
    kind.DefaultValue = "\"V\"";
    t.Fields = {num, label, kind, Field("Taux", dbDouble), Field("Poids", dbSingle), Field("Vu", dbBoolean),
                Field("Octet", dbByte), Field("Jour", dbDate), Field("Montant", dbCurrency), Field("Texte", dbMemo),
                Field("Doc", dbLongBinary)};
    db->appendTableDef(t);
    // The same value with the same bits: -0 and 0 are equal, a Null is not an empty text.
    auto same = [](const Variant& a, const Variant& b) {
        if (!(a == b))
            return false;
        if (a.type() == fo::vb::VarType::Double)
            return std::signbit(a.doubleValue()) == std::signbit(b.doubleValue());
        if (a.type() == fo::vb::VarType::Single)
            return std::signbit(a.singleValue()) == std::signbit(b.singleValue());
        return true;
    };
    struct Case {
        const char* name;
        const char* field;
        Variant value;
    };
    const std::vector<Case> cases{
        {"nothing written but the default", nullptr, Variant::null()},
        {"an empty text", "Libelle", Variant(QString())},
        {"a text cut in the middle of a character", "Libelle", Variant(QStringLiteral("ab") + QChar(0xD83D))},
        {"a negative zero", "Taux", Variant(-0.0)},
        {"a negative zero, single", "Poids", Variant(-0.0f)},
        {"a Boolean given as a number", "Vu", Variant(int32_t(1))},
        {"a number given as text", "Octet", Variant(QStringLiteral("12"))},
        {"a date as its serial", "Jour", Variant(46000.25)},
        {"an amount as a double", "Montant", Variant(12.34567)},
        {"an empty document", "Doc", Variant(QString())},
        {"a document", "Doc", Variant(QStringLiteral("PDF"))},
    };
    auto rs = db->OpenRecordset("Cours", dbOpenTable);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws->BeginTrans();
        rs->AddNew();
        if (c.field)
            rs->setValue(c.field, c.value);
        rs->Update();
        rs->setBookmark(rs->LastModified());
        auto fresh = db->OpenRecordset(QStringLiteral("SELECT * FROM Cours WHERE Num = %1").arg(rs->value("Num").toLong()),
                                       dbOpenSnapshot);
        for (const Field& f : rs->Fields())
            EXPECT_TRUE(same(rs->value(f.Name), fresh->value(f.Name)))
                << f.Name.toStdString() << ": " << rs->value(f.Name).toString().toStdString() << " / "
                << fresh->value(f.Name).toString().toStdString();
        ws->CommitTrans();
    }
}

TEST_F(DaoTest, AnAddedRowGoneBackToHasTheDefaultAnotherStationGaveAFieldItLeftOut)
{
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    {
        Workspace station;
        auto there = station.OpenDatabase(path("Vestrel.mdb"));
        Field numero("Numero", dbInteger);
        numero.DefaultValue = "7";
        there->rebuildField("Echeance", "Numero", numero);
    }
    // The catalogue read here knows no default: the file's is the one written.
    ws->BeginTrans();
    due->AddNew();
    due->setValue("Code", Variant("a"));
    due->Update();
    due->setBookmark(due->LastModified());
    EXPECT_EQ(due->value("Numero").toLong(), 7);
    EXPECT_EQ(due->value("Numero"), db->OpenRecordset("SELECT Numero FROM Echeance", dbOpenSnapshot)->value(0));
    ws->CommitTrans();
}

TEST_F(DaoTest, AnAddedRowUndoneIsGoneForItsRecordset)
{
    addDueDate("C", "a", 1);
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    ws->BeginTrans();
    db->Execute("UPDATE Echeance SET Numero = 2"); // the file's write lock
    ws->BeginTrans();
    due->AddNew();
    due->setValue("Code", Variant("b"));
    due->Update();
    const QByteArray added = due->LastModified();
    ws->Rollback();
    EXPECT_EQ(errorOf([&] { due->setBookmark(added); }), err::RecordDeleted);
    // Undone, then a row added again in its place by a statement that wrote nothing else.
    ws->BeginTrans();
    due->AddNew();
    due->setValue("Code", Variant("c"));
    due->Update();
    const QByteArray again = due->LastModified();
    ws->Rollback();
    db->Execute("INSERT INTO Echeance (Code) VALUES ('d')");
    due->setBookmark(again);
    EXPECT_EQ(due->value("Code").toString(), "d");
    ws->CommitTrans();
}

TEST_F(DaoTest, AnEditUnderTheLockReadsItsRowAgainOnlyWhenItsOwnTableWasWritten)
{
    TableDef t;
    t.Name = "Cours";
    t.Fields = {Field("Code", dbText, 8), Field("Montant", dbCurrency)};
    Index code;
    code.Name = "Code";
    code.Fields = Index::parseFields("Code");
    code.Unique = true;
    t.Indexes.push_back(code);
    db->appendTableDef(t);
    db->Execute("INSERT INTO Cours (Code, Montant) VALUES ('a', 1)");
    // A table whose name begins with the edited one's: its writes are its own.
    TableDef longer;
    longer.Name = "EcheanceBis";
    longer.Fields = {Field("Code", dbText, 8)};
    db->appendTableDef(longer);
    addDueDate("C", "a", 1, QStringLiteral("100"));
    // A write to the other table that writes this one too.
    ws->connection().exec(QStringLiteral("CREATE TRIGGER %1.spill AFTER UPDATE OF Code ON Cours WHEN new.Code = 'spill' "
                                         "BEGIN UPDATE Echeance SET MontantDev = MontantDev + 25; END")
                              .arg(db->schema()));
    struct Case {
        const char* name;
        std::function<void()> write;
        int reads; // of the row, by the edit
        const char* amount; // seen by the edit
        int error;
    };
    const std::vector<Case> cases{
        {"the other table by a recordset", [&] {
             auto other = db->OpenRecordset("Cours", dbOpenTable);
             other->Edit();
             other->setValue("Montant", Variant(*Currency::parse(u"2")));
             other->Update();
         }, 0, "100", 0},
        {"the other table by a statement", [&] { db->Execute("INSERT INTO Cours (Code, Montant) VALUES ('b', 3)"); }, 0, "100", 0},
        {"a table whose name begins with this one's", [&] { db->Execute("INSERT INTO EcheanceBis (Code) VALUES ('b')"); }, 0, "100", 0},
        {"the other table's trigger", [&] { db->Execute("UPDATE Cours SET Code = 'spill' WHERE Code = 'a'"); }, 1, "125", 0},
        {"this table, named in other letters", [&] { db->Execute("UPDATE echeance SET MontantDev = 150"); }, 1, "150", 0},
        {"this table by a statement with parameters", [&] {
             db->Execute("PARAMETERS [m] Currency;\r\nUPDATE Echeance SET MontantDev = [m]", {Variant(*Currency::parse(u"160"))});
         }, 1, "160", 0},
        {"this table emptied at once", [&] { ws->connection().exec(QStringLiteral("DELETE FROM %1.Echeance").arg(db->schema())); }, 1, nullptr,
         err::RecordDeleted},
        // The failed statement's row was told of but never counted: as many as the emptying
        // counted without telling.
        {"a statement undone after writing a row, then this table emptied at once", [&] {
             EXPECT_NE(errorOf([&] {
                 ws->connection().exec(QStringLiteral("INSERT INTO %1.Cours (Code, Montant) VALUES ('c', 2), ('a', 3)").arg(db->schema()));
             }), 0);
             ws->connection().exec(QStringLiteral("DELETE FROM %1.Echeance").arg(db->schema()));
         }, 1, nullptr, err::RecordDeleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto due = db->OpenRecordset("Echeance", dbOpenTable);
        ws->BeginTrans();
        db->Execute("UPDATE Echeance SET Numero = 2"); // the file's write lock
        due->MoveFirst();
        c.write();
        int reads = 0;
        auto traced = [](unsigned, void* n, void*, void* text) {
            const QByteArray sql(static_cast<const char*>(text));
            if (sql.startsWith("SELECT") && sql.contains("WHERE rowid = ?"))
                ++*static_cast<int*>(n);
            return 0;
        };
        sqlite3_trace_v2(ws->connection().handle(), SQLITE_TRACE_STMT, traced, &reads);
        EXPECT_EQ(errorOf([&] { due->Edit(); }), c.error);
        sqlite3_trace_v2(ws->connection().handle(), 0, nullptr, nullptr);
        EXPECT_EQ(reads, c.reads);
        if (c.amount) {
            EXPECT_EQ(due->value("MontantDev").toCurrency(), *Currency::parse(QString::fromLatin1(c.amount)));
            due->CancelUpdate();
        }
        ws->Rollback();
    }
}

// A row read inside a level that is then rolled back, or with its table's name written in another
// file meanwhile: the edit starts from what this file holds.
TEST_F(DaoTest, AnEditAfterANestedRollbackOrAnotherFilesWriteStartsFromTheFile)
{
    addDueDate("C", "a", 1, QStringLiteral("100"));
    auto other = ws->CreateDatabase(path("Autre.mdb"));
    other->appendTableDef(dueDateTable());
    other->Execute("INSERT INTO Echeance (TypeTiers, Code, MontantDev) VALUES ('C', 'a', 1)");
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    ws->BeginTrans();
    db->Execute("UPDATE Echeance SET Numero = 2"); // the file's write lock
    ws->BeginTrans();
    db->Execute("UPDATE Echeance SET MontantDev = 175");
    due->MoveFirst();
    ws->Rollback();
    other->Execute("UPDATE Echeance SET MontantDev = 300");
    due->Edit();
    EXPECT_EQ(due->value("MontantDev").toCurrency(), *Currency::parse(u"100"));
    due->setValue("note", Variant(QStringLiteral("after")));
    EXPECT_EQ(errorOf([&] { due->Update(); }), 0);
    // Read under the lock, then the table of the same name written in the other file.
    due->MoveFirst();
    other->Execute("UPDATE Echeance SET MontantDev = 400");
    due->Edit();
    EXPECT_EQ(due->value("note").toString(), "after");
    due->CancelUpdate();
    ws->CommitTrans();
    EXPECT_EQ(db->OpenRecordset("Echeance", dbOpenTable)->value("MontantDev").toCurrency(), *Currency::parse(u"100"));
}

TEST_F(DaoTest, AnUpdateUnderTheLockShowsWhatTheFileHoldsWhenTheEngineConvertedAValue)
{
    TableDef t;
    t.Name = "Cours";
    t.Fields = {Field("Code", dbText, 8), Field("Montant", dbCurrency), Field("Taux", dbDouble)};
    db->appendTableDef(t);
    db->Execute("INSERT INTO Cours (Code, Montant, Taux) VALUES ('a', 1, 1)");
    auto rs = db->OpenRecordset("Cours", dbOpenTable);
    struct Case {
        const char* name;
        const char* field;
        Variant value;
    };
    // A double keeps 53 bits: past 2^51 ten-thousandths an amount may come back one off; a NaN is stored as Null.
    for (const Case& c : {Case{"amount", "Montant", Variant(Currency::fromRaw(3972389713685029))},
                          Case{"NaN", "Taux", Variant(std::nan(""))}, Case{"-0", "Taux", Variant(-0.0)},
                          Case{"half a character", "Code", Variant(QString(QChar(0xDC00)))}}) {
        SCOPED_TRACE(c.name);
        ws->BeginTrans();
        rs->MoveFirst();
        rs->Edit();
        rs->setValue(c.field, c.value);
        // An amount that would come back changed is refused, the row left as it was.
        if (c.value.type() == fo::vb::VarType::Currency) {
            EXPECT_EQ(errorOf([&] { rs->Update(); }), 6);
            rs->CancelUpdate();
        } else {
            rs->Update();
        }
        const Variant stored = db->OpenRecordset(QStringLiteral("SELECT %1 FROM Cours").arg(QLatin1String(c.field)), dbOpenSnapshot)->value(0);
        EXPECT_EQ(rs->value(c.field), stored);
        if (stored.type() == fo::vb::VarType::Double) {
            EXPECT_EQ(std::signbit(rs->value(c.field).doubleValue()), std::signbit(stored.doubleValue()));
        }
        ws->Rollback();
    }
}

TEST_F(DaoTest, AnEditUnderTheLockSeesAnAmountAStatementWroteSinceItsRead)
{
    // Written by SQL, not by a recordset: a payment's statement adding to the amount just read.
    addDueDate("C", "a", 1, QStringLiteral("100"));
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    ws->BeginTrans();
    db->Execute("UPDATE Echeance SET Numero = 2"); // the file's write lock
    due->MoveFirst();
    db->Execute("UPDATE Echeance SET MontantDev = MontantDev + 25");
    due->Edit();
    due->setValue("MontantDev", Variant(due->value("MontantDev").toCurrency() + *Currency::parse(u"10")));
    due->Update();
    ws->CommitTrans();
    EXPECT_EQ(db->OpenRecordset("Echeance", dbOpenSnapshot)->value("MontantDev").toCurrency(), *Currency::parse(u"135"));
}

// A table made again in other letters is told under its new spelling: a recordset opened on it
// counts the writes told under both.
TEST_F(DaoTest, AnEditUnderTheLockSeesAStatementsWriteToItsTableMadeAgainInOtherLetters)
{
    TableDef t;
    t.Name = "Cours";
    t.Fields = {Field("Code", dbText, 8), Field("Montant", dbCurrency)};
    db->appendTableDef(t);
    db->Execute("INSERT INTO Cours (Code, Montant) VALUES ('a', 1)");
    db->deleteTableDef("Cours");
    t.Name = "COURS";
    db->appendTableDef(t);
    db->Execute("INSERT INTO COURS (Code, Montant) VALUES ('a', 2)");
    auto rate = db->OpenRecordset("COURS", dbOpenTable);
    ws->BeginTrans();
    db->Execute("UPDATE COURS SET Code = 'a'"); // the file's write lock
    rate->MoveFirst();
    db->Execute("UPDATE COURS SET Montant = Montant + 25");
    rate->Edit();
    EXPECT_EQ(rate->value("Montant").toCurrency(), *Currency::parse(u"27"));
    rate->CancelUpdate();
    ws->Rollback();
}

TEST_F(TwoFileTest, InnerRollbackUndoesOnlyItsLevel)
{
    ws->BeginTrans();
    addDueDate("C", "one", 1);
    other->Execute("INSERT INTO Solde VALUES ('one', 1)");
    for (int level = 2; level <= 5; ++level) {
        ws->BeginTrans();
        addDueDate("C", "lvl", level);
        other->Execute("INSERT INTO Solde VALUES ('lvl', 1)");
    }
    EXPECT_EQ(ws->transactionLevel(), 5);
    ws->Rollback(); // level 5 undone
    ws->CommitTrans(); // 4 into 3
    ws->Rollback(); // level 3 undone, with what level 4 put in it
    EXPECT_EQ(count(*db, "Echeance"), 2);
    EXPECT_EQ(count(*other, "Solde"), 2);
    ws->CommitTrans();
    ws->CommitTrans();
    EXPECT_EQ(ws->transactionLevel(), 0);
    EXPECT_EQ(errorOf([&] { ws->CommitTrans(); }), err::NoTransaction);
    EXPECT_EQ(errorOf([&] { ws->Rollback(); }), err::NoTransaction);
    // Seen from another workspace: both files hold the committed rows.
    Workspace fresh;
    EXPECT_EQ(count(*fresh.OpenDatabase(path("Vestrel.mdb")), "Echeance"), 2);
    EXPECT_EQ(count(*fresh.OpenDatabase(path("Gestion.mdb")), "Solde"), 2);
}

// Levels past the first few kept texts name their own savepoints: each rollback undoes its level only.
TEST_F(TwoFileTest, LevelsDeeperThanTheFirstFewRollBackAndCommitTheirOwn)
{
    for (int level = 1; level <= 12; ++level) {
        ws->BeginTrans();
        addDueDate("C", "lvl", level);
        other->Execute("INSERT INTO Solde VALUES ('lvl', 1)");
    }
    EXPECT_EQ(ws->transactionLevel(), 12);
    ws->Rollback(); // 12 undone
    ws->CommitTrans(); // 11 into 10
    ws->Rollback(); // 10 undone with 11
    ws->Rollback(); // 9 undone
    EXPECT_EQ(ws->transactionLevel(), 8);
    ws->BeginTrans(); // a new ninth level
    addDueDate("C", "new", 9);
    ws->CommitTrans();
    while (ws->transactionLevel() > 0)
        ws->CommitTrans();
    Workspace fresh;
    EXPECT_EQ(count(*fresh.OpenDatabase(path("Vestrel.mdb")), "Echeance"), 9);
    EXPECT_EQ(count(*fresh.OpenDatabase(path("Gestion.mdb")), "Solde"), 8);
}

TEST_F(TwoFileTest, OuterRollbackUndoesBothFiles)
{
    ws->BeginTrans();
    addDueDate("C", "x", 1);
    ws->BeginTrans();
    other->Execute("INSERT INTO Solde VALUES ('x', 1)");
    ws->CommitTrans();
    ws->Rollback();
    EXPECT_EQ(count(*db, "Echeance"), 0);
    EXPECT_EQ(count(*other, "Solde"), 0);
    // A counter taken in a rolled back transaction is given again: nothing was kept.
    EXPECT_EQ(addDueDate("C", "y", 1), 1);
}

} // namespace daotest

namespace daotest {

TEST_F(DaoTest, StatementsReachTheirOwnFileWhenTwoHoldTheSameTable)
{
    auto second = ws->CreateDatabase(path("Autre.mdb"));
    second->appendTableDef(dueDateTable());
    second->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('F', 'second')");
    db->Execute("INSERT INTO Echeance (TypeTiers, Code) SELECT TypeTiers, 'first' FROM Echeance WHERE 1 = 0");
    addDueDate("C", "first", 1);
    auto a = db->OpenRecordset("SELECT Code FROM Echeance", dbOpenSnapshot);
    auto b = second->OpenRecordset("SELECT Code FROM Echeance", dbOpenSnapshot);
    EXPECT_EQ(a->value(0).toString(), "first");
    EXPECT_EQ(b->value(0).toString(), "second");
    ws->BeginTrans();
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path("Autre.mdb")); }), err::OperationNotSupported);
    ws->Rollback();
}

// A long read takes each file's shared lock once a part instead of once a statement: another
// station commits between two parts, never during one; a write of its own ends the read first.
TEST_F(DaoTest, AReadTransactionKeepsOneSnapshotAPartAndGivesWayToWrites)
{
    addDueDate("C", "a", 1);
    Workspace station;
    auto other = station.OpenDatabase(path("Vestrel.mdb"));
    const auto rows = [](Database& d) {
        auto rs = d.OpenRecordset("SELECT NumEch FROM Echeance", dbOpenSnapshot);
        if (!rs->isEOF())
            rs->MoveLast();
        return rs->RecordCount();
    };
    const auto otherAdds = [&] {
        return errorOf([&] { other->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')"); });
    };
    Connection& c = db->connection();
    {
        ReadScope read(c);
        EXPECT_EQ(rows(*db), 1);
        EXPECT_TRUE(c.reading());
        EXPECT_FALSE(c.inTransaction()) << "a read is no transaction of the workspace";
        EXPECT_NE(otherAdds(), 0) << "the shared lock is held for the whole part";
        EXPECT_EQ(rows(*db), 1);
        read.renew();
        EXPECT_EQ(otherAdds(), 0) << "the other station commits between two parts";
        EXPECT_EQ(rows(*db), 2);
        db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'w')");
        EXPECT_FALSE(c.reading());
        EXPECT_EQ(rows(*other), 3) << "the write was committed at once, not kept in the read";
        EXPECT_EQ(otherAdds(), 0);
        read.renew();
        ws->BeginTrans();
        EXPECT_FALSE(c.reading());
        EXPECT_TRUE(c.inTransaction());
        db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'x')");
        ws->Rollback();
        EXPECT_EQ(rows(*other), 4) << "the rollback undid the workspace's own level only";
    }
    EXPECT_FALSE(c.reading());
    EXPECT_EQ(otherAdds(), 0);
}

} // namespace daotest
