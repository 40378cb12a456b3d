// Whether a speed index stands, asked at every payment: the answer follows this station's own
// changes undone by a savepoint, its indexes read again, another company of the same process, a
// rebuild of the table by another window, and the file put back from a copy on disk.
#include "DaoFixture.h"
#include "platform/dao/Connection.h"
#include "platform/dao/SpeedIndexes.h"

#include <QFile>

namespace daotest {

namespace {

TableDef book()
{
    TableDef t;
    t.Name = QStringLiteral("SpeedBook");
    Field num(QStringLiteral("Num"), dbLong);
    num.Attributes = dbAutoIncrField;
    num.Required = true;
    t.Fields.push_back(num);
    for (const char* name : { "Code", "Refdoc", "Note" }) {
        Field f(QLatin1String(name), dbText, 20);
        f.AllowZeroLength = true;
        t.Fields.push_back(f);
    }
    Field amount(QStringLiteral("Amount"), dbCurrency);
    amount.DefaultValue = QStringLiteral("0");
    t.Fields.push_back(amount);
    Index pk;
    pk.Name = QStringLiteral("Num");
    pk.Fields = Index::parseFields(QStringLiteral("Num"));
    pk.Primary = true;
    t.Indexes.push_back(pk);
    return t;
}

const QString table = QStringLiteral("SpeedBook"), name = QStringLiteral("Open");
const QString sqlName = QStringLiteral("\"__fo_sx_SpeedBook_Open\"");

class SpeedIndexAnswerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Workspace ws, otherWindow;
    std::shared_ptr<Database> db, other;

    static void SetUpTestSuite()
    {
        DeclareSpeedIndex({ table, name, { QStringLiteral("Code"), QStringLiteral("Refdoc") },
            QStringLiteral("SpeedBook.Amount <> 0") });
    }
    void SetUp() override
    {
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
        db->appendTableDef(book());
        other = otherWindow.OpenDatabase(db->Name());
    }
    // A transaction of this station that writes a row and asks under its lock, as a payment does.
    bool write(Workspace& w, Database& d)
    {
        w.BeginTrans();
        d.Execute(QStringLiteral("INSERT INTO SpeedBook (Code, Refdoc, Amount) VALUES ('A', 'D', 1)"));
        const bool held = d.hasSpeedIndex(table, name);
        w.CommitTrans();
        return held;
    }
    bool write() { return write(ws, *db); }
    void dropBy(Database& d) { d.connection().exec(QStringLiteral("DROP INDEX %1.%2").arg(d.schema(), sqlName)); }
};

} // namespace

TEST_F(SpeedIndexAnswerTest, ASavepointUndoingThisStationsDropGivesTheIndexBack)
{
    ASSERT_TRUE(write());
    ws.BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO SpeedBook (Code, Refdoc, Amount) VALUES ('A', 'D', 1)"));
    EXPECT_TRUE(db->hasSpeedIndex(table, name));
    ws.BeginTrans();
    dropBy(*db);
    EXPECT_FALSE(db->hasSpeedIndex(table, name));
    ws.Rollback();
    EXPECT_TRUE(db->hasSpeedIndex(table, name)) << "the drop undone with its savepoint";
    ws.CommitTrans();
    EXPECT_TRUE(write());
    EXPECT_TRUE(write());
}

TEST_F(SpeedIndexAnswerTest, TheAnswerFollowsTheIndexesReadAgainByThisStation)
{
    ASSERT_TRUE(write());
    dropBy(*db);
    EXPECT_FALSE(write());
    EXPECT_FALSE(write());
    db->ensureSpeedIndexes(table);
    EXPECT_TRUE(write());
    EXPECT_TRUE(write());
    db->refresh();
    EXPECT_TRUE(write());
}

// Two companies open in one process, one without the index: each keeps its own answer.
TEST_F(SpeedIndexAnswerTest, AnotherCompanyOfTheSameProcessHasItsOwnAnswer)
{
    QTemporaryDir second;
    Workspace secondWs;
    std::shared_ptr<Database> company2 = secondWs.CreateDatabase(second.filePath(QStringLiteral("Vestrel.mdb")));
    company2->appendTableDef(book());
    dropBy(*company2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(write());
        EXPECT_FALSE(write(secondWs, *company2));
    }
    // The same in one workspace holding both files.
    std::shared_ptr<Database> both = ws.OpenDatabase(company2->Name());
    company2->Close();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(write());
        EXPECT_FALSE(write(ws, *both));
    }
}

// Another window of this process rebuilds the table (its index made again with it), then drops
// the index in a later commit: both seen at this window's next payment.
TEST_F(SpeedIndexAnswerTest, AnotherWindowsRebuildAndDropAreSeen)
{
    ASSERT_TRUE(write());
    ASSERT_TRUE(write());
    const Field code = *other->tableDef(table).field(QStringLiteral("Code"));
    other->rebuildField(table, QStringLiteral("Code"), code, 0);
    EXPECT_TRUE(write()) << "made again with the rebuilt table";
    otherWindow.BeginTrans();
    dropBy(*other);
    otherWindow.CommitTrans();
    EXPECT_FALSE(write());
    EXPECT_FALSE(write());
}

// The file put back in place from a copy taken when the index was missing (a restore by another
// station): seen at the next payment.
TEST_F(SpeedIndexAnswerTest, TheFilePutBackFromACopyWithoutTheIndexIsSeen)
{
    other->Close();
    otherWindow.Close();
    dropBy(*db);
    ASSERT_FALSE(write());
    QFile file(db->Name());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray copy = file.readAll();
    file.close();
    db->ensureSpeedIndexes(table);
    ASSERT_TRUE(write());
    ASSERT_TRUE(write());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(copy), copy.size());
    ASSERT_TRUE(file.resize(copy.size()));
    file.close();
    EXPECT_FALSE(write());
    EXPECT_FALSE(write());
}

} // namespace daotest
