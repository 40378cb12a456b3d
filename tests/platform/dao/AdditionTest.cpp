// Additions in series through one table recordset: the statement kept between them follows
// the written fields, survives failed additions and schema changes, and the rules still hold.
#include "DaoFixture.h"

#include <QFile>
#include <limits>
#include <map>
#include <sqlite3.h>

namespace daotest {

namespace {

struct Added {
    QString code;
    int numero;
    QString amount;
};

std::vector<Added> readAll(Database& db)
{
    std::vector<Added> out;
    auto rs = db.OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    rs->setIndex(QStringLiteral("NumEch"));
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
        out.push_back({ rs->value("Code").isNull() ? QStringLiteral("<null>") : rs->value("Code").toString(),
            rs->value("Numero").isNull() ? -1 : int(rs->value("Numero").toLong()),
            rs->value("MontantDev").isNull() ? QStringLiteral("<null>")
                                             : rs->value("MontantDev").toString() });
    return out;
}

} // namespace

TEST_F(DaoTest, SeriesOfAdditionsWithChangingFieldsFailuresAndSchemaChanges)
{
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    auto add = [&](const QString& code, std::optional<int> numero, std::optional<Variant> amount) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(code));
        if (numero)
            rs->setValue(QStringLiteral("Numero"), Variant(int32_t(*numero))); // Long into Integer: converted
        if (amount)
            rs->setValue(QStringLiteral("MontantDev"), *amount);
        rs->Update();
    };
    ws->BeginTrans();
    add("A", 1, Variant(Currency::fromRaw(123456)));
    add("B", std::nullopt, Variant(Currency::fromRaw(-1))); // another field set
    add("C", 3, std::nullopt);
    add("D", 4, Variant(Currency::fromRaw(70000))); // back to the first set
    // The rules are still checked on every addition, and a failure leaves the next one sound.
    EXPECT_EQ(errorOf([&] { add("TOOLONGCODE", 5, std::nullopt); }), err::FieldTooSmall);
    rs->CancelUpdate();
    EXPECT_EQ(errorOf([&] { add("E", 6, Variant("abc")); }), err::TypeConversion);
    rs->CancelUpdate();
    EXPECT_EQ(errorOf([&] { add("E", 70000, std::nullopt); }), err::FieldOverflow);
    rs->CancelUpdate();
    rs->AddNew();
    rs->setValue(QStringLiteral("NumEch"), Variant(int32_t(2)));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DuplicateKey);
    rs->CancelUpdate();
    rs->AddNew();
    rs->setValue(QStringLiteral("TypeTiers"), Variant::null());
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::NullNotAllowed);
    rs->CancelUpdate();
    add("E", 5, Variant(QStringLiteral("12,5")));
    ws->CommitTrans();
    // A schema change between additions: the next one is prepared again on the new table.
    db->appendField(QStringLiteral("Echeance"), Field(QStringLiteral("Extra"), dbLong));
    add("F", 6, Variant(Currency::fromRaw(10000)));
    db->appendTableDef([] {
        TableDef t;
        t.Name = QStringLiteral("Other");
        t.Fields = { Field(QStringLiteral("X"), dbLong) };
        return t;
    }());
    add("G", 7, Variant(Currency::fromRaw(20000)));

    const std::vector<Added> rows = readAll(*db);
    const QStringList expected
        = { "A 1 12,3456", "B -1 -0,0001", "C 3 <null>", "D 4 7", "E 5 12,5", "F 6 1", "G 7 2" };
    QStringList got;
    for (const Added& a : rows)
        got << a.code + " " + QString::number(a.numero) + " " + a.amount;
    EXPECT_EQ(got, expected);

    // Counters are given in order, never reused, and every row carries a version.
    auto check
        = db->OpenRecordset(QStringLiteral("SELECT NumEch FROM Echeance ORDER BY NumEch"), dbOpenSnapshot);
    QStringList numbers;
    for (; !check->isEOF(); check->MoveNext())
        numbers << check->value(0).toString();
    EXPECT_EQ(numbers.join(' '), "1 2 3 4 5 6 7");
}

TEST_F(DaoTest, RecordsetThatAddedOutlivesItsWorkspace)
{
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    rs->AddNew();
    rs->setValue(QStringLiteral("Code"), Variant("A"));
    rs->Update();
    db.reset();
    ws.reset(); // the kept statement is finalized after its connection closed
    rs.reset();
    ws = std::make_unique<Workspace>();
    db = ws->OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    EXPECT_EQ(readAll(*db).size(), 1u);
}

} // namespace daotest

