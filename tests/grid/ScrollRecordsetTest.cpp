// Lines read from a recordset: reading by bookmark, writing back on leaving a line, new and deleted records.
#include "GridTestSupport.h"
#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::grid;
using namespace fo::dao;
using fo::vb::Variant;

namespace {

// Each test gets a new database in a temporary directory holding Histo with three rows. The grid
// reads it in Recordset style with cell got and cell lost events, through a recordset ordered by
// Id.
class ScrollRecordset : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The workspace is registered in the data access settings before the database is created.
        // TearDown clears it again.
        fo::core::dataAccessSettings().workspace = &ws;
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
        TableDef t;
        t.Name = QStringLiteral("Histo");
        Field id(QStringLiteral("Id"), dbLong);
        id.Attributes = dbAutoIncrField;
        t.Fields.push_back(id);
        t.Fields.push_back(Field(QStringLiteral("Nom"), dbText, 20));
        t.Fields.push_back(Field(QStringLiteral("Montant"), dbDouble));
        Index pk;
        pk.Name = QStringLiteral("Id");
        pk.Fields = Index::parseFields(QStringLiteral("Id"));
        pk.Primary = true;
        pk.Unique = true;
        t.Indexes.push_back(pk);
        db->appendTableDef(t);
        // The rows exist before JeuEnregistrement opens the recordset, so the grid starts with
        // three lines.
        for (const char* row : { "('Alpha', 1.5)", "('Beta', 2)", "('Gamma', 3)" })
            db->Execute(
                QStringLiteral("INSERT INTO Histo (Nom, Montant) VALUES ") + QString::fromLatin1(row));

        host.grid = &grid;
        host.columns = { { "Nom", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "Montant", { 2, entrytype::Number, "8.2", colstyle::Editable } } };
        // Maps each column identifier to the recordset field it reads and writes.
        host.champs = { { "Nom", "Nom" }, { "Montant", "Montant" } };
        grid.setHost(&host);
        grid.setInput(&input);
        grid.setDataBase(db);
        grid.setStyle(gridstyle::Recordset | gridstyle::CellLost | gridstyle::CellGot);
        grid.setListeColOrigine(QStringLiteral("Nom@100//Montant@60//"));
        grid.FinParam(true);
        // Ordering by Id makes line n the nth inserted row: Alpha, Beta, Gamma.
        grid.JeuEnregistrement(QStringLiteral("SELECT * FROM Histo ORDER BY Id"));
    }
    // The grid lets go of the database before the workspace is unregistered, the reverse of SetUp.
    void TearDown() override
    {
        grid.setDataBase(nullptr);
        fo::core::dataAccessSettings().workspace = nullptr;
    }
    // Reads the table through its own recordset, so the checks see what was stored rather than the
    // grid's lines.
    QStringList names()
    {
        QStringList values;
        std::unique_ptr<Recordset> rs
            = db->OpenRecordset(QStringLiteral("SELECT Nom FROM Histo ORDER BY Id"));
        while (!rs->isEOF()) {
            values << rs->value(QStringLiteral("Nom")).toString();
            rs->MoveNext();
        }
        return values;
    }

    // Declared first, so it is destroyed last, after the database and the workspace that use files
    // in it.
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db;
    gridtest::MessageCapture capture;
    gridtest::RecordingHost host;
    gridtest::FakeInput input;
    Scroll grid;
};

TEST_F(ScrollRecordset, LinesReadTheirRecords)
{
    EXPECT_EQ(3, grid.CurMaxLigne());
    EXPECT_EQ(QStringLiteral("Beta"), grid.DonneeL(2, QStringLiteral("Nom")).toString());
    // Montant 1.5 shown with format "8.2" gives "1,50".
    EXPECT_EQ(QStringLiteral("1,50"), grid.TexteCellule(1, 2));
    EXPECT_EQ(QStringLiteral("Alpha"), grid.Donnee(QStringLiteral("Nom")).toString());
    EXPECT_EQ(QStringLiteral("Alpha"), grid.Recordset()->value(QStringLiteral("Nom")).toString())
        << "the current record stays the current line's";
    grid.setDonneeL(5, QStringLiteral("Nom"), QStringLiteral("x"));
    EXPECT_EQ(
        QStringList { "!#Affectation non autorisée : Ligne inexistante | Attention" }, capture.messages);
    EXPECT_EQ(3, grid.CurMaxLigne());
}

TEST_F(ScrollRecordset, ChangedLineIsWrittenBackWhenLeft)
{
    grid.GotFocus();
    input.txt = QStringLiteral("Alpha bis");
    ASSERT_TRUE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ((QStringList { "Alpha bis", "Beta", "Gamma" }), names());
    EXPECT_FALSE(grid.lineModified());
    EXPECT_EQ(QStringLiteral("Beta"), input.txt);
}

TEST_F(ScrollRecordset, NewLineBecomesARecordAndDeletionRemovesIt)
{
    grid.GotFocus();
    grid.setCurlig(3);
    ASSERT_TRUE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ(4, grid.CurMaxLigne());
    EXPECT_EQ(QString(), grid.Donnee(QStringLiteral("Nom")).toString());
    input.txt = QStringLiteral("Delta");
    ASSERT_TRUE(grid.Deplacement(movement::LineUp));
    EXPECT_EQ((QStringList { "Alpha", "Beta", "Gamma", "Delta" }), names());
    EXPECT_EQ(QStringLiteral("Delta"), grid.DonneeL(4, QStringLiteral("Nom")).toString());
    grid.setCurlig(2);
    ASSERT_TRUE(grid.Supprime());
    EXPECT_EQ((QStringList { "Alpha", "Gamma", "Delta" }), names());
    EXPECT_EQ(3, grid.CurMaxLigne());
    EXPECT_EQ(QStringLiteral("Gamma"), grid.Donnee(QStringLiteral("Nom")).toString());
}

TEST_F(ScrollRecordset, RecordDeletedElsewhereReadsAsDeleted)
{
    db->Execute(QStringLiteral("DELETE FROM Histo WHERE Nom = 'Beta'"));
    EXPECT_EQ(QStringLiteral("<Elément supprimé>"), grid.DonneeL(2, QStringLiteral("Nom")).toString());
    EXPECT_FALSE(grid.PositDirect(2));
    EXPECT_TRUE(grid.PositDirect(3));
    EXPECT_EQ(3, grid.Curlig());
}

} // namespace

namespace {

TEST_F(ScrollRecordset, FailedWriteKeepsTheCursorTheTypedValueAndTheModifiedFlag)
{
    grid.GotFocus();
    db->Execute(QStringLiteral("DELETE FROM Histo WHERE Nom = 'Alpha'"));
    input.txt = QStringLiteral("Alpha ter");
    EXPECT_FALSE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ(1, grid.Curlig());
    EXPECT_TRUE(grid.lineModified());
    EXPECT_EQ(QStringLiteral("Alpha ter"), grid.Donnee(QStringLiteral("Nom")).toString());
    EXPECT_EQ(QStringLiteral("Alpha ter"), input.txt);
    EXPECT_FALSE(grid.SaisieLostFocus(true)) << "leaving the grid fails the same way";
    EXPECT_TRUE(grid.lineModified());
    EXPECT_EQ(QStringLiteral("Alpha ter"), grid.Donnee(QStringLiteral("Nom")).toString());
}

} // namespace
