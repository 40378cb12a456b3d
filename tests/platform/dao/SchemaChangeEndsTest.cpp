// How a change of a table's structure ends: a commit another station's read refuses leaves no
// transaction open behind it, and the catalogue follows the file when the change is undone by the
// workspace's rollback it ran inside.
#include "DaoFixture.h"

#include <functional>

namespace daotest {

namespace {

const QString kEndsTable = QStringLiteral("Echeance");

// Another station that has read the file and keeps its shared lock: no commit can end meanwhile.
class HeldRead {
public:
    explicit HeldRead(const QString& file)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM Echeance;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~HeldRead() { stop(); }
    void stop()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

struct RefusedSchemaCommit {
    const char* name;
    std::function<void(Database&)> change;
};

void PrintTo(const RefusedSchemaCommit& c, std::ostream* out) { *out << c.name; }

Field memoField(const char* name)
{
    Field f(QLatin1String(name), dbMemo);
    f.AllowZeroLength = true;
    return f;
}

const std::vector<RefusedSchemaCommit> kCommitRefusedCases = {
    { "AppendField", [](Database& d) { d.appendField(kEndsTable, Field(QStringLiteral("Escompte"), dbCurrency)); } },
    { "DeleteField", [](Database& d) { d.deleteField(kEndsTable, QStringLiteral("flrg")); } },
    { "DeleteIndex", [](Database& d) { d.deleteIndex(kEndsTable, QStringLiteral("TypeCodeNumero")); } },
    { "RebuildField", [](Database& d) { d.rebuildField(kEndsTable, QStringLiteral("note"), memoField("note"), 0); } },
};

} // namespace

class SchemaCommitRefusedTest : public DaoTest, public ::testing::WithParamInterface<RefusedSchemaCommit> {};

// The commit refused, the station is back outside any transaction: its next write is committed
// alone and seen by the other stations, not kept in a transaction nobody ends.
TEST_P(SchemaCommitRefusedTest, LeavesNoTransactionOpen)
{
    const QString file = path(QStringLiteral("Vestrel.mdb"));
    const QStringList before = storedRows(file, "SELECT group_concat(name || ':' || ord, ' ') FROM __fo_fields");
    {
        HeldRead reader(file);
        EXPECT_EQ(errorOf([&] { GetParam().change(*db); }), err::UpdateLocked);
        EXPECT_FALSE(db->connection().inTransaction());
        EXPECT_EQ(ws->transactionLevel(), 0);
    }
    EXPECT_EQ(storedRows(file, "SELECT group_concat(name || ':' || ord, ' ') FROM __fo_fields"), before);
    db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'ABC', 7)"));
    EXPECT_EQ(storedRows(file, "SELECT count(*) FROM Echeance WHERE Numero = 7"), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(db->connection().inTransaction());
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemaCommitRefusedTest, ::testing::ValuesIn(kCommitRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedSchemaCommit>& info) { return std::string(info.param.name); });

// A change made inside the workspace's transaction, then rolled back: the catalogue is the file's
// again, not the undone structure.
TEST_F(DaoTest, ACatalogueFollowsTheRollbackOfTheTransactionAStructureChangeRanIn)
{
    ws->BeginTrans();
    db->appendField(kEndsTable, Field(QStringLiteral("Escompte"), dbCurrency));
    db->deleteIndex(kEndsTable, QStringLiteral("TypeCodeNumero"));
    ASSERT_TRUE(db->tableDef(kEndsTable).field(QStringLiteral("Escompte")));
    ws->Rollback();
    const TableDef& t = db->tableDef(kEndsTable);
    EXPECT_FALSE(t.field(QStringLiteral("Escompte")));
    EXPECT_TRUE(t.index(QStringLiteral("TypeCodeNumero")));
    EXPECT_EQ(t.Fields.size(), 10u);
    // The next field is numbered after the file's last one, and found by this station.
    db->appendField(kEndsTable, Field(QStringLiteral("Remise"), dbCurrency));
    EXPECT_EQ(db->tableDef(kEndsTable).field(QStringLiteral("Remise"))->OrdinalPosition, 10);
}

// The engine ended the workspace's transaction (a full disk): a change of structure made before
// the caller's rollback is refused like any write, not committed alone.
TEST_F(DaoTest, AStructureChangeIsRefusedOnceTheEngineHasEndedTheTransaction)
{
    TableDef t; // with no index nor check, a full file fails the whole transaction
    t.Name = "Piece";
    t.Fields = {Field("Texte", dbMemo)};
    db->appendTableDef(t);
    auto piece = db->OpenRecordset("Piece", dbOpenTable);
    ws->BeginTrans();
    ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 1").arg(db->schema()));
    piece->AddNew();
    piece->setValue("Texte", Variant(QString(200000, QLatin1Char('x'))));
    EXPECT_EQ(errorOf([&] { piece->Update(); }), err::DiskFull);
    ASSERT_TRUE(sqlite3_get_autocommit(ws->connection().handle()));
    ws->connection().exec(QStringLiteral("PRAGMA %1.max_page_count = 100000").arg(db->schema()));
    EXPECT_EQ(errorOf([&] { db->rebuildField(kEndsTable, QStringLiteral("note"), memoField("note"), 0); }), err::TransactionAborted);
    EXPECT_EQ(errorOf([&] { db->appendField(kEndsTable, Field(QStringLiteral("Escompte"), dbCurrency)); }), err::TransactionAborted);
    EXPECT_EQ(errorOf([&] { db->deleteIndex(kEndsTable, QStringLiteral("TypeCodeNumero")); }), err::TransactionAborted);
    ws->Rollback();
    const QString file = path(QStringLiteral("Vestrel.mdb"));
    EXPECT_EQ(storedRows(file, "SELECT count(*) FROM __fo_fields WHERE name = 'Escompte'"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(storedRows(file, "SELECT count(*) FROM __fo_indexes WHERE name = 'TypeCodeNumero'"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(storedRows(file, "SELECT name FROM __fo_fields WHERE tbl = 'Echeance' AND ord = 0"), QStringList{QStringLiteral("NumEch")});
    EXPECT_FALSE(db->tableDef(kEndsTable).field(QStringLiteral("Escompte")));
}

// A field deleted takes its properties with it: one made again under its name starts bare, and
// may be given the same ones.
TEST_F(DaoTest, ADeletedFieldLeavesNoPropertiesBehind)
{
    Field discount(QStringLiteral("Remise"), dbCurrency);
    discount.Properties = { { QStringLiteral("Legende"), dbText, Variant(QStringLiteral("Remise accordée")) } };
    db->appendField(kEndsTable, discount);
    db->deleteField(kEndsTable, QStringLiteral("Remise"));
    EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")), "SELECT count(*) FROM __fo_props WHERE owner LIKE 'F:Echeance.Remise'"),
              QStringList{QStringLiteral("0")});
    db->appendField(kEndsTable, Field(QStringLiteral("Remise"), dbCurrency));
    EXPECT_TRUE(db->tableDef(kEndsTable).field(QStringLiteral("Remise"))->Properties.empty());
    db->deleteField(kEndsTable, QStringLiteral("Remise"));
    EXPECT_EQ(errorOf([&] { db->appendField(kEndsTable, discount); }), 0);
}

} // namespace daotest
