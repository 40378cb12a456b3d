// What SQL statements store and what their result columns are, as the rest of the program reads
// them: yes/no values, computed columns' types, literals, index and name checks.
#include "DaoFixture.h"
#include "platform/dao/Connection.h"

#include "platform/vb/DateTime.h"

#include <QDeadlineTimer>
#include <sqlite3.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace daotest {

class SqlTypesTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        addDueDate("C", "A", 1, "10.10");
        addDueDate("C", "B", 2, "20.25");
        db->Execute("UPDATE Echeance SET DateE = #03/13/2002# WHERE Code = 'A'");
        db->Execute("UPDATE Echeance SET DateE = #03/01/2002# WHERE Code = 'B'");
    }
    Variant first(const QString& sql, int* type = nullptr)
    {
        auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
        if (type)
            *type = rs->Fields().at(0).Type;
        return rs->value(0);
    }
    long count(const QString& where) { return first("SELECT Count(*) FROM Echeance WHERE " + where).toLong(); }
};

TEST_F(SqlTypesTest, YesNoFieldsHoldMinusOneWhateverTheValueWritten)
{
    db->Execute("UPDATE Echeance SET flrg = 1 WHERE Code = 'A'");
    db->Execute("UPDATE Echeance SET flrg = 7 WHERE Code = 'B'");
    EXPECT_EQ(count("flrg = -1"), 2);
    EXPECT_EQ(count("flrg = True"), 2);
    db->Execute("INSERT INTO Echeance (TypeTiers, Code, flrg) VALUES ('F', 'C', 1)");
    db->Execute("INSERT INTO Echeance (TypeTiers, Code, flrg) SELECT 'F', 'D', Numero FROM Echeance WHERE Code = 'A'");
    db->Execute("INSERT INTO Echeance (TypeTiers, Code, flrg) VALUES ('F', 'E', 0)");
    EXPECT_EQ(count("flrg = -1"), 4);
    EXPECT_EQ(count("flrg = False"), 1);
    EXPECT_EQ(count("flrg <> 0 AND flrg <> -1"), 0);
    auto rs = db->OpenRecordset("SELECT flrg FROM Echeance WHERE Code = 'C'", dbOpenSnapshot);
    EXPECT_EQ(rs->value(0), Variant(true));
}

TEST_F(SqlTypesTest, ComputedColumnsKeepTheirTypes)
{
    struct Case {
        const char* sql;
        int type;
        Variant value;
    };
    const Case cases[] = {
        {"SELECT Max(DateE) FROM Echeance", dbDate, Variant(fo::vb::DateSerial(2002, 3, 13))},
        {"SELECT Min(DateE) AS D FROM Echeance", dbDate, Variant(fo::vb::DateSerial(2002, 3, 1))},
        {"SELECT IIf(Code = 'A', DateE, #01/01/2000#) FROM Echeance WHERE Code = 'A'", dbDate,
         Variant(fo::vb::DateSerial(2002, 3, 13))},
        {"SELECT DateE + 30 FROM Echeance WHERE Code = 'B'", dbDate, Variant(fo::vb::DateSerial(2002, 3, 31))},
        {"SELECT #12/25/2002# FROM Echeance WHERE Code = 'B'", dbDate, Variant(fo::vb::DateSerial(2002, 12, 25))},
        {"SELECT Sum(MontantDev) FROM Echeance", dbCurrency, Variant(*Currency::parse(QStringLiteral("30.35")))},
        {"SELECT MontantDev * 2 + MontantDev FROM Echeance WHERE Code = 'A'", dbCurrency, Variant(*Currency::parse(QStringLiteral("30.3")))},
    };
    for (const Case& c : cases) {
        int type = 0;
        Variant v = first(c.sql, &type);
        EXPECT_EQ(type, c.type) << c.sql;
        EXPECT_EQ(v, c.value) << c.sql;
    }
    db->Execute("SELECT Max(DateE) AS Latest, Sum(MontantDev) AS Total INTO Summary FROM Echeance");
    EXPECT_EQ(db->tableDef("Summary").field(QStringLiteral("Latest"))->Type, dbDate);
    EXPECT_EQ(db->tableDef("Summary").field(QStringLiteral("Total"))->Type, dbCurrency);
}

