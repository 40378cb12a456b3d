// What an update writes and refuses is kept from one update to the next only as long as it still
// holds: other recordsets, other marks, cancelled additions, edits, refusals and rollbacks.
#include "DaoFixture.h"

namespace daotest {

namespace {

QString shown(const Variant& v)
{
    if (v.isNull())
        return QStringLiteral("Null");
    if (v.type() == fo::vb::VarType::Currency)
        return QString::number(v.currencyValue().raw());
    return v.toString();
}

// Each stored row by counter, as "TypeTiers Code Numero MontantDev flrg".
QStringList storedRows(Database& db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT TypeTiers, Code, Numero, MontantDev, flrg FROM Echeance ORDER BY NumEch"),
                               dbOpenSnapshot);
    QStringList rows;
    for (; !rs->isEOF(); rs->MoveNext()) {
        QStringList row;
        for (int i = 0; i < 5; ++i)
            row << shown(rs->value(i));
        rows << row.join(QLatin1Char(' '));
    }
    return rows;
}

} // namespace

// Two recordsets of one table, one recordset with other marks from one addition to the next, a
// cancelled addition, an edit after an addition, a field marked Null then given a value, a text
// given a number: each row holds what it was given.
TEST_F(DaoTest, MarksOfOneWriteNeverCarryIntoAnother)
{
    auto a = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    auto b = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    for (bool inTransaction : {false, true}) {
        db->Execute(QStringLiteral("DELETE FROM Echeance"));
        if (inTransaction)
            ws->BeginTrans();
        a->AddNew();
        a->setValue(QStringLiteral("Code"), Variant("A"));
        a->setValue(QStringLiteral("Numero"), Variant(int16_t(1)));
        a->Update();
        const QByteArray first = a->LastModified();
        b->AddNew();
        b->setValue(QStringLiteral("Code"), Variant("B"));
        b->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(50000)));
        b->Update();
        // Marks of a cancelled addition are not written by the next.
        a->AddNew();
        a->setValue(QStringLiteral("Numero"), Variant(int16_t(7)));
        a->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(70000)));
        a->setValue(QStringLiteral("flrg"), Variant(true));
        a->CancelUpdate();
        a->AddNew();
        a->setValue(QStringLiteral("Code"), Variant("C"));
        a->setValue(QStringLiteral("MontantDev"), Variant::null());
        a->setValue(QStringLiteral("MontantDev"), Variant(3.5)); // marked Null, then given
        a->Update();
        // An edit with the marks of the addition before it writes only those.
        a->setBookmark(first);
        a->Edit();
        a->setValue(QStringLiteral("Code"), Variant(int32_t(42))); // a text given a number
        a->setValue(QStringLiteral("Numero"), Variant(int16_t(2)));
        a->Update();
        // The same marks as the edit, in an addition.
        a->AddNew();
        a->setValue(QStringLiteral("Code"), Variant("D"));
        a->setValue(QStringLiteral("Numero"), Variant(int16_t(4)));
        a->Update();
        if (inTransaction)
            ws->CommitTrans();
        EXPECT_EQ(storedRows(*db), (QStringList{QStringLiteral("C 42 2 Null Faux"), QStringLiteral("C B Null 50000 Faux"),
                                                QStringLiteral("C C Null 35000 Faux"), QStringLiteral("C D 4 Null Faux")}))
            << "in a transaction: " << inTransaction;
    }
}

// Refusals come from the values of each update, whatever the marks of the update before.
TEST_F(DaoTest, RefusalsHoldWithTheMarksOfAnAcceptedUpdate)
{
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    struct Case {
        const char* name;
        Variant type;
        Variant flag;
        int refusal;
    };
    const Case cases[] = {
        {"accepted", Variant("F"), Variant(true), 0},
        {"required field Null", Variant::null(), Variant(true), err::NullNotAllowed},
        {"accepted again", Variant("C"), Variant(false), 0},
        {"required field empty", Variant(""), Variant(true), err::ZeroLengthNotAllowed},
        {"Yes/No field Null", Variant("F"), Variant::null(), 0},
    };
    for (const Case& c : cases) {
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), Variant(c.type));
        rs->setValue(QStringLiteral("flrg"), Variant(c.flag));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), c.refusal) << c.name;
        if (c.refusal != 0)
            rs->CancelUpdate();
    }
    EXPECT_EQ(storedRows(*db), (QStringList{QStringLiteral("F Null Null Null Vrai"), QStringLiteral("C Null Null Null Faux"),
                                            QStringLiteral("F Null Null Null Faux")}));
    // The same refusals in an edit.
    rs->setBookmark(rs->LastModified());
    rs->Edit();
    rs->setValue(QStringLiteral("TypeTiers"), Variant::null());
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::NullNotAllowed);
    rs->Edit();
    rs->setValue(QStringLiteral("TypeTiers"), Variant(""));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::ZeroLengthNotAllowed);
    rs->CancelUpdate();
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("NumEch"), Variant(int32_t(5))); }), err::NoAddNewOrEdit);
    rs->Edit();
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("NumEch"), Variant(int32_t(5))); }), 3164);
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("Numero"), Variant(int32_t(70000))); }), err::FieldOverflow);
    rs->CancelUpdate();
}

