// The account widened from a root, as a table of cases.
#include "transfer/AccountNumber.h"

#include <gtest/gtest.h>

namespace {

// The rows fix the edges: an empty or blank code and an empty prefix give an empty number, an
// empty root still gives nine characters, and a code shorter than its prefix gives the root padded
// with zeros to nine.
TEST(ConvertAccountNumberTest, Table)
{
    struct Case {
        const char* name;
        const char* root;
        const char* code;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"zeros between root and rest", "4117", "411000123", "411", "411700123"},
        {"exactly nine", "4117", "41112345", "411", "411712345"},
        {"rest of six or more cut to five", "4117", "411123456", "411", "411712345"},
        {"rest of five fills nine", "4117", "41199999", "411", "411799999"},
        {"short rest", "41", "4110007", "411", "410000007"},
        {"all zeros after the prefix", "4117", "411000000", "411", "411700000"},
        {"prefix dropped by length, not compared", "4117", "401000123", "411", "411700123"},
        {"root too long for the rest", "41170001", "41100123", "411", "411700010"},
        {"root longer than nine", "4117000123", "411123", "411", "411700012"},
        {"empty code", "4117", "", "411", ""},
        {"blank code", "4117", "   ", "411", ""},
        {"empty prefix", "4117", "411000123", "", ""},
        {"empty root", "", "411000123", "411", "000000123"},
        {"code shorter than the prefix", "4117", "41", "411", "411700000"},
    };
    // Each row's name goes into the failure message, so a failing row names itself while the loop
    // goes on to the others.
    for (const Case& c : cases)
        EXPECT_EQ(fo::transfer::ConvertAccountNumber(c.root, c.code, c.prefix), QString(c.expected)) << c.name;
}

} // namespace
