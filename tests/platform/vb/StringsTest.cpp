// String functions: 1-based positions, argument errors, French case folding.
#include "VbPrinters.h"

#include "platform/vb/RuntimeError.h"
#include "platform/vb/Strings.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::vb;

namespace {

using fotest::errorOf;

// Decodes the narrow literals as UTF-8, so each accented letter in the test texts becomes one
// QChar.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(Strings, CaseWithAccents)
{
    EXPECT_EQ(UCase(s("éàçù reçu")), s("ÉÀÇÙ REÇU"));
    EXPECT_EQ(LCase(s("ÉTÉ")), s("été"));
    // The length stays 6: upper-casing maps one character to one character and does not expand ß
    // into two letters.
    EXPECT_EQ(UCase(s("straße")).size(), 6);
}

TEST(Strings, Slices)
{
    EXPECT_EQ(Left(s("abc"), 2), s("ab"));
    EXPECT_EQ(Left(s("abc"), 5), s("abc"));
    EXPECT_EQ(Right(s("abc"), 2), s("bc"));
    EXPECT_EQ(Mid(s("abcdef"), 2, 3), s("bcd"));
    EXPECT_EQ(Mid(s("abcdef"), 2), s("bcdef"));
    EXPECT_EQ(Mid(s("abc"), 5), QString());
    QString t = s("abcdef");
    // MidAssign overwrites in place from position 5 and never grows the string. Only two of the
    // three replacement characters fit in "abcdef", which gives "abcdXY".
    MidAssign(t, 5, s("XYZ"));
    EXPECT_EQ(t, s("abcdXY"));
    // Each bad argument below is expected to raise runtime error 5: a negative length, a start of
    // 0, a negative Mid length and a negative Space count.
    EXPECT_EQ(errorOf([] { return Left(s("a"), -1); }), 5);
    EXPECT_EQ(errorOf([] { return Mid(s("abc"), 0); }), 5);
    EXPECT_EQ(errorOf([] { return Mid(s("abc"), 1, -2); }), 5);
    EXPECT_EQ(errorOf([] { return Space(-1); }), 5);
}

TEST(Strings, Search)
{
    EXPECT_EQ(InStr(s("abcabc"), s("c")), 3);
    EXPECT_EQ(InStr(4, s("abcabc"), s("c")), 6);
    EXPECT_EQ(InStr(s("abc"), s("x")), 0);
    // An empty search text is found at the start position, but only in a non-empty source: two
    // empty strings give 0.
    EXPECT_EQ(InStr(s("abc"), QString()), 1);
    EXPECT_EQ(InStr(QString(), QString()), 0);
    // A start past the end finds nothing and raises no error; only a start of 0 raises one.
    EXPECT_EQ(InStr(9, s("abc"), s("a")), 0);
    EXPECT_EQ(InStr(1, s("ABC"), s("b"), CompareMode::Text), 2);
    EXPECT_EQ(InStrRev(s("abcabc"), s("c")), 6);
    // The third argument is where the backward search begins. From 5 the "c" at 6 is skipped,
    // giving 3; from 2, "bc" would need positions 2 to 3, which go past the start, so 0.
    EXPECT_EQ(InStrRev(s("abcabc"), s("c"), 5), 3);
    EXPECT_EQ(InStrRev(s("abcabc"), s("bc"), 2), 0);
    EXPECT_EQ(errorOf([] { return InStr(0, s("abc"), s("a")); }), 5);
}

TEST(Strings, TrimPadReplace)
{
    EXPECT_EQ(Trim(s("  a b  ")), s("a b"));
    EXPECT_EQ(LTrim(s("  a ")), s("a "));
    EXPECT_EQ(RTrim(s("  a ")), s("  a"));
    EXPECT_EQ(Space(3), s("   "));
    EXPECT_EQ(String(3, QLatin1Char('x')), s("xxx"));
    EXPECT_EQ(String(2, s("yz")), s("yy"));
    EXPECT_EQ(Replace(s("aXbXc"), s("X"), s("-")), s("a-b-c"));
    // With a start of 3, Replace returns only the text from position 3 on, so "bXc" becomes "b-c".
    // The next argument caps the number of replacements, and -1 means all.
    EXPECT_EQ(Replace(s("aXbXc"), s("X"), s("-"), 3), s("b-c"));
    EXPECT_EQ(Replace(s("aXbXc"), s("X"), s("-"), 1, 1), s("a-bXc"));
    EXPECT_EQ(Replace(s("aXbxc"), s("x"), s(""), 1, -1, CompareMode::Text), s("abc"));
    // LSet and RSet pad to the width with blanks; LSet also cuts longer text down to the width.
    EXPECT_EQ(LSet(s("ab"), 4), s("ab  "));
    EXPECT_EQ(RSet(s("ab"), 4), s("  ab"));
    EXPECT_EQ(LSet(s("abcdef"), 3), s("abc"));
    EXPECT_EQ(Len(s("été")), 3);
}

TEST(Strings, CompareAndCodes)
{
    EXPECT_EQ(StrComp(s("a"), s("B")), 1);
    EXPECT_EQ(StrComp(s("a"), s("B"), CompareMode::Text), -1);
    EXPECT_EQ(StrComp(s("é"), s("É"), CompareMode::Text), 0);
    EXPECT_TRUE(StrComp(Variant::null(), Variant("a")).isNull());
    EXPECT_EQ(Asc(s("A")), 65);
    EXPECT_EQ(Asc(s("é")), 233);
    EXPECT_EQ(Chr(65), s("A"));
    EXPECT_EQ(Chr(233), s("é"));
    // These cases run only when this platform's Qt has a Windows-1252 decoder.
    if (QStringDecoder("windows-1252").isValid()) {
        EXPECT_EQ(Chr(128), s("€"));
        EXPECT_EQ(Asc(s("€")), 128);
        EXPECT_EQ(Asc(s("Œ")), 140);
    }
    // A character that Asc cannot map gives '?' rather than an error.
    EXPECT_EQ(Asc(s("\u4e2d")), '?');
    EXPECT_EQ(errorOf([] { return Asc(QString()); }), 5);
    EXPECT_EQ(errorOf([] { return Chr(256); }), 5);
}

TEST(Strings, TextCompareFollowsFrenchCollation)
{
    struct Case {
        const char* a;
        const char* b;
        int binary;
        int text;
    } cases[] = {
        {"e", "é", -1, -1}, {"é", "f", 1, -1}, {"été", "ETE", 1, 1}, {"Été", "été", -1, 0},
        {"cœur", "coeur", 1, 1}, {"cœur", "cof", 1, -1}, {"Zèbre", "abeille", -1, 1}, {"abc", "abcd", -1, -1},
    };
    // Binary order compares character codes, so "Zèbre" sorts before "abeille". In Text mode "é"
    // falls between "e" and "f", "Été" equals "été", and "œ" sorts after "oe" but before "of".
    for (const auto& c : cases) {
        EXPECT_EQ(StrComp(s(c.a), s(c.b)), c.binary) << c.a << " / " << c.b;
        EXPECT_EQ(StrComp(s(c.a), s(c.b), CompareMode::Text), c.text) << c.a << " / " << c.b;
    }
}
