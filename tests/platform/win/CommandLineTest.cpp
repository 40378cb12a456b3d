// Command-line switches and their values.
#include "platform/win/CommandLine.h"

#include <gtest/gtest.h>

using namespace fo::win;

namespace {

// One table row: the whole line, the switch asked for (ending in ':' when it takes a value) and
// the expected value.
struct SwitchCase {
    const char* name;
    const char* line;
    const char* switchName;
    const char* expected; // nullptr: absent
};

// The rows fix the splitting. A value runs past blanks until a blank followed by '/', and a switch
// glued on can end it ("/DerSoc:ACME/UTIMOT:"). "/UT:" inside a path does not end the path. Switch
// names match in any case, while values keep theirs and are trimmed. The first occurrence wins, a
// tab counts as a blank, and "/UT:" does not match "/UTIMOT:".
const SwitchCase kCases[] = {
    {"PathWithBlanks", "/CH:/srv/my data/ACME /DEBUG", "/CH:", "/srv/my data/ACME"},
    {"PathThenIdentifier", "/CH:/mnt/serveur/qel /UT:poste1", "/CH:", "/mnt/serveur/qel"},
    {"IdentifierKeepsItsCase", "/CH:/mnt/serveur/qel /UT:poste1", "/UT:", "poste1"},
    {"SwitchNameAnyCase", "/ch:/srv/a /dersoc:ACME", "/DERSOC:", "ACME"},
    {"ValueTrimmed", "/DERSOC:  ACME   /DEBUG", "/DERSOC:", "ACME"},
    {"UserAndPassword", "/DERSOC:ACME /UTIMOT:Jean:Mot de passe", "/UTIMOT:", "Jean:Mot de passe"},
    {"GluedSwitchEndsValue", "/DerSoc:ACME/UTIMOT:JEAN:PW", "/DERSOC:", "ACME"},
    {"GluedSwitchHasValue", "/DerSoc:ACME/UTIMOT:JEAN:PW", "/UTIMOT:", "JEAN:PW"},
    {"UtIsNotUtimot", "/UTIMOT:JEAN:PW", "/UT:", nullptr},
    {"EmptyValue", "/CH: /DEBUG", "/CH:", ""},
    {"AtEnd", "/DEBUG /CH:/srv/data/", "/CH:", "/srv/data/"},
    {"Absent", "/DEBUG", "/CH:", nullptr},
    {"TextBeforeSwitches", "ignored /UT:PC2", "/UT:", "PC2"},
    {"FirstOccurrenceWins", "/UT:A /UT:B", "/UT:", "A"},
    {"TabIsABlank", "/DEBUG\t/UT:X", "/UT:", "X"},
    {"PathHoldingASwitchName", "/CH:/srv/UT:2024/ACME /DEBUG", "/CH:", "/srv/UT:2024/ACME"},
};

class CommandLineValue : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CommandLineValue, Splits)
{
    const SwitchCase& c = GetParam();
    const auto v = CommandLine(QString::fromUtf8(c.line)).value(QString::fromUtf8(c.switchName));
    // A null expected means the switch must be absent; if one is found, its value is shown in the
    // failure message.
    if (!c.expected) {
        EXPECT_FALSE(v.has_value()) << v.value_or(QString()).toStdString();
    } else {
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, QString::fromUtf8(c.expected));
    }
}

// Names each generated test after its row, so failures are reported per case.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineValue, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, Flags)
{
    // has matches a switch standing alone or in its valued form, so "/DERSOC" is found in
    // "/DerSoc:ACME". It does not match a longer word ("/DEBUGX") or text inside another switch's
    // value.
    const CommandLine line(QStringLiteral("/debug /DerSoc:ACME /CH:/srv/DEBUG/x"));
    EXPECT_TRUE(line.has(QStringLiteral("/DEBUG")));
    EXPECT_TRUE(line.has(QStringLiteral("/DERSOC"))); // the valued form counts, as in the original
    EXPECT_TRUE(line.has(QStringLiteral("/DERSOC:")));
    EXPECT_FALSE(line.has(QStringLiteral("/UT:")));
    EXPECT_FALSE(CommandLine(QStringLiteral("/CH:/srv/DEBUG")).has(QStringLiteral("/DEBUG"))); // inside a value
    EXPECT_FALSE(CommandLine(QStringLiteral("/DEBUGX")).has(QStringLiteral("/DEBUG")));
    EXPECT_TRUE(CommandLine(QStringLiteral("/DERSOC")).has(QStringLiteral("/DERSOC")));
    // A bare "/DERSOC" counts for has but gives no value for "/DERSOC:".
    EXPECT_FALSE(CommandLine(QStringLiteral("/DERSOC")).value(QStringLiteral("/DERSOC:")).has_value());
}

TEST(CommandLine, FromArgumentsAndEmptiness)
{
    // fromArguments keeps each argument whole. A blank followed by '/' inside one argument does
    // not end its value, yet a switch glued inside an argument still splits off. An argument with
    // no switch is joined to the value before it with one blank.
    const CommandLine line = CommandLine::fromArguments(
        {QStringLiteral("/CH:/srv/my data/ACME"), QStringLiteral("/UTIMOT:JEAN:PW")});
    EXPECT_EQ(line.value(QStringLiteral("/CH:")).value_or(QString()), QStringLiteral("/srv/my data/ACME"));
    EXPECT_EQ(line.value(QStringLiteral("/UTIMOT:")).value_or(QString()), QStringLiteral("JEAN:PW"));
    // One argument is one value, even with a blank followed by "/" inside; a bare word continues
    // the value before it.
    const CommandLine quoted = CommandLine::fromArguments(
        {QStringLiteral("/CH:/srv/Compta /2024"), QStringLiteral("/DEBUG"), QStringLiteral("/DERSOC:ACME/UT:PC1")});
    EXPECT_EQ(quoted.value(QStringLiteral("/CH:")).value_or(QString()), QStringLiteral("/srv/Compta /2024"));
    EXPECT_TRUE(quoted.has(QStringLiteral("/DEBUG")));
    EXPECT_EQ(quoted.value(QStringLiteral("/DERSOC:")).value_or(QString()), QStringLiteral("ACME"));
    EXPECT_EQ(quoted.value(QStringLiteral("/UT:")).value_or(QString()), QStringLiteral("PC1"));
    const CommandLine split = CommandLine::fromArguments({QStringLiteral("/CH:/srv/my"), QStringLiteral("data")});
    EXPECT_EQ(split.value(QStringLiteral("/CH:")).value_or(QString()), QStringLiteral("/srv/my data"));
    // A line counts as empty when it holds nothing but blanks: a default line, no arguments and "
    // " are all empty.
    EXPECT_TRUE(CommandLine().isEmpty());
    EXPECT_TRUE(CommandLine::fromArguments({}).isEmpty());
    EXPECT_TRUE(CommandLine(QStringLiteral("   ")).isEmpty());
    EXPECT_FALSE(CommandLine(QStringLiteral("x")).isEmpty());
}

} // namespace
