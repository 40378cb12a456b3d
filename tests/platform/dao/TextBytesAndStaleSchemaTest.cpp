// A memo written in chunks across several edits of one recordset, and a binary field's chunks
// read back; a statement naming what another station added to one file while a third station
// holds another.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"

#include <QThread>
#include <thread>

namespace daotest {

namespace {

// Runs a script of recordset calls on the due dates' table, one step a word:
// T/C begin/commit a transaction, E edit the current row, A add, U update, X cancel, L move to
// the row last written, "c:x" append the chunk x to the note, "v:x" set the note, "b:x" check that the
// note's bytes read now are x.
void runNoteScript(Workspace& ws, Database& db, const std::vector<const char*>& script)
{
    auto rs = db.OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    const QString note = QStringLiteral("note");
    for (const char* word : script) {
        SCOPED_TRACE(word);
        const QByteArray w(word);
        const QByteArray arg = w.mid(2);
        switch (w.at(0)) {
        case 'T': ws.BeginTrans(); break;
        case 'C': ws.CommitTrans(); break;
        case 'E': rs->Edit(); break;
        case 'A': rs->AddNew(); break;
        case 'U': rs->Update(); break;
        case 'X': rs->CancelUpdate(); break;
        case 'L': rs->setBookmark(rs->LastModified()); break;
        case 'c': rs->AppendChunk(note, arg); break;
        case 'v': rs->setValue(note, Variant(QString::fromUtf8(arg))); break;
        case 'b':
            EXPECT_EQ(rs->bytes(note).toStdString(), arg.toStdString());
            EXPECT_EQ(rs->FieldSize(note), arg.size());
            EXPECT_EQ(rs->GetChunk(note, 0, 1000).toStdString(), arg.toStdString());
            break;
        default: FAIL() << "unknown step";
        }
    }
}

} // namespace

// The first chunk after each Edit or AddNew replaces the note, though the row was written by
// chunks before in the same transaction (where the recordset keeps what it wrote rather than
// read it again), or after a cancelled one; a note set between two chunks is what the second
// one extends; the bytes read during an edit are those of the note the edit holds.
TEST_F(DaoTest, EachEditsFirstChunkReplacesTheNoteAndItsBytesAreItsText)
{
    const struct {
        const char* name;
        std::vector<const char*> script; // on the one row, its note "ancien"
        const char* stored; // the note of the row written last
    } cases[] = {
        {"two edits in one transaction", {"T", "E", "c:aa", "U", "E", "c:bb", "U", "C"}, "bb"},
        {"an addition, then an edit of it", {"T", "A", "c:aa", "U", "L", "E", "c:bb", "U", "C"}, "bb"},
        {"two edits, no transaction", {"E", "c:aa", "U", "E", "c:bb", "U"}, "bb"},
        {"a note set between two chunks", {"E", "c:aa", "v:x", "c:bb", "U"}, "xbb"},
        {"a note set between two chunks, in a transaction", {"T", "E", "c:aa", "v:x", "c:bb", "U", "C"}, "xbb"},
        {"a note set, then a chunk", {"E", "v:x", "c:bb", "U"}, "bb"},
        {"an addition cancelled after a chunk", {"A", "c:aa", "X", "A", "c:bb", "U"}, "bb"},
        {"an edit cancelled after a chunk, in a transaction", {"T", "E", "c:aa", "U", "E", "c:cc", "X", "E", "c:bb", "U", "C"}, "bb"},
        {"bytes of the edit before any chunk", {"E", "b:ancien", "U"}, "ancien"},
        {"bytes of a note set", {"E", "c:aa", "v:d\xc3\xa9j\xc3\xa0", "b:d\xc3\xa9j\xc3\xa0", "U"}, "d\xc3\xa9j\xc3\xa0"},
        {"bytes of an addition's note set", {"A", "v:x", "b:x", "c:yz", "b:yz", "U"}, "yz"},
        {"bytes of a note after two chunks", {"E", "c:\xc3", "c:\xa9t\xc3\xa9", "b:\xc3\xa9t\xc3\xa9", "U"}, "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        db->Execute(QStringLiteral("DELETE FROM Echeance"));
        db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, note) VALUES ('C', 'a', 'ancien')"));
        runNoteScript(*ws, *db, t.script);
        const QStringList rows = storedRows(path(QStringLiteral("Vestrel.mdb")), "SELECT note FROM Echeance ORDER BY NumEch DESC");
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first().toStdString(), t.stored);
    }
}

