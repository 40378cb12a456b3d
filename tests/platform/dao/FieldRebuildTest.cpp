// A field resized, moved or retyped by rebuilding its table: rows, properties, indexes, counters
// and relations kept; a value that does not fit undoes everything.
#include "DaoFixture.h"

namespace daotest {

class FieldRebuildTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        // NomClair and Obligatoire on Code, and Supplement on the index Typecode, are properties
        // the rebuild must carry to the new field and index.
        db->appendProperty(PropertyOwner::ofField("Echeance", "Code"), {"NomClair", dbText, Variant("Code tiers")});
        db->appendProperty(PropertyOwner::ofField("Echeance", "Code"), {"Obligatoire", dbBoolean, Variant(true)});
        db->appendProperty(PropertyOwner::ofIndex("Echeance", "Typecode"), {"Supplement", dbBoolean, Variant(true)});
        // 'ABCDEFGH' is eight characters, the field's full size of 8 checked below, so any
        // narrower size cannot hold this row.
        db->Execute("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'ABCDEFGH', 1)");
        db->Execute("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('F', 'XY', 2)");
    }
    // Each row as "NumEch:Code:Numero" in NumEch order, e.g. "1:ABCDEFGH:1", so comparing before
    // and after catches rows lost, altered or reordered by a rebuild.
    QStringList codes()
    {
        QStringList out;
        auto rs = db->OpenRecordset("SELECT NumEch, Code, Numero FROM Echeance ORDER BY NumEch", dbOpenSnapshot);
        while (!rs->isEOF()) {
            // Numero is read with toLong, so the same string comes out whether the field is
            // numeric or, after a retype, text.
            out << QString::number((*rs)["NumEch"].toLong()) + ":" + (*rs)["Code"].toString() + ":"
                    + QString::number((*rs)["Numero"].toLong());
            rs->MoveNext();
        }
        return out;
    }
};

