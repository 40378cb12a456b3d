// Task entries: fixed widths, slot letters, parsing and conflict patterns.
#include "core/stations/TaskEntry.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace fo::core;

TEST(TaskEntry, FieldsArePaddedOrCutToTheirWidths)
{
    // The company is padded or cut to 8 bytes and the task to 21, then one letter follows: 8 + 21
    // + 1 = 30.
    EXPECT_EQ(MakeTaskEntry("ACME", "X 3", 'A'), QByteArray("ACME    X 3                  A"));
    const QByteArray longTask = MakeTaskEntry("SOCIETE12", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 'B');
    // "SOCIETE12" is cut to "SOCIETE1", and the alphabet is cut to its first 21 letters, "A" to
    // "U".
    EXPECT_EQ(longTask, QByteArray("SOCIETE1ABCDEFGHIJKLMNOPQRSTUB"));
    EXPECT_EQ(longTask.size(), 30);
    // Windows-1252: one byte per accented character, so the width stays 30.
    EXPECT_EQ(MakeTaskEntry(QStringLiteral("SOCIÉTÉ"), "-1", 'C').size(), 30);
}

TEST(TaskEntry, SlotLetters)
{
    EXPECT_EQ(SlotLetter(1), 'A');
    EXPECT_EQ(SlotLetter(26), 'Z');
    EXPECT_EQ(SlotFromLetter('A'), 1);
    EXPECT_EQ(SlotFromLetter('B'), 2);
    // A blank or NUL letter maps to 0, which means no slot.
    EXPECT_EQ(SlotFromLetter(' '), 0);
    EXPECT_EQ(SlotFromLetter('\0'), 0);
}

TEST(TaskEntry, FreeEntriesAreAllBlankOrAllZero)
{
    EXPECT_TRUE(IsFreeTaskEntry(QByteArray(30, ' ')));
    EXPECT_TRUE(IsFreeTaskEntry(QByteArray(30, '\0')));
    QByteArray mixed(30, ' ');
    // A single NUL among blanks makes the entry neither all blank nor all zero.
    mixed[3] = '\0';
    EXPECT_FALSE(IsFreeTaskEntry(mixed));
    EXPECT_FALSE(IsFreeTaskEntry(MakeTaskEntry("ACME", "1", 'A')));
}

TEST(TaskEntry, SplitTrimsAndUpperCasesTheTask)
{
    const TaskEntryParts parts = SplitTaskEntry("ACME    13=abc               C");
    // The company keeps its padding, while the task is trimmed and upper-cased.
    EXPECT_EQ(parts.company, QStringLiteral("ACME    "));
    EXPECT_EQ(parts.task, QStringLiteral("13=ABC"));
    EXPECT_EQ(parts.letter, 'C');
}

struct PatternCase {
    const char* name;
    const char* patterns;
    const char* entry; // an entry of another station
    bool conflicts;
};

class ConflictPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ConflictPatterns, MatchAsTheRightsChecksExpect)
{
    const PatternCase& c = GetParam();
    // Every case is checked against a new entry of ACME for task "X 3" in slot A.
    const QByteArray newEntry = MakeTaskEntry("ACME", "X 3", 'A');
    // The patterns are a tab-separated list. The cases show that both "*" and "{" match only
    // entries of the new entry's company, and "*" only its exact task.
    const auto prefixes = BuildConflictPrefixes(QString::fromUtf8(c.patterns), newEntry);
    EXPECT_EQ(MatchesConflict(QByteArray(c.entry), prefixes), c.conflicts) << c.name;
}

// clang-format off
const PatternCase patternCases[] = {
    {"StarSameTask",          "*",        "ACME    X 3                  B", true},
    {"StarOtherTask",         "*",        "ACME    X 31                 B", false},
    {"StarOtherCompany",      "*",        "OTHER   X 3                  B", false},
    {"ExclusiveAny",          "X ",       "ACME    X 56                 B", true},
    {"ExclusiveNotPlain",     "X ",       "ACME    56                   B", false},
    {"BraceAlone",            "{",        "ACME    13=5                 B", true},
    {"BraceAloneOtherCompany","{",        "OTHER   13=5                 B", false},
    {"BracePrefix",           "{13=",     "ACME    13=5                 B", true},
    {"BracePrefixMiss",       "{14=",     "ACME    13=5                 B", false},
    {"ExactTask",             "-1",       "ACME    -1                   B", true},
    {"ExactNotPrefix",        "13=5",     "ACME    13=55                B", false},
    {"TabList",               "13=5\t14=5","ACME    14=5                 B", true},
    {"NoPatterns",            "",         "ACME    X 3                  B", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(TaskEntry, ConflictPatterns, ::testing::ValuesIn(patternCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskEntry, AtMostFiftyPrefixes)
{
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QString::number(i);
    // Sixty patterns give only fifty prefixes, and the rest are dropped.
    EXPECT_EQ(BuildConflictPrefixes(many.join('\t'), MakeTaskEntry("ACME", "1", 'A')).size(), 50u);
}