// A binary field written in chunks (the layouts' and the archive's way: its bytes put empty, then
// chunks of a fixed size) reads back byte for byte, whatever the bytes.
TEST_F(DaoTest, ABinaryFieldWrittenInChunksReadsBackByteForByte)
{
    TableDef t;
    t.Name = QStringLiteral("Param");
    t.Fields = {Field(QStringLiteral("Nom"), dbText, 10), Field(QStringLiteral("Data"), dbLongBinary)};
    db->appendTableDef(t);
    QByteArray big(3 * 1000 + 7, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 37 + 0xc3) & 0xff); // not text: nul, invalid and cut UTF-8 sequences
    const struct {
        const char* name;
        bool edit;
        bool emptyFirst; // setBytes of nothing before the chunks
        std::vector<QByteArray> chunks;
    } cases[] = {
        {"an addition, chunks of 1000 bytes", false, true, {big.mid(0, 1000), big.mid(1000, 1000), big.mid(2000, 1000), big.mid(3000)}},
        {"an edit, an empty chunk among them", true, true, {big.left(5), QByteArray(), big.mid(5)}},
        {"an addition, one empty chunk", false, false, {QByteArray()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->Execute(QStringLiteral("DELETE FROM Param"));
        auto rs = db->OpenRecordset(QStringLiteral("Param"), dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Nom"), Variant(QStringLiteral("p")));
        rs->setBytes(QStringLiteral("Data"), QByteArray("old bytes\xff", 10));
        rs->Update();
        rs->MoveFirst();
        if (c.edit)
            rs->Edit();
        else
            rs->AddNew();
        rs->setValue(QStringLiteral("Nom"), Variant(QStringLiteral("n")));
        if (c.emptyFirst)
            rs->setBytes(QStringLiteral("Data"), QByteArray());
        QByteArray all;
        for (const QByteArray& chunk : c.chunks) {
            rs->AppendChunk(QStringLiteral("Data"), chunk);
            all += chunk;
        }
        rs->Update();
        auto back = db->OpenRecordset(QStringLiteral("SELECT Data FROM Param WHERE Nom = 'n'"), dbOpenSnapshot);
        const qint64 size = back->FieldSize(QStringLiteral("Data"));
        QByteArray read;
        for (qint64 at = 0; at < size; at += 1000)
            read += back->GetChunk(QStringLiteral("Data"), at, 1000);
        EXPECT_EQ(read.toHex().toStdString(), all.toHex().toStdString());
        EXPECT_FALSE(back->value(QStringLiteral("Data")).isNull());
    }
}

// Another station added a table to the second file; a third holds the first file, or the second,
// locked (a commit waiting on a read elsewhere). A statement naming the table gives way to the
// lock and finds it, as it did before, rather than tell at once of a name it does not know: the
// engine looks at the files' schemas in their order and stops at the first it cannot read.
TEST_F(DaoTest, ATableAddedToOneFileIsFoundWhileAnotherFileIsHeld)
{
    auto ledger = ws->CreateDatabase(path(QStringLiteral("Gestion.mdb")));
    TableDef solde;
    solde.Name = QStringLiteral("Solde");
    solde.Fields = {Field(QStringLiteral("Code"), dbText, 8)};
    ledger->appendTableDef(solde);
    Connection& c = db->connection();
    for (const char* heldFile : {"Vestrel.mdb", "Gestion.mdb"})
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(heldFile);
        SCOPED_TRACE(kept ? "kept" : "borrowed");
        const QString table = QStringLiteral("Cloture%1%2").arg(heldFile[0]).arg(kept ? 'K' : 'B');
        {
            Stmt known = c.prepare(QStringLiteral("SELECT count(*) FROM %1.Solde").arg(ledger->schema()));
            ASSERT_TRUE(known.step()); // the second file's schema read before the addition
        }
        Workspace adder;
        auto theirLedger = adder.OpenDatabase(path(QStringLiteral("Gestion.mdb")));
        TableDef added;
        added.Name = table;
        added.Fields = {Field(QStringLiteral("Code"), dbText, 8)};
        theirLedger->appendTableDef(added);
        Workspace holder;
        auto held = holder.OpenDatabase(path(QString::fromLatin1(heldFile)));
        holder.connection().exec(QStringLiteral("BEGIN EXCLUSIVE"));
        std::thread release([&holder] {
            QThread::msleep(300);
            holder.connection().exec(QStringLiteral("ROLLBACK"));
        });
        qint64 seen = -1;
        const int error = errorOf([&] {
            const QString sql = QStringLiteral("SELECT count(*) FROM %1.%2").arg(ledger->schema(), table);
            Stmt s = kept ? c.prepareKept(sql) : c.prepare(sql);
            if (s.step())
                seen = s.columnInt(0);
        });
        release.join();
        EXPECT_EQ(error, 0);
        EXPECT_EQ(seen, 0);
    }
}

} // namespace daotest

