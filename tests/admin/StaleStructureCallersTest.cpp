// The program's changes of structure made by a station whose catalogue is older than the file:
// refused with the French message the user reads, nothing left half done, nothing another station
// added lost.
#include "admin/fields/SearchIndexes.h"
#include "admin/fields/UserFields.h"
#include "admin/reorganisation/StructureAlignment.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;
using namespace fo::dao;

namespace {

Structure structureFrom(const char* text)
{
    QString error;
    auto s = StructureReader::read(QString::fromUtf8(text), &error);
    EXPECT_TRUE(s) << error.toStdString();
    return *s;
}

const char* const kCompany = R"(database Vestrel
table Client
  field NumCli Long counter
  field Code Text(10) required
    prop NomClair Text "Code"
  field Nom Text(40) zerolength
    prop NomClair Text "Nom"
  field Solde Currency
  index NumCli primary unique: NumCli
  index Nom: Nom
)";

class StaleStructureCallersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        company = StructureBuilder::create(ws, file(), structureFrom(kCompany));
        company->Execute("INSERT INTO Client (Code, Nom, Solde) VALUES ('C1', 'Dupont', 12.5)");
        company->Execute("INSERT INTO Client (Code, Nom, Solde) VALUES ('C2', 'Dupont', 0)");
        company->tableDef("Client"); // read before the other station's change
        other = station.OpenDatabase(file());
    }
    void TearDown() override
    {
        other->Close();
        company->Close();
    }
    QString file() const { return tmp.path() + "/Vestrel.mdb"; }
    QStringList fieldNames()
    {
        company->refresh();
        QStringList out;
        for (const Field& f : company->tableDef("Client").Fields)
            out << f.Name;
        return out;
    }
    QStringList column(const QString& field)
    {
        QStringList out;
        auto rs = company->OpenRecordset("SELECT " + field + " FROM Client ORDER BY NumCli", dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << (rs->value(field).isNull() ? "<Null>" : rs->value(field).toString());
        return out;
    }

    QTemporaryDir tmp;
    Workspace ws, station;
    std::shared_ptr<Database> company, other;
};

// The name another station gave its own field meanwhile: the user reads that the name is taken.
TEST_F(StaleStructureCallersTest, AUserFieldNamedMeanwhileIsRefusedAsATakenName)
{
    UserFieldOptions text;
    text.length = 20;
    UserFieldStore(*other).Create("Client", "Chantier", "Chantier", text);
    int number = 0;
    QString message;
    try {
        UserFieldStore(*company).Create("Client", "chantier", "Autre", text);
    } catch (const fo::vb::RuntimeError& e) {
        number = e.number();
        message = e.description();
    }
    EXPECT_EQ(number, 3191);
    EXPECT_EQ(message, "Nom de champ déjà utilisé.");
    EXPECT_EQ(fieldNames(), QStringList({ "NumCli", "Code", "Nom", "Solde", "Chantier" }));
}

// A search index on a field another station dropped meanwhile is refused as the window refuses
// any append; nothing made.
TEST_F(StaleStructureCallersTest, ASearchIndexOnAFieldDroppedMeanwhileIsRefused)
{
    other->deleteField("Client", "Solde");
    EXPECT_EQ(SearchIndexes(*company).Save("Client", "Par solde", Index::parseFields("Solde")),
        "!#Index déjà existant.@Veuillez saisir un autre nom.");
    company->refresh();
    EXPECT_EQ(company->tableDef("Client").Indexes.size(), 2u);
    // A name another station gave its index meanwhile is a name taken.
    Index byCode;
    byCode.Name = "Par code";
    byCode.Fields = Index::parseFields("Code");
    other->appendIndex("Client", byCode);
    EXPECT_EQ(SearchIndexes(*company).Save("Client", "Par code", Index::parseFields("Nom;Code")),
        "!#Index déjà existant.@Veuillez saisir un autre nom.");
    company->refresh();
    EXPECT_EQ(company->tableDef("Client").Indexes.size(), 3u);
}

// A field the reference adds, appended while another station added it and one of its own: the
// table the check then rebuilds keeps the other station's field and its data.
TEST_F(StaleStructureCallersTest, TheCheckKeepsAFieldAnotherStationAddedWhenItsAppendIsRefused)
{
    const Structure reference = structureFrom(R"(database Vestrel
table Client
  field NumCli Long counter
  field Code Text(10) required
    prop NomClair Text "Code"
  field Nom Text(40) zerolength
    prop NomClair Text "Nom"
  field Solde Currency
  field Ville Text(30) zerolength
  index NumCli primary unique: NumCli
  index Nom: Nom
)");
    StructureCheckHooks hooks;
    hooks.ask = [](const QString&, const QString&, const QString&) { return 1; };
    bool changed = false;
    hooks.processEvents = [&] {
        if (std::exchange(changed, true))
            return;
        other->appendField("Client", Field("Remarque", dbText, 30));
        other->Execute("UPDATE Client SET Remarque = 'garder'");
        other->appendField("Client", Field("Ville", dbText, 30));
    };
    StructureAlignment(hooks).CheckStructure(*company, reference);
    const QStringList fields = fieldNames();
    EXPECT_TRUE(fields.contains("Remarque")) << fields.join(' ').toStdString();
    EXPECT_TRUE(fields.contains("Ville"));
    EXPECT_EQ(column("Remarque"), QStringList({ "garder", "garder" }));
    EXPECT_EQ(column("Solde"), QStringList({ "12,5", "0" }));
}

// An index the reference makes unique on rows that repeat its key: the old index stays.
TEST_F(StaleStructureCallersTest, AnIndexTheCheckCannotMakeUniqueStaysAsItWas)
{
    Structure reference = structureFrom(kCompany);
    reference.tables[0].Indexes[1].Unique = true;
    StructureAlignment().CheckStructure(*company, reference);
    company->refresh();
    const Index* byName = company->tableDef("Client").index("Nom");
    ASSERT_NE(byName, nullptr);
    EXPECT_FALSE(byName->Unique);
    EXPECT_EQ(column("Nom"), QStringList({ "Dupont", "Dupont" }));
}

} // namespace
