// Literals built from values, and values that try to change what a statement does.
#include "platform/dao/jet/JetQuote.h"
#include "platform/dao/jet/JetSqlTranslator.h"
#include "platform/dao/jet/ReadOnlyQuery.h"

#include "TestSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fo::jet;
using fo::vb::Currency;
using fo::vb::Date;
using fo::vb::Variant;

// Text doubles its single quotes, and numbers print in plain decimals with no exponent, NaN giving
// Null. Currency raw values are ten-thousandths with trailing zeros dropped, so 12345000 gives
// 1234.5. Dates are month first between # with a time only when there is a fraction, and the two
// names refused here give an empty optional.
TEST(JetQuote, Literals)
{
    EXPECT_EQ(JetQuote::text(u"O'Brien"), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(JetQuote::text(u""), QStringLiteral("''"));
    EXPECT_EQ(JetQuote::number(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(JetQuote::number(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(JetQuote::number(0.0001), QStringLiteral("0.0001"));
    EXPECT_EQ(JetQuote::number(-2.5e-7), QStringLiteral("-0.00000025"));
    EXPECT_EQ(JetQuote::number(std::nan("")), QStringLiteral("Null"));
    EXPECT_EQ(JetQuote::currency(Currency::fromRaw(12345000)), QStringLiteral("1234.5"));
    EXPECT_EQ(JetQuote::currency(Currency::fromRaw(-1)), QStringLiteral("-0.0001"));
    EXPECT_EQ(JetQuote::currency(Currency::fromRaw(0)), QStringLiteral("0"));
    EXPECT_EQ(JetQuote::currency(Currency::min()), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(JetQuote::currency(Currency::max()), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(JetQuote::date(Date(46037)), QStringLiteral("#01/15/2026#"));
    EXPECT_EQ(JetQuote::date(Date(46037.75)), QStringLiteral("#01/15/2026 18:00:00#"));
    // Day -1 is 29/12/1899. The .25 still counts forward, so the time is 06:00:00 and not 18:00.
    EXPECT_EQ(JetQuote::date(Date(-1.25)), QStringLiteral("#12/29/1899 06:00:00#"));
    EXPECT_EQ(JetQuote::boolean(true), QStringLiteral("True"));
    EXPECT_EQ(JetQuote::value(Variant::null()), QStringLiteral("Null"));
    EXPECT_EQ(JetQuote::value(Variant(QStringLiteral("a'b"))), QStringLiteral("'a''b'"));
    EXPECT_EQ(JetQuote::value(Variant(int32_t(-7))), QStringLiteral("-7"));
    EXPECT_EQ(JetQuote::value(Variant(false)), QStringLiteral("False"));
    EXPECT_EQ(JetQuote::name(u"Date début"), QStringLiteral("[Date début]"));
    EXPECT_FALSE(JetQuote::name(u"a]; DROP TABLE x; --").has_value());
    EXPECT_FALSE(JetQuote::name(u"").has_value());
}

TEST(JetQuote, LiteralsReadBackAsTheirValues)
{
    // What the helper writes, the translator reads back as the same value.
    fotest::TestSchema schema;
    sqlite3* db = fotest::openFixture(schema);
    // Raw currency 601000 is 60.1. Each value goes in through its helper's literal, the statement
    // is translated with the schema, and then it is executed.
    const QString insert = QStringLiteral("INSERT INTO Echeance (NumEch, MontantDev, DateE, Libelle) VALUES (%1, %2, %3, %4)")
                               .arg(JetQuote::integer(9), JetQuote::currency(Currency::fromRaw(601000)),
                                   JetQuote::date(Date(46037.5)), JetQuote::text(u"l'été"));
    auto t = JetSqlTranslator::translateOnce(insert, &schema);
    ASSERT_TRUE(t);
    ASSERT_EQ(sqlite3_exec(db, t->sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT MontantDev, DateE, Libelle FROM Echeance WHERE NumEch = 9", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Exact equality shows that the currency, the date and the text come back as the very values
    // written.
    EXPECT_EQ(sqlite3_column_double(st, 0), 60.1);
    EXPECT_EQ(sqlite3_column_double(st, 1), 46037.5);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "l'été");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(JetQuote, HostileTextNeverChangesTheStatement)
{
    // Quotes, comment and statement separators, wildcards, date and bracket syntax, and a newline,
    // each stored as a name.
    const char* const hostile[] = {
        "'", "''", "O'Brien", "x'; DELETE * FROM Tiers; --", "--", ";", "*", "#01/01/2026#", "\"", "\"\"",
        "[Nom]", "' OR 'a'='a", "a\nb", "\\", "%_", "?", "?1", "é'É", "') OR (1=1", "'&Nom&'", "]", "/*",
    };
    fotest::TestSchema schema;
    sqlite3* db = fotest::openFixture(schema);
    JetSqlTranslator translator(&schema);
    // Returns -1000 minus the error number when translation fails, -1 when SQLite refuses the
    // text, and -2 when stepping ends in an error. Otherwise it returns the first column of the
    // last row, which is 0 for a statement with no rows.
    auto run = [&](const QString& jet) -> int {
        JetSqlError err;
        auto t = translator.translate(jet, &err);
        if (!t)
            return -1000 - err.number;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, t->sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return -1;
        int count = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return rc == SQLITE_DONE ? count : -2;
    };
    int n = 0;
    for (const char* h : hostile) {
        const QString value = QString::fromUtf8(h);
        // A distinct code per value (K1, K2, and so on) lets each lookup by code find only its own
        // row.
        const QString code = QStringLiteral("K%1").arg(++n);
        ASSERT_EQ(run(QStringLiteral("INSERT INTO Tiers (Code, Nom) VALUES (%1, %2)").arg(JetQuote::text(code), JetQuote::text(value))), 0) << h;
        // A count of exactly 1 shows the value was matched as text: read as code, "' OR 'a'='a"
        // would match every row.
        EXPECT_EQ(run(QStringLiteral("SELECT Count(*) FROM Tiers WHERE Nom = %1").arg(JetQuote::text(value))), 1) << h;
        EXPECT_EQ(run(QStringLiteral("SELECT Count(*) FROM Tiers WHERE Code = %1 AND Nom = %2").arg(JetQuote::text(code), JetQuote::text(value))), 1) << h;
        EXPECT_EQ(run(QStringLiteral("UPDATE Tiers SET Ville = %1 WHERE Code = %2").arg(JetQuote::text(value), JetQuote::text(code))), 0) << h;
        EXPECT_EQ(run(QStringLiteral("SELECT Count(*) FROM Tiers WHERE Ville = %1").arg(JetQuote::text(value))), 1) << h;
    }
    // Nothing was deleted or added beyond the rows written.
    EXPECT_EQ(run(QStringLiteral("SELECT Count(*) FROM Tiers")), n);
    sqlite3_close(db);
}

// A single SELECT, with a trailing semicolon, gets a statement. Each writing, DDL or SELECT INTO
// statement, and a second statement after a SELECT, gets null and a non-zero error number.
TEST(ReadOnlyQuery, OnlyOneSelectRuns)
{
    fotest::TestSchema schema;
    sqlite3* db = fotest::openFixture(schema);
    JetSqlTranslator translator(&schema);
    JetSqlError err;
    sqlite3_stmt* st = ReadOnlyQuery::prepare(db, translator, QStringLiteral("SELECT Code FROM Tiers WHERE Code LIKE 'a*';"), &err);
    ASSERT_NE(st, nullptr) << err.message.toStdString();
    sqlite3_finalize(st);
    const char* const rejected[] = {
        "DELETE * FROM Tiers",
        "UPDATE Tiers SET Nom = 'x'",
        "INSERT INTO Tiers (Code) VALUES ('x')",
        "SELECT * INTO Copie FROM Tiers",
        "SELECT * FROM Tiers; DELETE * FROM Tiers",
        "SELECT * FROM Tiers WHERE Code = 'a'; DROP TABLE Tiers",
        "DROP TABLE Tiers",
        "CREATE TABLE X (A TEXT)",
    };
    for (const char* sql : rejected) {
        EXPECT_EQ(ReadOnlyQuery::prepare(db, translator, QString::fromUtf8(sql), &err), nullptr) << sql;
        EXPECT_NE(err.number, 0) << sql;
    }
    sqlite3_close(db);
}