namespace daotest {

// Table recordsets of one table share what they parse: a field added since is known to those
// opened after it, defaults included, and a recordset opened before still adds on its own fields.
TEST_F(DaoTest, RecordsetsOpenedAfterASchemaChangeTakeTheNewDefaults)
{
    auto before = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    auto addWith = [](Recordset& rs, const char* code) {
        rs.AddNew();
        rs.setValue(QStringLiteral("Code"), Variant(code));
        rs.Update();
    };
    addWith(*before, "A");
    Field extra(QStringLiteral("Extra"), dbLong);
    extra.DefaultValue = QStringLiteral("7");
    db->appendField(QStringLiteral("Echeance"), extra);
    auto after = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    after->AddNew();
    EXPECT_EQ(after->value(QStringLiteral("Extra")).toLong(), 7);
    EXPECT_EQ(after->value(QStringLiteral("TypeTiers")).toString(), QStringLiteral("C"));
    after->CancelUpdate();
    addWith(*after, "B");
    addWith(*before, "C");
    auto third = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    third->AddNew();
    EXPECT_EQ(third->value(QStringLiteral("Extra")).toLong(), 7);
    third->CancelUpdate();
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Code, Extra FROM Echeance ORDER BY NumEch"), dbOpenSnapshot);
    QStringList seen;
    for (; !rs->isEOF(); rs->MoveNext())
        seen << rs->value(0).toString() + QLatin1Char('=') + (rs->value(1).isNull() ? QStringLiteral("-") : rs->value(1).toString());
    // The file gives the added column its default on rows written without it.
    EXPECT_EQ(seen.join(QLatin1Char(' ')), QStringLiteral("A=7 B=7 C=7"));
}

} // namespace daotest

namespace daotest {

// A value handed over as a temporary is moved into the edit buffer rather than copied: the rows
// stored are the same, byte for byte, and so are the refusals.
TEST_F(DaoTest, ValuesHandedOverAsTemporariesStoreWhatCopiesStore)
{
    using Set = std::pair<const char*, Variant>;
    // Values of the field's own kind (moved), of another kind (converted), Null, and a counter
    // given by the caller; the same marks twice in a row, then others, then the first again.
    const std::vector<std::vector<Set>> additions = {
        { { "Code", Variant("A") }, { "Numero", Variant(int16_t(1)) }, { "MontantDev", Variant(Currency::fromRaw(123456)) } },
        { { "Code", Variant("B") }, { "Numero", Variant(int16_t(2)) }, { "MontantDev", Variant(Currency::fromRaw(-1)) } },
        { { "Code", Variant("C") }, { "Numero", Variant(int32_t(3)) }, { "DateE", Variant(fo::vb::Date(46082.5)) },
            { "flrg", Variant(true) }, { "note", Variant::null() } },
        { { "NumEch", Variant(int32_t(40)) }, { "TypeTiers", Variant("F") }, { "MontantDev", Variant(2.5) } },
        { { "Code", Variant("D") }, { "Numero", Variant(int16_t(4)) }, { "MontantDev", Variant(Currency::fromRaw(70000)) } },
    };
    // An edit between additions, of fields written by the additions.
    const std::vector<Set> edit = { { "Numero", Variant(int16_t(9)) }, { "MontantInteret", Variant(Currency::fromRaw(5)) },
        { "flrg", Variant::null() } }; // a Yes/No field given Null stores No
    auto write = [&](bool temporaries) {
        auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
        auto set = [&](const Set& s) {
            if (temporaries)
                rs->setValue(QLatin1String(s.first), Variant(s.second));
            else
                rs->setValue(QLatin1String(s.first), s.second);
        };
        ws->BeginTrans();
        for (size_t i = 0; i < additions.size(); ++i) {
            rs->AddNew();
            for (const Set& s : additions[i])
                set(s);
            rs->Update();
            if (i == 1) {
                rs->setBookmark(rs->LastModified());
                rs->Edit();
                for (const Set& s : edit)
                    set(s);
                rs->Update();
            }
        }
        ws->CommitTrans();
    };
    // Each column as SQLite stores it (its storage class and bytes), the counter left out.
    auto stored = [&] {
        const QStringList rows = storedRows(path(QStringLiteral("Vestrel.mdb")),
            "SELECT quote(TypeTiers) || quote(Code) || quote(Numero) || quote(MontantDev) || quote(MontantInteret) "
            "|| quote(DateE) || quote(flrg) || quote(note) || ' v' || \"__fo_ver\" FROM Echeance ORDER BY rowid");
        db->Execute(QStringLiteral("DELETE FROM Echeance"));
        return rows;
    };
    write(false);
    const QStringList copied = stored();
    write(true);
    EXPECT_EQ(stored(), copied);
    EXPECT_EQ(copied.size(), 5);
    // Every kind bound (text, whole numbers, amounts, a date, Yes/No, Null) stored as it was
    // stored before the binds were made shorter: the same bytes.
    EXPECT_EQ(copied, QStringList({ QStringLiteral("'C''A'112.3456NULLNULL0NULL v1"),
                          QStringLiteral("'C''B'9-0.00010.0005NULL0NULL v2"),
                          QStringLiteral("'C''C'3NULLNULL46082.5-1NULL v1"),
                          QStringLiteral("'F'NULLNULL2.5NULLNULL0NULL v0"),
                          QStringLiteral("'C''D'47.0NULLNULL0NULL v1") }));

    // A counter marked both times, left Null then given: written only the second time.
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    for (const Variant& counter : { Variant::null(), Variant(int32_t(60)) }) {
        rs->AddNew();
        rs->setValue(0, Variant(counter));
        rs->Update();
    }
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(rs->value(0).toLong(), 60);
    db->Execute(QStringLiteral("DELETE FROM Echeance"));

    // The refusals of a value handed over as a temporary.
    EXPECT_EQ(errorOf([&] { rs->setValue(1, Variant("C")); }), err::NoAddNewOrEdit);
    rs->AddNew();
    EXPECT_EQ(errorOf([&] { rs->setValue(99, Variant("C")); }), err::ItemNotFound);
    EXPECT_EQ(errorOf([&] { rs->setValue(3, Variant(int32_t(70000))); }), err::FieldOverflow);
    rs->setValue(1, Variant("C"));
    rs->Update();
    rs->MoveFirst();
    rs->Edit();
    EXPECT_EQ(errorOf([&] { rs->setValue(0, Variant(int32_t(7))); }), 3164); // a counter is not changed
}

} // namespace daotest

