// Dynasets and snapshots: lazy rows, bookmarks, finds, edits written back, requery, clones.
#include "DaoFixture.h"
#include "platform/dao/Connection.h"

namespace daotest {

class DynasetTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        ws->BeginTrans();
        // Row i gets TypeTiers C when odd (125 rows) and F when even, Code c plus i mod 7, Numero
        // i and amount i times 1.5. For example, i = 10 gives F, c3, 10, 15. That makes 35 c0
        // rows, 36 c3 rows and 35 c6 rows.
        for (int i = 1; i <= 250; ++i)
            db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero, MontantDev) VALUES ('%1', 'c%2', %3, %4)")
                            .arg(i % 2 ? "C" : "F")
                            .arg(i % 7)
                            .arg(i)
                            .arg(i * 1.5));
        // One transaction for the 250 inserts; the counters run from 1 to 250.
        ws->CommitTrans();
    }
};

TEST_F(DynasetTest, RecordCountIsRowsReachedAndBookmarksStay)
{
    // The lowercase 'c' still matches the C rows, since comparisons ignore case. The 125 odd
    // Numeros come highest first.
    auto rs = db->OpenRecordset("SELECT * FROM Echeance WHERE TypeTiers = 'c' ORDER BY Numero DESC", dbOpenDynaset);
    // Only the rows reached so far are counted; right after opening that is the first row.
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->value("Numero").toLong(), 249);
    EXPECT_TRUE(rs->Updatable());
    // Ten rows down from 249 in steps of 2 is 229, at zero-based position 10.
    rs->Move(10);
    const QByteArray mark = rs->Bookmark();
    EXPECT_EQ(rs->AbsolutePosition(), 10);
    rs->MoveLast();
    // MoveLast reaches every row, so the count becomes all 125 and the last Numero is 1.
    EXPECT_EQ(rs->RecordCount(), 125);
    EXPECT_EQ(rs->value("Numero").toLong(), 1);
    rs->setBookmark(mark);
    EXPECT_EQ(rs->value("Numero").toLong(), 229);
    EXPECT_EQ(Recordset::CompareBookmarks(mark, rs->Bookmark()), 0);
    // Fields of a query know their source.
    const Field& f = rs->Fields()[size_t(rs->fieldIndex("MontantDev"))];
    EXPECT_EQ(f.Type, dbCurrency);
    EXPECT_EQ(f.SourceTable, "Echeance");
    // This internal column name is not among the query's fields.
    EXPECT_EQ(rs->fieldIndex("__fo_ver"), -1);
}

TEST_F(DynasetTest, FindsWalkBothWays)
{
    auto rs = db->OpenRecordset("SELECT NumEch, Code, Numero FROM Echeance ORDER BY Numero", dbOpenDynaset);
    // 'C3' matches the c3 rows regardless of case. Those are 3, 10, 17, 24 and so on, so the first
    // one above 10 is 17.
    rs->FindFirst("Code = 'C3' AND Numero > 10");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value("Numero").toLong(), 17);
    rs->FindNext("Code = 'C3' AND Numero > 10");
    EXPECT_EQ(rs->value("Numero").toLong(), 24);
    // Searches backwards from 24.
    rs->FindPrevious("Code = 'c3'");
    EXPECT_EQ(rs->value("Numero").toLong(), 17);
    rs->FindLast("Code = 'c3'");
    EXPECT_EQ(rs->value("Numero").toLong(), 248);
    rs->FindNext("Code = 'c3'");
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(rs->value("Numero").toLong(), 248); // a failed find leaves the record where it was
    // Counts per code, c0 through c6, are 35, 36, 36, 36, 36, 36 and 35, so the first count above
    // 35 is c1.
    auto snap = db->OpenRecordset("SELECT Code, count(*) AS n FROM Echeance GROUP BY Code ORDER BY Code", dbOpenSnapshot);
    EXPECT_FALSE(snap->Updatable());
    snap->FindFirst("n > 35");
    EXPECT_EQ(snap->value("Code").toString(), "c1");
    EXPECT_EQ(errorOf([&] { snap->Edit(); }), err::NotUpdatable);
}

