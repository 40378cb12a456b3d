// The table of the family's applications: codes, letters, titles and database files.
#include "link/SourceApplications.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace fo::link;

namespace {

// Codes are matched whatever their case but in full: "OSTRAL2" is not "OSTRAL", and an empty or
// unknown code gives an empty letter. Several codes can share a letter, as KRALDEA and KRALDEB
// both give "C".
TEST(SourceApplications, CodesGiveLettersWhateverTheirCase)
{
    const struct {
        const char* code;
        const char* letter;
    } cases[] = {
        { "KRALDEA", "C" }, { "kraldea", "C" }, { "KRALDEB", "C" }, { "NOVARK", "G" }, { "Novark8", "G" },
        { "SABELLE", "T" }, { "MORLAINE", "P" }, { "OSTRAL", "E" }, { "MORLTEV", "O" }, { "VASK", "A" },
        { "SELVIR", "L" }, { "SELVOT", "M" }, { "SELVUM", "U" }, { "SELVYC", "Y" }, { "SELVEN", "N" },
        { "PRAVELX", "R" }, { "", "" }, { "XYZ", "" }, { "OSTRAL2", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceAppLetter(c.code), QString(c.letter)) << c.code;
}

TEST(SourceApplications, TitlesCodesAndFiles)
{
    // Letters are matched whatever their case. "o" has no title of the first kind but has one when
    // the second argument is true, and an unknown letter has neither.
    EXPECT_EQ(SourceAppTitle("C"), "KRALDEB");
    EXPECT_EQ(SourceAppTitle("g"), "NOVARK8");
    EXPECT_EQ(SourceAppTitle("o"), "");
    EXPECT_EQ(SourceAppTitle("o", true), "Morlaine Comptoir");
    EXPECT_EQ(SourceAppTitle("E", true), "Morlaine Ovardin");
    EXPECT_EQ(SourceAppTitle("Z", true), "");
    // "S" has no database file of its own, and "P" and "O" share one.
    EXPECT_EQ(SourceAppDatabase("S"), "");
    EXPECT_EQ(SourceAppDatabase("Z"), "");
    EXPECT_EQ(SourceAppDatabase("P"), SourceAppDatabase("o"));

    // The cash desk's code is its own, and every file but the shared one differs.
    const QString cashDesk = SourceAppTitle("S");
    EXPECT_FALSE(cashDesk.isEmpty());
    EXPECT_EQ(SourceAppLetter(cashDesk), "S");
    QSet<QString> files;
    // The twelve letters with a file of their own each give a distinct upper-case ".MDB" name; "O"
    // is left out because it shares the file of "P".
    for (const char* letter : { "C", "G", "T", "P", "E", "A", "L", "M", "U", "Y", "N", "R" }) {
        const QString file = SourceAppDatabase(letter);
        EXPECT_TRUE(file.endsWith(".MDB")) << letter;
        EXPECT_EQ(file, file.toUpper()) << letter;
        EXPECT_FALSE(files.contains(file)) << letter;
        files.insert(file);
    }
}

TEST(SourceApplications, HandlesAreSharedByGroups)
{
    const struct {
        const char* letter;
        const char* handle;
    } cases[] = { { "C", "C" }, { "S", "G" }, { "L", "G" }, { "N", "G" }, { "O", "P" }, { "E", "E" }, { "R", "R" },
        { "Z", "" } };
    for (const auto& c : cases)
        EXPECT_EQ(SourceAppHandleLetter(c.letter), QString(c.handle)) << c.letter;
}

} // namespace