namespace daotest {

// Each kind of field given a value of its own kind (moved as it is) and of the kinds next to it
// (converted), in additions in a row, a binary field among them written at one addition and left
// at the next: the bytes SQLite stores, and the values out of range refused.
TEST_F(DaoTest, EachKindOfFieldStoresItsOwnKindAsItIsAndConvertsTheOthers)
{
    TableDef t;
    t.Name = "Mesure";
    t.Fields = { Field("Vu", dbBoolean), Field("Octet", dbByte), Field("Entier", dbInteger), Field("Long", dbLong),
        Field("Montant", dbCurrency), Field("Simple", dbSingle), Field("Double", dbDouble), Field("Jour", dbDate),
        Field("Doc", dbLongBinary) };
    db->appendTableDef(t);
    using fo::vb::Date;
    const std::vector<std::vector<Variant>> additions = {
        // Each field's own kind.
        { Variant(true), Variant(uint8_t(200)), Variant(int16_t(-300)), Variant(int32_t(70000)),
            Variant(Currency::fromRaw(12345)), Variant(0.1f), Variant(0.1), Variant(Date(46082.25)), Variant("ab") },
        // The kinds next to each: converted to the field's.
        { Variant(int16_t(0)), Variant(int16_t(7)), Variant(uint8_t(9)), Variant(int16_t(-5)), Variant(1.25),
            Variant(0.1), Variant(0.1f), Variant(46083.5), Variant::null() },
        // Null everywhere but the Yes/No field; the binary field left as it was put by AddNew.
        { Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
            Variant::null(), Variant::null() },
    };
    auto rs = db->OpenRecordset(QStringLiteral("Mesure"), dbOpenTable);
    ws->BeginTrans();
    for (const auto& values : additions) {
        rs->AddNew();
        for (size_t i = 0; i < values.size(); ++i)
            rs->setValue(int(i), Variant(values[i]));
        rs->Update();
    }
    ws->CommitTrans();
    const QStringList rows = storedRows(path(QStringLiteral("Vestrel.mdb")),
        "SELECT quote(Vu) || ' ' || quote(Octet) || ' ' || quote(Entier) || ' ' || quote(Long) || ' ' || quote(Montant) "
        "|| ' ' || quote(Simple) || ' ' || quote(Double) || ' ' || quote(Jour) || ' ' || quote(Doc) FROM Mesure ORDER BY rowid");
    EXPECT_EQ(rows.join(QLatin1Char('|')).toStdString(),
        "-1 200 -300 70000 1.2345 1.00000001490116119384e-01 0.1 46082.25 X'6162'|"
        "0 7 9 -5 1.25 1.00000001490116119384e-01 1.00000001490116119384e-01 46083.5 NULL|"
        "0 NULL NULL NULL NULL NULL NULL NULL NULL");
    rs->AddNew();
    EXPECT_EQ(errorOf([&] { rs->setValue(1, Variant(int32_t(300))); }), err::FieldOverflow);
    EXPECT_EQ(errorOf([&] { rs->setValue(2, Variant(int32_t(70000))); }), err::FieldOverflow);
    rs->CancelUpdate();
}

// A table without a binary field binds its additions' numbers in line; one with a binary field
// binds every value through the statement. Both store the same bytes, the extremes of each kind
// included (of Currency, the largest amount a REAL gives back).
TEST_F(DaoTest, AdditionsStoreTheSameBytesWhetherOrNotTheTableHasABinaryField)
{
    using fo::vb::Date;
    const std::vector<Field> numbers = { Field("Vu", dbBoolean), Field("Octet", dbByte), Field("Entier", dbInteger),
        Field("Long", dbLong), Field("Montant", dbCurrency), Field("Simple", dbSingle), Field("Double", dbDouble),
        Field("Jour", dbDate), Field("Texte", dbText) };
    const std::vector<std::vector<Variant>> additions = {
        { Variant(true), Variant(uint8_t(200)), Variant(int16_t(-300)), Variant(int32_t(70000)),
            Variant(Currency::fromRaw(12345)), Variant(0.1f), Variant(0.1), Variant(Date(46082.25)), Variant("ab") },
        { Variant(false), Variant(uint8_t(255)), Variant(int16_t(-32768)), Variant(std::numeric_limits<int32_t>::min()),
            Variant(Currency::fromRaw(std::numeric_limits<int64_t>::max() - 1023)), Variant(-0.0f), Variant(-1e300),
            Variant(Date(-657434)), Variant("é") },
        { Variant(true), Variant(uint8_t(0)), Variant(int16_t(32767)), Variant(std::numeric_limits<int32_t>::max()),
            Variant(Currency::fromRaw(-1)), Variant(3.4e38f), Variant(5e-324), Variant(Date(2958465.999)), Variant("x") },
        // The kinds next to each: converted to the field's, then bound.
        { Variant(int16_t(0)), Variant(int16_t(7)), Variant(uint8_t(9)), Variant(int16_t(-5)), Variant(1.25), Variant(0.1),
            Variant(0.1f), Variant(46083.5), Variant(int32_t(12)) },
        { Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
            Variant::null(), Variant::null(), Variant::null() },
    };
    const char* columns = "SELECT quote(Vu) || ' ' || quote(Octet) || ' ' || quote(Entier) || ' ' || quote(Long) || ' ' || "
                          "quote(Montant) || ' ' || quote(Simple) || ' ' || quote(Double) || ' ' || quote(Jour) || ' ' || "
                          "quote(Texte) FROM %1 ORDER BY rowid";
    std::map<QString, QString> stored;
    for (const bool withBinary : { false, true }) {
        TableDef t;
        t.Name = withBinary ? QStringLiteral("NombreDoc") : QStringLiteral("Nombre");
        t.Fields = numbers;
        if (withBinary)
            t.Fields.push_back(Field("Doc", dbLongBinary));
        db->appendTableDef(t);
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        ws->BeginTrans();
        for (const auto& values : additions) {
            rs->AddNew();
            for (size_t i = 0; i < values.size(); ++i)
                rs->setValue(int(i), Variant(values[i]));
            rs->Update();
        }
        ws->CommitTrans();
        stored[t.Name] = storedRows(path(QStringLiteral("Vestrel.mdb")), QString::fromLatin1(columns).arg(t.Name).toUtf8().constData())
                             .join(QLatin1Char('|'));
    }
    EXPECT_EQ(stored[QStringLiteral("Nombre")].toStdString(),
        "-1 200 -300 70000 1.2345 1.00000001490116119384e-01 0.1 46082.25 'ab'|"
        "0 255 -32768 -2147483648 9.22337203685477500028e+14 0.0 -1.0e+300 -657434.0 'é'|"
        "-1 0 32767 2147483647 -0.0001 3.39999995214436424883e+38 4.94065645841247e-324 2958465.999 'x'|"
        "0 7 9 -5 1.25 1.00000001490116119384e-01 1.00000001490116119384e-01 46083.5 '12'|"
        "0 NULL NULL NULL NULL NULL NULL NULL NULL");
    EXPECT_EQ(stored[QStringLiteral("NombreDoc")], stored[QStringLiteral("Nombre")]);
}

// Additions outside a transaction each commit alone; inside the workspace's, those after the first
// write the same fields through the statement kept, and keep the row as written. The same series
// both ways, its refusals (by the checks, by the amounts, by the engine at the step) among the
// rows: the same errors and texts, the same rows kept and read back, the same bytes stored.
TEST_F(DaoTest, AdditionsInsideATransactionStoreAndRefuseAsAdditionsOutsideOne)
{
    using fo::vb::Date;
    const Currency farthest = Currency::fromRaw(std::numeric_limits<int64_t>::max() - 1023);
    const Currency unreadable = Currency::fromRaw(std::numeric_limits<int64_t>::max());
    struct Addition {
        std::vector<std::pair<int, Variant>> values; // by field
        const char* error; // "" when it is stored
    };
    // Fields: 0 the counter, 1 Cle (unique), 2 Code, 3 Montant, 4 Taux, 5 Jour, 6 Vu, 7 Petit.
    const std::vector<Addition> series = {
        { { { 1, Variant(int32_t(1)) }, { 2, Variant("A") }, { 3, Variant(Currency::fromRaw(12345)) }, { 4, Variant(0.1) },
              { 5, Variant(Date(46082.25)) }, { 6, Variant(true) }, { 7, Variant(int16_t(-300)) } },
            "" },
        { { { 1, Variant(int32_t(2)) }, { 2, Variant("BB") }, { 3, Variant(farthest) }, { 4, Variant(-1e300) },
              { 5, Variant(Date(-657434)) }, { 6, Variant(false) }, { 7, Variant(int16_t(32767)) } },
            "" },
        { { { 1, Variant(int32_t(3)) }, { 2, Variant("C") }, { 3, Variant(unreadable) }, { 4, Variant(5e-324) },
              { 5, Variant(Date(1)) }, { 6, Variant(true) }, { 7, Variant(int16_t(1)) } },
            "6" },
        { { { 1, Variant(int32_t(4)) }, { 2, Variant::null() }, { 3, Variant(Currency::fromRaw(1)) }, { 4, Variant(1.0) },
              { 5, Variant(Date(2)) }, { 6, Variant(true) }, { 7, Variant(int16_t(2)) } },
            "3314" },
        { { { 1, Variant(int32_t(5)) }, { 2, Variant("") }, { 3, Variant(Currency::fromRaw(1)) }, { 4, Variant(1.0) },
              { 5, Variant(Date(2)) }, { 6, Variant(true) }, { 7, Variant(int16_t(2)) } },
            "3315" },
        // The same key as the first row: refused by the engine at the step.
        { { { 1, Variant(int32_t(1)) }, { 2, Variant("D") }, { 3, Variant(Currency::fromRaw(1)) }, { 4, Variant(1.0) },
              { 5, Variant(Date(2)) }, { 6, Variant(true) }, { 7, Variant(int16_t(2)) } },
            "3022" },
        // Kinds converted by the setter, a Yes/No left Null, then the fields of the first rows again.
        { { { 1, Variant("6") }, { 2, Variant(int32_t(42)) }, { 3, Variant(1.25) }, { 4, Variant(0.1f) },
              { 5, Variant(46083.5) }, { 6, Variant::null() }, { 7, Variant(uint8_t(9)) } },
            "" },
        { { { 1, Variant(int32_t(7)) }, { 2, Variant("E") }, { 3, Variant(Currency::fromRaw(-1)) }, { 4, Variant(-0.0) },
              { 5, Variant(Date(2958465.999)) }, { 6, Variant(false) }, { 7, Variant(int16_t(-32768)) } },
            "" },
        { { { 1, Variant(int32_t(8)) }, { 2, Variant("F") }, { 3, Variant::null() }, { 4, Variant::null() },
              { 5, Variant::null() }, { 6, Variant(true) }, { 7, Variant::null() } },
            "" },
        // Fewer fields, then all of them again.
        { { { 1, Variant(int32_t(9)) }, { 2, Variant("G") } }, "" },
        { { { 1, Variant(int32_t(10)) }, { 2, Variant("H") }, { 3, Variant(Currency::fromRaw(99)) }, { 4, Variant(2.5) },
              { 5, Variant(Date(3)) }, { 6, Variant(true) }, { 7, Variant(int16_t(3)) } },
            "" },
        { { { 1, Variant(int32_t(11)) }, { 2, Variant("I") }, { 3, Variant(Currency::fromRaw(98)) }, { 4, Variant(2.25) },
              { 5, Variant(Date(4)) }, { 6, Variant(false) }, { 7, Variant(int16_t(4)) } },
            "" },
    };
    auto describe = [](const Recordset& rs) {
        QStringList values;
        for (int i = 0; i < int(rs.Fields().size()); ++i) {
            const Variant v = rs.value(i);
            values << QStringLiteral("%1:%2").arg(int(v.type())).arg(v.isNull() ? QStringLiteral("Null") : v.toString());
        }
        return values.join(QLatin1Char(' '));
    };
    std::map<QString, QStringList> seen;
    for (const bool inTransaction : { false, true }) {
        TableDef t;
        t.Name = inTransaction ? QStringLiteral("SuiviDansTransaction") : QStringLiteral("Suivi");
        Field num(QStringLiteral("Num"), dbLong);
        num.Attributes = dbAutoIncrField;
        Field code(QStringLiteral("Code"), dbText, 4);
        code.Required = true;
        t.Fields = { num, Field("Cle", dbLong), code, Field("Montant", dbCurrency), Field("Taux", dbDouble),
            Field("Jour", dbDate), Field("Vu", dbBoolean), Field("Petit", dbInteger) };
        Index key;
        key.Name = QStringLiteral("Cle");
        key.Fields = Index::parseFields(QStringLiteral("Cle"));
        key.Unique = true;
        t.Indexes.push_back(key);
        db->appendTableDef(t);
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        QStringList& out = seen[t.Name];
        if (inTransaction)
            ws->BeginTrans();
        for (const Addition& a : series) {
            rs->AddNew();
            for (const auto& [field, value] : a.values)
                rs->setValue(field, Variant(value));
            QString error;
            try {
                rs->Update();
            } catch (const fo::vb::RuntimeError& e) {
                error = QStringLiteral("%1 %2").arg(e.number()).arg(e.description());
            }
            EXPECT_EQ(error.section(QLatin1Char(' '), 0, 0).toStdString(), a.error) << error.toStdString();
            out << error << QString::number(rs->EditMode());
            if (error.isEmpty()) {
                // The row added, as a move to it finds it: kept as written inside the transaction.
                out << QString::fromLatin1(rs->LastModified().toHex());
                rs->setBookmark(rs->LastModified());
                out << describe(*rs);
            } else {
                rs->CancelUpdate();
            }
        }
        // The rows walked from the first, the first read put off at the opening made then.
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            out << describe(*rs);
        if (inTransaction)
            ws->CommitTrans();
        out << storedRows(path(QStringLiteral("Vestrel.mdb")),
            QStringLiteral("SELECT rowid || ' ' || quote(Num) || ' ' || quote(Cle) || ' ' || quote(Code) || ' ' || "
                           "quote(Montant) || ' ' || quote(Taux) || ' ' || quote(Jour) || ' ' || quote(Vu) || ' ' || "
                           "quote(Petit) FROM %1 ORDER BY rowid")
                .arg(t.Name)
                .toUtf8()
                .constData());
    }
    const QStringList& outside = seen[QStringLiteral("Suivi")];
    EXPECT_EQ(seen[QStringLiteral("SuiviDansTransaction")].join(QLatin1Char('\n')).toStdString(),
        outside.join(QLatin1Char('\n')).toStdString());
    // What the rows store, beside what the engine reads back.
    const QStringList stored = outside.mid(outside.size() - 8);
    EXPECT_EQ(stored.join(QLatin1Char('|')).toStdString(),
        "1 1 1 'A' 1.2345 0.1 46082.25 -1 -300|"
        "2 2 2 'BB' 9.22337203685477500028e+14 -1.0e+300 -657434.0 0 32767|"
        "3 3 6 '42' 1.25 1.00000001490116119384e-01 46083.5 0 9|"
        "4 4 7 'E' -0.0001 0.0 2958465.999 0 -32768|"
        "5 5 8 'F' NULL NULL NULL -1 NULL|"
        "6 6 9 'G' NULL NULL NULL 0 NULL|"
        "7 7 10 'H' 0.0099 2.5 3.0 -1 3|"
        "8 8 11 'I' 0.0098 2.25 4.0 0 4");
}

// Changes of schema made by the connection itself (a table with its counter and index, made while
// a recordset of another table adds rows) leave no statement prepared before them to be run after
// them: SQLite would prepare it again but keep the error's text on the connection for good.
TEST_F(DaoTest, NoStatementPreparedBeforeAChangeOfSchemaIsRunAfterIt)
{
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    auto addDue = [&](const char* code) {
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(QString::fromLatin1(code)));
        rs->Update();
    };
    addDue("A");
    db->appendTableDef(linksTable());
    addDue("B");
    auto links = db->OpenRecordset(QStringLiteral("Lien"), dbOpenTable);
    links->AddNew();
    links->setValue(1, Variant(int32_t(1)));
    links->Update();
    EXPECT_EQ(readAll(*db).size(), 2u);
    sqlite3* h = ws->connection().handle();
    int statements = 0, reprepared = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(h, nullptr); s; s = sqlite3_next_stmt(h, s)) {
        ++statements;
        reprepared += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    }
    EXPECT_GT(statements, 0);
    EXPECT_EQ(reprepared, 0);
}

