// The catalogue: properties at every level, table definitions read back, attached tables,
// opening errors, relations.
#include "DaoFixture.h"

#include <QFile>

namespace daotest {

// Names are asked in a case other than the one they were written in ("VERSION", "echeance",
// "code", "nomclair", "TypeCode"), so every level's lookup ignores case.
TEST_F(DaoTest, PropertiesAtEveryLevel)
{
    db->appendProperty(PropertyOwner::database(), {"Version", dbLong, Variant(int32_t(7))});
    db->appendProperty(PropertyOwner::ofTable("Echeance"), {"NomClair", dbText, Variant("Échéances")});
    db->appendProperty(PropertyOwner::ofField("Echeance", "Code"), {"NomClair", dbText, Variant("Code tiers")});
    db->appendProperty(PropertyOwner::ofIndex("Echeance", "Typecode"), {"Priorite", dbInteger, Variant(int16_t(3))});
    EXPECT_EQ(db->property(PropertyOwner::database(), "VERSION").Value.toLong(), 7);
    EXPECT_EQ(db->tableDef("echeance").field("code")->Properties.at(0).Value.toString(), "Code tiers");
    EXPECT_EQ(findProperty(db->tableDef("Echeance").Properties, "nomclair")->Value.toString(), "Échéances");
    EXPECT_EQ(db->tableDef("Echeance").index("TypeCode")->Properties.at(0).Value.toLong(), 3);
    // A field that has no properties yields PropertyNotFound rather than an empty value.
    EXPECT_EQ(errorOf([&] { db->property(PropertyOwner::ofField("Echeance", "Numero"), "NomClair"); }), err::PropertyNotFound);
    // Appending a name that is already there is refused with ObjectExists. setProperty is the way
    // to change an existing value.
    EXPECT_EQ(errorOf([&] { db->appendProperty(PropertyOwner::database(), {"Version", dbLong, Variant(int32_t(8))}); }), err::ObjectExists);
    db->setProperty(PropertyOwner::database(), "Version", Variant(int32_t(8)));
    // Kept in the file.
    db->Close();
    auto again = ws->OpenDatabase(path("Vestrel.mdb"));
    EXPECT_EQ(again->property(PropertyOwner::database(), "Version").Value.toLong(), 8);
    const TableDef& t = again->tableDef("Echeance");
    EXPECT_EQ(t.Fields.size(), 10u);
    EXPECT_TRUE(t.field("NumEch")->isCounter());
    EXPECT_EQ(t.field("Code")->Size, 8);
    // OrdinalPosition starts at 0, so 2 is the third field.
    EXPECT_EQ(t.field("Code")->OrdinalPosition, 2);
    // The default value is kept as written, quotes included.
    EXPECT_EQ(t.field("TypeTiers")->DefaultValue, "\"C\"");
    EXPECT_TRUE(t.index("NumEch")->Primary);
    EXPECT_TRUE(t.index("TypeCodeNumero")->Fields[2].Descending);
}

// Names outside ASCII are matched whatever their case when the catalogue is read again.
TEST_F(DaoTest, PropertiesOfAccentedNamesAreFoundAfterReopening)
{
    TableDef t;
    t.Name = QStringLiteral("Pénalité");
    t.Fields.push_back(Field(QStringLiteral("Intérêt"), dbCurrency));
    t.Fields.push_back(Field(QStringLiteral("Code"), dbText, 8));
    Index x;
    x.Name = QStringLiteral("Échéance");
    x.Fields = Index::parseFields(QStringLiteral("Code"));
    t.Indexes.push_back(x);
    db->appendTableDef(t);
    // The owners are written with the accented letters in other cases (PÉNALITÉ, pénalité,
    // PéNaLiTé), so the matching must fold case outside ASCII too.
    db->appendProperty(PropertyOwner::ofTable(QStringLiteral("PÉNALITÉ")), {"NomClair", dbText, Variant("Pénalités")});
    db->appendProperty(PropertyOwner::ofField(QStringLiteral("pénalité"), QStringLiteral("INTÉRÊT")),
        {"NomClair", dbText, Variant("Intérêts")});
    db->appendProperty(PropertyOwner::ofIndex(QStringLiteral("PéNaLiTé"), QStringLiteral("éCHéANCE")),
        {"Priorite", dbInteger, Variant(int16_t(2))});
    db->Close();
    auto again = ws->OpenDatabase(path("Vestrel.mdb"));
    const TableDef& read = again->tableDef(QStringLiteral("Pénalité"));
    ASSERT_NE(findProperty(read.Properties, "NomClair"), nullptr);
    EXPECT_EQ(findProperty(read.Properties, "NomClair")->Value.toString(), "Pénalités");
    ASSERT_EQ(read.Fields.size(), 2u);
    ASSERT_EQ(read.field(QStringLiteral("Intérêt"))->Properties.size(), 1u);
    EXPECT_EQ(read.field(QStringLiteral("Intérêt"))->Properties.at(0).Value.toString(), "Intérêts");
    // The field property must stay on Intérêt and not also appear on the table's other field.
    EXPECT_TRUE(read.field(QStringLiteral("Code"))->Properties.empty());
    ASSERT_NE(read.index(QStringLiteral("Échéance")), nullptr);
    ASSERT_EQ(read.index(QStringLiteral("Échéance"))->Properties.size(), 1u);
    EXPECT_EQ(read.index(QStringLiteral("Échéance"))->Properties.at(0).Value.toLong(), 2);
}

TEST_F(DaoTest, TableDefsCreateDeleteAndErrors)
{
    // Making a table that exists, and asking for one that does not, each give their own error
    // number.
    EXPECT_EQ(errorOf([&] { db->appendTableDef(dueDateTable()); }), err::TableExists);
    EXPECT_EQ(errorOf([&] { db->tableDef("Nothing"); }), err::ItemNotFound);
    db->appendField("Echeance", Field("Extra", dbDouble));
    Index x;
    x.Name = "Extra";
    x.Fields = Index::parseFields("Extra");
    db->appendIndex("Echeance", x);
    EXPECT_NE(db->tableDef("Echeance").index("extra"), nullptr);
    db->deleteIndex("Echeance", "Extra");
    EXPECT_EQ(db->tableDef("Echeance").index("extra"), nullptr);
    // The table is deleted by a name in another case.
    db->deleteTableDef("ECHEANCE");
    EXPECT_FALSE(db->tableExists("Echeance"));
    // Deleting it a second time finds nothing.
    EXPECT_EQ(errorOf([&] { db->deleteTableDef("Echeance"); }), err::ItemNotFound);
}

// A table's name read as a pattern ("_" any one character, "%" any run) would take the
// properties of another table whose name it matches with it.
TEST_F(DaoTest, ADeletedTableTakesOnlyItsOwnProperties)
{
    // "T_1" and "T%1" would each match "TX1" if read as patterns. Each is made next to a TX1
    // carrying the same properties.
    for (const char* name : { "T_1", "T%1" }) {
        SCOPED_TRACE(name);
        for (const QString& t : { QString::fromLatin1(name), QStringLiteral("TX1") }) {
            TableDef def;
            def.Name = t;
            def.Fields.push_back(Field(QStringLiteral("Code"), dbText, 10));
            Index x;
            x.Name = QStringLiteral("ParCode");
            x.Fields = Index::parseFields(QStringLiteral("Code"));
            def.Indexes.push_back(x);
            db->appendTableDef(def);
            db->appendProperty(PropertyOwner::ofField(t, QStringLiteral("Code")),
                Property { QStringLiteral("Caption"), dbText, fo::vb::Variant(QStringLiteral("Code"))});
            db->appendProperty(PropertyOwner::ofIndex(t, QStringLiteral("ParCode")),
                Property { QStringLiteral("Caption"), dbText, fo::vb::Variant(QStringLiteral("Par code"))});
        }
        // Deleting the table with the pattern-like name must leave TX1 with its one field property
        // and its one index property.
        db->deleteTableDef(QString::fromLatin1(name));
        const TableDef& kept = db->tableDef(QStringLiteral("TX1"));
        EXPECT_EQ(kept.field(QStringLiteral("Code"))->Properties.size(), 1u);
        EXPECT_EQ(kept.index(QStringLiteral("ParCode"))->Properties.size(), 1u);
        // TX1 is dropped so the next name starts from the same catalogue.
        db->deleteTableDef(QStringLiteral("TX1"));
    }
}

TEST_F(DaoTest, OpeningErrors)
{
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path("Missing.mdb")); }), err::FileNotFound);
    // A missing folder gives InvalidPath, not FileNotFound.
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path("no/such/folder/X.mdb")); }), err::InvalidPath);
    QFile junk(path("Junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but holds no database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path("Junk.mdb")); }), err::UnrecognizedFormat);
    // Creating a database over a file that exists is refused with 3204.
    EXPECT_EQ(errorOf([&] { ws->CreateDatabase(path("Vestrel.mdb")); }), 3204);
    // Exclusive use against another workspace (its own lock, as another program's).
    Workspace other;
    auto shared = other.OpenDatabase(path("Vestrel.mdb"));
    EXPECT_EQ(errorOf([&] { Workspace third; third.OpenDatabase(path("Vestrel.mdb"), true); }), err::FileInUse);
    shared->Close();
    db->Close();
    // Once every other opening is closed, an exclusive opening succeeds, and after it another
    // workspace's shared opening is refused with AlreadyExclusive.
    auto exclusive = ws->OpenDatabase(path("Vestrel.mdb"), true);
    EXPECT_EQ(errorOf([&] { other.OpenDatabase(path("Vestrel.mdb")); }), err::AlreadyExclusive);
}

TEST_F(DaoTest, AttachedTableReadsAndWritesTheOtherFile)
{
    auto linked = ws->CreateDatabase(path("Compta.mdb"));
    TableDef clients;
    clients.Name = "Clients";
    clients.Fields = {Field("Code", dbText, 8), Field("Nom", dbText, 30)};
    linked->appendTableDef(clients);
    linked->Execute("INSERT INTO Clients (Code, Nom) VALUES ('D1', 'Dupont')");
    TableDef attached;
    attached.Name = "CliCompta";
    // Connect names the other file and SourceTableName names the table in it.
    attached.Connect = ";DATABASE=" + path("Compta.mdb");
    attached.SourceTableName = "Clients";
    db->appendTableDef(attached);
    // The definition comes from the other file: Nom has the size 30 it was given there.
    EXPECT_EQ(db->tableDef("CliCompta").field("Nom")->Size, 30);
    auto rs = db->OpenRecordset("CliCompta");
    // An attached table opens as a dynaset when no type is asked for.
    EXPECT_EQ(rs->Type(), dbOpenDynaset);
    EXPECT_EQ(rs->value("Nom").toString(), "Dupont");
    rs->Edit();
    rs->setValue("Nom", Variant("Durand"));
    rs->Update();
    // The change is checked through the other file's own database, to show it was written there.
    auto check = linked->OpenRecordset("SELECT Nom FROM Clients", dbOpenSnapshot);
    EXPECT_EQ(check->value(0).toString(), "Durand");

    // A link written on the original system: relative, backslashes, another case.
    TableDef written;
    written.Name = "CliEcrit";
    // A relative path with backslashes and in upper case, which must reach the same Compta.mdb
    // next to Vestrel.mdb.
    written.Connect = ";DATABASE=.\\COMPTA.MDB";
    written.SourceTableName = "Clients";
    db->appendTableDef(written);
    EXPECT_EQ(db->OpenRecordset("CliEcrit")->value("Nom").toString(), "Durand");
}

TEST_F(DaoTest, AttachedTableInSqlIsReadFromItsOwnFile)
{
    // Two open files hold a table of the same name: a statement reads the attached one's file.
    for (const char* name : { "Autre.mdb", "Gestion.mdb" }) {
        auto other = ws->CreateDatabase(path(name));
        TableDef clients;
        clients.Name = "Client";
        clients.Fields = {Field("Code", dbText, 8), Field("Nom", dbText, 30)};
        other->appendTableDef(clients);
        other->Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('D1', '%1')").arg(name));
    }
    TableDef attached;
    attached.Name = "Client";
    attached.Connect = ";DATABASE=" + path("Gestion.mdb");
    attached.SourceTableName = "Client";
    db->appendTableDef(attached);
    // The statement names Client, which the other open files also hold, and must read the table
    // through the attachment.
    auto rs = db->OpenRecordset("SELECT Client.Nom FROM Client WHERE Client.Code = 'D1'", dbOpenSnapshot);
    EXPECT_EQ(rs->value("Nom").toString(), "Gestion.mdb");
}

TEST_F(DaoTest, RelationsEnforceAndCascade)
{
    TableDef lien;
    lien.Name = "Lien";
    lien.Fields = {Field("NumEch", dbLong), Field("NumRgl", dbLong)};
    db->appendTableDef(lien);
    // The returned number is used below as the due date's NumEch.
    const int a = addDueDate("C", "a", 1);
    Relation r;
    r.Name = "EchLien";
    r.Table = "Echeance";
    r.ForeignTable = "Lien";
    r.Fields = {{"NumEch", "NumEch"}};
    r.Attributes = dbRelationDeleteCascade | dbRelationUpdateCascade;
    db->appendRelation(r);
    db->Execute(QStringLiteral("INSERT INTO Lien (NumEch, NumRgl) VALUES (%1, 10)").arg(a));
    // NumEch 99 has no row in Echeance, so the relation refuses the insert.
    EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO Lien (NumEch, NumRgl) VALUES (99, 10)"); }), err::RelatedRecordRequired);
    db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(a));
    // Deleting the due date deletes the Lien row that pointed at it, through the cascade.
    EXPECT_EQ(db->OpenRecordset("Lien", dbOpenTable)->RecordCount(), 0);
    ASSERT_EQ(db->relations().size(), 1u);
    EXPECT_EQ(db->relations()[0].Fields[0].ForeignName, "NumEch");
}

} // namespace daotest
