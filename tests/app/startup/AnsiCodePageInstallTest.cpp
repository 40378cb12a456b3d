// Asc and Chr through the program's Windows-1252 table once it is installed.
#include "app/startup/AnsiCodePageInstall.h"
#include "platform/vb/Strings.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiCodePageInstallTest, AscAndChrUseTheWindows1252Table)
{
    fo::app::InstallAnsiCodePage();
    struct Case {
        int code;
        char16_t character;
    };
    // Plain, euro and ligature above 0x7F, an undefined byte kept as its C1 control, Latin-1, "?".
    const Case cases[] = { { 0x41, u'A' }, { 0x80, u'€' }, { 0x9C, u'œ' }, { 0x81, 0x81 }, { 0xE9, u'é' },
        { 0x3F, u'?' } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fo::vb::Chr(c.code), QString(QChar(c.character)));
        EXPECT_EQ(fo::vb::Asc(QString(QChar(c.character))), c.code);
    }
    EXPECT_EQ(fo::vb::Asc(QStringLiteral("Ω")), '?');
}

} // namespace