TEST_F(SqlTypesTest, LiteralsIndexesAndNames)
{
    // No thirteenth month: day first. Month names. A four-digit year as written.
    EXPECT_EQ(count("DateE = #13/03/2002#"), 1);
    EXPECT_EQ(count("DateE = #1-Mar-2002#"), 1);
    EXPECT_EQ(first("SELECT #01/01/1929# FROM Echeance"), Variant(fo::vb::DateSerial(1929, 1, 1)));
    // A unary plus (kept to steer the index choice) compares text as the field does.
    EXPECT_EQ(count("+Code = 'a'"), count("Code = 'A'"));
    EXPECT_GT(count("+Code = 'a'"), 0);
    // Amounts near the type's limits read back exactly or not at all.
    db->Execute("UPDATE Echeance SET MontantDev = 123456789.1234 WHERE Code = 'A'");
    EXPECT_EQ(first("SELECT MontantDev FROM Echeance WHERE Code = 'A'"), Variant(*Currency::parse(QStringLiteral("123456789.1234"))));
    db->Execute("UPDATE Echeance SET MontantDev = 1E30 WHERE Code = 'B'");
    EXPECT_EQ(errorOf([&] { first("SELECT MontantDev FROM Echeance WHERE Code = 'B'"); }), 6);

    EXPECT_EQ(errorOf([&] { db->Execute("CREATE INDEX Autre ON Echeance (Code) WITH PRIMARY"); }), err::PrimaryKeyExists);
    db->Execute("CREATE INDEX Autre ON Echeance (Code)");

    TableDef other;
    other.Name = QStringLiteral("Tiers");
    other.Fields.push_back(Field(QStringLiteral("Code"), dbText, 8));
    other.Fields.push_back(Field(QStringLiteral("Nom"), dbText, 30));
    db->appendTableDef(other);
    db->Execute("INSERT INTO Tiers (Code, Nom) VALUES ('A', 'Dupont')");
    EXPECT_EQ(errorOf([&] { first("SELECT Code FROM Echeance INNER JOIN Tiers ON Echeance.Code = Tiers.Code"); }), 3079);
    EXPECT_EQ(errorOf([&] { first("SELECT Nom, Echeance.Code FROM Echeance, Tiers WHERE Echeance.Code = Tiers.Code"); }), 0);
    EXPECT_EQ(errorOf([&] { first("SELECT Code FROM Echeance WHERE Code IN (SELECT Code FROM Tiers)"); }), 0);
    // Sort keys the program leaves unqualified over a join sort by the first table's field.
    EXPECT_EQ(first("SELECT Nom FROM Echeance LEFT JOIN Tiers ON Echeance.Code = Tiers.Code ORDER BY Code DESC"),
              Variant::null());
}

TEST_F(SqlTypesTest, LongArithmeticNeverWraps)
{
    // A whole literal past the Long range is a Double; Long arithmetic that leaves the range is
    // an overflow, as the original engine has it, never a value wrapped at 32 bits.
    struct Case {
        const char* expression;
        double expected;
        int type;
    };
    const Case values[] = {
        {"3000000000", 3000000000.0, dbDouble},
        {"-2147483649", -2147483649.0, dbDouble},
        {"2147483647", 2147483647.0, dbLong},
        {"1e308", 1e308, dbDouble},
        {"3000000000 + 1", 3000000001.0, dbDouble},
        {"2147483647 + 1.0", 2147483648.0, dbDouble},
        {"CLng(Numero) * 1000000000", 1000000000.0, dbLong},
        // A Single or a text that reads as a number is no Long: the sum is a Double.
        {"CSng(3000000000) + 1", 3000000001.0, dbDouble},
        {"CSng(-3000000000) - Numero", -3000000001.0, dbDouble},
        {"'3000000000' + 1", 3000000001.0, dbDouble},
    };
    for (const Case& c : values) {
        int type = 0;
        const Variant v = first(QStringLiteral("SELECT %1 FROM Echeance WHERE Code = 'A'").arg(c.expression), &type);
        EXPECT_EQ(type, c.type) << c.expression;
        EXPECT_DOUBLE_EQ(v.toDouble(), c.expected) << c.expression;
    }
    for (const char* overflow : {"2147483647 + 1", "-2147483647 - 2", "CLng(2147483647) * 2", "CLng(Numero) * 3000000 * 1000",
                                 "CLng(3000000000)", "-(CLng(-2147483647) - 1)"}) {
        EXPECT_EQ(errorOf([&] { first(QStringLiteral("SELECT %1 FROM Echeance WHERE Code = 'A'").arg(overflow)); }),
            fo::vb::err::Overflow)
            << overflow;
    }
}