namespace daotest {

// The archive's pages, megabytes, go in chunks of 50,000 bytes: each chunk is added to
// the bytes put before, not the whole copied again for each.
TEST_F(DaoTest, ManyChunksOfABinaryFieldAreStoredInTheirOrder)
{
    TableDef t;
    t.Name = QStringLiteral("Editions");
    t.Fields = {Field(QStringLiteral("Fichier"), dbLongBinary)};
    db->appendTableDef(t);
    const int chunks = 400;
    QByteArray all;
    auto rs = db->OpenRecordset(QStringLiteral("Editions"), dbOpenTable);
    rs->AddNew();
    for (int i = 0; i < chunks; ++i) {
        const QByteArray chunk(50000, char(i % 251));
        all += chunk;
        rs->AppendChunk(QStringLiteral("Fichier"), chunk);
    }
    EXPECT_EQ(rs->FieldSize(QStringLiteral("Fichier")), qint64(all.size()));
    rs->Update();
    auto back = db->OpenRecordset(QStringLiteral("Editions"), dbOpenSnapshot);
    EXPECT_TRUE(back->bytes(QStringLiteral("Fichier")) == all) << "the chunks stored in another order or cut";
}

} // namespace daotest

namespace daotest {

// A read that gave way to another station holds its file again only until its batch ends: after
// a statement that waited for a commit in vain, the rest of the batch reads in one transaction
// that keeps other stations' commits out, and the batch's end lets them in at once; a write
// transaction begun in the batch ends the read, and no statement of it takes the read again.
TEST_F(DaoTest, AReadTakenBackEndsWithItsBatch)
{
    addDueDate("C", "a", 1);
    Workspace station;
    auto theirDue = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    auto theyAdd = [&] { return errorOf([&] { theirDue->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')"); }); };
    auto count = [&] {
        Stmt s = db->connection().prepare(QStringLiteral("SELECT count(*) FROM %1.Echeance").arg(db->schema()));
        return s.step() ? s.columnInt(0) : -1;
    };
    Connection& c = db->connection();
    {
        ReadScope read(c);
        station.connection().exec(QStringLiteral("BEGIN EXCLUSIVE"));
        EXPECT_NE(errorOf([&] { count(); }), 0) << "a commit that lasts longer than the wait";
        station.connection().exec(QStringLiteral("ROLLBACK"));
        EXPECT_TRUE(c.reading());
        EXPECT_EQ(count(), 1);
        EXPECT_NE(theyAdd(), 0) << "the rest of the batch reads one state of the file";
    }
    EXPECT_FALSE(c.reading());
    EXPECT_EQ(theyAdd(), 0) << "the batch's end lets the other station in";
    {
        ReadScope read(c);
        EXPECT_EQ(count(), 2);
        ws->BeginTrans();
        EXPECT_FALSE(c.reading());
        db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'x')");
        EXPECT_EQ(count(), 3);
        ws->CommitTrans();
        EXPECT_FALSE(c.reading());
        EXPECT_EQ(theyAdd(), 0) << "no read taken again by the transaction's statements";
    }
}

} // namespace daotest

namespace daotest {

// Bytes that are no UTF-8 text (a note in another code page) are refused, as they come or at the
// update for a character left cut at the end, rather than stored with their characters replaced;
// the note written before stays as it was.
TEST_F(DaoTest, BytesOfANoteThatAreNoTextAreRefused)
{
    const struct {
        const char* name;
        bool atOnce; // setBytes of the chunks joined
        std::vector<QByteArray> chunks;
        bool atUpdate; // refused at the update rather than with the bytes
    } cases[] = {
        {"a chunk in another code page", false, {"Relanc", "\xe9 \xe9"}, false},
        {"the bytes put at once", true, {"\xe9t\xe9"}, false},
        {"a character cut at the end", false, {"\xc3\xa9t\xc3"}, true},
        {"a character cut at the end, bytes put at once", true, {"\xc3\xa9t\xc3"}, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        db->Execute(QStringLiteral("DELETE FROM Echeance"));
        db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, note) VALUES ('C', 'a', 'ancien')"));
        auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
        rs->Edit();
        int error = 0;
        if (t.atOnce)
            error = errorOf([&] { rs->setBytes(QStringLiteral("note"), t.chunks.front()); });
        else
            for (const QByteArray& chunk : t.chunks)
                if (!error)
                    error = errorOf([&] { rs->AppendChunk(QStringLiteral("note"), chunk); });
        EXPECT_EQ(error, t.atUpdate ? 0 : err::TypeConversion);
        if (!error) {
            EXPECT_EQ(errorOf([&] { rs->Update(); }), err::TypeConversion);
        }
        if (rs->EditMode() != dbEditNone)
            rs->CancelUpdate();
        EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")), "SELECT note FROM Echeance"), QStringList{"ancien"});
    }
}

} // namespace daotest