// An addition is refused at AddNew, before anything is written, by a recordset that cannot
// write: a table opened read-only, a table of a file opened read-only, a snapshot.
TEST_F(DaoTest, AddNewIsRefusedByEachRecordsetThatCannotWrite)
{
    Workspace other;
    auto readOnlyFile = other.OpenDatabase(path(QStringLiteral("Vestrel.mdb")), false, true);
    struct Case {
        const char* what;
        std::unique_ptr<Recordset> rs;
        int error;
    };
    Case cases[] = {
        { "table read-only", db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable, dbReadOnly), err::NotUpdatable },
        { "file read-only", readOnlyFile->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable), err::NotUpdatable },
        { "snapshot", db->OpenRecordset(QStringLiteral("SELECT * FROM Echeance"), dbOpenSnapshot), err::NotUpdatable },
        { "table", db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable), 0 },
        { "dynaset", db->OpenRecordset(QStringLiteral("SELECT * FROM Echeance"), dbOpenDynaset), 0 },
    };
    for (Case& c : cases) {
        EXPECT_EQ(errorOf([&] { c.rs->AddNew(); }), c.error) << c.what;
        EXPECT_EQ(c.rs->EditMode(), c.error ? dbEditNone : dbEditAdd) << c.what;
        if (!c.error)
            c.rs->CancelUpdate();
    }
    EXPECT_TRUE(db->OpenRecordset(QStringLiteral("SELECT * FROM Echeance"), dbOpenSnapshot)->isEOF());
}

} // namespace daotest