TEST_F(SqlTypesTest, ActionStatementsTakeTheirParametersAsValues)
{
    const QString settle = QStringLiteral("PARAMETERS [pSettled] Currency, [pCode] Text;\r\n"
                                          "UPDATE Echeance SET montantRglDev = [pSettled] WHERE Code = [pCode]");
    db->Execute(settle, {Variant(*Currency::parse(QStringLiteral("4.25"))), Variant(QStringLiteral("A"))});
    EXPECT_EQ(db->RecordsAffected(), 1);
    // A quote is part of the value, never of the statement.
    db->Execute(settle, {Variant(*Currency::parse(QStringLiteral("9"))), Variant(QStringLiteral("A' OR 'x'='x"))});
    EXPECT_EQ(db->RecordsAffected(), 0);
    EXPECT_EQ(first("SELECT Sum(montantRglDev) FROM Echeance"), Variant(*Currency::parse(QStringLiteral("4.25"))));
    // Too few or too many values, or a SELECT: nothing runs.
    EXPECT_EQ(errorOf([&] { db->Execute(settle, {Variant(*Currency::parse(QStringLiteral("1")))}); }), 3061);
    EXPECT_NE(errorOf([&] { db->Execute(settle, {Variant(1), Variant(QStringLiteral("B")), Variant(2)}); }), 0);
    EXPECT_NE(errorOf([&] { db->Execute(QStringLiteral("SELECT Code FROM Echeance"), {}); }), 0);
    EXPECT_EQ(first("SELECT Sum(montantRglDev) FROM Echeance"), Variant(*Currency::parse(QStringLiteral("4.25"))));
    // An edit begun before the statement is refused at its update: the row's version moved.
    auto rs = db->OpenRecordset("Echeance", dbOpenTable);
    rs->MoveFirst();
    ASSERT_EQ(rs->value("Code").toString(), "A");
    rs->Edit();
    rs->setValue("Code", Variant("mine"));
    db->Execute(settle, {Variant(*Currency::parse(QStringLiteral("5"))), Variant(QStringLiteral("A"))});
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DuplicateKey);
    EXPECT_EQ(first("SELECT Sum(montantRglDev) FROM Echeance WHERE Code = 'A'"), Variant(*Currency::parse(QStringLiteral("5"))));
}

// Every text is stored as it was given: empty (never Null), at and past the short ones' length,
// accented, with a NUL inside, an unpaired surrogate as the engine's own conversion makes it.
TEST_F(SqlTypesTest, TextsAreStoredAsGiven)
{
    const QString texts[] = { QString(), QStringLiteral("A"), QString(64, QLatin1Char('x')), QString(65, QLatin1Char('y')),
        QStringLiteral("Échéance"), QString(63, QLatin1Char('z')) + QStringLiteral("é"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("x") + QChar(0xD800) };
    int n = 0;
    for (const QString& t : texts) {
        SCOPED_TRACE(n);
        const QString code = QStringLiteral("T%1").arg(n++);
        auto rs = db->OpenRecordset("Echeance", dbOpenTable);
        rs->AddNew();
        rs->setValue("TypeTiers", Variant("C"));
        rs->setValue("Code", Variant(code));
        rs->setValue("note", Variant(t));
        rs->Update();
        const QString expected = QString::fromUtf8(t.toUtf8());
        EXPECT_EQ(first("SELECT note FROM Echeance WHERE Code = '" + code + "'"), Variant(expected));
        EXPECT_EQ(count("Code = '" + code + "' AND note Is Null"), 0);
        EXPECT_EQ(first("SELECT Len(note) FROM Echeance WHERE Code = '" + code + "'").toLong(), long(expected.size()));
    }
}

// A statement from the cache starts with every parameter its caller did not bind as Null, never
// with the value a previous caller bound; a long value is not kept for the next one either.
TEST_F(SqlTypesTest, ACachedStatementNeverRunsWithAPreviousCallersValues)
{
    Connection& c = ws->connection();
    const QString sql = QStringLiteral("SELECT ?1, ?2, length(?3)");
    {
        Stmt s = c.prepare(sql);
        s.bindText(1, QStringLiteral("first"));
        s.bindInt(2, 7);
        s.bindText(3, QString(10000, QLatin1Char('x')));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnInt(2), 10000);
    }
    {
        Stmt s = c.prepare(sql);
        s.bindInt(2, 8);
        ASSERT_TRUE(s.step());
        EXPECT_TRUE(s.isNull(0));
        EXPECT_EQ(s.columnInt(1), 8);
        EXPECT_TRUE(s.isNull(2));
    }
    {
        Stmt s = c.prepare(sql);
        ASSERT_TRUE(s.step());
        EXPECT_TRUE(s.isNull(0) && s.isNull(1) && s.isNull(2));
        // Run again within the same borrowing, the values bound stay, as SQLite keeps them.
        s.reset();
        s.bindText(1, QStringLiteral("again"));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnText(0), QStringLiteral("again"));
        EXPECT_TRUE(s.isNull(1));
    }
}