// Additions rolled back, then the same recordset adds again with the same marks: only the rows
// added after are stored, with counters going on from the rows kept.
TEST_F(DaoTest, AdditionsAfterARollbackWithTheSameMarks)
{
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    auto add = [&](const char* code) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(code));
        rs->Update();
        rs->setBookmark(rs->LastModified());
        return rs->value(QStringLiteral("NumEch")).toLong();
    };
    EXPECT_EQ(add("A"), 1);
    ws->BeginTrans();
    add("X");
    add("Y");
    ws->Rollback();
    ws->BeginTrans();
    EXPECT_EQ(add("B"), 2);
    ws->CommitTrans();
    EXPECT_EQ(storedRows(*db), (QStringList{QStringLiteral("C A Null Null Faux"), QStringLiteral("C B Null Null Faux")}));
}

// Rows of two tables written in turn, by the same statement and by others: each table's write
// count is what the edit's check for a changed row relies on.
TEST_F(DaoTest, AnEditInATransactionSeesRowsWrittenBetweenOtherTablesRows)
{
    const int first = addDueDate(QStringLiteral("C"), QStringLiteral("A"), 1);
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    rs->setIndex(QStringLiteral("NumEch"));
    ws->BeginTrans();
    rs->Seek(QStringLiteral("="), first);
    rs->Edit();
    rs->setValue(QStringLiteral("Numero"), Variant(int16_t(2)));
    rs->Update(); // the row read back under the write lock
    // An addition writes the counters' row and then this table's; a statement then changes the row.
    addDueDate(QStringLiteral("C"), QStringLiteral("B"), 5);
    db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'Z' WHERE NumEch = %1").arg(first));
    rs->Edit();
    EXPECT_EQ(rs->value(QStringLiteral("Code")).toString(), QStringLiteral("Z"));
    rs->setValue(QStringLiteral("Numero"), Variant(int16_t(3)));
    rs->Update();
    ws->CommitTrans();
    EXPECT_EQ(storedRows(*db), (QStringList{QStringLiteral("C Z 3 0 Faux"), QStringLiteral("C B 5 0 Faux")}));
}

// Another station changes the row between this one's edit and its update: the update is refused,
// and the same marks written again over the row read afresh keep the other station's change.
TEST_F(DaoTest, AStaleEditIsRefusedThenTheSameMarksKeepTheOtherStationsChange)
{
    const int row = addDueDate(QStringLiteral("C"), QStringLiteral("A"), 1);
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    rs->setIndex(QStringLiteral("NumEch"));
    rs->Seek(QStringLiteral("="), row);
    Workspace other;
    auto otherDb = other.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    for (const char* code : {"B", "C"}) {
        rs->Edit();
        rs->setValue(QStringLiteral("Numero"), Variant(int16_t(2)));
        otherDb->Execute(QStringLiteral("UPDATE Echeance SET Code = '%1' WHERE NumEch = %2").arg(QLatin1String(code)).arg(row));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DuplicateKey) << code;
        rs->CancelUpdate();
    }
    rs->Edit();
    rs->setValue(QStringLiteral("Numero"), Variant(int16_t(2)));
    rs->Update();
    EXPECT_EQ(storedRows(*db), QStringList{QStringLiteral("C C 2 0 Faux")});
}

// A dynaset over the table, its fields typed from its statement: the same rules and marks.
TEST_F(DaoTest, ADynasetsAdditionsWithOtherMarksInTurn)
{
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Echeance"), dbOpenDynaset);
    rs->AddNew();
    rs->setValue(QStringLiteral("Code"), Variant("A"));
    rs->setValue(QStringLiteral("Numero"), Variant(int16_t(1)));
    rs->Update();
    rs->AddNew();
    rs->setValue(QStringLiteral("Code"), Variant("B"));
    rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(20000)));
    rs->setValue(QStringLiteral("flrg"), Variant::null());
    rs->Update();
    rs->AddNew();
    rs->setValue(QStringLiteral("TypeTiers"), Variant::null());
    rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromRaw(30000)));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::NullNotAllowed);
    rs->CancelUpdate();
    EXPECT_EQ(storedRows(*db), (QStringList{QStringLiteral("C A 1 Null Faux"), QStringLiteral("C B Null 20000 Faux")}));
}

} // namespace daotest
