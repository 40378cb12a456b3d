// An added row stores what it was given whichever way it goes to the file: the numbers bound in
// line or through the statement, through a table, a dynaset of it or a query; refused then retried
// on the same recordset; its INSERT prepared before another station or this one changed the table.
#include "DaoFixture.h"

#include <cmath>
#include <limits>
#include <map>

namespace daotest {

namespace {

// Every field kind a row of the ledgers holds, a counter, a default, a memo; `binary` adds a
// binary field, which sends every value through the statement's own binding.
TableDef numbersTable(const QString& name, bool binary)
{
    TableDef t;
    t.Name = name;
    Field counter(QStringLiteral("N"), dbLong);
    counter.Attributes = dbAutoIncrField;
    Field kase(QStringLiteral("Cas"), dbLong);
    kase.Required = true;
    Field withDefault(QStringLiteral("Long"), dbLong);
    withDefault.DefaultValue = QStringLiteral("7");
    Field note(QStringLiteral("Note"), dbMemo);
    note.AllowZeroLength = true;
    t.Fields = { counter, kase, Field(QStringLiteral("Entier"), dbInteger), withDefault,
        Field(QStringLiteral("Montant"), dbCurrency), Field(QStringLiteral("Double"), dbDouble),
        Field(QStringLiteral("Vu"), dbBoolean), Field(QStringLiteral("Octet"), dbByte),
        Field(QStringLiteral("Jour"), dbDate), Field(QStringLiteral("Texte"), dbText, 20), note };
    if (binary)
        t.Fields.push_back(Field(QStringLiteral("Doc"), dbLongBinary));
    return t;
}

const char* const kRowOf = "SELECT Cas || ' ' || quote(N) || ' ' || quote(Entier) || ' ' || quote(Long) || ' ' || "
                           "quote(Montant) || ' ' || quote(Double) || ' ' || quote(Vu) || ' ' || quote(Octet) || ' ' || "
                           "quote(Jour) || ' ' || quote(Texte) || ' ' || quote(Note) FROM %1 ORDER BY rowid";

} // namespace

// One value a case into one field, the others left to their defaults: each way of adding stores
// the same row, or refuses with the same number, and the rows the statement's own binding stores
// are those below.
TEST_F(DaoTest, EachWayOfAddingStoresTheSameValueOfEachKind)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* field;
        Variant value;
    } cases[] = {
        { "Montant", Variant(Currency::fromRaw(-1)) },
        { "Montant", Variant(Currency::fromRaw(-123456789012345)) },
        { "Montant", Variant(Currency::fromRaw(-123456789)) },
        { "Montant", Variant(1.23455) },
        { "Montant", Variant(-2.00005) },
        { "Montant", Variant(0.00015) },
        { "Montant", Variant(int32_t(70000)) },
        { "Montant", Variant(true) },
        { "Montant", Variant("12,5") },
        { "Montant", Variant("douze") },
        { "Montant", Variant::null() },
        { "Montant", Variant() },
        { "Double", Variant(std::nan("")) },
        { "Double", Variant(inf) },
        { "Double", Variant(-inf) },
        { "Double", Variant(-0.0) },
        { "Double", Variant(std::numeric_limits<double>::max()) },
        { "Double", Variant(Currency::fromRaw(-5)) },
        { "Double", Variant(uint8_t(255)) },
        { "Double", Variant(fo::vb::Date(46082.75)) },
        { "Entier", Variant(int32_t(70000)) },
        { "Entier", Variant(2.5) },
        { "Entier", Variant(Currency::fromRaw(-15000)) },
        { "Entier", Variant("-32768") },
        { "Long", Variant(2147483647.5) },
        { "Long", Variant(-2147483648.4) },
        { "Long", Variant(false) },
        { "Long", Variant::null() },
        { "Octet", Variant(int16_t(-1)) },
        { "Octet", Variant(255.5) },
        { "Vu", Variant(int32_t(5)) },
        { "Vu", Variant::null() },
        { "Jour", Variant(-0.5) },
        { "Jour", Variant(int32_t(46082)) },
        { "Texte", Variant(Currency::fromRaw(15000)) },
        { "Texte", Variant(-0.0) },
        { "Note", Variant(int16_t(-3)) },
    };
    // Each case's row, or the number of its refusal; by way of adding.
    std::map<QString, QStringList> outcomes;
    const struct {
        const char* table;
        bool binary;
        const char* source; // %1: the table
        int type;
    } ways[] = {
        { "ParStatement", true, "%1", dbOpenTable }, // every value through the statement's binding
        { "ParTable", false, "%1", dbOpenTable },
        { "ParDynaset", false, "%1", dbOpenDynaset },
        { "ParRequete", false, "SELECT * FROM %1 WHERE Cas >= 0", dbOpenDynaset },
    };
    for (const bool inTransaction : { false, true })
    for (const auto& way : ways) {
        const QString table = QString::fromLatin1(way.table) + (inTransaction ? "T" : "");
        SCOPED_TRACE(table.toStdString());
        db->appendTableDef(numbersTable(table, way.binary));
        // A row before: the query's fields typed by it as by the table.
        db->Execute(QStringLiteral("INSERT INTO %1 (Cas, Entier, Long, Montant, Double, Vu, Octet, Jour, Texte, Note) "
                                   "VALUES (-1, 1, 1, 1, 1, True, 1, #01/01/2020#, 'a', 'b')").arg(table));
        auto rs = db->OpenRecordset(QString::fromLatin1(way.source).arg(table), way.type);
        if (inTransaction)
            ws->BeginTrans();
        QStringList refused;
        for (size_t k = 0; k < std::size(cases); ++k) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Cas"), Variant(int32_t(k)));
            int number = errorOf([&] { rs->setValue(QString::fromLatin1(cases[k].field), cases[k].value); });
            if (number == 0)
                number = errorOf([&] { rs->Update(); });
            if (number != 0) {
                if (rs->EditMode() != dbEditNone)
                    rs->CancelUpdate();
                refused << QStringLiteral("%1 refusé %2").arg(k).arg(number);
            }
        }
        if (inTransaction)
            ws->CommitTrans();
        QStringList rows = storedRows(path(QStringLiteral("Vestrel.mdb")), QString::fromLatin1(kRowOf).arg(table).toUtf8().constData());
        rows.removeFirst(); // the row before
        outcomes[table] = rows + refused;
    }
    for (const auto& [table, rows] : outcomes)
        EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(), outcomes[QStringLiteral("ParStatement")].join(QLatin1Char('\n')).toStdString())
            << table.toStdString();
    // Currency rounded half to even at its fourth decimal and stored as REAL in units; the counter
    // takes no number for a refused row; Long's default where it was not given.
    EXPECT_EQ(outcomes[QStringLiteral("ParStatement")],
        (QStringList{ "0 2 NULL 7 -0.0001 NULL 0 NULL NULL NULL NULL",
            "1 3 NULL 7 -12345678901.2345 NULL 0 NULL NULL NULL NULL",
            "2 4 NULL 7 -12345.6789 NULL 0 NULL NULL NULL NULL",
            "3 5 NULL 7 1.2346 NULL 0 NULL NULL NULL NULL",
            "4 6 NULL 7 -2.0 NULL 0 NULL NULL NULL NULL",
            "5 7 NULL 7 0.0002 NULL 0 NULL NULL NULL NULL",
            "6 8 NULL 7 70000.0 NULL 0 NULL NULL NULL NULL",
            "7 9 NULL 7 -1.0 NULL 0 NULL NULL NULL NULL",
            "8 10 NULL 7 12.5 NULL 0 NULL NULL NULL NULL",
            "10 11 NULL 7 NULL NULL 0 NULL NULL NULL NULL",
            "11 12 NULL 7 NULL NULL 0 NULL NULL NULL NULL",
            "12 13 NULL 7 NULL NULL 0 NULL NULL NULL NULL", // NaN: SQLite stores Null
            "13 14 NULL 7 NULL Inf 0 NULL NULL NULL NULL",
            "14 15 NULL 7 NULL -Inf 0 NULL NULL NULL NULL",
            "15 16 NULL 7 NULL 0.0 0 NULL NULL NULL NULL",
            "16 17 NULL 7 NULL 1.79769313486231562234e+308 0 NULL NULL NULL NULL",
            "17 18 NULL 7 NULL -0.0005 0 NULL NULL NULL NULL",
            "18 19 NULL 7 NULL 255.0 0 NULL NULL NULL NULL",
            "19 20 NULL 7 NULL 46082.75 0 NULL NULL NULL NULL",
            "21 21 2 7 NULL NULL 0 NULL NULL NULL NULL",
            "22 22 -2 7 NULL NULL 0 NULL NULL NULL NULL",
            "23 23 -32768 7 NULL NULL 0 NULL NULL NULL NULL",
            "25 24 NULL -2147483648 NULL NULL 0 NULL NULL NULL NULL",
            "26 25 NULL 0 NULL NULL 0 NULL NULL NULL NULL",
            "27 26 NULL NULL NULL NULL 0 NULL NULL NULL NULL",
            "30 27 NULL 7 NULL NULL -1 NULL NULL NULL NULL",
            "31 28 NULL 7 NULL NULL 0 NULL NULL NULL NULL",
            "32 29 NULL 7 NULL NULL 0 NULL -0.5 NULL NULL",
            "33 30 NULL 7 NULL NULL 0 NULL 46082.0 NULL NULL",
            "34 31 NULL 7 NULL NULL 0 NULL NULL '1,5' NULL",
            "35 32 NULL 7 NULL NULL 0 NULL NULL '0' NULL",
            "36 33 NULL 7 NULL NULL 0 NULL NULL NULL '-3'",
            "9 refusé 3421", "20 refusé 3349", "24 refusé 3349", "28 refusé 3349", "29 refusé 3349" }));
}

