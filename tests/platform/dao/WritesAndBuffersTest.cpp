// What one row written leaves behind: the bytes of the edit buffer an addition starts from, and
// the count of writes of the table it went to.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"

#include <QFile>
#include <functional>
#include <sqlite3.h>

namespace daotest {

// Bytes put into a field of an addition or an edit that did not write them (a text or memo
// field, the addition or edit cancelled) are not found again in the next addition, in a table
// without a binary field once its additions have been planned.
TEST_F(DaoTest, AnAdditionStartsWithNoBytesLeftByTheRowBefore)
{
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    const QString note = QStringLiteral("note");
    const struct {
        const char* name;
        std::function<void()> before;
    } cases[] = {
        {"addition cancelled", [&] { rs->AddNew(); rs->AppendChunk(note, "abc"); rs->CancelUpdate(); }},
        {"addition written", [&] {
             rs->AddNew();
             rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("w")));
             rs->setBytes(note, "abc");
             rs->Update();
         }},
        {"edit cancelled", [&] { rs->MoveLast(); rs->Edit(); rs->setBytes(note, "abc"); rs->CancelUpdate(); }},
    };
    ws->BeginTrans();
    rs->AddNew();
    rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("p")));
    rs->Update();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        t.before();
        rs->AddNew();
        EXPECT_EQ(rs->FieldSize(note), 0);
        EXPECT_TRUE(rs->GetChunk(note, 0, 10).isEmpty());
        rs->AppendChunk(note, "de");
        EXPECT_EQ(rs->GetChunk(note, 0, 10).toStdString(), "de");
        rs->CancelUpdate();
    }
    ws->CommitTrans();
}

} // namespace daotest

namespace daotest {

// Two files holding a table of the same name, written in turns inside one transaction, by
// statements and by recordsets, then one of them detached and another file attached in its
// place: each row counts for its own file's table only.
TEST_F(DaoTest, RowsOfTablesOfTheSameNameInTwoFilesCountForTheirOwnFile)
{
    Connection& c = db->connection();
    auto other = ws->CreateDatabase(path(QStringLiteral("Gestion.mdb")));
    other->appendTableDef(dueDateTable());
    auto written = [&](Database& d) { return c.writeStamp(d.schema().toUtf8(), QByteArrayLiteral("Echeance")).tableWrites; };
    auto add = [&](Database& d, int rows) {
        auto rs = d.OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
        for (int i = 0; i < rows; ++i) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("r")));
            rs->Update();
        }
    };
    ws->BeginTrans();
    const qint64 mine = written(*db), theirs = written(*other);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        add(*db, 1);
        add(*other, 2);
        db->Execute(QStringLiteral("UPDATE Echeance SET Numero = 1"));
        other->Execute(QStringLiteral("UPDATE Echeance SET Numero = 2"));
        other->Execute(QStringLiteral("UPDATE Echeance SET Numero = 3"));
        // An addition: its row, then its counter set by a trigger. An update: each row once.
        EXPECT_EQ(written(*db) - mine, 2 * round + round * (round + 1) / 2);
        EXPECT_EQ(written(*other) - theirs, 4 * round + 2 * round * (round + 1));
    }
    ws->CommitTrans();
    other->Close();
    auto third = ws->CreateDatabase(path(QStringLiteral("Banque.mdb")));
    third->appendTableDef(dueDateTable());
    ws->BeginTrans();
    const qint64 before = written(*db);
    add(*third, 1);
    add(*db, 1);
    add(*third, 1);
    EXPECT_EQ(written(*db) - before, 2);
    EXPECT_EQ(written(*third), 4);
    ws->CommitTrans();
}

} // namespace daotest

