// The structure check: a company database brought into line with its reference, data kept.
#include "admin/reorganisation/StructureAlignment.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/SpeedIndexes.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureCheck.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;
using namespace fo::dao;

namespace {

// The reference the company file is brought into line with. Against companyText it adds Ville
// between Nom and Solde and a table caption, changes Code's NomClair and Priorite, makes the Nom
// index unique, types Ligne.Montant as Double, lacks TMPECR01 and adds the ClientLigne relation.
const char* const alignmentReference = R"(database Vestrel
table Client
  prop NomClair Text "Clients"
  field Code Text(10) required
    prop NomClair Text "Code client"
    prop Priorite Integer 5
  field Nom Text(40) zerolength
  field Ville Text(30) required zerolength default=""
  field Solde Currency default=0
  index Code primary unique: Code
  index Nom unique: Nom
table Ligne
  field Num Long
  field Code Text(10)
  field Montant Double
  index Num primary unique: Num
table TMPPartage
  field X Long
relation ClientLigne: Client.Code -> Ligne.Code dont-enforce
)";

// The company file as it stands before the check. Propre and TMPECR01 are its own, absent from the
// reference. Montant is text so that converting a stored '10.25' to Double can be checked.
const char* const companyText = R"(database Vestrel
table Client
  field Code Text(10) required
    prop NomClair Text "Code"
    prop QelFormat Text ""
    prop Priorite Integer 3
  field Nom Text(40) zerolength
  field Solde Currency default=0
  field Propre Text(20) zerolength
  index Code primary unique: Code
  index Nom: Nom
table Ligne
  field Num Long
  field Code Text(10)
  field Montant Text(20)
  index Num primary unique: Num
table TMPECR01
  field X Long
table TMPPartage
  field X Long
)";

// Reads a structure text, reporting the reader's error message as a test failure when the text is
// refused.
Structure parse(const char* text)
{
    QString error;
    auto s = StructureReader::read(QString::fromUtf8(text), &error);
    EXPECT_TRUE(s) << error.toStdString();
    return *s;
}

// Each test starts from a fresh file in its own temporary directory: two clients, C1 Dupont with a
// balance of 12.5 and C2 Martin with 0, and one line for C1.
class StructureAlignmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        reference = parse(alignmentReference);
        company = StructureBuilder::create(ws, tmp.path() + "/Vestrel.mdb", parse(companyText));
        company->Execute("INSERT INTO Client (Code, Nom, Solde, Propre) VALUES ('C1', 'Dupont', 12.5, 'a')");
        company->Execute("INSERT INTO Client (Code, Nom, Solde, Propre) VALUES ('C2', 'Martin', 0, 'b')");
        company->Execute("INSERT INTO Ligne (Num, Code, Montant) VALUES (1, 'C1', '10.25')");
    }
    void TearDown() override
    {
        company->Close();
        ws.Close();
    }

    // The hooks capture this fixture, so the returned check records into asked and steps. Every
    // question is answered 1 except the one titled "Conversion des données", which gets
    // conversionAnswer.
    StructureAlignment alignment(int conversionAnswer)
    {
        StructureCheckHooks hooks;
        hooks.ask = [this, conversionAnswer](const QString& text, const QString& title, const QString&) {
            asked << title;
            return title == "Conversion des données" ? conversionAnswer : 1;
        };
        hooks.step = [this] { ++steps; };
        return StructureAlignment(hooks);
    }

    // Reads the definition as the open Database holds it, with no refresh, in field order.
    QStringList fieldNames(const QString& table)
    {
        QStringList out;
        for (const Field& f : company->tableDef(table).Fields)
            out << f.Name;
        return out;
    }

    QTemporaryDir tmp;
    Workspace ws;
    Structure reference;
    std::shared_ptr<Database> company;
    QStringList asked;
    int steps = 0;
};