// Refused by a trigger, then by the unique index, each addition retried on the same recordset with
// other marks: each retry stores its own values, the refusals store nothing, the recordset opened
// on an empty table still has no current row, and it goes to the rows it added.
TEST_F(DaoTest, ARefusedAdditionRetriedOnTheSameRecordsetStoresTheRetryAlone)
{
    for (const bool inTransaction : { false, true }) {
        const QString table = inTransaction ? QStringLiteral("CleT") : QStringLiteral("Cle");
        SCOPED_TRACE(table.toStdString());
        TableDef t;
        t.Name = table;
        Field counter(QStringLiteral("Num"), dbLong);
        counter.Attributes = dbAutoIncrField;
        t.Fields = { counter, Field(QStringLiteral("Code"), dbText, 8), Field(QStringLiteral("Montant"), dbCurrency),
            Field(QStringLiteral("Taux"), dbDouble) };
        Index unique;
        unique.Name = QStringLiteral("Code");
        unique.Fields = Index::parseFields(QStringLiteral("Code"));
        unique.Unique = true;
        t.Indexes.push_back(unique);
        db->appendTableDef(t);
        {
            // Another station's trigger refuses a negative amount.
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path(QStringLiteral("Vestrel.mdb"))).constData(), &other,
                          SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            const QByteArray trigger = "CREATE TRIGGER \"Refus" + table.toUtf8() + "\" BEFORE INSERT ON \"" + table.toUtf8()
                + "\" WHEN NEW.Montant < 0 BEGIN SELECT RAISE(ABORT, 'negatif'); END";
            EXPECT_EQ(sqlite3_exec(other, trigger.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close_v2(other);
        }
        auto rs = db->OpenRecordset(table, dbOpenTable);
        if (inTransaction)
            ws->BeginTrans();
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("A"));
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(50000)));
        rs->Update();
        const QByteArray a = rs->LastModified();
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("A"));
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(-250000)));
        rs->setValue(QStringLiteral("Taux"), Variant(0.5));
        EXPECT_NE(errorOf([&] { rs->Update(); }), 0); // the trigger
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(250000)));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), 3022); // the unique index
        EXPECT_EQ(rs->LastModified(), a);
        rs->setValue(QStringLiteral("Code"), Variant("B"));
        rs->Update();
        const QByteArray b = rs->LastModified();
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("B"));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), 3022);
        rs->setValue(QStringLiteral("Code"), Variant("C"));
        rs->setValue(QStringLiteral("Taux"), Variant(-1.5));
        rs->Update();
        rs->AddNew();
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(-1)));
        EXPECT_NE(errorOf([&] { rs->Update(); }), 0);
        rs->CancelUpdate();
        // Opened on an empty table: no current row for all the rows it added since.
        EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("Code")); }), 3021);
        rs->setBookmark(rs->LastModified());
        EXPECT_EQ(rs->value(QStringLiteral("Code")).toString(), QStringLiteral("C"));
        EXPECT_TRUE(rs->value(QStringLiteral("Montant")).isNull());
        EXPECT_EQ(rs->value(QStringLiteral("Taux")).toDouble(), -1.5);
        rs->setBookmark(b);
        EXPECT_EQ(rs->value(QStringLiteral("Montant")).currencyValue().raw(), 250000);
        EXPECT_EQ(rs->value(QStringLiteral("Taux")).toDouble(), 0.5);
        if (inTransaction)
            ws->CommitTrans();
        EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")),
                      QStringLiteral("SELECT Num || ' ' || Code || ' ' || quote(Montant) || ' ' || quote(Taux) FROM %1 ORDER BY rowid")
                          .arg(table).toUtf8().constData()),
            (QStringList{ QStringLiteral("1 A 5.0 NULL"), QStringLiteral("2 B 25.0 0.5"), QStringLiteral("3 C NULL -1.5") }));
    }
}

