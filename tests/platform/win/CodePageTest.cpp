// Windows-1252 and OEM 850 tables.
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

using namespace fo::win;

TEST(CodePage, Cp1252KnownCharacters)
{
    EXPECT_EQ(toCp1252(QStringLiteral("Réseau €ŒœŸ")), QByteArray("R\xe9seau \x80\x8c\x9c\x9f"));
    EXPECT_EQ(fromCp1252(QByteArray("Pr\xe9" "f\xe9rence \x92")), QStringLiteral("Préférence ’"));
    EXPECT_EQ(toCp1252(QStringLiteral("a\u4e2db")), QByteArray("a?b"));
    // The emoji is two QChars, a surrogate pair, yet it gives one '?', so characters are counted
    // as code points, not UTF-16 units.
    EXPECT_EQ(toCp1252(QString::fromUcs4(U"x\U0001F600y")), QByteArray("x?y")); // one "?" per character
}

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // All 256 bytes decode to exactly one character each and encode back to themselves, so neither
    // table loses or merges a byte.
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
    EXPECT_EQ(toCp850(fromCp850(all)), all);
    EXPECT_EQ(fromCp1252(all).size(), 256);
}

TEST(CodePage, Cp850KnownCharacters)
{
    // € has no byte in this table and becomes '?'.
    EXPECT_EQ(toCp850(QStringLiteral("éèàçÉ€")), QByteArray("\x82\x8a\x85\x87\x90?"));
    EXPECT_EQ(fromCp850(QByteArray("\x9c\xb5\xc9\xff")), QStringLiteral("£Á╔\u00a0"));
}

// The one door into a Windows-1252 form: a text comes out whole, one byte a character, or not at
// all with a reason naming the first character it lacks.
TEST(CodePage, EncodeGivesEveryCharacterBackOrRefusesNamingIt)
{
    struct Case {
        QString text;
        // An empty named marks a text that must encode. Otherwise it is the text the refusal must
        // contain; for lone surrogates and U+202F only the code part is checked.
        QString named; // "" when carried
    };
    const Case cases[] = {
        {QStringLiteral("Zoë’s €ŒœŸ…"), {}},
        {QStringLiteral("a\tb\r\n\x01\u0081"), {}},
        {QString(300, QChar(0xFF)), {}},
        {QStringLiteral("Łódź chantier"), QStringLiteral("« Ł » (U+0141)")},
        {QStringLiteral("漢字"), QStringLiteral("« 漢 » (U+6F22)")},
        {QStringLiteral("a😀b"), QStringLiteral("« 😀 » (U+1F600)")},
        {QStringLiteral("Ωμέγα"), QStringLiteral("« Ω » (U+03A9)")},
        {QStringLiteral("1\u202F234"), QStringLiteral("(U+202F)")},
        {QStringLiteral("x") + QChar(0xD83D), QStringLiteral("U+D83D")},
        {QChar(0xDE00) + QStringLiteral("x"), QStringLiteral("U+DE00")},
    };
    // A carried text must give one byte per character and decode back to itself. A refused text
    // gives no bytes and a refusal naming Windows-1252 and the first character it cannot carry.
    for (const Case& c : cases) {
        const Cp1252Bytes out = encodeCp1252(c.text);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(out.ok()) << out.refusal.toStdString();
            EXPECT_EQ(out.bytes.size(), c.text.size());
            EXPECT_EQ(fromCp1252(out.bytes), c.text);
        } else {
            EXPECT_FALSE(out.ok()) << c.text.toStdString();
            EXPECT_TRUE(out.bytes.isEmpty());
            EXPECT_TRUE(out.refusal.contains(c.named)) << out.refusal.toStdString();
            EXPECT_TRUE(out.refusal.contains(QStringLiteral("Windows-1252"))) << out.refusal.toStdString();
        }
    }
}
