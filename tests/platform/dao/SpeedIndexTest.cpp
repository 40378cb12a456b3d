// Speed indexes: made with their table or when asked wherever the file can take them, unseen by
// whatever reads the structure, kept through the rebuilds of their table, and never made by the
// opening of the file itself (the loading's build behind a progress window does it, once).
#include "DaoFixture.h"
#include "platform/dao/Connection.h"
#include "platform/dao/SpeedIndexes.h"
#include "platform/dao/StructureCheck.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace daotest {

namespace {

TableDef ledger()
{
    TableDef t;
    t.Name = QStringLiteral("SpeedLedger");
    Field num(QStringLiteral("Num"), dbLong);
    num.Attributes = dbAutoIncrField;
    num.Required = true;
    t.Fields.push_back(num);
    for (const char* name : { "Code", "Refdoc" }) {
        Field f(QLatin1String(name), dbText, 20);
        f.AllowZeroLength = true;
        t.Fields.push_back(f);
    }
    for (const char* name : { "Amount", "Settled" }) {
        Field f(QLatin1String(name), dbCurrency);
        f.DefaultValue = QStringLiteral("0");
        t.Fields.push_back(f);
    }
    Field note(QStringLiteral("Note"), dbText, 10);
    note.AllowZeroLength = true;
    t.Fields.push_back(note);
    Index pk;
    pk.Name = QStringLiteral("Num");
    pk.Fields = Index::parseFields(QStringLiteral("Num"));
    pk.Primary = true;
    t.Indexes.push_back(pk);
    return t;
}

const QString openRows = QStringLiteral(
    "SELECT Num FROM SpeedLedger WHERE Code = 'A' AND (SpeedLedger.Amount - SpeedLedger.Settled) <> 0 "
    "ORDER BY Refdoc, Num");

class SpeedIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db;

    static void SetUpTestSuite()
    {
        DeclareSpeedIndex({ QStringLiteral("SpeedLedger"), QStringLiteral("Open"),
            { QStringLiteral("Code"), QStringLiteral("Refdoc"), QStringLiteral("Num") },
            QStringLiteral("(SpeedLedger.Amount - SpeedLedger.Settled) <> 0") });
    }
    void SetUp() override
    {
        db = ws.CreateDatabase(file());
        db->appendTableDef(ledger());
    }
    QString file() const { return dir.filePath(QStringLiteral("Vestrel.mdb")); }

    // SQLite's own word on the file, whatever the database object last read.
    static bool inFile(Database& d)
    {
        Stmt s = d.connection().prepare(
            QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = '__fo_sx_SpeedLedger_Open'")
                .arg(d.schema()));
        s.step();
        return s.columnInt(0) == 1;
    }
    // The file as an older program left it.
    static void dropIndex(Database& d)
    {
        d.connection().exec(QStringLiteral("DROP INDEX %1.\"__fo_sx_SpeedLedger_Open\"").arg(d.schema()));
    }
    void withoutIndex()
    {
        dropIndex(*db);
        db->Close();
        db.reset();
    }
    static QString plan(Database& d, const QString& sql)
    {
        QStringList out;
        Stmt s = d.connection().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + d.prepareDialect(sql));
        while (s.step())
            out << s.columnText(3);
        return out.join(QStringLiteral("; "));
    }
};

} // namespace

TEST_F(SpeedIndexTest, MadeWithItsTableAndSeenByNothingThatReadsTheStructure)
{
    EXPECT_TRUE(db->hasSpeedIndex(QStringLiteral("speedledger"), QStringLiteral("OPEN")));
    EXPECT_TRUE(inFile(*db));
    ASSERT_EQ(db->tableDef(QStringLiteral("SpeedLedger")).Indexes.size(), 1u);
    Structure s;
    s.tables.push_back(ledger());
    EXPECT_EQ(StructureCheck::differences(*db, s), QStringList());
    // The query's condition written as the declaration's: the walk in order, no sort.
    const QString walk = plan(*db, openRows);
    EXPECT_TRUE(walk.endsWith(QLatin1String("SpeedLedger USING INDEX __fo_sx_SpeedLedger_Open (Code=?)")))
        << walk.toStdString();
}

