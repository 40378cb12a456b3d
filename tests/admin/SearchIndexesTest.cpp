// Search indexes of the user: tables and fields offered, equivalent indexes refused, a change
// made whole or not at all, the program's own indexes never touched.
#include "admin/fields/SearchIndexes.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::admin;
using fo::dao::Index;

namespace {

// Each test gets a new database in a temporary folder. It holds five tables of the same shape: a
// primary unique index "Code" and, for most fields and each table, a label in the NomClair
// property.
class SearchIndexesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = ws.CreateDatabase(dir.path() + "/Vestrel.mdb");
        auto table = [&](const QString& name, bool supplement) {
            fo::dao::TableDef t;
            t.Name = name;
            fo::dao::Field code("Code", fo::dao::dbText, 10);
            code.Properties.push_back({"NomClair", fo::dao::dbText, fo::vb::Variant("Code")});
            t.Fields.push_back(code);
            fo::dao::Field date("DateE", fo::dao::dbDate);
            date.Properties.push_back({"NomClair", fo::dao::dbText, fo::vb::Variant("Date")});
            t.Fields.push_back(date);
            fo::dao::Field note("Note", fo::dao::dbMemo);
            note.Properties.push_back({"NomClair", fo::dao::dbText, fo::vb::Variant("Note")});
            t.Fields.push_back(note);
            // Interne gets no NomClair label. Of the four fields, only Code and DateE are offered,
            // as the first test checks.
            t.Fields.push_back(fo::dao::Field("Interne", fo::dao::dbLong));
            Index own;
            own.Name = "Code";
            own.Fields = Index::parseFields("Code");
            own.Primary = own.Unique = true;
            t.Indexes.push_back(own);
            // Only Banque and SysTruc carry the Supplement flag. Banque is offered and SysTruc is
            // not, so the flag alone does not decide which tables appear.
            if (supplement)
                t.Properties.push_back({"Supplement", fo::dao::dbBoolean, fo::vb::Variant(true)});
            t.Properties.push_back({"NomClair", fo::dao::dbText, fo::vb::Variant("Table " + name)});
            db->appendTableDef(t);
        };
        table("Echeance", false);
        table("Reglement", false);
        table("Journaux", false);
        table("Banque", true);
        table("SysTruc", true);
    }
    // The database is closed before the workspace that created it.
    void TearDown() override
    {
        db->Close();
        ws.Close();
    }
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
};

TEST_F(SearchIndexesTest, TablesAndFieldsOffered)
{
    SearchIndexes indexes(*db);
    QStringList names;
    for (const OfferedTable& t : indexes.Tables())
        names << t.name + "=" + t.label;
    // Journaux and SysTruc are left out, and each offered table's label is its NomClair value.
    EXPECT_EQ(names, QStringList({"Echeance=Table Echeance", "Reglement=Table Reglement", "Banque=Table Banque"}));
    QStringList fields;
    for (const OfferedField& f : indexes.Fields("Echeance"))
        fields << f.name;
    EXPECT_EQ(fields, QStringList({"Code", "DateE"}));
    EXPECT_TRUE(SearchIndexes::IsValidName("Date 2"));
    EXPECT_FALSE(SearchIndexes::IsValidName("Date-2"));
    // An eleven-letter name is refused, a hyphen is refused, and a name of spaces alone is
    // refused.
    EXPECT_FALSE(SearchIndexes::IsValidName("ABCDEFGHIJK"));
    EXPECT_FALSE(SearchIndexes::IsValidName("   "));
}

TEST_F(SearchIndexesTest, CreateRefuseEquivalentChangeAndDelete)
{
    SearchIndexes indexes(*db);
    // A leading "-" marks a field descending, which the check on Fields[0].Descending reads back.
    const auto dateCode = Index::parseFields("-DateE;Code");
    // Save returns an empty string on success. Otherwise it returns a message whose prefix is "i#"
    // or "!#".
    EXPECT_EQ(indexes.Save("Echeance", "Par date", dateCode), "");
    ASSERT_EQ(indexes.Indexes("Echeance").size(), 1u);
    EXPECT_TRUE(indexes.Indexes("Echeance")[0].Fields[0].Descending);
    // Same fields in the same order under another name: refused; another order: accepted.
    EXPECT_TRUE(indexes.Save("Echeance", "Autre", dateCode).startsWith("i#Un index équivalent intitulé 'Par date'"));
    // The table's own primary index counts for equivalence too. A user index on Code alone is
    // refused and names 'Code'.
    EXPECT_TRUE(indexes.Save("Echeance", "Cle", Index::parseFields("Code")).startsWith("i#Un index équivalent intitulé 'Code'"));
    EXPECT_EQ(indexes.Save("Echeance", "Inverse", Index::parseFields("Code;-DateE")), "");
    // One name per database.
    EXPECT_TRUE(indexes.Save("Reglement", "par DATE", Index::parseFields("DateE")).startsWith("!#Index déjà existant."));
    EXPECT_EQ(indexes.Save("Echeance", "", dateCode), "!#Le nom de l'index doit être renseigné.");

    // A change refused as equivalent keeps the index being changed.
    EXPECT_FALSE(indexes.Save("Echeance", "Par date", Index::parseFields("Code;-DateE"), "Par date").isEmpty());
    EXPECT_NE(db->tableDef("Echeance").index("Par date"), nullptr);
    // Changed under a new name and under its own.
    EXPECT_EQ(indexes.Save("Echeance", "Date seule", Index::parseFields("DateE"), "Par date"), "");
    EXPECT_EQ(db->tableDef("Echeance").index("Par date"), nullptr);
    EXPECT_EQ(indexes.Save("Echeance", "Date seule", Index::parseFields("-DateE"), "Date seule"), "");
    EXPECT_TRUE(db->tableDef("Echeance").index("Date seule")->Fields[0].Descending);

    // Delete returns false for the program's own index and leaves it in the table.
    EXPECT_FALSE(indexes.Delete("Echeance", "Code"));
    EXPECT_NE(db->tableDef("Echeance").index("Code"), nullptr);
    EXPECT_TRUE(indexes.Delete("Echeance", "Inverse"));
    // Indexes lists only user indexes. After Inverse goes, Date seule remains, while Code is still
    // in the table but not counted.
    EXPECT_EQ(indexes.Indexes("Echeance").size(), 1u);
}

} // namespace
