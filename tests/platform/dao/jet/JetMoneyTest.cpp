// Exact currency aggregates over many rows and their overflow.
#include "platform/dao/jet/JetSqlTranslator.h"

#include "TestSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fo::jet;

namespace {

// rc is the last SQLite code. value holds the first column when a row came back, and error holds
// the connection's message when it did not.
struct Result {
    int rc = 0;
    double value = 0;
    QString error;
};

// Prepares the statement, steps it once and reads column 0. If prepare fails, rc keeps that code
// and error stays empty, and finalizing a null statement does nothing.
Result scalar(sqlite3* db, const QString& sql)
{
    Result r;
    sqlite3_stmt* st = nullptr;
    r.rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    if (r.rc == SQLITE_OK) {
        r.rc = sqlite3_step(st);
        if (r.rc == SQLITE_ROW)
            r.value = sqlite3_column_double(st, 0);
        else
            r.error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    return r;
}

} // namespace

TEST(JetMoney, HundredThousandCentsMakeExactlyAThousand)
{
    fotest::TestSchema schema;
    schema.addTable(QStringLiteral("Petit"), { { "Montant", 5 } });
    sqlite3* db = fotest::openFixture(schema);
    // One transaction makes the 100000 inserts commit once.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    // One prepared insert is reused, with a reset after each step.
    sqlite3_prepare_v2(db, "INSERT INTO Petit (Montant) VALUES (0.01)", -1, &ins, nullptr);
    for (int i = 0; i < 100000; ++i) {
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    auto t = JetSqlTranslator::translateOnce(QStringLiteral("SELECT Sum(Montant) FROM Petit"), &schema);
    ASSERT_TRUE(t);
    Result r = scalar(db, t->sql);
    ASSERT_EQ(r.rc, SQLITE_ROW) << r.error.toStdString();
    // 100000 times 0.01 comes to exactly 1000 only if the sum is done without rounding, and the
    // plain REAL sum just below does not reach it.
    EXPECT_EQ(r.value, 1000.0);
    // The plain REAL sum is what the typed translation avoids.
    EXPECT_NE(scalar(db, QStringLiteral("SELECT sum(Montant) FROM Petit")).value, 1000.0);

    t = JetSqlTranslator::translateOnce(QStringLiteral("SELECT Avg(Montant) FROM Petit"), &schema);
    ASSERT_TRUE(t);
    // 1000 divided by 100000 rows gives 0.01 exactly.
    EXPECT_EQ(scalar(db, t->sql).value, 0.01);
    sqlite3_close(db);
}

TEST(JetMoney, SumOverflowIsAnErrorNotALostCent)
{
    fotest::TestSchema schema;
    schema.addTable(QStringLiteral("Gros"), { { "Montant", 5 } });
    sqlite3* db = fotest::openFixture(schema);
    // Two rows of 9e14 sum to 1.8e15, beyond the largest currency (about 9.22e14). The typed sum
    // must fail with the message below instead of returning a value.
    sqlite3_exec(db, "INSERT INTO Gros VALUES (900000000000000); INSERT INTO Gros VALUES (900000000000000);", nullptr, nullptr, nullptr);
    auto t = JetSqlTranslator::translateOnce(QStringLiteral("SELECT Sum(Montant) FROM Gros"), &schema);
    ASSERT_TRUE(t);
    Result r = scalar(db, t->sql);
    EXPECT_EQ(r.rc, SQLITE_ERROR);
    EXPECT_EQ(r.error, QStringLiteral("Dépassement de capacité"));
    sqlite3_close(db);
}