TEST_F(SpeedIndexTest, AnOlderFileKeepsWithoutItWhenOpenedAndGetsItWhenAskedForWritingOnly)
{
    withoutIndex();
    db = ws.OpenDatabase(file(), false, true);
    db->ensureSpeedIndexes();
    EXPECT_FALSE(db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open")));
    EXPECT_FALSE(inFile(*db));
    db->Close();
    db = ws.OpenDatabase(file());
    EXPECT_FALSE(inFile(*db)) << "an opening";
    db->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D1', 10)"));
    EXPECT_EQ(db->OpenRecordset(openRows, dbOpenSnapshot)->value(QStringLiteral("Num")).toLong(), 1) << "slower only";
    db->ensureSpeedIndexes();
    EXPECT_TRUE(db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open")));
    EXPECT_TRUE(inFile(*db));
}

// A file whose index of that name was made to another definition (an older program's condition,
// which the query no longer states): trusted as it is, the query would read the table whole.
TEST_F(SpeedIndexTest, OneOfTheSameNameButAnotherDefinitionIsMadeAgain)
{
    dropIndex(*db);
    db->connection().exec(QStringLiteral("CREATE INDEX %1.\"__fo_sx_SpeedLedger_Open\" ON \"SpeedLedger\"(\"Code\", \"Refdoc\") "
                                         "WHERE (\"Amount\" - \"Settled\") <> 0")
                              .arg(db->schema()));
    db->Close();
    db = ws.OpenDatabase(file(), false, true);
    db->ensureSpeedIndexes();
    EXPECT_FALSE(db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open"))) << "read-only, as it is";
    db->Close();
    db = ws.OpenDatabase(file());
    db->ensureSpeedIndexes();
    EXPECT_TRUE(db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open")));
    const QString walk = plan(*db, openRows);
    EXPECT_TRUE(walk.endsWith(QLatin1String("SpeedLedger USING INDEX __fo_sx_SpeedLedger_Open (Code=?)"))) << walk.toStdString();
}

// The catalogue read under a write lock whose transaction has ended is read again by the first
// question; the checks of the speed indexes, at an opening, ask it while they hold a table's
// definition, and another station may meanwhile have dropped the table or its index.
TEST_F(SpeedIndexTest, ChecksAfterAnEndedStructureChangeReadTheCatalogueAgainSafely)
{
    const struct {
        const char* what;
        bool tableDropped;
        std::function<void(Database&)> check;
    } cases[] = {
        { "missing, index dropped", false, [](Database& d) { EXPECT_EQ(d.missingSpeedIndexes().size(), 1u); } },
        { "build, index dropped", false, [](Database& d) { EXPECT_EQ(d.buildMissingSpeedIndexes(), Database::SpeedBuild::Built); } },
        { "ensure, index dropped", false, [](Database& d) { d.ensureSpeedIndexes(); } },
        { "asked, index dropped", false, [](Database& d) { EXPECT_FALSE(d.hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open"))); } },
        { "missing, table dropped", true, [](Database& d) { EXPECT_TRUE(d.missingSpeedIndexes().empty()); } },
        { "build, table dropped", true, [](Database& d) { EXPECT_NE(d.buildMissingSpeedIndexes(), Database::SpeedBuild::Built); } },
        { "ensure, table dropped", true, [](Database& d) { d.ensureSpeedIndexes(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->Close();
        QFile::remove(file());
        db = ws.CreateDatabase(file());
        db->appendTableDef(ledger());
        ws.BeginTrans();
        db->appendField(QStringLiteral("SpeedLedger"), Field(QStringLiteral("Extra"), dbText, 5));
        ws.CommitTrans();
        {
            Workspace other;
            auto station = other.OpenDatabase(file());
            if (c.tableDropped)
                station->deleteTableDef(QStringLiteral("SpeedLedger"));
            else
                dropIndex(*station);
        }
        EXPECT_NO_THROW(c.check(*db));
    }
}

TEST_F(SpeedIndexTest, AnotherStationsLockLeavesTheBuildWithoutItUntilTheNext)
{
    db->Close();
    Workspace other;
    auto held = other.OpenDatabase(file());
    dropIndex(*held);
    held->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D1', 10)"));
    other.BeginTrans();
    held->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D2', 20)"));
    db = ws.OpenDatabase(file());
    db->ensureSpeedIndexes();
    EXPECT_FALSE(db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open")));
    EXPECT_FALSE(inFile(*db));
    other.CommitTrans();
    db->Close();
    db = ws.OpenDatabase(file());
    db->ensureSpeedIndexes();
    EXPECT_TRUE(inFile(*db));
    // The station that had the file open all along reads on, through the new index too.
    auto rows = held->OpenRecordset(openRows, dbOpenSnapshot);
    ASSERT_FALSE(rows->isEOF());
    EXPECT_EQ(rows->value(QStringLiteral("Num")).toLong(), 1);
    held->Execute(QStringLiteral("UPDATE SpeedLedger SET Settled = 10 WHERE Num = 1"));
    EXPECT_EQ(db->OpenRecordset(openRows, dbOpenSnapshot)->value(QStringLiteral("Num")).toLong(), 2);
}

TEST_F(SpeedIndexTest, KeptThroughTheRebuildsOfItsTable)
{
    const QString table = QStringLiteral("SpeedLedger");
    db->Execute(
        QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount, Note) VALUES ('A', 'D1', 10, 'n')"));
    Field wider(QStringLiteral("Note"), dbText, 30);
    wider.AllowZeroLength = true;
    db->rebuildField(table, QStringLiteral("Note"), wider, 1);
    EXPECT_TRUE(inFile(*db)) << "a field rebuilt";
    db->deleteTableDef(table);
    db->appendTableDef(ledger());
    EXPECT_TRUE(inFile(*db)) << "the table made again";
    db->deleteField(table, QStringLiteral("Note"));
    EXPECT_TRUE(inFile(*db)) << "a field it does not name deleted";
    db->deleteField(table, QStringLiteral("Settled"));
    EXPECT_FALSE(inFile(*db)) << "a field of its condition deleted";
    EXPECT_FALSE(db->hasSpeedIndex(table, QStringLiteral("Open")));
    db->appendField(table, *ledger().field(QStringLiteral("Settled")));
    EXPECT_TRUE(inFile(*db)) << "the field back";
    EXPECT_TRUE(db->hasSpeedIndex(table, QStringLiteral("Open")));
    Structure s;
    s.tables.push_back(ledger());
    s.tables.back().Fields.erase(s.tables.back().Fields.begin() + 5);
    EXPECT_EQ(StructureCheck::differences(*db, s), QStringList());
}

namespace {

// The schema version's readings a piece of code makes on a connection.
class SchemaReadings {
public:
    explicit SchemaReadings(sqlite3* db) : m_db(db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &told, this); }
    ~SchemaReadings() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int take() { return std::exchange(m_count, 0); }

private:
    static int told(unsigned, void* self, void*, void* sql)
    {
        if (QByteArray(static_cast<const char*>(sql)).contains("schema_version"))
            ++static_cast<SchemaReadings*>(self)->m_count;
        return 0;
    }
    sqlite3* m_db;
    int m_count = 0;
};

// The same between two stations, with the company in a folder on disk and in one in memory.
class SpeedIndexStationsTest : public ::testing::TestWithParam<const char*> {
protected:
    QTemporaryDir dir { QString::fromUtf8(GetParam()) + QStringLiteral("/fo-speed-XXXXXX") };
    Workspace ws;
    Workspace otherStation;
    std::shared_ptr<Database> db, other;
    QString declared; // the statement that makes it as declared

    void SetUp() override
    {
        if (!dir.isValid())
            GTEST_SKIP() << "no folder in " << GetParam();
        DeclareSpeedIndex({ QStringLiteral("SpeedLedger"), QStringLiteral("Open"),
            { QStringLiteral("Code"), QStringLiteral("Refdoc"), QStringLiteral("Num") },
            QStringLiteral("(SpeedLedger.Amount - SpeedLedger.Settled) <> 0") });
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
        db->appendTableDef(ledger());
        other = otherStation.OpenDatabase(db->Name());
        Stmt s = other->connection().prepare(QStringLiteral(
            "SELECT sql FROM %1.sqlite_master WHERE name = '__fo_sx_SpeedLedger_Open'").arg(other->schema()));
        ASSERT_TRUE(s.step());
        declared = s.columnText(0);
    }
    // One transaction of this station that writes a row and asks for the index under its lock.
    bool write()
    {
        ws.BeginTrans();
        db->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D', 1)"));
        const bool held = db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open"));
        ws.CommitTrans();
        return held;
    }
    // Another station's commit: its change of the schema, with a row of its own when asked.
    void byOtherStation(const QString& sql, bool row)
    {
        otherStation.BeginTrans();
        if (row)
            other->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('B', 'E', 2)"));
        if (!sql.isEmpty()) // an index is made in the file its name is qualified with
            other->connection().exec(QString(sql).replace(
                QStringLiteral("CREATE INDEX \""), QStringLiteral("CREATE INDEX %1.\"").arg(other->schema())));
        otherStation.CommitTrans();
    }
};

} // namespace

// The schema is read again only after another station may have committed: its change of the
// index, whatever it is, is seen at the next transaction, and the one after reads nothing.
TEST_P(SpeedIndexStationsTest, AnotherStationsChangeIsSeenAtTheNextTransactionOnly)
{
    const QString drop = QStringLiteral("DROP INDEX \"__fo_sx_SpeedLedger_Open\"");
    const struct {
        const char* name;
        QString schema; // what the other station changes
        bool row; // and a row it writes in the same commit
        bool held;
    } steps[] = {
        { "as made", {}, false, true },
        { "dropped", drop, false, false },
        { "made again as declared", declared, false, true },
        { "made to another definition", drop + QStringLiteral("; CREATE INDEX \"__fo_sx_SpeedLedger_Open\" ON "
                                                 "\"SpeedLedger\"(\"Code\", \"Refdoc\") WHERE (\"Amount\" - \"Settled\") <> 0"),
            false, false },
        { "rows written only", {}, true, false },
        { "put back as declared", drop + QStringLiteral("; ") + declared, false, true },
        { "dropped with a row written in the same commit", drop, true, false },
    };
    SchemaReadings readings(db->connection().handle());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.schema.isEmpty() || step.row)
            byOtherStation(step.schema, step.row);
        readings.take();
        EXPECT_EQ(write(), step.held);
        EXPECT_GE(readings.take(), 1) << "read after another station's commit";
        EXPECT_EQ(write(), step.held);
        EXPECT_EQ(readings.take(), 0) << "nobody committed since this station's last commit";
    }
}

// This station's own change inside a transaction, and its rollback, are seen without another
// station's commit to tell of them.
TEST_P(SpeedIndexStationsTest, ThisStationsOwnChangeAndItsRollbackAreSeen)
{
    const QString table = QStringLiteral("SpeedLedger"), name = QStringLiteral("Open");
    ASSERT_TRUE(write());
    ws.BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D', 1)"));
    EXPECT_TRUE(db->hasSpeedIndex(table, name));
    db->connection().exec(QStringLiteral("DROP INDEX %1.\"__fo_sx_SpeedLedger_Open\"").arg(db->schema()));
    EXPECT_FALSE(db->hasSpeedIndex(table, name)) << "dropped in the same transaction";
    ws.Rollback();
    EXPECT_TRUE(write()) << "the drop rolled back";
    EXPECT_TRUE(write());
    ws.BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D', 1)"));
    db->connection().exec(QStringLiteral("DROP INDEX %1.\"__fo_sx_SpeedLedger_Open\"").arg(db->schema()));
    EXPECT_FALSE(db->hasSpeedIndex(table, name));
    ws.CommitTrans();
    EXPECT_FALSE(write()) << "the drop committed";
}

const QByteArray tempPath = QDir::tempPath().toUtf8();
INSTANTIATE_TEST_SUITE_P(Folders, SpeedIndexStationsTest, ::testing::Values(tempPath.constData(), "/dev/shm"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string(info.index == 0 ? "OnDisk" : "InMemory");
    });

// A file made before the program kept the index gets it once, from the build the opening runs
// with its progress window: interrupted or refused by another station's lock it stays without,
// built it stays built, and the next opening has nothing to build.
TEST_F(SpeedIndexTest, TheBuildOfTheMissingOnesRunsOnceAndStopsWhenInterruptedOrRefused)
{
    ws.BeginTrans();
    for (int i = 0; i < 300; ++i)
        db->Execute(QStringLiteral("INSERT INTO SpeedLedger (Code, Refdoc, Amount) VALUES ('A', 'D%1', 10)").arg(i));
    ws.CommitTrans();
    withoutIndex();
    db = ws.OpenDatabase(file(), false, true);
    EXPECT_TRUE(db->missingSpeedIndexes().empty()) << "read-only";
    db->Close();
    db = ws.OpenDatabase(file());
    ASSERT_EQ(db->missingSpeedIndexes().size(), 1u);

    std::vector<int> steps;
    // Interrupted before it starts, and under way (the build waits for the progress's first answer).
    for (size_t interruptedAt : { 1u, 2u }) {
        steps.clear();
        EXPECT_EQ(db->buildMissingSpeedIndexes([&](int permille) {
            steps.push_back(permille);
            return steps.size() < interruptedAt;
        }),
            Database::SpeedBuild::Interrupted)
            << interruptedAt;
        EXPECT_EQ(steps.size(), interruptedAt);
        EXPECT_FALSE(inFile(*db));
    }

    Workspace other;
    auto theirs = other.OpenDatabase(file());
    other.BeginTrans();
    theirs->Execute(QStringLiteral("UPDATE SpeedLedger SET Note = 'x' WHERE Num = 1"));
    EXPECT_EQ(db->buildMissingSpeedIndexes(), Database::SpeedBuild::Refused);
    EXPECT_FALSE(inFile(*db));
    other.Rollback();

    steps.clear();
    EXPECT_EQ(db->buildMissingSpeedIndexes([&](int permille) {
        steps.push_back(permille);
        return true;
    }),
        Database::SpeedBuild::Built);
    EXPECT_TRUE(inFile(*db));
    EXPECT_TRUE(db->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open")));
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front(), 0);
    EXPECT_EQ(steps.back(), 1000);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(plan(*db, openRows).contains(QLatin1String("__fo_sx_SpeedLedger_Open")), true);
    EXPECT_TRUE(theirs->hasSpeedIndex(QStringLiteral("SpeedLedger"), QStringLiteral("Open"))) << "seen by the other station";

    db->Close();
    db = ws.OpenDatabase(file());
    steps.clear();
    EXPECT_EQ(db->buildMissingSpeedIndexes([&](int permille) {
        steps.push_back(permille);
        return true;
    }),
        Database::SpeedBuild::NothingMissing);
    EXPECT_TRUE(steps.empty());
}

} // namespace daotest
