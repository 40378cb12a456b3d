// Remittance kinds of the menus, bank-communication root types, and the Remise table's index.
#include "remittance/RemittanceWindows.h"

#include "platform/dao/StructureReader.h"

#include <gtest/gtest.h>

using namespace fo::remittance;

namespace {

// Each mode and kind pair is checked with IsRemittanceKind. An empty kind is accepted for B, P and
// V but refused for E and R, and an empty mode is refused. A failure names the pair.
TEST(RemittanceWindowsTest, KindsOfferedByTheMenus)
{
    struct Case {
        const char* mode;
        const char* kind;
        bool valid;
    } cases[] = {
        {"E", "F", true}, {"E", "E", true}, {"E", "", false}, {"B", "", true}, {"B", "S", false},
        {"C", "H", true}, {"C", "S", true}, {"C", "E", false}, {"L", "E", true}, {"L", "V", true},
        {"L", "F", true}, {"L", "C", true}, {"L", "D", true}, {"L", "H", false}, {"P", "", true},
        {"T", "E", true}, {"T", "C", true}, {"T", "V", false}, {"V", "", true}, {"R", "", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRemittanceKind(c.mode, c.kind), c.valid) << c.mode << "/" << c.kind;
}

// Only the four exact eight-character strings pass. Wrong spacing, lower case, a trailing blank, a
// swapped length or an empty string are refused.
TEST(RemittanceWindowsTest, RootTypes)
{
    for (const char* ok : {"R   0120", "R   0240", "A   0160", "A   0240"})
        EXPECT_TRUE(IsAcceptedRootType(ok)) << ok;
    for (const char* refused : {"R   0160", "A   0120", "R 0120", "r   0120", "R   0120 ", ""})
        EXPECT_FALSE(IsAcceptedRootType(refused)) << refused;
}

// Reads the reference structure from the source tree. The Remise table must have
// RemittanceNumberIndex with exactly one field, Numero; found guards against the index being
// absent, which the loop alone would not report.
TEST(RemittanceWindowsTest, ReferenceStructureIndexesRemittancesByNumber)
{
    const QString folder = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    auto s = fo::dao::StructureReader::readFiles(
        {folder + "Vestrel.struct", folder + "fragments/Vestrel-business.struct"}, &error);
    ASSERT_TRUE(s) << error.toStdString();
    const fo::dao::TableDef* remise = s->table(RemittanceTable);
    ASSERT_NE(remise, nullptr);
    bool found = false;
    for (const auto& index : remise->Indexes)
        if (index.Name == RemittanceNumberIndex) {
            found = true;
            ASSERT_EQ(index.Fields.size(), 1u);
            EXPECT_EQ(index.Fields[0].Name, QString("Numero"));
        }
    EXPECT_TRUE(found);
}

} // namespace
