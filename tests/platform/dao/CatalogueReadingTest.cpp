// The catalogue as an opening reads it: the same definitions as the plain reading of its four
// tables in SQLite's own order, on the shipped structures, on rows another program wrote, and
// after another station's changes.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"
#include "platform/dao/FieldValue.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"

#include <QDir>
#include <QHash>

namespace daotest {

namespace {

// The catalogue read statement by statement, each sorted by SQLite, every owner's properties
// found by its key: the reading the opening must give the same definitions as.
std::vector<TableDef> plainReading(Database& db)
{
    Connection& c = db.connection();
    // Builds a catalogue table's full name as the database's schema, then ".__fo_", then the given
    // name, so "props" gives the properties' table in that schema.
    auto cat = [&](const char* table) { return db.schema() + QStringLiteral(".__fo_") + QLatin1String(table); };
    std::vector<TableDef> tables;
    // Holds each table's upper-cased name and its place in tables. It keeps a place and not a
    // pointer, because push_back may move the vector's elements.
    QHash<QString, size_t> byName;
    {
        // rowid order gives the tables in the order their rows were written, which is the order
        // asRead must list them in.
        Stmt s = c.prepare(QStringLiteral("SELECT name, connect, source FROM %1 ORDER BY rowid").arg(cat("tables")));
        while (s.step()) {
            TableDef t;
            t.Name = s.columnText(0);
            t.Connect = s.columnText(1);
            t.SourceTableName = s.columnText(2);
            // QHash::insert replaces an earlier entry, so two rows whose names differ only in case
            // send every later field and index to the last of them.
            byName.insert(t.Name.toUpper(), tables.size());
            tables.push_back(std::move(t));
        }
    }
    // Properties are grouped under their upper-cased owner key, each list in the order of the
    // statement below.
    QHash<QString, std::vector<Property>> props;
    {
        // SQLite puts NULL before numbers and numbers before text, with rowid breaking ties. A
        // property with no seq therefore comes first, and one whose seq is text comes after every
        // numbered one.
        Stmt s = c.prepare(QStringLiteral("SELECT owner, name, type, value FROM %1 ORDER BY seq, rowid").arg(cat("props")));
        while (s.step()) {
            Property p;
            p.Name = s.columnText(1);
            p.Type = int(s.columnInt(2));
            // The value column is read according to the type the row declares for it.
            p.Value = readColumn(s, 3, p.Type);
            // The owner is upper-cased so that rows written as 'f:ECHEANCE.code' join those
            // written as 'F:Echeance.Code'.
            props[s.columnText(0).toUpper()].push_back(std::move(p));
        }
    }
    {
        Stmt s = c.prepare(QStringLiteral("SELECT tbl, name, type, size, attributes, required, zerolength, defval "
                                          "FROM %1 ORDER BY tbl, ord")
                               .arg(cat("fields")));
        while (s.step()) {
            // Fields of a table that has no row in the tables' table are dropped, as are the
            // 'Absente' rows of the second test.
            auto it = byName.constFind(s.columnText(0).toUpper());
            if (it == byName.constEnd())
                continue;
            TableDef& t = tables[*it];
            Field f(s.columnText(1), int(s.columnInt(2)), int(s.columnInt(3)));
            f.Attributes = int(s.columnInt(4));
            f.Required = s.columnInt(5) != 0;
            f.AllowZeroLength = s.columnInt(6) != 0;
            f.DefaultValue = s.columnText(7);
            // The position comes from the order the rows are read in, not from the stored ord.
            // Once ord becomes 20 - ord, Code moves from 2 to 18 and goes after every field left
            // below 11, while a text ord such as 'z' goes last.
            f.OrdinalPosition = int(t.Fields.size());
            // The plain reading takes every field's source as the table and field themselves.
            f.SourceTable = t.Name;
            f.SourceField = f.Name;
            // QHash::value returns an empty list when no property has this owner, so a field
            // without properties gets none.
            f.Properties = props.value(PropertyOwner::ofField(t.Name, f.Name).key().toUpper());
            t.Fields.push_back(std::move(f));
        }
    }
    {
        // Indexes keep the order their rows were written in.
        Stmt s = c.prepare(QStringLiteral("SELECT tbl, name, fields, isprimary, isunique, ignorenulls, required "
                                          "FROM %1 ORDER BY rowid")
                               .arg(cat("indexes")));
        while (s.step()) {
            auto it = byName.constFind(s.columnText(0).toUpper());
            if (it == byName.constEnd())
                continue;
            TableDef& t = tables[*it];
            Index x;
            x.Name = s.columnText(1);
            // The stored list of fields is parsed from text, the same form the tests pass when
            // they make an index, such as "-MontantDev".
            x.Fields = Index::parseFields(s.columnText(2));
            x.Primary = s.columnInt(3) != 0;
            x.Unique = s.columnInt(4) != 0;
            x.IgnoreNulls = s.columnInt(5) != 0;
            x.Required = s.columnInt(6) != 0;
            x.Properties = props.value(PropertyOwner::ofIndex(t.Name, x.Name).key().toUpper());
            t.Indexes.push_back(std::move(x));
        }
    }
    // Table properties are attached after every table is known. A table with no properties gets an
    // empty list.
    for (TableDef& t : tables)
        t.Properties = props.value(PropertyOwner::ofTable(t.Name).key().toUpper());
    return tables;
}

// Every definition as text, one line each, so that a difference names its place.
QStringList describe(const std::vector<Property>& properties, const QString& owner)
{
    QStringList out;
    // Each line holds the declared type and also the Variant's own type, so a value with the right
    // text but of another kind still shows as a difference.
    for (const Property& p : properties)
        out << owner + QStringLiteral(" prop ") + p.Name + QLatin1Char(' ') + QString::number(p.Type) + QLatin1Char(' ')
                + QString::number(int(p.Value.type())) + QLatin1Char('=') + p.Value.toString();
    return out;
}

QStringList describe(const TableDef& t)
{
    // The first line gives the counts, so a missing or extra field or index shows even where the
    // lines below it happen to match.
    QStringList out{QStringLiteral("table %1 [%2] [%3] %4 fields %5 indexes")
                        .arg(t.Name, t.Connect, t.SourceTableName)
                        .arg(t.Fields.size())
                        .arg(t.Indexes.size())};
    out << describe(t.Properties, t.Name);
    for (const Field& f : t.Fields) {
        // Field lines begin with "Table.Field" and index lines with "Table index Name", so a field
        // and an index of one name never share a line.
        const QString owner = t.Name + QLatin1Char('.') + f.Name;
        out << QStringLiteral("field %1 type %2 size %3 attr %4 req %5 zero %6 def [%7] pos %8 from %9.%10")
                   .arg(owner)
                   .arg(f.Type)
                   .arg(f.Size)
                   .arg(f.Attributes)
                   .arg(f.Required)
                   .arg(f.AllowZeroLength)
                   .arg(f.DefaultValue)
                   .arg(f.OrdinalPosition)
                   .arg(f.SourceTable, f.SourceField);
        out << describe(f.Properties, owner);
    }
    for (const Index& x : t.Indexes) {
        const QString owner = t.Name + QStringLiteral(" index ") + x.Name;
        out << QStringLiteral("%1 [%2] primary %3 unique %4 nulls %5 req %6")
                   .arg(owner, x.fieldsText())
                   .arg(x.Primary)
                   .arg(x.Unique)
                   .arg(x.IgnoreNulls)
                   .arg(x.Required);
        out << describe(x.Properties, owner);
    }
    return out;
}

// Goes through the database's own reading, so the order of tableNames must also match the rowid
// order of the plain reading.
QStringList asRead(Database& db)
{
    QStringList out;
    for (const QString& name : db.tableNames())
        out << describe(db.tableDef(name));
    return out;
}

QStringList asPlainlyRead(Database& db)
{
    QStringList out;
    for (const TableDef& t : plainReading(db))
        out << describe(t);
    return out;
}

// FO_SOURCE_DIR is joined to the literal by string concatenation, pointing at the structure files
// in the source tree.
const QString structureDir = QStringLiteral(FO_SOURCE_DIR "/data/structure");

// Reads a structure from its main file and then from each "name-*.struct" fragment. QDir::Name
// sorts the fragments, so they are read in the same order every time.
Structure readStructure(const QString& name)
{
    const QDir dir(structureDir);
    QStringList files{dir.filePath(name + ".struct")};
    for (const QString& f : QDir(dir.filePath("fragments")).entryList({name + "-*.struct"}, QDir::Files, QDir::Name))
        files << dir.filePath("fragments/" + f);
    QString error;
    auto s = StructureReader::readFiles(files, &error);
    // On failure the structure's name and the reader's error go into the exception, and gtest
    // reports the thrown exception as a failure of the test.
    if (!s)
        throw std::runtime_error((name + " : " + error).toStdString());
    return *s;
}

} // namespace

TEST(CatalogueReadingTest, TheShippedDatabasesReadAsThePlainReadingReadsThem)
{
    QTemporaryDir dir;
    // Every shipped structure is built into its own file under the temporary folder, then
    // compared.
    for (const QString& file : QDir(structureDir).entryList({"*.struct"}, QDir::Files)) {
        // section('.', 0, 0) keeps the text before the first dot, so "a.b.struct" gives "a".
        const QString name = file.section('.', 0, 0);
        const QString path = dir.filePath(name + ".mdb");
        {
            // The building workspace goes out of scope before the reading one opens, so the
            // reading finds only what reached the file.
            Workspace maker;
            StructureBuilder::create(maker, path, readStructure(name))->Close();
        }
        Workspace ws;
        auto db = ws.OpenDatabase(path);
        const QStringList read = asRead(*db);
        EXPECT_EQ(read, asPlainlyRead(*db)) << name.toStdString();
        // At least one property must appear, so the comparison covers properties and not only
        // empty lists.
        EXPECT_GT(read.filter(QStringLiteral(" prop ")).size(), 0) << name.toStdString();
    }
}

// Rows as another program or an older version may have left them: properties written out of
// their order, in another case, without an order or with one of another kind; fields placed out
// of the order they were written in; rows of a table that is not there.
TEST_F(DaoTest, CatalogueRowsOfEveryShapeReadAsThePlainReadingReadsThem)
{
    // These rows exist before the cases run, so that the cases have something to reorder and
    // recase.
    db->appendProperty(PropertyOwner::ofTable("Echeance"), {"NomClair", dbText, Variant("Échéances")});
    db->appendProperty(PropertyOwner::ofField("Echeance", "Code"), {"NomClair", dbText, Variant("Code tiers")});
    db->appendProperty(PropertyOwner::ofIndex("Echeance", "Typecode"), {"Priorite", dbInteger, Variant(int16_t(3))});
    // The raw catalogue tables are written with SQL, outside the Database's own methods, as
    // another program would write them.
    const QString props = db->schema() + QStringLiteral(".__fo_props");
    const QString fields = db->schema() + QStringLiteral(".__fo_fields");
    struct Case {
        const char* what;
        const char* sql; // %1 the properties' table, %2 the fields'
    };
    // The cases add up: each one runs on what the earlier ones left, so the checks after the loop
    // see all of them together.
    const Case cases[] = {
        {"properties written after, ordered before",
         "INSERT INTO %1(owner, name, type, value, seq) VALUES ('F:Echeance.Code', 'Priorite', 3, 7, -5), "
         "('F:Echeance.Code', 'QelFormat', 10, 'A8', -5), ('T:Echeance', 'Aide', 10, 'a', 1000)"},
        {"an owner written in another case", "INSERT INTO %1(owner, name, type, value, seq) VALUES "
                                             "('f:ECHEANCE.code', 'Masque', 10, '>', 0), ('i:echeance.TYPECODE', 'Note', 10, 'n', 99)"},
        {"properties without an order", "INSERT INTO %1(owner, name, type, value, seq) VALUES "
                                        "('F:Echeance.NumEch', 'B', 10, 'b', NULL), ('F:Echeance.NumEch', 'A', 10, 'a', 3), "
                                        "('F:Echeance.NumEch', 'C', 10, 'c', NULL)"},
        {"fields placed out of their order of writing",
         "UPDATE %2 SET ord = 20 - ord WHERE tbl = 'Echeance' AND name IN ('Code', 'DateE', 'note')"},
        {"a table's name in another case", "UPDATE %2 SET tbl = 'ECHEANCE' WHERE name = 'flrg'"},
        {"rows of a table that is not there",
         "INSERT INTO %2(tbl, name, ord, type, size, attributes, required, zerolength, defval) VALUES "
         "('Absente', 'X', 0, 10, 5, 0, 0, 0, NULL); "
         "INSERT INTO %1(owner, name, type, value, seq) VALUES ('F:Absente.X', 'NomClair', 10, 'x', 1)"},
        {"an order of another kind", "UPDATE %1 SET seq = 'x' WHERE name = 'NomClair' AND owner = 'T:Echeance'"},
        {"a field's order of another kind", "UPDATE %2 SET ord = 'z' WHERE tbl = 'Echeance' AND name = 'Numero'"},
    };
    for (const Case& c : cases) {
        // replace is used and not arg, because QString::arg fills the lowest marker present. On a
        // statement holding only %2, arg(props) would put the properties' table there.
        db->connection().exec(QString::fromUtf8(c.sql).replace(QStringLiteral("%1"), props).replace(QStringLiteral("%2"), fields));
        // refresh makes the database read the catalogue again after the writes made behind its
        // back.
        db->refresh();
        EXPECT_EQ(asRead(*db), asPlainlyRead(*db)) << c.what;
    }
    // What the cases read: the orders given, not the orders of writing.
    const TableDef& t = db->tableDef("Echeance");
    QStringList codeProps;
    for (const Property& p : t.field("Code")->Properties)
        codeProps << p.Name;
    // Priorite and QelFormat both have seq -5 and keep their rowid order. Masque at 0 joins
    // through its owner's case. NomClair, written first, comes last because its order is above
    // theirs.
    EXPECT_EQ(codeProps, QStringList({"Priorite", "QelFormat", "Masque", "NomClair"}));
    QStringList numProps;
    for (const Property& p : t.field("NumEch")->Properties)
        numProps << p.Name;
    // B and C have a NULL seq, so they sort first and keep their order of writing. A, at 3,
    // follows them.
    EXPECT_EQ(numProps, QStringList({"B", "C", "A"}));
    QStringList fieldNames;
    for (const Field& f : t.Fields)
        fieldNames << f.Name;
    // Code, DateE and note now sit at 18 and above, in the reverse of their former order. Numero,
    // with its text order, goes after all of them.
    EXPECT_EQ(fieldNames, QStringList({"NumEch", "TypeTiers", "MontantDev", "MontantInteret", "montantRglDev", "flrg",
                              "note", "DateE", "Code", "Numero"}));
}

// Another station adds a table, a field, an index and properties between two readings: this
// station sees them, as the plain reading does, and the reading of an opening sees them too.
TEST_F(DaoTest, AnotherStationsChangesOfTheCatalogueAreReadAsThePlainReadingReadsThem)
{
    db->appendProperty(PropertyOwner::ofField("Echeance", "Code"), {"NomClair", dbText, Variant("Code tiers")});
    // Read before the other station writes, so that the changes must show as a difference.
    const QStringList before = asRead(*db);
    {
        // A second workspace stands for the other station. Its scope closes it before this station
        // reads again.
        Workspace other;
        auto theirs = other.OpenDatabase(path("Vestrel.mdb"));
        theirs->appendTableDef(linksTable());
        theirs->appendField("Echeance", Field(QStringLiteral("Ajout"), dbText, 12));
        Index byAmount;
        byAmount.Name = QStringLiteral("Montant");
        byAmount.Fields = Index::parseFields(QStringLiteral("-MontantDev"));
        theirs->appendIndex("Echeance", byAmount);
        theirs->appendProperty(PropertyOwner::ofField("Echeance", "Ajout"), {"NomClair", dbText, Variant("Ajouté")});
        // An index property on the table that the same station added.
        theirs->appendProperty(PropertyOwner::ofIndex("Lien", "NumEch"), {"Priorite", dbInteger, Variant(int16_t(1))});
        theirs->Close();
    }
    EXPECT_TRUE(db->tableExists("Lien")); // read again: another station may have made it
    const QStringList after = asRead(*db);
    // The changes must show through this station's already open database, not only through a new
    // opening.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, asPlainlyRead(*db));
    const TableDef& t = db->tableDef("Echeance");
    ASSERT_NE(t.field("Ajout"), nullptr);
    EXPECT_EQ(t.field("Ajout")->Properties.at(0).Value.toString(), "Ajouté");
    EXPECT_NE(t.index("Montant"), nullptr);
    Workspace again;
    // A fresh opening of the file must read exactly what the open database read after the changes.
    auto reopened = again.OpenDatabase(path("Vestrel.mdb"));
    EXPECT_EQ(asRead(*reopened), after);
}

// A table another station made is found however the name is asked (case, accents, brackets,
// blanks), with its fields; a name the file does not hold is still missing.
TEST_F(DaoTest, ATableAnotherStationMadeIsFoundHoweverItsNameIsAsked)
{
    // Each case gives the name a table is made with, the name it is then asked by, and whether it
    // must be found.
    const struct {
        const char* made;
        const char* asked;
        bool found;
    } cases[] = {
        { "Lien", "Lien", true },
        { "Échéancier", "éCHÉANCIER", true },
        { "Relevé", " [RELEVÉ] ", true },
        { "Banque", "Banques", false },
        { "Caisse", "Caisse2", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // Checked before each table is made, so that the name is shown to be absent until the
        // other station writes.
        EXPECT_FALSE(db->tableExists(QString::fromUtf8(c.asked)));
        {
            Workspace other;
            auto theirs = other.OpenDatabase(path("Vestrel.mdb"));
            TableDef t = linksTable();
            t.Name = QString::fromUtf8(c.made);
            theirs->appendTableDef(t);
            theirs->Close();
        }
        // The found cases change the case of accented letters and add brackets and blanks. The
        // others differ by a character, and those must stay missing even though the table now
        // exists.
        EXPECT_EQ(db->tableExists(QString::fromUtf8(c.asked)), c.found);
        if (c.found) {
            // The table made from linksTable has two fields, and they must come with the table.
            EXPECT_EQ(db->tableDef(QString::fromUtf8(c.asked)).Fields.size(), 2u);
        }
    }
}

} // namespace daotest
