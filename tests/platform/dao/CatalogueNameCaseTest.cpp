// The catalogue read again finds each property whatever the case its owner was written in:
// plain ASCII names, ASCII then accented letters, letters whose upper case is longer or dotless.
#include "DaoFixture.h"

namespace daotest {

// Each case creates a table with one text field and one index on it, then gives each of the three
// a property through an owner name spelt in another case; after reopening, each property must come
// back on its own object.
TEST_F(DaoTest, PropertiesFoundAfterReopeningWhateverTheOwnersCase)
{
    // One row per case: the first three names are used to create the objects, the last three only
    // to name the owners of their properties.
    const struct {
        const char16_t* table;
        const char16_t* field;
        const char16_t* index;
        const char16_t* ownerTable; // as the property's owner was spelt
        const char16_t* ownerField;
        const char16_t* ownerIndex;
    } cases[] = {
        { u"RemiseBanque", u"TauxRemise", u"ParTaux", u"rEMISEbANQUE", u"tauxremise", u"PARTAUX" },
        { u"Numero_Etape2", u"zz", u"a", u"NUMERO_ETAPE2", u"ZZ", u"A" },
        { u"Relevéàfaire", u"Libellé", u"Clé", u"RELEVÉÀFAIRE", u"libellÉ", u"clÉ" },
        { u"Straße", u"Maß", u"Größe", u"STRASSE", u"MASS", u"GRÖSSE" },
        { u"Tıtre", u"ıd", u"fİn", u"TITRE", u"ID", u"fİN" },
        { u"Œuvre", u"Æsop", u"œil", u"œuvre", u"æSOP", u"ŒIL" },
    };
    for (const auto& c : cases) {
        TableDef t;
        t.Name = QString::fromUtf16(c.table);
        t.Fields.push_back(Field(QString::fromUtf16(c.field), dbText, 8));
        t.Fields.push_back(Field(QStringLiteral("Autre"), dbLong));
        Index x;
        x.Name = QString::fromUtf16(c.index);
        // The index covers only the case's text field, so its key has one column.
        x.Fields = Index::parseFields(QString::fromUtf16(c.field));
        t.Indexes.push_back(x);
        db->appendTableDef(t);
        // Three properties per table: text "T" on the table, text "F" on the first field, integer
        // 4 on the index; the field "Autre" gets none.
        db->appendProperty(PropertyOwner::ofTable(QString::fromUtf16(c.ownerTable)), { "NomClair", dbText, Variant("T") });
        db->appendProperty(PropertyOwner::ofField(QString::fromUtf16(c.ownerTable), QString::fromUtf16(c.ownerField)),
            { "NomClair", dbText, Variant("F") });
        db->appendProperty(PropertyOwner::ofIndex(QString::fromUtf16(c.ownerTable), QString::fromUtf16(c.ownerIndex)),
            { "Priorite", dbInteger, Variant(int16_t(4)) });
    }
    // Closing before reopening makes the checks below read what was stored, not what is held in
    // memory.
    db->Close();
    auto again = ws->OpenDatabase(path("Vestrel.mdb"));
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.table);
        SCOPED_TRACE(name.toStdString());
        const TableDef& read = again->tableDef(name);
        EXPECT_EQ(read.Name, name); // names kept as written, only their keys in upper case
        // Exactly one property per owner: one lost, doubled or hung on another object changes
        // these counts.
        ASSERT_EQ(read.Properties.size(), 1u);
        EXPECT_EQ(read.Properties.at(0).Value.toString(), "T");
        ASSERT_EQ(read.Fields.size(), 2u);
        EXPECT_EQ(read.Fields[0].Name, QString::fromUtf16(c.field));
        ASSERT_EQ(read.Fields[0].Properties.size(), 1u);
        EXPECT_EQ(read.Fields[0].Properties.at(0).Value.toString(), "F");
        // "Autre" got no property, so any here means an owner name matched the wrong field.
        EXPECT_TRUE(read.Fields[1].Properties.empty());
        ASSERT_EQ(read.Indexes.size(), 1u);
        EXPECT_EQ(read.Indexes[0].Name, QString::fromUtf16(c.index));
        ASSERT_EQ(read.Indexes[0].Properties.size(), 1u);
        // The index property was written as int16_t 4 and is read back as a long.
        EXPECT_EQ(read.Indexes[0].Properties.at(0).Value.toLong(), 4);
    }
}

} // namespace daotest