TEST_F(StructureAlignmentTest, ConvertingNowLeavesTheReferenceStructureWithTheDataKept)
{
    // Answering 1 both to the extended check and to the conversion.
    StructureAlignment check = alignment(1);
    check.CheckStructure(*company, reference);
    // Exactly two questions, in this order: nothing else reached the user.
    EXPECT_EQ(asked, QStringList({"Contrôle étendu", "Conversion des données"}));
    // Priorite differing from the reference's is reset to all three levels, by rule.
    const QString priority = "Champ Client.Code : propriété Priorite vaut 7 au lieu de 5";
    // After the check, the only difference still reported against the reference is the Priorite
    // property.
    EXPECT_EQ(StructureCheck::differences(*company, reference), QStringList({priority}));

    // The new field takes its place between Nom and Solde; the table's own field follows.
    EXPECT_EQ(fieldNames("Client"), QStringList({"Code", "Nom", "Ville", "Solde", "Propre"}));
    // Ordered by Code, so C1 (Dupont) comes first and C2 (Martin) second.
    auto rows = company->OpenRecordset("SELECT Code, Nom, Ville, Solde, Propre FROM Client ORDER BY Code");
    ASSERT_FALSE(rows->isEOF());
    EXPECT_EQ(rows->value("Nom").toString(), "Dupont");
    EXPECT_EQ(rows->value("Ville").toString(), ""); // required, default "": '' in every row
    EXPECT_FALSE(rows->value("Ville").isNull());
    // The balance of 12.5 survives the rebuild unchanged.
    EXPECT_EQ(rows->value("Solde").toCurrency(), fo::vb::Currency::fromDouble(12.5));
    EXPECT_EQ(rows->value("Propre").toString(), "a");
    rows->MoveNext();
    EXPECT_EQ(rows->value("Nom").toString(), "Martin");

    // A changed type converted; the index made unique; the metadata copied, Priorite 7.
    EXPECT_EQ(company->tableDef("Ligne").field("Montant")->Type, dbDouble);
    auto line = company->OpenRecordset("SELECT Montant FROM Ligne");
    // The text '10.25' read back as the number 10.25 once Montant became Double.
    EXPECT_DOUBLE_EQ(line->value("Montant").toDouble(), 10.25);
    EXPECT_TRUE(company->tableDef("Client").index("Nom")->Unique);
    EXPECT_EQ(company->property(PropertyOwner::ofField("Client", "Code"), "NomClair").Value.toString(), "Code client");
    EXPECT_EQ(company->property(PropertyOwner::ofField("Client", "Code"), "Priorite").Value.toLong(), 7);
    EXPECT_EQ(company->property(PropertyOwner::ofTable("Client"), "NomClair").Value.toString(), "Clients");
    ASSERT_EQ(company->relations().size(), 1u);
    EXPECT_EQ(company->relations()[0].Name, "ClientLigne");
    // The working copy used for the rebuild is gone once the check ends.
    EXPECT_FALSE(company->tableExists("Temp_Client"));
    // The progress hook ran at least once during the check.
    EXPECT_GT(steps, 0);
}

// An index of the program's own outside the structure, as the matching's: the check neither
// reports it nor loses it when it rebuilds the table.
TEST_F(StructureAlignmentTest, ASpeedIndexIsNeitherReportedNorLostByARebuild)
{
    // A speed index named Owing on Code and Solde, filtered to clients that still owe. The file is
    // reopened so that ensureSpeedIndexes builds the index on it before the check runs.
    DeclareSpeedIndex({ "Client", "Owing", { "Code", "Solde" }, "Client.Solde <> 0" });
    const QString file = tmp.path() + "/Vestrel.mdb";
    company->Close();
    company = ws.OpenDatabase(file);
    company->ensureSpeedIndexes();
    ASSERT_TRUE(company->hasSpeedIndex("Client", "Owing"));
    alignment(1).CheckStructure(*company, reference);
    // The field order shows that Client was rebuilt, which is when a speed index could be lost.
    EXPECT_EQ(fieldNames("Client"), QStringList({ "Code", "Nom", "Ville", "Solde", "Propre" })) << "rebuilt";
    EXPECT_EQ(StructureCheck::differences(*company, reference),
        QStringList({ "Champ Client.Code : propriété Priorite vaut 7 au lieu de 5" }));
    company->Close();
    company = ws.OpenDatabase(file, false, true); // read-only: what the file holds, nothing made
    EXPECT_TRUE(company->hasSpeedIndex("Client", "Owing"));
}

