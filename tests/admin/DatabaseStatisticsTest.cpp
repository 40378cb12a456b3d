// Database statistics: tables listed without the excluded prefixes, field and index rows of the
// structure report in a work table of the station.
#include "admin/purge/DatabaseStatistics.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::admin;

namespace {

// Three tables share the same two fields and primary index, but only "Client" has a caption and
// rows. The two others start with "Tmp" and "tmp", so the prefix "TMP" is expected to exclude them
// in either case of letters.
TEST(DatabaseStatistics, ListsCountsAndStructureRows)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.path() + "/Vestrel.mdb");
    for (const QString& name : {QString("Client"), QString("TmpTravail"), QString("tmpAutre")}) {
        fo::dao::TableDef t;
        t.Name = name;
        fo::dao::Field code("Code", fo::dao::dbText, 30);
        // The field caption NomClair fills the "NomClair" column of the structure rows. "Solde"
        // gets none, so its row shows the placeholder "<Non renseigné>".
        code.Properties.push_back({"NomClair", fo::dao::dbText, fo::vb::Variant("Code client")});
        t.Fields.push_back(code);
        t.Fields.push_back(fo::dao::Field("Solde", fo::dao::dbCurrency));
        fo::dao::Index pk;
        pk.Name = "Code";
        pk.Fields = fo::dao::Index::parseFields("Code");
        pk.Primary = pk.Unique = true;
        t.Indexes.push_back(pk);
        if (name == "Client")
            t.Properties.push_back({"NomClair", fo::dao::dbText, fo::vb::Variant("Clients")});
        db->appendTableDef(t);
    }
    db->Execute("INSERT INTO Client (Code, Solde) VALUES ('A', 1)");
    db->Execute("INSERT INTO Client (Code, Solde) VALUES ('B', 2)");

    // "TMP//" gives a single prefix: the empty piece after the doubled separator is not kept.
    const QStringList prefixes = DatabaseStatistics::ParsePrefixes("TMP//");
    EXPECT_EQ(prefixes, QStringList({"TMP"}));
    const auto tables = DatabaseStatistics::Tables(*db, prefixes);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].table, "Client");
    EXPECT_EQ(tables[0].label, "Clients");
    EXPECT_EQ(tables[0].count, 2);
    // A third argument of true lists the excluded tables as well, giving all three.
    EXPECT_EQ(DatabaseStatistics::Tables(*db, prefixes, true).size(), 3u);
    EXPECT_EQ(DatabaseStatistics::Tables(*db, {}).back().label, "<Non renseigné>");

    const QString work = DatabaseStatistics::WorkTableName("03");
    EXPECT_EQ(work, "SysStructureTmp03");
    // The structure rows are one per field and one per index of each table passed in. Only
    // "Client" is passed, so its two fields and one index make 3. The second call returns 3, not
    // 6.
    EXPECT_EQ(DatabaseStatistics::FillStructure(*db, work, tables), 3);
    // Filled again: emptied first.
    EXPECT_EQ(DatabaseStatistics::FillStructure(*db, work, tables), 3);
    QStringList rows;
    auto rs = db->OpenRecordset("SELECT * FROM SysStructureTmp03", fo::dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        rows << rs->value("Type").toString() + "|" + rs->value("Nom").toString() + "|" + rs->value("NomClair").toString() + "|"
                + rs->value("COMPLEMENT").toString();
    // The field rows show the type text ("Texte de 30" for text of size 30). The index row shows
    // its fields, with a sign before each name, and its flags.
    EXPECT_EQ(rows, QStringList({"C|Code|Code client|Texte de 30", "C|Solde|<Non renseigné>|Réel monétaire",
                                 "I|Code|+Code|Primaire et Unique"}));
    db->Close();
}

} // namespace