namespace daotest {

// AddNew begun over an addition or an edit left unfinished, over a refused addition, and after
// rows added in a run: each starts from the table's defaults, with only what was set after it
// written, inside the workspace's transaction (from the second addition on, the usual addition's
// own path) as outside one. The same edit modes, the same rows stored, byte for byte.
TEST_F(DaoTest, AddNewOverAnUnfinishedEditStartsFromTheDefaultsInsideATransactionAsOutside)
{
    std::map<QString, QStringList> seen;
    for (const bool inTransaction : { false, true }) {
        TableDef t;
        t.Name = inTransaction ? QStringLiteral("ReprisDansTransaction") : QStringLiteral("Repris");
        Field sort(QStringLiteral("Sorte"), dbText, 4);
        sort.DefaultValue = QStringLiteral("\"C\"");
        sort.Required = true;
        Field rate(QStringLiteral("Taux"), dbDouble);
        rate.DefaultValue = QStringLiteral("1.5");
        t.Fields = { Field(QStringLiteral("Num"), dbLong), sort, rate, Field(QStringLiteral("Montant"), dbCurrency),
            Field(QStringLiteral("Vu"), dbBoolean) };
        db->appendTableDef(t);
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        QStringList& out = seen[t.Name];
        auto add = [&](int num, const char* sort, bool update, bool seen = false) {
            rs->AddNew();
            rs->setValue(0, Variant(int32_t(num)));
            if (sort)
                rs->setValue(1, Variant(sort));
            rs->setValue(3, Variant(Currency::fromRaw(num * 10000)));
            if (seen)
                rs->setValue(4, Variant(true));
            if (update)
                rs->Update();
            out << QString::number(rs->EditMode());
        };
        if (inTransaction)
            ws->BeginTrans();
        // Each addition fills the buffer of the row added two before: the third's Yes/No is its default.
        add(1, "A", true, true);
        add(2, "B", true);
        add(3, "G", true);
        add(30, "D", false); // left unfinished: the next AddNew drops it
        add(4, nullptr, true);
        rs->setBookmark(rs->LastModified());
        rs->Edit();
        rs->setValue(0, Variant(int32_t(99)));
        rs->setValue(4, Variant(true));
        out << QString::number(rs->EditMode());
        add(5, nullptr, true); // the edit left unfinished is dropped
        // A text given Null where one is required: refused, the addition kept, then dropped.
        rs->AddNew();
        rs->setValue(0, Variant(int32_t(6)));
        rs->setValue(1, Variant::null());
        out << QString::number(fotest::errorOf([&] { rs->Update(); })) << QString::number(rs->EditMode());
        add(7, "E", true);
        rs->AddNew();
        rs->Update(); // the defaults alone
        if (inTransaction)
            ws->CommitTrans();
        out << storedRows(path(QStringLiteral("Vestrel.mdb")),
            QStringLiteral("SELECT quote(Num) || ' ' || quote(Sorte) || ' ' || quote(Taux) || ' ' || quote(Montant) || ' ' || "
                           "quote(Vu) FROM %1 ORDER BY rowid")
                .arg(t.Name)
                .toUtf8()
                .constData());
    }
    const QStringList& outside = seen[QStringLiteral("Repris")];
    EXPECT_EQ(seen[QStringLiteral("ReprisDansTransaction")].join(QLatin1Char('|')).toStdString(),
        outside.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(outside.join(QLatin1Char('|')).toStdString(),
        "0|0|0|2|0|1|0|3314|2|0|"
        "1 'A' 1.5 1.0 -1|2 'B' 1.5 2.0 0|3 'G' 1.5 3.0 0|4 'C' 1.5 4.0 0|5 'C' 1.5 5.0 0|7 'E' 1.5 7.0 0|NULL 'C' 1.5 NULL 0");
}

// What an addition's buffer reads before its Update, whether or not a setter gave the field a
// value: its default, never the value of an earlier row whose buffer it reuses.
TEST_F(DaoTest, AnAdditionReadsItsDefaultsBeforeUpdateInsideATransactionAsOutside)
{
    std::map<QString, QStringList> seen;
    for (const bool inTransaction : { false, true }) {
        TableDef t;
        t.Name = inTransaction ? QStringLiteral("LuDansTransaction") : QStringLiteral("Lu");
        Field sort(QStringLiteral("Sorte"), dbText, 4);
        sort.DefaultValue = QStringLiteral("\"C\"");
        Field rate(QStringLiteral("Taux"), dbDouble);
        rate.DefaultValue = QStringLiteral("1.5");
        t.Fields = { Field(QStringLiteral("Num"), dbLong), sort, rate, Field(QStringLiteral("Vu"), dbBoolean) };
        db->appendTableDef(t);
        auto rs = db->OpenRecordset(t.Name, dbOpenTable);
        QStringList& out = seen[t.Name];
        auto read = [&] {
            QStringList row;
            for (int i = 0; i < 4; ++i)
                row << (rs->value(i).isNull() ? QStringLiteral("Null") : rs->value(i).toString());
            out << row.join(QLatin1Char(' '));
        };
        auto addAll = [&](int num, const char* sort) {
            rs->AddNew();
            rs->setValue(0, Variant(int32_t(num)));
            rs->setValue(1, Variant(sort));
            rs->setValue(2, Variant(double(num) + 0.25));
            rs->setValue(3, Variant(true));
            rs->Update();
        };
        if (inTransaction)
            ws->BeginTrans();
        addAll(1, "A");
        addAll(2, "B");
        addAll(3, "D");
        // Read before any setter, after one, through the bytes, and after a setter that converts.
        rs->AddNew();
        read();
        rs->setValue(0, Variant(int32_t(4)));
        read();
        out << QString::fromUtf8(rs->bytes(QStringLiteral("Sorte")));
        rs->setValue(QStringLiteral("Taux"), Variant(int32_t(7)));
        read();
        rs->Update();
        // An addition given up, then another: nothing of the first is left.
        rs->AddNew();
        rs->setValue(1, Variant("Z"));
        rs->setValue(3, Variant(true));
        rs->CancelUpdate();
        rs->AddNew();
        rs->setValue(0, Variant(int32_t(5)));
        rs->Update();
        // The row just added as a move to it reads it, then a fresh buffer over it.
        rs->setBookmark(rs->LastModified());
        read();
        rs->AddNew();
        read();
        rs->CancelUpdate();
        if (inTransaction)
            ws->CommitTrans();
        out << storedRows(path(QStringLiteral("Vestrel.mdb")),
            QStringLiteral("SELECT quote(Num) || ' ' || quote(Sorte) || ' ' || quote(Taux) || ' ' || quote(Vu) FROM %1 ORDER BY rowid")
                .arg(t.Name)
                .toUtf8()
                .constData());
    }
    const QStringList& outside = seen[QStringLiteral("Lu")];
    EXPECT_EQ(seen[QStringLiteral("LuDansTransaction")].join(QLatin1Char('|')).toStdString(),
        outside.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(outside.join(QLatin1Char('|')).toStdString(),
        "Null C 1,5 Faux|4 C 1,5 Faux|C|4 C 7 Faux|5 C 1,5 Faux|Null C 1,5 Faux|"
        "1 'A' 1.25 -1|2 'B' 2.25 -1|3 'D' 3.25 -1|4 'C' 7.0 0|5 'C' 1.5 0");
}

} // namespace daotest
