// Reference structures as data: reading, errors, building a database that passes its own check.
#include "DaoFixture.h"

#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureCheck.h"
#include "platform/dao/StructureReader.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>

namespace daotest {

// Indentation sets the level. "prop" under "database" belongs to the database. "field" and "index"
// belong to the table above them, and a "prop" indented under a field or index belongs to that
// item. "prop Apres", back at field depth after the indexes, still belongs to the table, which is
// why Echeance has two properties.
TEST(StructureReaderTest, ReadsEveryLevelByIndentation)
{
    QString error;
    auto s = StructureReader::read(R"(# comment
database Vestrel
prop Version Long 3
table Echeance
  prop NomClair Text "Échéances ""EUR"""
  field NumEch Long counter required
  field TypeTiers Text(1) required default="C"
    prop NomClair Text "Type de tiers"
    prop QelFormat Text "A1 Car=M"
  field Notes Memo zerolength
  field Flag Boolean default=-1
  index Echeance primary unique: NumEch
    prop Priorite Integer 2
  index Tiers: TypeTiers, Notes desc
  prop Apres Boolean True
table Lien
  field NumEch Long
relation EchLien: Echeance.NumEch -> Lien.NumEch cascade-update cascade-delete
)",
                                   &error);
    // A failed read returns a false value and fills error.
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->name, "Vestrel");
    EXPECT_EQ(s->properties.at(0).Value.toLong(), 3);
    // Asked for in lower case, the table is still found.
    const TableDef* t = s->table("echeance");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Properties.size(), 2u);
    // A doubled quote inside a quoted value reads as one quote.
    EXPECT_EQ(t->Properties[0].Value.toString(), "Échéances \"EUR\"");
    EXPECT_TRUE(t->Properties[1].Value.toBool());
    EXPECT_TRUE(t->field("NumEch")->isCounter());
    EXPECT_EQ(t->field("TypeTiers")->Size, 1);
    // The default keeps its quotes, as written after "default=".
    EXPECT_EQ(t->field("TypeTiers")->DefaultValue, "\"C\"");
    EXPECT_EQ(t->field("TypeTiers")->Properties.size(), 2u);
    EXPECT_TRUE(t->field("Notes")->AllowZeroLength);
    EXPECT_EQ(t->index("Echeance")->Properties.at(0).Value.toLong(), 2);
    // "desc" after Notes marks only that second field as descending.
    EXPECT_TRUE(t->index("Tiers")->Fields[1].Descending);
    EXPECT_EQ(s->relations.at(0).Attributes, dbRelationUpdateCascade | dbRelationDeleteCascade);
}

TEST(StructureReaderTest, ErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // The relation error is reported without a line number. Every other error gives the line where
    // reading stopped, such as the third line for the repeated table T.
    const Case cases[] = {
        {"table T\n  field A Strange", "ligne 2 : type de champ inconnu : Strange"},
        {"table T\n  field A Long\n  index X: B", "ligne 3 : champ d'index inconnu : B"},
        {"field A Long", "ligne 1 : champ hors d'une table"},
        {"table T\n  prop P Text \"open", "ligne 2 : guillemet non fermé"},
        {"table T\n  field A Long\nrelation R: T.A -> U.A", "relation R : table inconnue"},
        {"table T\n  field A Long\ntable T", "ligne 3 : table en double : T"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(StructureReader::read(QString::fromUtf8(c.text), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(StructureFilesTest, ShippedStructuresBuildDatabasesThatPassTheirOwnCheck)
{
    QTemporaryDir dir;
    Workspace ws;
    const QDir structures(QStringLiteral(FO_SOURCE_DIR "/data/structure"));
    for (const QString& file : structures.entryList({"*.struct"}, QDir::Files)) {
        // The part of the file name before its first dot, e.g. "a.struct" gives "a". It is used
        // both to find the fragments and to name the database.
        const QString name = file.section('.', 0, 0);
        QStringList files{structures.filePath(file)};
        // The company database is continued by fragments.
        for (const QString& fragment : QDir(structures.filePath("fragments")).entryList({name + "-*.struct"}, QDir::Files))
            files << structures.filePath("fragments/" + fragment);
        QString error;
        // The main file comes first in the list, followed by its fragments in the order entryList
        // returns them.
        auto s = StructureReader::readFiles(files, &error);
        ASSERT_TRUE(s) << error.toStdString();
        auto db = StructureBuilder::create(ws, dir.filePath(name + ".mdb"), *s);
        // A built database that differs from its own structure prints each difference, one per
        // line, under the structure's name.
        EXPECT_EQ(StructureCheck::differences(*db, *s).join("\n"), QString()) << name.toStdString();
    }
}

TEST_F(DaoTest, CheckListsDifferencesAndCompleteMendsThem)
{
    auto s = StructureReader::read(R"(table Echeance
  field NumEch Long counter required
  field TypeTiers Text(1) required default="C"
  field Code Text(10) zerolength
  field Nouveau Double
    prop NomClair Text "Nouveau"
  index Typecode: TypeTiers, Code
  index Neuf: Code
)");
    ASSERT_TRUE(s);
    // The fixture's Code is 8 long against the structure's 10, and Nouveau and Neuf are missing.
    // All three are reported in this order.
    EXPECT_EQ(StructureCheck::differences(*db, *s),
              QStringList({"Champ Echeance.Code : taille 8 au lieu de 10", "Champ Echeance.Nouveau absent", "Index Echeance.Neuf absent"}));
    // Fields[2] is Code. Giving it the file's size leaves complete only the fields and indexes to
    // add.
    s->tables[0].Fields[2].Size = 8;
    StructureBuilder::complete(*db, *s);
    EXPECT_EQ(StructureCheck::differences(*db, *s), QStringList());
}

// What the structure adds is added whole or not at all: a primary key that the rows refuse leaves
// the table with its own key and without the fields added before it.
TEST_F(DaoTest, CompleteAddsEverythingOrNothing)
{
    // Two rows share the code "DUP", so the structure's unique primary key on Code cannot be
    // built.
    addDueDate("C", "DUP", 1);
    addDueDate("C", "DUP", 2);
    QString error;
    auto s = StructureReader::read(R"(table Echeance
  field NumEch Long counter required
  field Code Text(8) zerolength
  field Nouveau Double
  index ParCode primary unique: Code
table Neuve
  field Code Text(8)
)", &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_THROW(StructureBuilder::complete(*db, *s), fo::vb::RuntimeError);
    // Rereads the catalogue from the file, so the checks that follow see what the file holds and
    // not what the failed call left in memory.
    db->refresh();
    const TableDef& t = db->tableDef("Echeance");
    EXPECT_FALSE(t.field("Nouveau"));
    EXPECT_FALSE(t.index("ParCode"));
    ASSERT_TRUE(t.index("NumEch"));
    EXPECT_TRUE(t.index("NumEch")->Primary);
    // The failed call leaves no transaction open.
    EXPECT_EQ(ws->transactionLevel(), 0);
    // The rows refused nothing else: once they allow the key, everything is there.
    db->Execute("UPDATE Echeance SET Code = 'UN' WHERE Numero = 1");
    // With the codes now distinct, the same structure is completed in full. ParCode takes over as
    // primary, so NumEch loses that role.
    StructureBuilder::complete(*db, *s);
    EXPECT_EQ(StructureCheck::differences(*db, *s), QStringList());
    EXPECT_FALSE(db->tableDef("Echeance").index("NumEch")->Primary);
}

} // namespace daotest
