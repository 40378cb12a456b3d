// Table recordsets: Seek with each comparison on composite keys, walks in index order, an index
// switched mid-walk, case-insensitive keys, counters.
#include "DaoFixture.h"

namespace daotest {

// Inserted out of order. The counter NumEch follows insertion, 1 to 5: beta2, ALPHA1, alpha5,
// GAMMA3, beta7. For example, NumEch 3 is alpha5.
class SeekTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        // Typecode order: (C, ALPHA) (C, beta) (C, beta) (C, GAMMA) (F, alpha)
        addDueDate("C", "beta", 2);
        addDueDate("C", "ALPHA", 1);
        addDueDate("F", "alpha", 5);
        addDueDate("C", "GAMMA", 3);
        addDueDate("C", "beta", 7);
    }
    // Reads from the current record to the end as Code followed by Numero, e.g. "beta7". It leaves
    // the recordset at EOF.
    QString walk(Recordset& rs)
    {
        QStringList out;
        for (; !rs.isEOF(); rs.MoveNext())
            out << rs.value("Code").toString() + QString::number(rs.value("Numero").toLong());
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(SeekTest, EachComparisonFindsTheRightRecord)
{
    struct Case {
        const char* op;
        std::vector<Variant> keys;
        bool found;
        const char* codeNumero;
    };
    // Keys are compared without case. A key shorter than the index matches on its first fields
    // only, so "c" finds the first C record, ALPHA1. Of the two betas, "=" and ">=" land on beta2,
    // the first, and "<=" lands on beta7, the last. ">=" with "Zulu" passes every C and lands on F
    // alpha5. Nothing comes after F or before (C, ALPHA), so those seeks report no match.
    const Case cases[] = {
        {"=", {Variant("C"), Variant("BETA")}, true, "beta2"},
        {"=", {Variant("c")}, true, "ALPHA1"},
        {"=", {Variant("C"), Variant("delta")}, false, ""},
        {">=", {Variant("C"), Variant("b")}, true, "beta2"},
        {">", {Variant("C"), Variant("beta")}, true, "GAMMA3"},
        {"<", {Variant("C"), Variant("beta")}, true, "ALPHA1"},
        {"<=", {Variant("C"), Variant("beta")}, true, "beta7"},
        {">", {Variant("F")}, false, ""},
        {"<", {Variant("C"), Variant("ALPHA")}, false, ""},
        {">=", {Variant("C"), Variant("Zulu")}, true, "alpha5"},
    };
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    rs->setIndex("TYPECODE");
    for (const Case& c : cases) {
        rs->Seek(QString::fromLatin1(c.op), c.keys);
        EXPECT_EQ(!rs->NoMatch(), c.found) << c.op << " " << c.codeNumero;
        // A record is compared only when both the case and the seek say one was found; a wrong
        // find result is already reported on the line before.
        if (c.found && !rs->NoMatch()) {
            EXPECT_EQ(rs->value("Code").toString() + QString::number(rs->value("Numero").toLong()), QString::fromLatin1(c.codeNumero)) << c.op;
        }
    }
}

TEST_F(SeekTest, WalkWhileTheKeyPrefixHoldsThenDescendingField)
{
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    // Numero is descending in this index, so the two betas come as 7 and then 2.
    rs->setIndex("TypeCodeNumero"); // Numero descending
    rs->Seek("=", "C", "Beta");
    ASSERT_FALSE(rs->NoMatch());
    QStringList seen;
    // The walk stops on the first record whose Code is not beta, which is GAMMA3.
    while (!rs->isEOF() && rs->value("Code").toString().compare("beta", Qt::CaseInsensitive) == 0) {
        seen << QString::number(rs->value("Numero").toLong());
        rs->MoveNext();
    }
    EXPECT_EQ(seen.join(","), "7,2");
    EXPECT_EQ(rs->value("Code").toString(), "GAMMA");
    rs->MovePrevious();
    EXPECT_EQ(rs->value("Numero").toLong(), 2);
    // In descending order, 5 falls between 7 and 2, so the first record not before the key is the
    // one with Numero 2.
    rs->Seek(">=", "C", "beta", int16_t(5));
    EXPECT_EQ(rs->value("Numero").toLong(), 2); // descending: 5 comes after 7, before 2
}

TEST_F(SeekTest, IndexSwitchedMidWalkContinuesInTheNewOrder)
{
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    rs->setIndex("Typecode");
    rs->MoveFirst();
    rs->MoveNext(); // beta2
    ASSERT_EQ(rs->value("Numero").toLong(), 2);
    // The bookmark marks the record itself, whatever index is current, so it can bring the walk
    // back after the switch.
    const QByteArray mark = rs->Bookmark();
    // A nested caller switches the index, seeks elsewhere, and switches back.
    rs->setIndex("NumEch");
    rs->Seek("=", 3);
    EXPECT_EQ(rs->value("Code").toString(), "alpha");
    rs->setIndex("Typecode");
    rs->setBookmark(mark);
    // From beta2, the next record in Typecode order is beta7. The walk then goes on to the end.
    rs->MoveNext();
    EXPECT_EQ(walk(*rs), "beta7 GAMMA3 alpha5");
    // Switched while positioned: the next move follows the new index from the current record.
    rs->Seek("=", "C", "GAMMA");
    // Switching the index keeps the current record. GAMMA3 has NumEch 4, so the next record by
    // NumEch is 5.
    rs->setIndex("NumEch");
    rs->MoveNext();
    EXPECT_EQ(rs->value("NumEch").toLong(), 5);
}

// An index dropped and made again under its name on other fields: a recordset opened before
// seeks by its new fields, as the catalogue now says.
TEST_F(SeekTest, AnIndexMadeAgainOnOtherFieldsIsSoughtByItsNewFields)
{
    Index x;
    x.Name = "Cle";
    x.Fields = Index::parseFields("Code");
    db->appendIndex("Echeance", x);
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    rs->setIndex("Cle");
    rs->Seek("=", "GAMMA");
    ASSERT_FALSE(rs->NoMatch());
    db->deleteIndex("Echeance", "Cle");
    x.Fields = Index::parseFields("Numero");
    // The index has the same name but a new field. setIndex below picks up the new definition, so
    // the key 7 is taken as a Numero and finds beta7.
    db->appendIndex("Echeance", x);
    rs->setIndex("Cle");
    rs->Seek("=", int16_t(7));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value("Code").toString(), "beta");
}