// Parameters numbered past 64, named ones, and a statement moved after its values were bound:
// each runs with its own caller's values and Null for the others.
TEST_F(SqlTypesTest, EveryShapeOfParameterStartsNullForTheNextCaller)
{
    Connection& c = ws->connection();
    const struct {
        const char* sql;
        int count;
    } shapes[] = {
        {"SELECT ?1, ?65, ?70", 70},
        {"SELECT :b, :a, ?7", 7},
        {"SELECT ?3, @x, $y", 5},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.sql);
        const QString sql = QString::fromLatin1(shape.sql);
        {
            Stmt s = c.prepare(sql);
            ASSERT_EQ(sqlite3_bind_parameter_count(s.handle()), shape.count);
            for (int i = 1; i <= shape.count; ++i)
                s.bindInt(i, 1000 + i);
            ASSERT_TRUE(s.step());
        }
        {
            Stmt s = c.prepare(sql);
            const int last = shape.count;
            s.bindDouble(last, 12.5);
            Stmt moved(std::move(s));
            ASSERT_TRUE(moved.step());
            for (int col = 0; col < moved.columnCount(); ++col) {
                const int index = sqlite3_bind_parameter_index(moved.handle(), sqlite3_column_name(moved.handle(), col));
                if (index != last) {
                    EXPECT_TRUE(moved.isNull(col)) << col;
                }
            }
            EXPECT_DOUBLE_EQ(moved.columnDouble(moved.columnCount() - 1), 12.5);
        }
    }
}

// A statement dropped from the cache while lent still runs with its caller's values, and the one
// prepared in its place starts with none.
TEST_F(SqlTypesTest, AStatementDroppedFromTheCacheWhileLentKeepsItsValues)
{
    Connection& c = ws->connection();
    const QString sql = QStringLiteral("SELECT ?1, ?2");
    {
        Stmt s = c.prepare(sql);
        s.bindInt(1, 11);
        c.clearCache();
        s.bindInt(2, 22);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnInt(0), 11);
        EXPECT_EQ(s.columnInt(1), 22);
        Stmt again = c.prepare(sql);
        again.bindInt(2, 33);
        ASSERT_TRUE(again.step());
        EXPECT_TRUE(again.isNull(0));
        EXPECT_EQ(again.columnInt(1), 33);
    }
    Stmt s = c.prepare(sql);
    ASSERT_TRUE(s.step());
    EXPECT_TRUE(s.isNull(0) && s.isNull(1));
}

// A statement back in the cache holds none of its caller's values: neither one long value nor
// many middling ones (a memo per user-defined field).
TEST_F(SqlTypesTest, ACachedStatementDoesNotKeepItsCallersValuesInMemory)
{
    Connection& c = ws->connection();
    QStringList marks;
    for (int i = 0; i < 40; ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT %1)").arg(marks.join(QStringLiteral(", ")));
    {
        Stmt s = c.prepare(sql);
        ASSERT_TRUE(s.step());
    }
    const struct {
        int values;
        int bytes;
    } loads[] = {{1, 200000}, {40, 4000}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.values);
        const sqlite3_int64 before = sqlite3_memory_used();
        {
            Stmt s = c.prepare(sql);
            for (int i = 1; i <= load.values; ++i)
                s.bindBlob(i, QByteArray(load.bytes, char('a' + i % 26)));
            ASSERT_TRUE(s.step());
            EXPECT_GE(sqlite3_memory_used() - before, sqlite3_int64(load.values) * load.bytes);
        }
        EXPECT_LT(sqlite3_memory_used() - before, 16384);
    }
}