TEST_F(FieldRebuildTest, ResizeAndMoveKeepRowsPropertiesAndIndexes)
{
    const QStringList before = codes();
    // A copy of the current definition keeps type and attributes; only the size is changed.
    Field wider = *db->tableDef("Echeance").field("Code");
    wider.Size = 20;
    // The last argument is the new ordinal position: 0 puts Code first and pushes NumEch from 0 to
    // 1.
    db->rebuildField("Echeance", "Code", wider, 0);
    const TableDef& t = db->tableDef("Echeance");
    EXPECT_EQ(t.field("Code")->Size, 20);
    EXPECT_EQ(t.field("Code")->OrdinalPosition, 0);
    EXPECT_EQ(t.field("NumEch")->OrdinalPosition, 1);
    EXPECT_EQ(findProperty(t.field("Code")->Properties, "NomClair")->Value.toString(), "Code tiers");
    EXPECT_TRUE(findProperty(t.field("Code")->Properties, "Obligatoire")->Value.toBool());
    EXPECT_TRUE(findProperty(t.index("Typecode")->Properties, "Supplement")->Value.toBool());
    EXPECT_TRUE(t.index("TypeCodeNumero")->Fields[2].Descending);
    EXPECT_EQ(codes(), before);
    // The new size holds, the primary key stays unique and the counter goes on.
    db->Execute("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', '12345678901234567890', 3)");
    EXPECT_NE(errorOf([&] { db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', '123456789012345678901')", dbFailOnError); }), 0);
    // NumEch 1 already exists, so this insert must fail on the primary key after the rebuild.
    EXPECT_NE(errorOf([&] { db->Execute("INSERT INTO Echeance (NumEch, TypeTiers) VALUES (1, 'C')", dbFailOnError); }), 0);
    // The counter goes on from the old rows: the new row gets NumEch 3, not 1.
    EXPECT_EQ(codes().last(), "3:12345678901234567890:3");
    // Kept in the file.
    db->Close();
    // Reopening reads the definition back from the file rather than from the open database.
    db = ws->OpenDatabase(path("Vestrel.mdb"));
    EXPECT_EQ(db->tableDef("Echeance").field("Code")->Size, 20);
    EXPECT_EQ(codes().size(), 3);
}

TEST_F(FieldRebuildTest, RetypeConvertsValues)
{
    Field asText = *db->tableDef("Echeance").field("Numero");
    asText.Type = dbText;
    asText.Size = 5;
    asText.AllowZeroLength = true;
    // With no position given, the field keeps its place, 3.
    db->rebuildField("Echeance", "Numero", asText);
    EXPECT_EQ(db->tableDef("Echeance").field("Numero")->Type, dbText);
    EXPECT_EQ(db->tableDef("Echeance").field("Numero")->OrdinalPosition, 3);
    EXPECT_EQ(codes(), QStringList({"1:ABCDEFGH:1", "2:XY:2"}));
}

TEST_F(FieldRebuildTest, ValueThatDoesNotFitKeepsTheOldField)
{
    const QStringList before = codes();
    Field narrow = *db->tableDef("Echeance").field("Code");
    narrow.Size = 4;
    // Size 4 cannot hold 'ABCDEFGH', so the rebuild fails, and the requested position 5 is not
    // applied either.
    EXPECT_NE(errorOf([&] { db->rebuildField("Echeance", "Code", narrow, 5); }), 0);
    const TableDef& t = db->tableDef("Echeance");
    EXPECT_EQ(t.field("Code")->Size, 8);
    EXPECT_EQ(t.field("Code")->OrdinalPosition, 2);
    EXPECT_EQ(t.Indexes.size(), 3u);
    EXPECT_EQ(codes(), before);
    // No table named __fo_rebuild_Echeance is left behind after the failure.
    EXPECT_FALSE(db->tableExists("__fo_rebuild_Echeance"));
    // Still usable afterwards.
    db->Execute("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'Z', 9)");
    EXPECT_EQ(codes().size(), 3);
    // A field name the table lacks is reported as ItemNotFound.
    EXPECT_EQ(errorOf([&] { db->rebuildField("Echeance", "Nothing", narrow); }), err::ItemNotFound);
}

TEST_F(FieldRebuildTest, InsideAnOuterTransactionTheRollbackUndoesIt)
{
    Field wider = *db->tableDef("Echeance").field("Code");
    wider.Size = 30;
    ws->BeginTrans();
    // The rebuild takes part in the outer transaction instead of committing on its own, so the
    // rollback below undoes the wider size.
    db->rebuildField("Echeance", "Code", wider);
    ws->Rollback();
    db->refresh();
    EXPECT_EQ(db->tableDef("Echeance").field("Code")->Size, 8);
    EXPECT_EQ(codes().size(), 2);
}

// A rebuild keeps each relation touching the table as declared: enforced ones check again, ones
// declared not enforced (links with NumEch -1, payments with no remittance) stay unchecked.
TEST_F(FieldRebuildTest, RelationsKeepTheirEnforcementAcrossARebuild)
{
    // Lien's relation is declared not enforced, Remise's enforced.
    for (auto [child, attributes] : {std::pair{"Lien", dbRelationDontEnforce}, std::pair{"Remise", 0}}) {
        TableDef t;
        t.Name = child;
        t.Fields = {Field("NumEch", dbLong), Field("NumRgl", dbLong)};
        db->appendTableDef(t);
        Relation r;
        r.Name = QStringLiteral("Ech") + child;
        r.Table = "Echeance";
        r.ForeignTable = child;
        r.Fields = {{"NumEch", "NumEch"}};
        r.Attributes = attributes;
        db->appendRelation(r);
    }
    for (const char* table : {"Echeance", "Lien", "Remise"}) {
        SCOPED_TRACE(table);
        Field changed = *db->tableDef(table).field("NumEch");
        // Echeance's NumEch is its counter, so for Echeance Code is rebuilt instead, widened to 12
        // by the comma expression; Lien's and Remise's NumEch are rebuilt unchanged at position 0.
        if (changed.isCounter())
            changed = *db->tableDef("Echeance").field("Code"), changed.Size = 12;
        db->rebuildField(table, changed.Name, changed, 0);
        // After each rebuild, NumEch -1 with no matching due date is still accepted in Lien and
        // still refused in Remise.
        EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO Lien (NumEch, NumRgl) VALUES (-1, 10)", dbFailOnError); }), 0);
        EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO Remise (NumEch) VALUES (-1)", dbFailOnError); }),
            err::RelatedRecordRequired);
    }
    // Exactly two relations afterwards: the three rebuilds neither dropped nor duplicated any.
    ASSERT_EQ(db->relations().size(), 2u);
}

} // namespace daotest