// The same check object is run twice with the conversion put off (answer 2).
TEST_F(StructureAlignmentTest, PuttingTheConversionOffKeepsEveryTypeAndAsksOnce)
{
    StructureAlignment check = alignment(2);
    check.CheckStructure(*company, reference);
    check.CheckStructure(*company, reference);
    // Still only two questions after both runs: the second run did not ask about the conversion
    // again.
    EXPECT_EQ(asked, QStringList({"Contrôle étendu", "Conversion des données"}));
    EXPECT_EQ(company->tableDef("Ligne").field("Montant")->Type, dbText);
    // Both the Priorite property and the unconverted Montant type are then reported as
    // differences.
    EXPECT_EQ(StructureCheck::differences(*company, reference), QStringList({"Champ Client.Code : propriété Priorite vaut 7 au lieu de 5", "Champ Ligne.Montant : type Text au lieu de Double"}));
    // Putting the conversion off does not stop the check from adding Ville in its place.
    EXPECT_EQ(fieldNames("Client"), QStringList({"Code", "Nom", "Ville", "Solde", "Propre"}));
}

TEST_F(StructureAlignmentTest, WorkTablesTheReferenceLacksAreDropped)
{
    // TMPECR01 is dropped because the reference has no such table. TMPPartage is kept because the
    // reference names it.
    StructureAlignment::EffaceTablesTemporaires(*company, reference);
    EXPECT_FALSE(company->tableExists("TMPECR01"));
    EXPECT_TRUE(company->tableExists("TMPPartage"));
    // The reference file is looked for one directory above the company's, under the same file
    // name.
    EXPECT_EQ(StructureAlignment::referencePath("/data/SOC1/Vestrel.mdb"), "/data/Vestrel.mdb");
}

// A third client, C3 Durand, is added so that several rows hold names too long for the narrowed
// field.
TEST_F(StructureAlignmentTest, AFailedRebuildLeavesTheTableAsItWas)
{
    // A longer text than the reference allows cannot be converted: the table stays whole.
    company->Execute("INSERT INTO Client (Code, Nom, Solde, Propre) VALUES ('C3', 'Durand', 1, 'c')");
    // The reference is copied and Client.Nom narrowed to 3 characters, so that "Dupont" (6
    // characters) cannot be stored.
    Structure narrow = reference;
    for (TableDef& t : narrow.tables)
        if (t.Name == "Client")
            t.field("Nom")->Size = 3;
    StructureAlignment check = alignment(1);
    check.CheckStructure(*company, narrow);
    // The refusal reaches the user through a question titled "Information".
    EXPECT_TRUE(asked.contains("Information"));
    auto rows = company->OpenRecordset("SELECT Nom FROM Client ORDER BY Code");
    QStringList names;
    for (; !rows->isEOF(); rows->MoveNext())
        names << rows->value("Nom").toString();
    // All three names come back whole: the failed rebuild changed no row.
    EXPECT_EQ(names, QStringList({"Dupont", "Martin", "Durand"}));
    EXPECT_FALSE(company->tableExists("Temp_Client"));
}

} // namespace