namespace daotest {

// Another station gives the table a binary field: a recordset opened before goes on writing
// its own fields, one opened after writes the bytes put into the new field, and only into the
// row they were put in.
TEST_F(DaoTest, AfterAnotherStationAddsABinaryFieldEachRecordsetWritesItsOwnFields)
{
    auto add = [](Recordset& rs, const char* code, const QByteArray& doc) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Code"), Variant(QString::fromLatin1(code)));
        if (!doc.isNull())
            rs.setBytes(QStringLiteral("Doc"), doc);
        rs.Update();
    };
    auto before = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    add(*before, "a", QByteArray());
    Workspace station;
    station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")))->appendField(QStringLiteral("Echeance"), Field(QStringLiteral("Doc"), dbLongBinary));
    db->refresh();
    auto after = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    ws->BeginTrans();
    add(*after, "b", QByteArray("\0\x01z", 3));
    add(*before, "c", QByteArray());
    add(*after, "d", QByteArray());
    add(*after, "e", QByteArray(""));
    ws->CommitTrans();
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path(QStringLiteral("Vestrel.mdb"))).constData(), &file, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(file, "SELECT Code || ' ' || quote(Doc) FROM Echeance ORDER BY rowid", -1, &s, nullptr);
    QStringList rows;
    while (sqlite3_step(s) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close_v2(file);
    EXPECT_EQ(rows.join(QLatin1Char('|')).toStdString(), "a NULL|b X'00017A'|c NULL|d NULL|e X''");
}

} // namespace daotest

namespace daotest {

// A memo written in chunks, in an addition or an edit, or its bytes put at once, stores its text as
// text, a character cut between two chunks included; a field that holds neither text nor bytes
// refuses them, and a text field refuses those past its size, each before anything is written.
TEST_F(DaoTest, AMemoWrittenInChunksStoresItsText)
{
    const QByteArray e = QStringLiteral("é").toUtf8();
    const struct {
        const char* name;
        bool edit; // of the row added before with the note "ancien"
        bool atOnce; // setBytes of the one chunk
        const char* field;
        std::vector<QByteArray> chunks;
        int error;
        const char* stored; // typeof(note) ':' note, of the last row
    } cases[] = {
        {"addition", false, false, "note", {"Relance ", "n\xc2\xb0 2 ", e.left(1), e.mid(1) + "chue"}, 0, "text:Relance n° 2 échue"},
        {"edit: the first chunk replaces the note", true, false, "note", {"nou", "veau"}, 0, "text:nouveau"},
        {"addition, one empty chunk", false, false, "note", {""}, 0, "text:"},
        {"edit, bytes put at once", true, true, "note", {"d\xc3\xa9j\xc3\xa0"}, 0, "text:déjà"},
        {"a number field", false, false, "Numero", {"12"}, err::OperationNotSupported, "null:"},
        {"a number field, bytes put at once", false, true, "Numero", {"12"}, err::OperationNotSupported, "null:"},
        {"a text field past its size", false, false, "Code", {"12345", "6789"}, err::FieldTooSmall, "null:"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        db->Execute(QStringLiteral("DELETE FROM Echeance"));
        auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
        rs->AddNew();
        if (t.edit)
            rs->setValue(QStringLiteral("note"), Variant(QStringLiteral("ancien")));
        rs->Update();
        rs->MoveLast();
        if (t.edit)
            rs->Edit();
        else
            rs->AddNew();
        int error = 0;
        if (t.atOnce)
            error = errorOf([&] { rs->setBytes(QString::fromLatin1(t.field), t.chunks.front()); });
        else
            for (const QByteArray& chunk : t.chunks)
                if (!error)
                error = errorOf([&] { rs->AppendChunk(QString::fromLatin1(t.field), chunk); });
        EXPECT_EQ(error, t.error);
        if (!error) {
            rs->Update();
            auto back = db->OpenRecordset(QStringLiteral("SELECT note FROM Echeance ORDER BY NumEch DESC"), dbOpenSnapshot);
            EXPECT_EQ(back->value(QStringLiteral("note")).toString().toStdString(), QString::fromUtf8(t.stored).section(':', 1).toStdString());
        } else {
            rs->CancelUpdate();
        }
        rs.reset();
        const QStringList rows = storedRows(path(QStringLiteral("Vestrel.mdb")),
                                            "SELECT typeof(note) || ':' || ifnull(note, '') FROM Echeance ORDER BY NumEch DESC");
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first().toStdString(), t.stored);
        EXPECT_EQ(rows.size(), t.edit || t.error ? 1 : 2);
    }
}

} // namespace daotest
