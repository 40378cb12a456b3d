// Additions in a row refill the buffer of the row added before: each value stored and read back as
// it was put, whatever the slot held; recordsets open across the connection's own changes of
// schema keep reading and writing their rows.
#include "DaoFixture.h"

#include <cfloat>
#include <climits>

namespace daotest {

using fo::vb::Date;
using fo::vb::VarType;

namespace {

TableDef limitsTable()
{
    TableDef t;
    t.Name = QStringLiteral("Bornes");
    Field text(QStringLiteral("Texte"), dbText, 10);
    text.AllowZeroLength = true;
    Field note(QStringLiteral("Note"), dbMemo);
    note.AllowZeroLength = true;
    Field withDefault(QStringLiteral("Sorte"), dbText, 1);
    withDefault.DefaultValue = QStringLiteral("\"C\"");
    Field amountDefault(QStringLiteral("Taux"), dbDouble);
    amountDefault.DefaultValue = QStringLiteral("1.5");
    t.Fields = { Field(QStringLiteral("Vu"), dbBoolean), Field(QStringLiteral("Octet"), dbByte),
        Field(QStringLiteral("Entier"), dbInteger), Field(QStringLiteral("Long"), dbLong),
        Field(QStringLiteral("Montant"), dbCurrency), Field(QStringLiteral("Simple"), dbSingle),
        Field(QStringLiteral("Double"), dbDouble), Field(QStringLiteral("Jour"), dbDate), text, note,
        Field(QStringLiteral("Doc"), dbLongBinary), withDefault, amountDefault };
    return t;
}

} // namespace

// Rows alternating strings, Null, the kinds' limits and the defaults alone go through one buffer:
// a slot that held text takes a number or Null and the other way round. Each row reads back as
// put, the last from the row kept after its addition, all from the file; a field set to text, then a
// number, then text again keeps the last.
TEST_F(DaoTest, AdditionsInARowStoreEachKindAsPutWhateverTheirSlotHeldBefore)
{
    db->appendTableDef(limitsTable());
    const QString longText = QString(300, QLatin1Char('m'));
    const Variant null = Variant::null();
    // Vu Octet Entier Long Montant Simple Double Jour Texte Note Doc Sorte Taux; Empty: left as AddNew put it.
    const std::vector<std::vector<Variant>> rows = {
        { Variant(true), Variant(uint8_t(255)), Variant(int16_t(SHRT_MAX)), Variant(int32_t(INT_MAX)),
            Variant(Currency::fromRaw(900719925474099)), Variant(FLT_MAX), Variant(DBL_MAX), Variant(Date(2958465.99998843)),
            Variant(QStringLiteral("abcdefghij")), Variant(longText), Variant(QStringLiteral("xy")), Variant(QStringLiteral("F")),
            Variant(-2.0) },
        { null, null, null, null, null, null, null, null, null, null, null, null, null },
        { Variant(false), Variant(uint8_t(0)), Variant(int16_t(SHRT_MIN)), Variant(int32_t(INT_MIN)),
            Variant(Currency::fromRaw(-900719925474099)), Variant(-FLT_MIN), Variant(DBL_TRUE_MIN), Variant(Date(-657434.0)),
            Variant(QString()), Variant(QStringLiteral("")), Variant(QStringLiteral("z")), Variant(QStringLiteral("T")),
            Variant(0.0) },
        {}, // the defaults alone
        { Variant(true), Variant(uint8_t(1)), Variant(int16_t(-1)), Variant(int32_t(-1)), Variant(Currency::fromRaw(1)),
            Variant(1.0f), Variant(-0.5), Variant(Date(0.5)), Variant(QStringLiteral("é")), Variant(QStringLiteral("n")),
            Variant(QStringLiteral("q")), Variant(QStringLiteral("D")), Variant(3.25) },
    };
    // As each reads back: the defaults of the row left to them, "" of a text given an empty string.
    std::vector<std::vector<Variant>> expected = rows;
    expected[3] = { Variant(false), null, null, null, null, null, null, null, null, null, null, Variant(QStringLiteral("C")),
        Variant(1.5) };
    expected[1][0] = Variant(false); // a Yes/No field is never Null
    expected[2][8] = Variant(QStringLiteral(""));
    auto rs = db->OpenRecordset(QStringLiteral("Bornes"), dbOpenTable);
    const int n = int(rs->Fields().size());
    ASSERT_EQ(n, 13);
    auto check = [&](Recordset& r, size_t row, const char* where) {
        for (int i = 0; i < n; ++i) {
            const Variant got = r.value(i);
            const Variant& want = expected[row][size_t(i)];
            EXPECT_TRUE(got.sameAs(want)) << where << " row " << row << " field " << i << ": " << got.toString().toStdString()
                                          << " (kind " << int(got.type()) << ") for " << want.toString().toStdString();
        }
    };
    ws->BeginTrans();
    for (size_t r = 0; r < rows.size(); ++r) {
        rs->AddNew();
        if (r == 4) {
            // Set twice: text, a number, text again; a number as text and back.
            rs->setValue(8, Variant(QStringLiteral("premier")));
            rs->setValue(8, Variant(int32_t(42)));
            EXPECT_TRUE(rs->value(8).sameAs(Variant(QStringLiteral("42"))));
            rs->setValue(3, Variant(QStringLiteral("12")));
            rs->setValue(3, Variant(int32_t(7)));
            EXPECT_TRUE(rs->value(3).sameAs(Variant(int32_t(7))));
        }
        for (size_t i = 0; i < rows[r].size(); ++i) {
            Variant v = rows[r][i];
            rs->setValue(int(i), std::move(v));
        }
        rs->Update();
    }
    // Not moved to between additions: each refills the buffer of a row added before.
    rs->setBookmark(rs->LastModified());
    check(*rs, rows.size() - 1, "kept");
    ws->CommitTrans();
    auto again = db->OpenRecordset(QStringLiteral("Bornes"), dbOpenTable);
    size_t r = 0;
    for (again->MoveFirst(); !again->isEOF(); again->MoveNext())
        check(*again, r++, "file");
    EXPECT_EQ(r, rows.size());
}

// A row sought after an addition by chunks, and after a row with bytes, shows none of their
// bytes: a Null binary field gives no bytes, and the first chunk of an edit replaces its text.
TEST_F(DaoTest, ARowSoughtAfterAnAdditionByChunksKeepsNoneOfItsBytes)
{
    TableDef t = limitsTable();
    Index byLong;
    byLong.Name = QStringLiteral("ParLong");
    byLong.Fields = Index::parseFields(QStringLiteral("Long"));
    byLong.Primary = true;
    byLong.Unique = true;
    t.Indexes.push_back(byLong);
    db->appendTableDef(t);
    auto rs = db->OpenRecordset(QStringLiteral("Bornes"), dbOpenTable);
    rs->setIndex(QStringLiteral("ParLong"));
    ws->BeginTrans();
    rs->AddNew();
    rs->setValue(QStringLiteral("Long"), Variant(int32_t(2)));
    rs->setValue(QStringLiteral("Note"), Variant(QStringLiteral("deux")));
    rs->Update();
    rs->AddNew();
    rs->setValue(QStringLiteral("Long"), Variant(int32_t(1)));
    rs->setBytes(QStringLiteral("Doc"), QByteArray("octets"));
    rs->AppendChunk(QStringLiteral("Note"), QByteArray("morceau"));
    rs->Update();
    rs->Seek(QStringLiteral("="), int32_t(1));
    EXPECT_EQ(rs->bytes(QStringLiteral("Doc")), QByteArray("octets"));
    rs->Seek(QStringLiteral("="), int32_t(2));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_TRUE(rs->value(QStringLiteral("Doc")).isNull());
    EXPECT_EQ(rs->bytes(QStringLiteral("Doc")), QByteArray());
    EXPECT_EQ(rs->FieldSize(QStringLiteral("Doc")), 0);
    rs->Edit();
    rs->AppendChunk(QStringLiteral("Note"), QByteArray("neuf"));
    rs->Update();
    ws->CommitTrans();
    rs->Seek(QStringLiteral("="), int32_t(2));
    EXPECT_EQ(rs->value(QStringLiteral("Note")).toString(), QStringLiteral("neuf"));
    rs->Seek(QStringLiteral("="), int32_t(1));
    EXPECT_EQ(rs->bytes(QStringLiteral("Doc")), QByteArray("octets"));
    EXPECT_EQ(rs->value(QStringLiteral("Note")).toString(), QStringLiteral("morceau"));
}

// A table recordset, a dynaset and a snapshot opened before the connection makes a table with its
// counter and index, and an index on their own table, go on reading their rows, seek, add and edit
// after it, in and out of a transaction.
TEST_F(DaoTest, RecordsetsOpenAcrossTheConnectionsChangesOfSchemaGoOnWithTheirRows)
{
    for (int i = 1; i <= 3; ++i)
        addDueDate(QStringLiteral("C"), QStringLiteral("C%1").arg(i), i, QStringLiteral("%1").arg(i * 10));
    auto table = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    table->setIndex(QStringLiteral("Typecode"));
    table->MoveFirst();
    auto dynaset = db->OpenRecordset(QStringLiteral("SELECT * FROM Echeance ORDER BY NumEch"), dbOpenDynaset);
    auto snapshot = db->OpenRecordset(QStringLiteral("SELECT Code FROM Echeance ORDER BY NumEch"), dbOpenSnapshot);
    dynaset->MoveFirst();
    snapshot->MoveFirst();
    table->Seek(QStringLiteral("="), QStringLiteral("C"), QStringLiteral("C2"));
    ASSERT_FALSE(table->NoMatch());
    table->AddNew();
    table->setValue(QStringLiteral("Code"), Variant(QStringLiteral("D1")));
    table->setValue(QStringLiteral("Numero"), Variant(int16_t(9)));

    db->appendTableDef(linksTable());
    Index byAmount;
    byAmount.Name = QStringLiteral("Montant");
    byAmount.Fields = Index::parseFields(QStringLiteral("MontantDev"));
    db->appendIndex(QStringLiteral("Echeance"), byAmount);

    table->Update(); // the addition begun before the change
    EXPECT_EQ(table->value(QStringLiteral("Code")).toString(), QStringLiteral("C2"));
    table->MoveNext();
    EXPECT_EQ(table->value(QStringLiteral("Code")).toString(), QStringLiteral("C3"));
    table->Seek(QStringLiteral("="), QStringLiteral("C"), QStringLiteral("C1"));
    ASSERT_FALSE(table->NoMatch());
    EXPECT_EQ(table->value(QStringLiteral("Numero")).toLong(), 1);
    dynaset->MoveNext();
    EXPECT_EQ(dynaset->value(QStringLiteral("Code")).toString(), QStringLiteral("C2"));
    dynaset->Edit();
    dynaset->setValue(QStringLiteral("Numero"), Variant(int16_t(22)));
    dynaset->Update();
    snapshot->MoveNext();
    EXPECT_EQ(snapshot->value(QStringLiteral("Code")).toString(), QStringLiteral("C2"));
    snapshot->MoveNext();
    EXPECT_EQ(snapshot->value(QStringLiteral("Code")).toString(), QStringLiteral("C3"));

    ws->BeginTrans();
    table->AddNew();
    table->setValue(QStringLiteral("Code"), Variant(QStringLiteral("D2")));
    table->Update();
    Index byDate;
    byDate.Name = QStringLiteral("Jour");
    byDate.Fields = Index::parseFields(QStringLiteral("DateE"));
    db->appendIndex(QStringLiteral("Echeance"), byDate);
    table->AddNew();
    table->setValue(QStringLiteral("Code"), Variant(QStringLiteral("D3")));
    table->Update();
    table->setBookmark(table->LastModified());
    EXPECT_EQ(table->value(QStringLiteral("Code")).toString(), QStringLiteral("D3"));
    ws->CommitTrans();

    QStringList codes;
    auto all = db->OpenRecordset(QStringLiteral("SELECT Code, Numero FROM Echeance ORDER BY NumEch"), dbOpenSnapshot);
    for (; !all->isEOF(); all->MoveNext())
        codes << all->value(0).toString() + QLatin1Char(':') + (all->value(1).isNull() ? QString() : all->value(1).toString());
    EXPECT_EQ(codes.join(QLatin1Char(' ')), QStringLiteral("C1:1 C2:22 C3:3 D1:9 D2: D3:"));
}

} // namespace daotest
