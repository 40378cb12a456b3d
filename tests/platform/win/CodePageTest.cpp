// Windows-1252 and OEM 850 tables.
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

using namespace fo::win;

TEST(CodePage, Cp1252KnownCharacters)
{
    EXPECT_EQ(toCp1252(QStringLiteral("Réseau €ŒœŸ")), QByteArray("R\xe9seau \x80\x8c\x9c\x9f"));
    EXPECT_EQ(fromCp1252(QByteArray("Pr\xe9" "f\xe9rence \x92")), QStringLiteral("Préférence ’"));
    EXPECT_EQ(toCp1252(QStringLiteral("a\u4e2db")), QByteArray("a?b"));
    EXPECT_EQ(toCp1252(QString::fromUcs4(U"x\U0001F600y")), QByteArray("x?y")); // one "?" per character
}

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
    EXPECT_EQ(toCp850(fromCp850(all)), all);
    EXPECT_EQ(fromCp1252(all).size(), 256);
}

TEST(CodePage, Cp850KnownCharacters)
{
    EXPECT_EQ(toCp850(QStringLiteral("éèàçÉ€")), QByteArray("\x82\x8a\x85\x87\x90?"));
    EXPECT_EQ(fromCp850(QByteArray("\x9c\xb5\xc9\xff")), QStringLiteral("£Á╔\u00a0"));
}