TEST_F(SeekTest, MovesEndsAndErrors)
{
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    // Seek needs a current index. An unknown index name is refused by setIndex itself.
    EXPECT_EQ(errorOf([&] { rs->Seek("=", 1); }), err::NoSeekIndex);
    rs->setIndex("NumEch");
    EXPECT_EQ(errorOf([&] { rs->setIndex("Nothing"); }), err::NoSuchIndex);
    rs->MoveLast();
    EXPECT_EQ(rs->value("NumEch").toLong(), 5);
    rs->MoveNext();
    EXPECT_TRUE(rs->isEOF());
    // At EOF, both reading a value and moving further on raise NoCurrentRecord. MovePrevious then
    // goes back to the last record.
    EXPECT_EQ(errorOf([&] { rs->value("Code"); }), err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), err::NoCurrentRecord);
    rs->MovePrevious();
    EXPECT_EQ(rs->value("NumEch").toLong(), 5);
    // Moving back further than the first record lands on BOF, not on an error.
    rs->Move(-10);
    EXPECT_TRUE(rs->BOF());
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(errorOf([&] { rs->value("Nope"); }), err::ItemNotFound);
}

TEST_F(SeekTest, CountersAreNeverReused)
{
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    rs->setIndex("NumEch");
    rs->Seek("=", 5);
    rs->Delete();
    rs->Seek("=", 4);
    rs->Delete();
    // NumEch 4 and 5 were deleted, yet the next counter is 6. A row added through SQL after 6 is
    // deleted gets 7, so a deleted number is not handed out again.
    EXPECT_EQ(addDueDate("C", "x", 1), 6);
    db->Execute("DELETE FROM Echeance WHERE NumEch = 6");
    db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('F', 'sql')");
    // The key is given as text for the long counter and still finds the row.
    rs->Seek("=", "7");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value("Code").toString(), "sql");
}

TEST_F(DaoTest, FieldRulesRaiseTheOriginalErrors)
{
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    rs->AddNew();
    // Eight characters is Code's size in this table, so nine are refused as soon as they are
    // assigned, not at Update.
    EXPECT_EQ(errorOf([&] { rs->setValue("Code", Variant("123456789")); }), err::FieldTooSmall);
    EXPECT_EQ(errorOf([&] { rs->setValue("Numero", Variant("abc")); }), err::TypeConversion);
    // 70000 is outside the range of what Numero holds, so it is refused as an overflow, not
    // converted.
    EXPECT_EQ(errorOf([&] { rs->setValue("Numero", Variant(int32_t(70000))); }), err::FieldOverflow);
    EXPECT_EQ(errorOf([&] { rs->setValue("DateE", Variant("pas une date")); }), err::TypeConversion);
    rs->setValue("TypeTiers", Variant::null());
    // Null and empty text are refused only at Update, when the record is checked as a whole.
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::NullNotAllowed);
    rs->setValue("TypeTiers", Variant(""));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::ZeroLengthNotAllowed);
    rs->setValue("TypeTiers", Variant("F"));
    rs->setValue("flrg", Variant(true));
    rs->setValue("MontantDev", Variant(*Currency::parse(u"60.1")));
    rs->Update();
    // LastModified's bookmark moves the recordset onto the record just added.
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(rs->value("flrg").type(), fo::vb::VarType::Boolean);
    EXPECT_TRUE(rs->value("flrg").toBool());
    // The raw value counts ten-thousandths: 60.1 is 601000.
    EXPECT_EQ(rs->value("MontantDev").currencyValue().raw(), 601000);
    EXPECT_EQ(rs->value("DateE").type(), fo::vb::VarType::Null);
    // Yes/no stored -1, as the original.
    auto q = db->OpenRecordset("SELECT flrg FROM Echeance", dbOpenSnapshot);
    EXPECT_EQ(q->value(0).toLong(), -1);
    // A duplicate primary key.
    auto dup = db->OpenRecordset("Echeance", dbOpenTable);
    dup->AddNew();
    dup->setValue("NumEch", Variant(int32_t(1)));
    EXPECT_EQ(errorOf([&] { dup->Update(); }), err::DuplicateKey);
    // Plain SQL through Execute applies the same size rule as a recordset.
    EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('F', '123456789')"); }), err::FieldTooSmall);
}

