// Random token sequences and hostile shapes: a translation or a clean error, never a crash.
#include "platform/dao/jet/JetSqlTranslator.h"

#include "TestSchema.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fo::jet;

namespace {

// The vocabulary mixes statement keywords, table and column names, qualified and bracketed names,
// functions, punctuation, operators and literals in each quoting form, including doubled quotes
// and both date-literal shapes, so random sequences reach many different parser branches.
const char* const kVocabulary[] = {
    "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE", "BETWEEN", "GROUP", "ORDER", "BY",
    "HAVING", "UNION", "ALL", "AS", "ON", "INNER", "LEFT", "RIGHT", "JOIN", "SET", "INTO", "VALUES", "INSERT",
    "UPDATE", "DELETE", "DISTINCT", "DISTINCTROW", "TOP", "EXISTS", "ASC", "DESC", "MOD", "TRUE", "FALSE",
    "PARAMETERS", "CREATE", "TABLE", "INDEX", "DROP", "ALTER", "ADD", "COLUMN", "WITH", "PRIMARY",
    "Echeance", "Reglement", "Lien", "Tiers", "Code", "NumEch", "MontantDev", "DateE", "Libelle", "Echeance.Code",
    "Reglement.*", "[Date début]", "IIf", "Nz", "IsNull", "Format", "Left$", "Mid", "Sum", "Count", "Val", "Str$",
    "CCur", "DateSerial", "Date", "Now", "First", "(", ")", ",", ";", ".", "*", "+", "-", "/", "\\", "^", "&", "=",
    "<>", "<", ">", "<=", ">=", "'C'", "'it''s'", "\"x\"", "''", "#01/15/2026#", "#12/31/26 10:00#", "0", "1",
    "60.10", ".5", "1E3", "?", "!", "Text", "Currency", "DateTime",
};

} // namespace

// Each random sequence must end one of two ways: it translates with error number 0 and, for a
// SELECT, goes through SQLite prepare and step, or it is rejected with a nonzero number and a
// non-empty message.
TEST(JetRobustness, RandomTokenSequences)
{
    fotest::TestSchema schema;
    sqlite3* db = fotest::openFixture(schema);
    // A fixed seed makes the generated sequences the same on every run, so a failing case can be
    // reproduced from the SQL printed with it.
    QRandomGenerator rng(20261212);
    const int vocabulary = int(std::size(kVocabulary));
    QElapsedTimer timer;
    timer.start();
    int translated = 0, rejected = 0;
    // The loop stops at 20000 cases or after 3000 ms, whichever comes first. A slow machine
    // therefore runs fewer cases instead of timing out, and only the final `rejected > 0` check
    // depends on how many cases ran.
    for (int i = 0; i < 20000 && timer.elapsed() < 3000; ++i) {
        QStringList parts;
        // Half of the cases start like a statement, so the parser gets past the first token.
        if (rng.bounded(2))
            parts << QStringLiteral("SELECT");
        // `bounded(30)` returns 0 to 29, so each case adds between 1 and 30 tokens after the
        // optional SELECT.
        int n = 1 + int(rng.bounded(30));
        for (int k = 0; k < n; ++k)
            parts << QString::fromUtf8(kVocabulary[rng.bounded(vocabulary)]);
        // A nonzero `bounded(4)` happens in three cases out of four and joins tokens with a space;
        // the fourth case joins them with newlines, so line breaks are also tested as separators.
        const QString sql = parts.join(rng.bounded(4) ? u' ' : u'\n');
        JetSqlError err;
        auto t = JetSqlTranslator::translateOnce(sql, &schema, &err);
        if (t) {
            ++translated;
            EXPECT_EQ(err.number, 0) << sql.toStdString();
            if (t->kind == JetTranslation::Kind::Select) {
                // SQLite may refuse it (no such column...) but must not crash on it.
                sqlite3_stmt* st = nullptr;
                // The `toUtf8()` temporary lives until the end of the full expression, so
                // `constData` stays valid during prepare; a length of -1 tells SQLite to read up
                // to the terminating NUL.
                if (sqlite3_prepare_v2(db, t->sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
                    // Execution stops after 50 rows, or at the first step result that is not a
                    // row, so a generated join or union cannot make one case run long.
                    for (int rows = 0; rows < 50 && sqlite3_step(st) == SQLITE_ROW; ++rows) {
                    }
                }
                // `sqlite3_finalize` accepts a null statement as a no-op, so this call is correct
                // whether or not prepare succeeded.
                sqlite3_finalize(st);
            }
        } else {
            ++rejected;
            EXPECT_NE(err.number, 0) << sql.toStdString();
            EXPECT_FALSE(err.message.isEmpty()) << sql.toStdString();
        }
    }
    // This fails if the translator accepted every random sequence, which would mean it is not
    // rejecting malformed input.
    EXPECT_GT(rejected, 0);
    sqlite3_close(db);
}

TEST(JetRobustness, RandomCharacters)
{
    QRandomGenerator rng(7);
    const QString alphabet = QStringLiteral("SELECT*FROM Lien WHERE ()[]#'\"&<>=,.;!?$-+/\\^0123456789abcéÉ \n\t");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20000 && timer.elapsed() < 2000; ++i) {
        QString sql;
        // Lengths range from 0 to 59, so the empty string is also tried.
        int n = int(rng.bounded(60));
        for (int k = 0; k < n; ++k)
            sql += alphabet[int(rng.bounded(int(alphabet.size())))];
        JetSqlError err;
        auto t = JetSqlTranslator::translateOnce(sql, nullptr, &err);
        EXPECT_TRUE(t || err.number != 0) << sql.toStdString();
    }
}

// Each of the five inputs nests or chains 100000 levels and must fail with SyntaxError instead of
// exhausting the stack. The two checks at the end show that the limit sits above a depth of 50
// parentheses and a chain of 300 additions.
TEST(JetRobustness, DeepNestingIsAnErrorNotACrash)
{
    const QString parens = QString(100000, u'(') + u'1' + QString(100000, u')');
    // This tests the length of an operator chain rather than bracket nesting.
    const QString chain = QStringLiteral("SELECT 1") + QStringLiteral(" + 1").repeated(100000);
    const QString nots = QStringLiteral("SELECT * FROM Lien WHERE ") + QStringLiteral("NOT ").repeated(100000) + u'1';
    const QString calls = QStringLiteral("SELECT ") + QStringLiteral("Abs(").repeated(100000) + u'1' + QString(100000, u')');
    // The parentheses open in the FROM clause and are never closed, which exercises nesting on the
    // table-source side.
    const QString joins = QStringLiteral("SELECT * FROM ") + QString(100000, u'(') + QStringLiteral("Lien");
    for (const QString& sql : { QStringLiteral("SELECT ") + parens, chain, nots, calls, joins }) {
        JetSqlError err;
        EXPECT_FALSE(JetSqlTranslator::translateOnce(sql, nullptr, &err));
        EXPECT_EQ(err.number, jeterr::SyntaxError);
    }
    // Ordinary depth still works.
    EXPECT_TRUE(JetSqlTranslator::translateOnce(QStringLiteral("SELECT ") + QString(50, u'(') + u'1' + QString(50, u')'), nullptr));
    // An ordinary long sum of 300 terms must still translate, so the depth limit cannot be set too
    // low.
    EXPECT_TRUE(JetSqlTranslator::translateOnce(QStringLiteral("SELECT 1") + QStringLiteral(" + 1").repeated(300), nullptr));
}