TEST_F(DynasetTest, EditAddDeleteRequeryAndClone)
{
    // The c0 rows are Numero 7, 14, 21 and so on up to 245.
    auto rs = db->OpenRecordset("SELECT * FROM Echeance WHERE Code = 'c0' ORDER BY Numero", dbOpenDynaset);
    rs->Edit();
    rs->setValue("Code", Variant("zz"));
    rs->Update();
    // The edited row no longer meets the WHERE clause but stays in the dynaset with its new value.
    EXPECT_EQ(rs->value("Code").toString(), "zz");
    rs->MoveNext();
    // Deletes the row with Numero 14; its values can no longer be read.
    rs->Delete();
    EXPECT_EQ(errorOf([&] { rs->value("Code"); }), err::RecordDeleted);
    rs->MoveNext();
    // Moving on from the deleted row reaches 21.
    EXPECT_EQ(rs->value("Numero").toLong(), 21);
    rs->AddNew();
    rs->setValue("TypeTiers", Variant("F"));
    rs->setValue("Code", Variant("c0"));
    rs->Update();
    auto clone = rs->Clone();
    clone->setBookmark(rs->LastModified());
    // The added row takes the next counter after the 250 filled ones.
    EXPECT_EQ(clone->value("NumEch").toLong(), 251);
    rs->Requery();
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 34); // 35 c0 rows, one renamed, one deleted, one added
    auto table = db->OpenRecordset("Echeance", dbOpenTable);
    // One row deleted and one added leave the table's total at 250.
    EXPECT_EQ(table->RecordCount(), 250);
}

TEST_F(DaoTest, ReadOnlyQueryRunsExactlyOneSelect)
{
    addDueDate("C", "a", 1);
    auto rs = db->OpenReadOnlyQuery("SELECT Code FROM Echeance");
    EXPECT_EQ(rs->value(0).toString(), "a");
    // A second statement and a non-SELECT statement are both refused. The count below shows that
    // neither DELETE ran.
    EXPECT_NE(errorOf([&] { db->OpenReadOnlyQuery("SELECT 1; DELETE FROM Echeance"); }), 0);
    EXPECT_NE(errorOf([&] { db->OpenReadOnlyQuery("DELETE FROM Echeance"); }), 0);
    EXPECT_EQ(db->OpenRecordset("Echeance", dbOpenTable)->RecordCount(), 1);
}

TEST_F(DaoTest, LongBinaryInChunks)
{
    TableDef t;
    t.Name = "Param";
    t.Fields = {Field("TypParam", dbText, 10), Field("Data", dbLongBinary)};
    db->appendTableDef(t);
    QByteArray data(100000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    auto rs = db->OpenRecordset("Param", dbOpenTable);
    rs->AddNew();
    rs->setValue("TypParam", Variant("ECH"));
    for (int at = 0; at < data.size(); at += 50000)
        rs->AppendChunk("Data", data.mid(at, 50000));
    rs->Update();
    rs->MoveFirst();
    EXPECT_EQ(rs->FieldSize("Data"), 100000);
    QByteArray back = rs->GetChunk("Data", 0, 50000) + rs->GetChunk("Data", 50000, 50000);
    EXPECT_EQ(back, data);
    // Reading at the field's size returns no bytes rather than an error.
    EXPECT_TRUE(rs->GetChunk("Data", 100000, 50000).isEmpty());
}

} // namespace daotest

