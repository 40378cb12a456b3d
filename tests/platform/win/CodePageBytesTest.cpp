// Every byte of both code pages decoded one character a byte, whatever surrounds it.
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

namespace {

using namespace fo::win;

TEST(CodePageBytes, UndefinedBytesAndNulsKeepTheirPlace)
{
    // Windows-1252 leaves five bytes undefined: their C1 controls, not a replacement character.
    EXPECT_EQ(fromCp1252(QByteArray("\x81\x8d\x8f\x90\x9d", 5)), QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d"));
    EXPECT_EQ(fromCp1252(QByteArray("a\0\x80\0b", 5)), QString::fromUtf16(u"a\0\u20ac\0b", 5));
    EXPECT_EQ(fromCp850(QByteArray("a\0\x80\0b", 5)), QString::fromUtf16(u"a\0\u00c7\0b", 5));
    for (const QByteArray& none : { QByteArray(), QByteArray("") }) {
        EXPECT_TRUE(fromCp1252(none).isEmpty());
        EXPECT_TRUE(fromCp850(none).isEmpty());
    }
}

TEST(CodePageBytes, LongTextsDecodeAsTheirBytesOneByOne)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString one1252 = fromCp1252(all);
    const QString one850 = fromCp850(all);
    ASSERT_EQ(one1252.size(), 256);
    ASSERT_EQ(one850.size(), 256);
    const QByteArray many = all.repeated(4099);
    const QString many1252 = fromCp1252(many);
    const QString many850 = fromCp850(many);
    ASSERT_EQ(many1252.size(), many.size());
    ASSERT_EQ(many850.size(), many.size());
    EXPECT_EQ(many1252, one1252.repeated(4099));
    EXPECT_EQ(many850, one850.repeated(4099));
    EXPECT_EQ(toCp1252(many1252), many);
    EXPECT_EQ(toCp850(many850), many);
    // Each byte alone as in the whole.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(fromCp1252(all.mid(i, 1)), one1252.mid(i, 1)) << i;
        EXPECT_EQ(fromCp850(all.mid(i, 1)), one850.mid(i, 1)) << i;
    }
}

} // namespace
