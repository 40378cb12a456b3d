// Francs and euros at the fixed rate: the quotient is rounded once, to the cent, so that an amount
// and its opposite convert to opposite figures and a balance posted in francs comes back to zero.
#include "receivables/Currencies.h"
#include "receivables/ReceivablesRules.h"

#include "ReceivablesFixture.h"

#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::DateSerial;
using fotest::cur;

namespace {

struct FrancCase {
    const char* francs;
    const char* euros;
};

// 24.5 F is 3.7350009 EUR and 42.67 F is 6.5049996 EUR: cut to ten-thousandths first, both
// would land on a false half cent.
const FrancCase kFrancCases[] = {
    { "100", "15.24" },
    { "30", "4.57" },
    { "5.5", "0.84" },
    { "24.5", "3.74" },
    { "42.67", "6.5" },
};

TEST(FrancEuroRoundingTest, FrancsConvertToTheNearestCentWhateverTheSign)
{
    const ReceivablesServices services;
    for (const FrancCase& c : kFrancCases) {
        SCOPED_TRACE(c.francs);
        EXPECT_EQ(services.ConvertAmount(cur(c.francs), DateSerial(2026, 3, 2), QStringLiteral("F"), QStringLiteral("E"), 2),
            cur(c.euros));
        EXPECT_EQ(services.ConvertAmount(-cur(c.francs), DateSerial(2026, 3, 2), QStringLiteral("F"), QStringLiteral("E"), 2),
            -cur(c.euros));
        EXPECT_EQ(ApplyConversionFactor(cur(c.francs), FrancsPerEuro, true, 2), cur(c.euros));
        EXPECT_EQ(ApplyConversionFactor(-cur(c.francs), FrancsPerEuro, true, 2), -cur(c.euros));
    }
}

// A due date of -30 F, then 5.5 F of interest (given back whole and taken again), then deleted:
// what was posted in euros adds up to nothing.
TEST(FrancEuroRoundingTest, ADueDateInFrancsWithInterestDeletedLeavesNoCent)
{
    const ReceivablesServices services;
    const auto euros = [&](const char* francs) {
        return services.ConvertAmount(cur(francs), DateSerial(2026, 3, 2), QStringLiteral("F"), QStringLiteral("E"), 2);
    };
    EXPECT_EQ(euros("-30") + euros("30") + euros("-24.5") + euros("24.5"), cur("0"));
    EXPECT_EQ(euros("-24.5"), cur("-3.74"));
}

} // namespace