// The INSERT a table recordset keeps prepared, after another station moves a field, adds one and
// drops one, and after this station moves one: each row's values go to their own columns, and a
// field dropped refuses the row with the engine's number and message.
TEST_F(DaoTest, AnInsertKeptAcrossChangesOfTheTableWritesItsOwnColumns)
{
    TableDef t;
    t.Name = QStringLiteral("Reglement");
    t.Fields = { Field(QStringLiteral("Code"), dbText, 8), Field(QStringLiteral("Montant"), dbCurrency),
        Field(QStringLiteral("Num"), dbLong), Field(QStringLiteral("Taux"), dbDouble) };
    db->appendTableDef(t);
    Workspace station;
    auto theirs = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    auto rs = db->OpenRecordset(QStringLiteral("Reglement"), dbOpenTable);
    auto add = [&](const char* code, int64_t raw, int32_t num, double rate) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(code));
        rs->setValue(QStringLiteral("Montant"), Variant(Currency::fromRaw(raw)));
        rs->setValue(QStringLiteral("Num"), Variant(num));
        rs->setValue(QStringLiteral("Taux"), Variant(rate));
        rs->Update();
    };
    add("a", 15000, 1, 0.25);
    theirs->rebuildField(QStringLiteral("Reglement"), QStringLiteral("Taux"), Field(QStringLiteral("Taux"), dbDouble), 0);
    add("b", 25000, 2, 0.5);
    theirs->appendField(QStringLiteral("Reglement"), Field(QStringLiteral("Extra"), dbLong));
    add("c", 35000, 3, 0.75);
    db->refresh(); // the other station's changes kept by this one's rebuild
    db->rebuildField(QStringLiteral("Reglement"), QStringLiteral("Num"), Field(QStringLiteral("Num"), dbLong), 1);
    add("d", -45000, 4, 1.0);
    EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")),
                  "SELECT Code || ' ' || quote(Montant) || ' ' || quote(Num) || ' ' || quote(Taux) || ' ' || quote(Extra) "
                  "FROM Reglement ORDER BY rowid"),
        (QStringList{ QStringLiteral("a 1.5 1 0.25 NULL"), QStringLiteral("b 2.5 2 0.5 NULL"), QStringLiteral("c 3.5 3 0.75 NULL"),
            QStringLiteral("d -4.5 4 1.0 NULL") }));
    EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")),
                  "SELECT group_concat(name, ' ') FROM pragma_table_info('Reglement')"),
        QStringList{ QStringLiteral("Taux Num Code Montant Extra __fo_ver") });
    theirs->refresh();
    theirs->deleteField(QStringLiteral("Reglement"), QStringLiteral("Montant"));
    int number = 0;
    QString message;
    try {
        add("e", 55000, 5, 1.25);
    } catch (const fo::vb::RuntimeError& e) {
        number = e.number();
        message = e.description();
    }
    EXPECT_EQ(number, 3075);
    EXPECT_TRUE(message.contains(QStringLiteral("Montant"))) << message.toStdString();
    EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")),
                  "SELECT Code || ' ' || quote(Num) || ' ' || quote(Taux) || ' ' || quote(Extra) FROM Reglement ORDER BY rowid"),
        (QStringList{ QStringLiteral("a 1 0.25 NULL"), QStringLiteral("b 2 0.5 NULL"), QStringLiteral("c 3 0.75 NULL"),
            QStringLiteral("d 4 1.0 NULL") }));
}