// A read that waits out another station's commit runs again with its own values, and Null where
// a previous caller of the statement had bound one.
TEST_F(SqlTypesTest, AReadWaitingForAnotherStationsCommitKeepsItsValues)
{
    Connection& c = ws->connection();
    const QString sql = QStringLiteral("SELECT count(*) FROM %1.Echeance WHERE Code = ?1 OR Code = ?2").arg(db->schema());
    {
        Stmt s = c.prepare(sql);
        s.bindText(1, QStringLiteral("A"));
        s.bindText(2, QStringLiteral("B"));
        ASSERT_TRUE(s.step());
        ASSERT_EQ(s.columnInt(0), 2);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path(QStringLiteral("Vestrel.mdb")).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The commit comes once the read waits for it, however slow the machine.
    const quint64 waitsBefore = Connection::waitsForOtherStations().begun;
    std::atomic<bool> readDone { false };
    std::thread committer([other, waitsBefore, &readDone] {
        QDeadlineTimer deadline(std::chrono::minutes(1));
        while (Connection::waitsForOtherStations().begun == waitsBefore && !readDone && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    qint64 count = -1;
    try {
        Stmt s = c.prepare(sql);
        s.bindText(1, QStringLiteral("A"));
        if (s.step())
            count = s.columnInt(0);
    } catch (...) {
    }
    readDone = true;
    committer.join();
    sqlite3_close(other);
    EXPECT_GT(Connection::waitsForOtherStations().begun, waitsBefore) << "the read waited for the commit";
    EXPECT_EQ(count, 1);
}

TEST_F(SqlTypesTest, AnUpdateMovesEachRowItWritesOneVersionOnAndLosesNoEdit)
{
    auto version = [&](const char* code) {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = "SELECT \"__fo_ver\" FROM " + db->schema().toUtf8() + ".Echeance WHERE Code = ?";
        sqlite3_prepare_v2(ws->connection().handle(), sql.constData(), -1, &s, nullptr);
        sqlite3_bind_text(s, 1, code, -1, SQLITE_STATIC);
        const qint64 v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    };
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    const qint64 a = version("A"), b = version("B");
    db->Execute(QStringLiteral("PARAMETERS [pSettled] Currency;\r\nUPDATE Echeance SET montantRglDev = [pSettled] WHERE Code = 'A'"),
        {Variant(*Currency::parse(QStringLiteral("7")))});
    EXPECT_EQ(version("A"), a + 1);
    EXPECT_EQ(version("B"), b);
    db->Execute(QStringLiteral("UPDATE Echeance SET Numero = Numero + 1"));
    EXPECT_EQ(version("A"), a + 2);
    EXPECT_EQ(version("B"), b + 1);
    // A recordset on the row sees the statement's write before its own edit.
    rs->MoveFirst();
    while (!rs->isEOF() && rs->value(QStringLiteral("Code")).toString() != QLatin1String("A"))
        rs->MoveNext();
    ASSERT_FALSE(rs->isEOF());
    db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 9 WHERE Code = 'A'"));
    rs->Edit();
    rs->setValue(QStringLiteral("Numero"), Variant(int16_t(42)));
    rs->Update();
    EXPECT_EQ(first("SELECT montantRglDev FROM Echeance WHERE Code = 'A'"), Variant(*Currency::parse(QStringLiteral("9"))));
    EXPECT_EQ(version("A"), a + 4);
}

// Every shape of UPDATE the program writes moves the version of exactly the rows it wrote, one
// on, whatever table it names: an edit begun before it on another station is refused, never
// written over it.
TEST_F(SqlTypesTest, EveryShapeOfUpdateMovesTheVersionOfTheRowsItWritesOnce)
{
    auto linked = ws->CreateDatabase(path(QStringLiteral("Compta.mdb")));
    TableDef clients;
    clients.Name = QStringLiteral("Clients");
    clients.Fields = {Field(QStringLiteral("Code"), dbText, 8), Field(QStringLiteral("Numero"), dbInteger)};
    linked->appendTableDef(clients);
    linked->Execute(QStringLiteral("INSERT INTO Clients (Code, Numero) VALUES ('A', 1)"));
    linked->Execute(QStringLiteral("INSERT INTO Clients (Code, Numero) VALUES ('B', 2)"));
    TableDef attached;
    attached.Name = QStringLiteral("Clients");
    attached.Connect = QStringLiteral(";DATABASE=") + path(QStringLiteral("Compta.mdb"));
    attached.SourceTableName = QStringLiteral("Clients");
    db->appendTableDef(attached);
    db->Execute(QStringLiteral("CREATE TABLE Lien (NumEch LONG, Code TEXT(8), Numero SHORT)"));
    db->Execute(QStringLiteral("INSERT INTO Lien (NumEch, Code, Numero) SELECT NumEch, Code, Numero FROM Echeance"));
    db->Execute(QStringLiteral("SELECT Code, Numero INTO Copie FROM Echeance"));

    auto version = [&](const QString& schema, const QString& table, const char* code) {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = "SELECT \"__fo_ver\" FROM " + schema.toUtf8() + "." + table.toUtf8() + " WHERE Code = ?";
        sqlite3_prepare_v2(ws->connection().handle(), sql.constData(), -1, &s, nullptr);
        sqlite3_bind_text(s, 1, code, -1, SQLITE_STATIC);
        const qint64 v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    };
    struct Case {
        const char* sql;
        const char* table; // as the file names it
        bool inLinked;
        int aMoves, bMoves;
    };
    const Case cases[] = {
        {"UPDATE Echeance AS E SET E.Numero = 5 WHERE E.Code = 'A'", "Echeance", false, 1, 0},
        {"UPDATE [echeance] SET Numero = 6 WHERE Code = 'B'", "Echeance", false, 0, 1},
        {"UPDATE Echeance SET Numero = (SELECT Max(X.Numero) FROM Echeance AS X) + 1 "
         "WHERE Code IN (SELECT Y.Code FROM Echeance AS Y WHERE Y.Numero = 5)", "Echeance", false, 1, 0},
        {"UPDATE Echeance SET Numero = 3 WHERE Code = 'none'", "Echeance", false, 0, 0},
        {"UPDATE Echeance INNER JOIN Lien ON Echeance.NumEch = Lien.NumEch SET Echeance.Numero = Lien.Numero "
         "WHERE Lien.Code = 'B'", "Echeance", false, 0, 1},
        {"UPDATE Echeance INNER JOIN Lien ON Echeance.NumEch = Lien.NumEch SET Lien.Numero = Echeance.Numero", "Lien", false, 1, 1},
        {"UPDATE LIEN SET Numero = Numero + 1 WHERE Code = 'A'", "Lien", false, 1, 0},
        {"UPDATE Copie SET Numero = 9", "Copie", false, 1, 1},
        {"UPDATE clients SET Numero = Numero + 1 WHERE Code = 'B'", "Clients", true, 0, 1},
    };
    Workspace station;
    auto other = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString schema = c.inLinked ? linked->schema() : db->schema();
        const QString table = QString::fromLatin1(c.table);
        const qint64 a = version(schema, table, "A"), b = version(schema, table, "B");
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Another station edits the row the statement writes.
        const char* written = c.bMoves ? "B" : "A";
        std::unique_ptr<Recordset> edit;
        if (!c.inLinked && c.aMoves + c.bMoves) {
            edit = other->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE Code = '%2'").arg(table, QLatin1String(written)), dbOpenDynaset);
            edit->Edit();
            edit->setValue(QStringLiteral("Numero"), Variant(int16_t(77)));
        }
        ASSERT_EQ(errorOf([&] { db->Execute(QString::fromLatin1(c.sql)); }), 0);
        EXPECT_EQ(db->RecordsAffected(), c.aMoves + c.bMoves);
        EXPECT_EQ(version(schema, table, "A"), a + c.aMoves);
        EXPECT_EQ(version(schema, table, "B"), b + c.bMoves);
        if (edit) {
            EXPECT_NE(errorOf([&] { edit->Update(); }), 0);
        }
    }
    EXPECT_EQ(first("SELECT Numero FROM Echeance WHERE Code = 'A'"), Variant(int16_t(7)));
}

} // namespace daotest
