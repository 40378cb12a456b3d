// A table's structure changed by a station whose catalogue is older than the file: the refusals
// come from the file as another station left it, and what that station added stays.
#include "DaoFixture.h"

#include <functional>

namespace daotest {

namespace {

const QString kTable = QStringLiteral("Echeance");

// Builds an index from a name and a field list in the text form Index::parseFields reads, such as
// "DateE;note" for two fields. A primary index is also made unique; any other is left neither
// primary nor unique.
Index indexOn(const char* name, const char* fields, bool primary = false)
{
    Index x;
    x.Name = QLatin1String(name);
    x.Fields = Index::parseFields(QLatin1String(fields));
    x.Primary = primary;
    x.Unique = primary;
    return x;
}

// The other station's change, then this station's operation on its older catalogue.
struct StaleCase {
    // Used both as the test's name, through the instantiation's name generator, and by PrintTo, so
    // each case needs its own name.
    const char* name;
    // Runs on the other station, after this station has already read its catalogue.
    std::function<void(Database&)> theirs;
    // Runs on this station's database, whose catalogue no longer matches the file.
    std::function<void(Database&)> ours;
    // The error code errorOf must report. When it is not 0, the whole file state must match what
    // it was before `ours` ran.
    int error; // 0: done
    // Read only when error is 0: the query is run on the file and its single answer is compared to
    // expected.
    const char* check = nullptr; // when done: a query on the file and its answer
    const char* expected = nullptr;
};

// googletest finds this overload through the argument's namespace and prints a failing parameter
// by its name, not as raw bytes.
void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

// Sets Remise only on the row with Numero 2, so row 1 keeps NULL. The expected "NULL 12.5" in the
// checks relies on this.
void addDiscount(Database& d)
{
    d.appendField(kTable, Field(QStringLiteral("Remise"), dbCurrency));
    d.Execute(QStringLiteral("UPDATE Echeance SET Remise = 12.5 WHERE Numero = 2"));
}

// Lists Echeance's fields with their ordinals in ordinal order. A gap in the numbers shows a field
// the other station dropped.
const char* const kFieldsInOrder = "SELECT group_concat(name || ':' || ord, ' ') FROM (SELECT name, ord FROM __fo_fields "
                                   "WHERE tbl = 'Echeance' ORDER BY ord)";

// The first group of cases is refused, and every table, field, index, column, row and property
// must stay as the other station left it. The second group succeeds against the file's structure,
// not against this station's stale one. Names are compared without case, so "remise" meets
// "Remise" and "PARDATE" meets "ParDate". A new field's ordinal comes after the highest one in the
// file: note:9 Remise:10 Escompte:11, or 10 after flrg's 8 is dropped.
const std::vector<StaleCase> kCases = {
    // Refused from the file, which stays as the other station left it.
    { "AppendFieldToDroppedTable", [](Database& d) { d.deleteTableDef(kTable); },
      [](Database& d) { d.appendField(kTable, Field(QStringLiteral("Escompte"), dbCurrency)); }, err::ItemNotFound },
    { "AppendFieldAddedMeanwhile", [](Database& d) { d.appendField(kTable, Field(QStringLiteral("Remise"), dbText, 5)); },
      [](Database& d) { d.appendField(kTable, Field(QStringLiteral("remise"), dbCurrency)); }, err::ObjectExists },
    { "DeleteFieldOfDroppedTable", [](Database& d) { d.deleteTableDef(kTable); },
      [](Database& d) { d.deleteField(kTable, QStringLiteral("note")); }, err::ItemNotFound },
    { "DeleteFieldDroppedMeanwhile", [](Database& d) { d.deleteField(kTable, QStringLiteral("note")); },
      [](Database& d) { d.deleteField(kTable, QStringLiteral("note")); }, err::ItemNotFound },
    { "DeleteFieldIndexedMeanwhile", [](Database& d) { d.appendIndex(kTable, indexOn("ParNote", "DateE;note")); },
      [](Database& d) { d.deleteField(kTable, QStringLiteral("note")); }, err::FieldInIndex },
    { "AppendIndexToDroppedTable", [](Database& d) { d.deleteTableDef(kTable); },
      [](Database& d) { d.appendIndex(kTable, indexOn("ParDate", "DateE")); }, err::ItemNotFound },
    { "AppendIndexOnFieldDroppedMeanwhile", [](Database& d) { d.deleteField(kTable, QStringLiteral("DateE")); },
      [](Database& d) { d.appendIndex(kTable, indexOn("ParDate", "DateE")); }, err::ItemNotFound },
    { "AppendIndexAddedMeanwhile", [](Database& d) { d.appendIndex(kTable, indexOn("ParDate", "Numero")); },
      [](Database& d) { d.appendIndex(kTable, indexOn("PARDATE", "DateE")); }, err::ObjectExists },
    { "DeleteIndexOfDroppedTable", [](Database& d) { d.deleteTableDef(kTable); },
      [](Database& d) { d.deleteIndex(kTable, QStringLiteral("Typecode")); }, err::ItemNotFound },
    { "DeleteIndexDroppedMeanwhile", [](Database& d) { d.deleteIndex(kTable, QStringLiteral("Typecode")); },
      [](Database& d) { d.deleteIndex(kTable, QStringLiteral("Typecode")); }, err::ItemNotFound },
    { "DeleteTableDroppedMeanwhile", [](Database& d) { d.deleteTableDef(kTable); },
      [](Database& d) { d.deleteTableDef(kTable); }, err::ItemNotFound },
    // A change refused half way is undone whole: no column left without its properties.
    { "AppendFieldWhoseSecondPropertyIsRefused", [](Database&) {},
      [](Database& d) {
          Field f(QStringLiteral("Escompte"), dbCurrency);
          // The two properties differ only in case, so the second is refused as ObjectExists. The
          // column and the first property must be undone with it.
          f.Properties = { { QStringLiteral("Legende"), dbText, Variant(QStringLiteral("a")) },
                           { QStringLiteral("LEGENDE"), dbText, Variant(QStringLiteral("b")) } };
          d.appendField(kTable, f);
      },
      err::ObjectExists },
    { "CreateTableCreatedMeanwhile", [](Database& d) { d.appendTableDef(linksTable()); },
      [](Database& d) { d.appendTableDef(linksTable()); }, err::TableExists },

    // Done on the table as the file holds it: the other station's fields, indexes and data kept.
    { "AppendFieldAfterAnotherAppended", addDiscount,
      [](Database& d) { d.appendField(kTable, Field(QStringLiteral("Escompte"), dbCurrency)); }, 0,
      "SELECT group_concat(name || ':' || ord, ' ') || ' / ' || (SELECT group_concat(quote(Remise), ' ') FROM Echeance) "
      "FROM (SELECT name, ord FROM __fo_fields WHERE tbl = 'Echeance' AND ord >= 9 ORDER BY ord)",
      "note:9 Remise:10 Escompte:11 / NULL 12.5" },
    { "AppendFieldAfterAnotherDroppedOne", [](Database& d) { d.deleteField(kTable, QStringLiteral("flrg")); },
      [](Database& d) { d.appendField(kTable, Field(QStringLiteral("Escompte"), dbCurrency)); }, 0, kFieldsInOrder,
      "NumEch:0 TypeTiers:1 Code:2 Numero:3 MontantDev:4 MontantInteret:5 montantRglDev:6 DateE:7 note:9 Escompte:10" },
    { "AppendFieldDroppedMeanwhile", [](Database& d) { d.deleteField(kTable, QStringLiteral("note")); },
      [](Database& d) { d.appendField(kTable, Field(QStringLiteral("note"), dbText, 20)); }, 0,
      "SELECT type || ':' || size FROM __fo_fields WHERE name = 'note'", "10:20" },
    { "DeleteFieldAddedMeanwhile", addDiscount, [](Database& d) { d.deleteField(kTable, QStringLiteral("Remise")); }, 0,
      "SELECT count(*) FROM pragma_table_info('Echeance') WHERE name = 'Remise'", "0" },
    { "AppendIndexOnFieldAddedMeanwhile", addDiscount,
      [](Database& d) { d.appendIndex(kTable, indexOn("ParRemise", "Remise")); }, 0,
      "SELECT fields FROM __fo_indexes WHERE name = 'ParRemise' AND "
      "EXISTS (SELECT 1 FROM sqlite_master WHERE name = '__fo_ix_Echeance_ParRemise')",
      "+Remise" },
    { "DeleteIndexAddedMeanwhile", [](Database& d) { d.appendIndex(kTable, indexOn("ParDate", "DateE")); },
      [](Database& d) { d.deleteIndex(kTable, QStringLiteral("ParDate")); }, 0,
      "SELECT count(*) FROM sqlite_master WHERE name = '__fo_ix_Echeance_ParDate'", "0" },
    { "AppendPrimaryIndexWhenTheOldOneWasDroppedMeanwhile", [](Database& d) { d.deleteIndex(kTable, QStringLiteral("NumEch")); },
      [](Database& d) { d.appendIndex(kTable, indexOn("Cle", "NumEch", true)); }, 0,
      "SELECT group_concat(name, ' ') FROM __fo_indexes WHERE isprimary", "Cle" },
    { "CreateTableDroppedMeanwhile", [](Database& d) { d.deleteTableDef(kTable); },
      [](Database& d) {
          // Keeps the first three fields and the first index of the full table. The expected
          // columns still end with __fo_ver, which the table gets although the definition does not
          // list it.
          TableDef t = dueDateTable();
          t.Fields.resize(3);
          t.Indexes.resize(1);
          d.appendTableDef(t);
      },
      0, "SELECT group_concat(name, ' ') FROM pragma_table_info('Echeance')", "NumEch TypeTiers Code __fo_ver" },
};

// A database's catalogue as this station holds it: tables, fields in order, indexes.
std::string catalogueOf(Database& d)
{
    // Describes each table on one line: its name, then name:type:ordinal for each field, then
    // name(fields) for each index, with P after a primary one. The text is only compared, never
    // parsed.
    QStringList lines;
    // Both sides are listed through tableNames(), so the comparison also requires the two stations
    // to give the tables in the same order.
    for (const QString& name : d.tableNames()) {
        const TableDef& t = d.tableDef(name);
        QStringList parts{t.Name};
        for (const Field& f : t.Fields)
            parts << f.Name + QLatin1Char(':') + QString::number(f.Type) + QLatin1Char(':') + QString::number(f.OrdinalPosition);
        for (const Index& x : t.Indexes)
            parts << x.Name + QLatin1Char('(') + x.fieldsText() + (x.Primary ? QStringLiteral(")P") : QStringLiteral(")"));
        lines << parts.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

class StaleSchemaChangeTest : public DaoTest, public ::testing::WithParamInterface<StaleCase> {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        addDueDate(QStringLiteral("C"), QStringLiteral("ABC"), 1);
        addDueDate(QStringLiteral("F"), QStringLiteral("XY"), 2);
        // Opened through this fixture's own Workspace, so `other` is a second station on the same
        // file as `db`.
        other = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
        db->tableDef(kTable); // this station's catalogue read before the other's change
    }
    // What the file holds of the structure, read straight from it.
    std::string fileState()
    {
        // One line per query: tables, fields with type, size and ordinal, indexes, the SQLite
        // objects by name, Echeance's columns, its rows and the properties' owners. A refused
        // operation that touched any of these changes the text.
        std::string out;
        for (const char* sql : {
                 "SELECT group_concat(name, ' ') FROM __fo_tables",
                 "SELECT group_concat(tbl || '.' || name || ':' || type || ':' || size || ':' || ord, ' ') FROM __fo_fields",
                 "SELECT group_concat(tbl || '.' || name || ':' || fields || ':' || isprimary, ' ') FROM __fo_indexes",
                 "SELECT group_concat(type || ':' || name, ' ') FROM (SELECT type, name FROM sqlite_master ORDER BY name)",
                 "SELECT group_concat(name || ':' || type, ' ') FROM pragma_table_info('Echeance')",
                 "SELECT group_concat(NumEch || ':' || Code, ' ') FROM Echeance",
                 "SELECT group_concat(owner || '.' || name, ' ') FROM __fo_props",
             })
            out += stored(sql) + '\n';
        return out;
    }
    // Reads the file directly through storedRows, so neither station's catalogue affects the
    // answer.
    std::string stored(const char* sql)
    {
        return storedRows(path(QStringLiteral("Vestrel.mdb")), sql).join(QLatin1Char('\n')).toStdString();
    }

    Workspace station;
    std::shared_ptr<Database> other;
};

TEST_P(StaleSchemaChangeTest, TheFileDecides)
{
    const StaleCase& c = GetParam();
    // The other station's change comes before the snapshot, so `before` is the file as that
    // station left it.
    c.theirs(*other);
    const std::string before = fileState();
    EXPECT_EQ(errorOf([&] { c.ours(*db); }), c.error);
    // A refusal must leave the file exactly as it was. A success is judged only by its own check
    // query.
    if (c.error)
        EXPECT_EQ(fileState(), before);
    else
        EXPECT_EQ(stored(c.check), c.expected);
    // Whatever the outcome, this station's catalogue is the file's, as a new station reads it.
    Workspace fresh;
    // A workspace that has never opened the file reads its catalogue fresh. Matching it shows that
    // `db` brought its catalogue up to date whether `ours` succeeded or not.
    auto reread = fresh.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    EXPECT_EQ(catalogueOf(*db), catalogueOf(*reread));
}

// The lambda names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, StaleSchemaChangeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

} // namespace daotest