namespace daotest {

TEST_F(DaoTest, MoneyIsExactThroughTheDialect)
{
    ws->BeginTrans();
    for (const char* amount : {"60.10", "40.20"})
        addDueDate("C", "AAA", 1, QString::fromLatin1(amount));
    ws->CommitTrans();
    // 60.10 + 40.20 - 100.30 is exactly 0 only in decimal arithmetic; in binary doubles it leaves
    // a small remainder. Each row's settled amount thus equals its MontantDev.
    db->Execute("UPDATE Echeance SET montantRglDev = 60.10 + 40.20 - 100.30 + MontantDev, MontantInteret = 0");
    // The remaining due of both rows is exactly 0 in decimal, so no row is open.
    auto open = db->OpenRecordset(
        "SELECT Echeance.* From Echeance WHERE Echeance.typetiers =  'C' AND (echeance.montantDev + Echeance.MontantInteret "
        "-Echeance.montantRgldev)  <> 0 AND Echeance.Code='aaa' ORDER BY DATEE",
        dbOpenSnapshot);
    EXPECT_TRUE(open->isEOF());
    auto settled = db->OpenRecordset("SELECT NumEch FROM Echeance WHERE MontantDev + MontantInteret - montantRglDev = 0", dbOpenSnapshot);
    settled->MoveLast();
    EXPECT_EQ(settled->RecordCount(), 2);
    // Double-quoted strings are text literals in this dialect.
    db->Execute("INSERT INTO Echeance (TypeTiers, Code, MontantDev) VALUES (\"C\", \"AAA\", -100.30)");
    // 60.10 + 40.20 - 100.30 sums to exactly zero. 'aaa' matches 'AAA' because comparisons ignore
    // case.
    auto sum = db->OpenRecordset("SELECT Sum(MontantDev) AS Total FROM Echeance WHERE Code = \"aaa\"", dbOpenSnapshot);
    EXPECT_EQ(sum->value("Total").toCurrency(), Currency::zero());
    db->Execute("Delete * from Echeance where Code = 'AAA' AND MontantDev < 0");
    EXPECT_EQ(db->RecordsAffected(), 1);
    // An unknown name is taken as a parameter left without a value.
    EXPECT_EQ(errorOf([&] { db->OpenRecordset("SELECT * FROM Echeance WHERE Unknown = 1", dbOpenSnapshot); }), err::TooFewParameters);
}

TEST_F(DaoTest, CriteriaAndDdlInTheDialect)
{
    db->Execute("CREATE TABLE Journaux (Code TEXT(5) NOT NULL, Libelle TEXT(30), Solde CURRENCY)");
    db->Execute("CREATE UNIQUE INDEX Code ON Journaux (Code)");
    EXPECT_EQ(db->tableDef("Journaux").field("Code")->Size, 5);
    EXPECT_TRUE(db->tableDef("Journaux").index("Code")->Unique);
    db->Execute("INSERT INTO Journaux (Code, Libelle) VALUES ('BQ1', 'Banque')");
    db->Execute("INSERT INTO Journaux (Code, Libelle) VALUES ('CA', 'Caisse')");
    // The unique index ignores case, so 'bq1' collides with 'BQ1'.
    EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO Journaux (Code) VALUES ('bq1')"); }), err::DuplicateKey);
    auto rs = db->OpenRecordset("SELECT * FROM Journaux ORDER BY Code", dbOpenDynaset);
    // The asterisk wildcard matches Caisse regardless of case.
    rs->FindFirst("Libelle Like \"c*\"");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value("Code").toString(), "CA");
    // Solde was never set, so it is Null in both rows. The table-qualified column name is accepted
    // in a find.
    rs->FindFirst("Journaux.Code = 'bq1' And IsNull(Solde)");
    EXPECT_EQ(rs->value("Libelle").toString(), "Banque");
    db->Execute("DROP TABLE Journaux");
    EXPECT_FALSE(db->tableExists("Journaux"));
}

} // namespace daotest

namespace daotest {

TEST_F(DynasetTest, DeletingWhileWalkingPastTheFirstRowsSkipsNothing)
{
    auto rs = db->OpenRecordset("SELECT * FROM Echeance ORDER BY Numero", dbOpenDynaset);
    int visited = 0;
    // Each step must reach the next Numero in turn: deleting the current row neither skips nor
    // repeats a row.
    for (; !rs->isEOF(); rs->MoveNext()) {
        ++visited;
        EXPECT_EQ(rs->value("Numero").toLong(), visited);
        if (rs->value("Code").toString() == "c3")
            rs->Delete();
    }
    EXPECT_EQ(visited, 250);
    // The 36 c3 rows removed leave 214.
    EXPECT_EQ(db->OpenRecordset("Echeance", dbOpenTable)->RecordCount(), 214);
}

} // namespace daotest