// A dynaset whose query names the table's fields otherwise adds into the table's own columns,
// whichever of its fields each addition gives, and shows each added row at its end.
TEST_F(DaoTest, AQueryThatRenamesItsFieldsAddsIntoTheTablesColumns)
{
    TableDef t;
    t.Name = QStringLiteral("Remise");
    t.Fields = { Field(QStringLiteral("Code"), dbText, 8), Field(QStringLiteral("Montant"), dbCurrency),
        Field(QStringLiteral("Taux"), dbDouble) };
    db->appendTableDef(t);
    db->Execute(QStringLiteral("INSERT INTO Remise (Code, Montant, Taux) VALUES ('avant', 1, 1)"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Taux AS Part, Code AS Ref, Montant AS Somme FROM Remise"), dbOpenDynaset);
    rs->AddNew();
    rs->setValue(QStringLiteral("Ref"), Variant("x"));
    rs->setValue(QStringLiteral("Somme"), Variant(Currency::fromRaw(-15001)));
    rs->setValue(QStringLiteral("Part"), Variant(0.25));
    rs->Update();
    rs->AddNew();
    rs->setValue(QStringLiteral("Somme"), Variant(Currency::fromRaw(20000)));
    rs->Update();
    rs->MoveLast();
    EXPECT_EQ(rs->value(QStringLiteral("Somme")).currencyValue().raw(), 20000);
    EXPECT_TRUE(rs->value(QStringLiteral("Ref")).isNull());
    rs->MovePrevious();
    EXPECT_EQ(rs->value(QStringLiteral("Ref")).toString(), QStringLiteral("x"));
    EXPECT_EQ(storedRows(path(QStringLiteral("Vestrel.mdb")),
                  "SELECT quote(Code) || ' ' || quote(Montant) || ' ' || quote(Taux) FROM Remise ORDER BY rowid"),
        (QStringList{ QStringLiteral("'avant' 1.0 1.0"), QStringLiteral("'x' -1.5001 0.25"), QStringLiteral("NULL 2.0 NULL") }));
}

} // namespace daotest