namespace {

// Standalone: builds its own file, with no fixture.
TEST(StructureRebuildTest, ACounterNeverGivesANumberTwiceAfterARebuild)
{
    QTemporaryDir tmp;
    Workspace ws;
    auto db = StructureBuilder::create(ws, tmp.path() + "/Vestrel.mdb",
        *StructureReader::read("database Vestrel\ntable Rgl\n  field NumRgl Long counter\n  field Libelle Text(10)\n  index NumRgl primary unique: NumRgl\n"));
    for (int i = 0; i < 3; ++i)
        db->Execute("INSERT INTO Rgl (Libelle) VALUES ('r')");
    // The counter has handed out 1, 2 and 3; deleting row 3 leaves 3 as the highest number already
    // given.
    db->Execute("DELETE FROM Rgl WHERE NumRgl = 3");
    // A wider text field: the table is rebuilt.
    const Structure wider = *StructureReader::read(
        "database Vestrel\ntable Rgl\n  field NumRgl Long counter\n  field Libelle Text(40)\n  index NumRgl primary unique: NumRgl\n");
    // Widening Libelle from 10 to 40 characters forces the table to be rebuilt.
    StructureAlignment().CheckStructure(*db, wider);
    EXPECT_EQ(StructureCheck::differences(*db, wider), QStringList());
    db->Execute("INSERT INTO Rgl (Libelle) VALUES ('nouveau')");
    auto rows = db->OpenRecordset("SELECT NumRgl FROM Rgl WHERE Libelle = 'nouveau'");
    // The new row gets a number above 3, so the deleted number 3 is not handed out again.
    EXPECT_GT(rows->value("NumRgl").toLong(), 3);
    auto count = db->OpenRecordset("SELECT Count(*) AS N FROM Rgl");
    // Three rows: 1, 2 and the new one.
    EXPECT_EQ(count->value("N").toLong(), 3);
    db->Close();
    ws.Close();
}

} // namespace

namespace {

// The check rebuilding a table another station changed after this one read it: the other
// station's field and its data are never lost.
TEST(StaleAlignmentTest, AFieldAnotherStationAddedBeforeTheRebuildKeepsItsData)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    Workspace ws;
    auto company = StructureBuilder::create(ws, tmp.path() + "/Vestrel.mdb", parse(R"(database Vestrel
table Client
  field Code Text(10) required
  field Solde Currency
  index Code primary unique: Code
)"));
    company->Execute("INSERT INTO Client (Code, Solde) VALUES ('C1', 12.5)");
    // The reference puts a field before Solde: the table is rebuilt.
    const Structure reference = parse(R"(database Vestrel
table Client
  field Code Text(10) required
  field Nom Text(40) zerolength
  field Solde Currency
  index Code primary unique: Code
)");
    // A second Workspace stands for another station holding the same file open.
    Workspace station;
    auto other = station.OpenDatabase(tmp.path() + "/Vestrel.mdb");
    QStringList asked;
    StructureCheckHooks hooks;
    hooks.ask = [&](const QString&, const QString& title, const QString&) {
        asked << title;
        return 1;
    };
    bool added = false;
    // The first time the check lets events run, the other station adds Remarque and fills it in
    // every row. The added flag keeps later calls from adding it again.
    hooks.processEvents = [&] {
        if (added)
            return;
        added = true;
        other->appendField("Client", Field("Remarque", dbText, 30));
        other->Execute("UPDATE Client SET Remarque = 'garder'");
    };
    StructureAlignment(hooks).CheckStructure(*company, reference);

    // Refused for this check, the table left whole as the other station made it.
    EXPECT_TRUE(asked.contains("Information"));
    // Refreshed so that the definition read includes the other station's field.
    company->refresh();
    QStringList fields;
    for (const Field& f : company->tableDef("Client").Fields)
        fields << f.Name;
    // Nom was not added; the table is exactly as the other station left it.
    EXPECT_EQ(fields, QStringList({"Code", "Solde", "Remarque"}));
    auto rows = company->OpenRecordset("SELECT Code, Solde, Remarque FROM Client");
    ASSERT_FALSE(rows->isEOF());
    EXPECT_EQ(rows->value("Code").toString(), "C1");
    EXPECT_EQ(rows->value("Solde").toCurrency(), fo::vb::Currency::fromDouble(12.5));
    // The other station's value in Remarque is still in the row.
    EXPECT_EQ(rows->value("Remarque").toString(), "garder");
    EXPECT_FALSE(company->tableExists("Temp_Client"));
    other->Close();
    company->Close();
}

} // namespace