namespace daotest {

TEST_F(DaoTest, MakeTableQueryCreatesACatalogedTable)
{
    addDueDate("C", "abc", 1, "12.5");
    addDueDate("F", "def", 2, "7.25");
    // Only the one C row is copied. The new table takes its column types from the source columns.
    db->Execute("SELECT Code, MontantDev, MontantDev * 2 AS Double INTO TmpExport FROM Echeance WHERE TypeTiers = 'C'");
    EXPECT_EQ(db->RecordsAffected(), 1);
    const TableDef& t = db->tableDef("TmpExport");
    EXPECT_EQ(t.field("Code")->Type, dbText);
    EXPECT_EQ(t.field("MontantDev")->Type, dbCurrency);
    auto rs = db->OpenRecordset("TmpExport");
    EXPECT_EQ(rs->value("MontantDev").toCurrency(), *Currency::parse(u"12.5"));
    EXPECT_EQ(rs->value("Code").toString(), "abc");
    // Making a table under a name already in use raises TableExists.
    EXPECT_EQ(errorOf([&] { db->Execute("SELECT Code INTO TmpExport FROM Echeance"); }), err::TableExists);
}

} // namespace daotest

namespace daotest {

// A query opened with parameter values reads what the same query with those values written as
// literals reads, whatever the values, with one translation for every call.
TEST_F(DynasetTest, ParametersReadAsTheirLiteralsWould)
{
    // The declared types apply to the values supplied. '+Code' must read the same as Code, since
    // the literal form compares plain Code.
    const QString withParameters = QStringLiteral(
        "PARAMETERS [pType] Text, [pCode] Text, [pFrom] Long;\r\n"
        "SELECT NumEch, Numero FROM Echeance WHERE TypeTiers = [pType] AND +Code = [pCode] AND Numero >= [pFrom] "
        "ORDER BY Numero");
    auto numbers = [](Recordset& rs) {
        QList<int> n;
        for (; !rs.isEOF(); rs.MoveNext())
            n << int(rs.value("Numero").toLong());
        return n;
    };
    struct Case {
        const char* type;
        const char* code;
        int from;
    };
    // An apostrophe in a code checks that the literal form's quoting and the bound value agree.
    addDueDate("C", "o'c", 300);
    // The cases cover lowercase type with uppercase code, a lower bound, the quoted code, and a
    // code with no rows.
    for (const Case& c : { Case{ "C", "c3", 0 }, Case{ "c", "C3", 100 }, Case{ "F", "c0", 200 }, Case{ "C", "o'c", 0 },
                           Case{ "C", "x", 0 } }) {
        SCOPED_TRACE(c.code);
        auto literal = db->OpenRecordset(QStringLiteral("SELECT NumEch, Numero FROM Echeance WHERE TypeTiers = '%1' AND Code = %2 "
                                                        "AND Numero >= %3 ORDER BY Numero")
                                             .arg(QLatin1String(c.type), quoteText(QLatin1String(c.code)))
                                             .arg(c.from),
                                         dbOpenSnapshot);
        // Values bind in the order the PARAMETERS clause declares them.
        auto bound = db->OpenRecordset(withParameters, { Variant(QLatin1String(c.type)), Variant(QLatin1String(c.code)), Variant(c.from) },
                                       dbOpenSnapshot);
        const QList<int> expected = numbers(*literal);
        EXPECT_EQ(numbers(*bound), expected);
        EXPECT_EQ(expected.isEmpty(), QLatin1String(c.code) == QLatin1String("x"));
    }
    // A dynaset keeps its values for finds, requeries and clones.
    auto rs = db->OpenRecordset(withParameters, { Variant("C"), Variant("c3"), Variant(100) }, dbOpenDynaset);
    // The C rows with code c3 have odd Numeros congruent to 3 mod 7: 101, 115, 129, 143, 157 and
    // so on, up to 241.
    EXPECT_EQ(rs->value("Numero").toLong(), 101);
    rs->FindFirst("Numero > 150");
    EXPECT_EQ(rs->value("Numero").toLong(), 157);
    rs->Requery();
    EXPECT_EQ(rs->value("Numero").toLong(), 101);
    auto clone = rs->Clone();
    clone->MoveLast();
    EXPECT_EQ(clone->value("Numero").toLong(), 241);
    // Too few values raise TooFewParameters; too many raise InvalidArgument.
    EXPECT_EQ(errorOf([&] { db->OpenRecordset(withParameters, { Variant("C") }, dbOpenSnapshot); }), err::TooFewParameters);
    EXPECT_EQ(errorOf([&] { db->OpenRecordset(withParameters, { Variant("C"), Variant("c3"), Variant(1), Variant(2) }, dbOpenSnapshot); }),
              err::InvalidArgument);
}

TEST_F(DaoTest, AQueryOpenedAgainHasItsColumnsAsTheCatalogueNowDescribesThem)
{
    addDueDate("C", "a", 1, QStringLiteral("10"));
    const QString sql = QStringLiteral("SELECT Code, MontantDev, MontantDev * 2 AS Twice FROM Echeance");
    auto fieldsOf = [&] { return db->OpenRecordset(sql, dbOpenDynaset)->Fields(); };
    const std::vector<Field> first = fieldsOf();
    ASSERT_EQ(first.size(), 3u);
    const std::vector<Field> again = fieldsOf();
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // A query reopened with the same text has the same names, types and source tables.
        EXPECT_EQ(again[i].Name, first[i].Name);
        EXPECT_EQ(again[i].Type, first[i].Type);
        EXPECT_EQ(again[i].SourceTable, first[i].SourceTable);
    }
    // Opened again, still written back to its table.
    {
        auto rs = db->OpenRecordset(sql, dbOpenDynaset);
        rs->Edit();
        rs->setValue("MontantDev", Variant(*Currency::parse(u"12")));
        rs->Update();
        EXPECT_EQ(fieldsOf().size(), 3u);
        // Twice is computed from the written 12, so it reads 24.
        EXPECT_EQ(db->OpenRecordset(sql, dbOpenSnapshot)->value("Twice").toDouble(), 24.0);
    }
    // A property given to a field, the statement unchanged: the catalogue's new description.
    db->appendProperty(PropertyOwner::ofField("Echeance", "Code"), {"NomClair", dbText, Variant("Code tiers")});
    const std::vector<Field> named = fieldsOf();
    const Property* p = findProperty(named[0].Properties, "NomClair");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Value.toString(), "Code tiers");
    // The field made wider: the table rebuilt under the same statement text.
    Field wider("Code", dbText, 20);
    wider.AllowZeroLength = true;
    // Widening Code from 8 to 20 rebuilds the table. The same query reopened reports the new size.
    db->rebuildField("Echeance", "Code", wider);
    EXPECT_EQ(fieldsOf()[0].Size, 20);
}

TEST_F(DaoTest, AQueryOpenedAgainHasTheColumnsAnotherStationGaveItsTable)
{
    addDueDate("C", "a", 1, QStringLiteral("10"));
    const QString sql = QStringLiteral("SELECT * FROM Echeance");
    const size_t before = db->OpenRecordset(sql, dbOpenDynaset)->Fields().size();
    {
        // A second workspace on the same file changes the table. Its scope closes it before the
        // query is reopened here.
        Workspace station;
        auto there = station.OpenDatabase(path("Vestrel.mdb"));
        there->appendField("Echeance", Field("Extra", dbLong));
        there->Execute("UPDATE Echeance SET Extra = 5");
    }
    // Neither the catalogue read here nor the statements kept here changed: SQLite's schema did.
    auto rs = db->OpenRecordset(sql, dbOpenDynaset);
    ASSERT_EQ(rs->Fields().size(), before + 1);
    // The column added elsewhere is readable here with the value written there.
    EXPECT_EQ(rs->value("Extra").toLong(), 5);
    EXPECT_EQ(rs->value("Code").toString(), "a");
}

} // namespace daotest
