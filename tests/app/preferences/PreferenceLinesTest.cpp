// The values file's entries as found: line ends of any kind, entries whose key is the start of
// another's, duplicates, values holding "=" or "]", a byte order mark, long and accented lines.
#include "app/preferences/PreferenceValues.h"

#include <gtest/gtest.h>

namespace {

using fo::app::PreferenceValues;

TEST(PreferenceLinesTest, EntriesFoundAsWritten)
{
    const QByteArray longValue(70000, 'x');
    const QByteArray bytes = "\xef\xbb\xbf[A]bom\r\n" // the mark stays part of the first line
                             "[AB]2\r"
                             "[A]1=2]3\r\r\n"
                             "[A]second\n"
                             "[E]\r\n"
                             "[\xc9t\xe9;POSTE]\x80 \x81\r\n"
                             "[L]"
        + longValue + "\r\n[Z]last";
    const PreferenceValues values = PreferenceValues::fromBytes(bytes);
    const struct {
        const char16_t* key;
        std::optional<QString> value;
    } cases[] = {
        { u"[A]", QStringLiteral("second") }, // a CR alone ends no line: "[A]1" is inside "[AB]"
        { u"[AB]", QStringLiteral("2\r[A]1=2]3\r") },
        { u"[A", QStringLiteral("B]2\r[A]1=2]3\r") },
        { u"[E]", QString() },
        { u"[Été;POSTE]", QString::fromUtf16(u"€ \u0081") },
        { u"[L]", QString::fromLatin1(longValue) },
        { u"[Z]", QStringLiteral("last") },
        { u"[B]", std::nullopt },
    };
    for (const auto& c : cases) {
        const QString key = QString::fromUtf16(c.key);
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(values.find(key), c.value);
    }
    EXPECT_EQ(values.lines().size(), 7);
    EXPECT_EQ(values.lines().first(), QString::fromUtf16(u"ï»¿[A]bom"));
    EXPECT_EQ(values.lines().at(3), QStringLiteral("[E]"));
    // Written back with CR LF ends, every byte as read.
    EXPECT_EQ(PreferenceValues::fromBytes(values.toBytes()).lines(), values.lines());
}

} // namespace
