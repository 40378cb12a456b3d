// The JETTEXT collation is a consistent total order (indexes rely on it) and LIKE follows the original.
#include "platform/dao/jet/JetSqlFunctions.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

using fo::jet::JetSqlFunctions;

namespace {

// `compareText` may return any magnitude, so both sides are reduced to -1, 0 or 1 before they are
// compared.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Returns -1, 0 or 1 as SQLite orders the two strings under JETTEXT, which requires `registerAll`
// to have been called on `db`. `?1` and `?2` are each used twice and read the same bound values
// both times.
int sqlCompare(sqlite3* db, const QString& a, const QString& b)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT CASE WHEN ?1 = ?2 COLLATE JETTEXT THEN 0 WHEN ?1 < ?2 COLLATE JETTEXT THEN -1 ELSE 1 END", -1, &st, nullptr);
    QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes at bind time.
    sqlite3_bind_text(st, 1, ua.constData(), int(ua.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, ub.constData(), int(ub.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    int r = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return r;
}

} // namespace

// Each pair is checked through both the C++ comparison and the SQL collation. The cases show that
// case is ignored, including for accented letters and œ. They also show that e < é < f and é < Z,
// that a blank sorts before letters, that a prefix sorts before the longer string, and that the
// empty string sorts first.
TEST(JetTextRules, CollationCases)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        { "é", "É", 0 }, { "abc", "ABC", 0 }, { "e", "é", -1 }, { "é", "f", -1 }, { "Éric", "eric", 1 },
        { "Évry", "Ezy", -1 }, { "zoé", "ZOÉ", 0 }, { "ab", "abc", -1 }, { "", "a", -1 }, { "œuvre", "ŒUVRE", 0 },
        { "a b", "ab", -1 }, { "411", "4110", -1 }, { "Z", "é", 1 },
    };
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    JetSqlFunctions::registerAll(db);
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(JetSqlFunctions::compareText(a, b)), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(sqlCompare(db, a, b), c.expected) << c.a << " / " << c.b;
    }
    sqlite3_close(db);
}

TEST(JetTextRules, CollationIsATotalOrder)
{
    // Random words over letters, accents, blanks and digits: antisymmetric, transitive, and the
    // ASCII fast path of the SQLite collation agrees with the general one.
    const QString alphabet = QStringLiteral("aAeEéÉèzZ 0çÇœŒ-_");
    QRandomGenerator rng(42);
    QStringList words;
    for (int i = 0; i < 150; ++i) {
        QString w;
        // Words are 0 to 4 characters long, so empty words are included.
        int n = int(rng.bounded(5));
        for (int k = 0; k < n; ++k)
            w += alphabet[int(rng.bounded(int(alphabet.size())))];
        words << w;
    }
    words << QStringLiteral("abc") << QStringLiteral("ABD") << QStringLiteral("ab_") << QStringLiteral("AB-");
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    JetSqlFunctions::registerAll(db);
    // Every ordered pair, including each word with itself, must be antisymmetric, and the SQL
    // collation must agree with it.
    for (const QString& a : words) {
        for (const QString& b : words) {
            int ab = sign(JetSqlFunctions::compareText(a, b));
            ASSERT_EQ(ab, -sign(JetSqlFunctions::compareText(b, a))) << a.toStdString() << " / " << b.toStdString();
            ASSERT_EQ(ab, sqlCompare(db, a, b)) << a.toStdString() << " / " << b.toStdString();
        }
    }
    // Transitivity is checked with the third word limited to the first 40, giving 154 × 154 × 40 =
    // 948,640 triples instead of about 3.7 million.
    for (const QString& a : words) {
        for (const QString& b : words) {
            for (const QString& c : words.mid(0, 40)) {
                if (JetSqlFunctions::compareText(a, b) <= 0 && JetSqlFunctions::compareText(b, c) <= 0) {
                    ASSERT_LE(JetSqlFunctions::compareText(a, c), 0) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
                }
            }
        }
    }
    sqlite3_close(db);
}

// `*` matches any run of characters, `?` one character and `#` one digit. `[a-c]` is
// case-insensitive and `[!a-c]` negates it. `*`, `?` and `#` inside brackets are literal, an
// unclosed `[` is literal, and `[]` matches nothing. `%` is not a wildcard. Case folding covers
// accented letters, but e does not match é. The pattern with many stars must finish, returning
// false, on a long run of a's.
TEST(JetTextRules, LikeWildcards)
{
    struct Case {
        const char* pattern;
        const char* value;
        bool expected;
    };
    const Case cases[] = {
        { "", "", true }, { "", "a", false }, { "*", "", true }, { "*", "abc", true }, { "a*c", "abbbc", true },
        { "a*c", "abcd", false }, { "*b*", "abc", true }, { "a?c", "abc", true }, { "a?c", "ac", false },
        { "##", "42", true }, { "##", "4a", false }, { "[a-c]x", "Bx", true }, { "[a-c]x", "dx", false },
        { "[!a-c]x", "dx", true }, { "[!a-c]x", "ax", false }, { "[*]", "*", true }, { "[?]", "a", false },
        { "[#]", "#", true }, { "a[", "a[", true }, { "[]", "a", false }, { "DUP*", "dupont", true },
        { "é*", "Été", true }, { "e*", "été", false }, { "*.*", "a.b", true }, { "%", "abc", false },
        { "*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(JetSqlFunctions::like(QString::fromUtf8(c.pattern), QString::fromUtf8(c.value)), c.expected)
            << c.pattern << " / " << c.value;
}