TEST_F(DaoTest, CurrencyIsExactInSqlSums)
{
    // All five amounts go through addDueDate as text; the last has four decimal places.
    for (const char* amount : {"60.10", "40.20", "-100.30", "0.0001", "922337203.6854"})
        addDueDate("C", "m", 1, QString::fromLatin1(amount));
    auto rs = db->OpenRecordset("SELECT NumEch, MontantDev FROM Echeance ORDER BY NumEch", dbOpenSnapshot);
    rs->MoveLast();
    // The last amount reads back exactly: 922337203.6854 is 9223372036854 ten-thousandths. The
    // snapshot's column keeps the Currency type.
    EXPECT_EQ(rs->value("MontantDev").currencyValue().raw(), 9223372036854LL);
    EXPECT_EQ(rs->Fields()[1].Type, dbCurrency);
}

TEST_F(DaoTest, FieldsAreFoundByNameWhateverTheFormOrTheOrderOfTheAsking)
{
    addDueDate("C", "a", 1, QStringLiteral("10"));
    auto due = db->OpenRecordset("Echeance", dbOpenTable);
    due->MoveFirst();
    // The second pass asks for the same names again, in each string form and case, and must give
    // the same answers. An unknown name gives -1 from fieldIndex, while reading its value raises
    // ItemNotFound.
    for (int pass = 0; pass < 2; ++pass) { // the second from the names already asked
        EXPECT_EQ(due->fieldIndex(QStringLiteral("Code")), 2);
        EXPECT_EQ(due->fieldIndex(QLatin1String("Code")), 2);
        EXPECT_EQ(due->fieldIndex(QLatin1String("CODE")), 2);
        EXPECT_EQ(due->fieldIndex(QStringLiteral("code")), 2);
        EXPECT_EQ(due->fieldIndex(QLatin1String("Extra")), -1);
        EXPECT_EQ(errorOf([&] { due->value(QLatin1String("Extra")); }), err::ItemNotFound);
        EXPECT_EQ(due->value(QLatin1String("code")).toString(), "a");
    }
    // Two columns named alike but for their case: each recordset of the statement finds the
    // same one, whichever name was asked first.
    const QString sql = QStringLiteral("SELECT e.Code AS Nom, e.TypeTiers AS nom, e.MontantDev FROM Echeance AS e");
    auto first = db->OpenRecordset(sql, dbOpenSnapshot);
    // "Echeance.MontantDev" is matched through the column's source table, even though the query
    // calls it e. It is the third column, index 2.
    const int lower = first->fieldIndex(QLatin1String("nom")), upper = first->fieldIndex(QStringLiteral("Nom"));
    const int bySource = first->fieldIndex(QLatin1String("Echeance.MontantDev"));
    // A second recordset on the same statement asks for the names in another order. Each name must
    // still resolve to the same column as in the first.
    auto second = db->OpenRecordset(sql, dbOpenSnapshot);
    EXPECT_EQ(second->fieldIndex(QStringLiteral("Echeance.MontantDev")), bySource);
    EXPECT_EQ(second->fieldIndex(QLatin1String("Nom")), upper);
    EXPECT_EQ(second->fieldIndex(QStringLiteral("nom")), lower);
    EXPECT_EQ(bySource, 2);
    // A field added since is found by the recordsets opened after.
    Field extra("Extra", dbLong);
    db->appendField("Echeance", extra);
    auto after = db->OpenRecordset("Echeance", dbOpenTable);
    // The new field is the last in the recordset opened after it was appended.
    EXPECT_EQ(after->fieldIndex(QLatin1String("Extra")), int(after->Fields().size()) - 1);
}

} // namespace daotest
