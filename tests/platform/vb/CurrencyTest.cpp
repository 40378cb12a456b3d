// Exact money: sums, roundings into Currency, overflow.
#include "VbPrinters.h"

#include "platform/vb/RuntimeError.h"

#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::vb;

namespace {

using fotest::money;

using fotest::errorOf;

} // namespace

// Currency sums are exact, so 0,1 + 0,2 - 0,3 is zero, and 100000 additions of 0,01 give exactly
// 1000 units. A default-constructed Currency must start at zero for that total to hold.
TEST(Currency, SumsAreExact)
{
    EXPECT_TRUE((money("0,1") + money("0,2") - money("0,3")).isZero());
    EXPECT_EQ(money("60,10") + money("40,20") - money("100,30"), Currency::zero());
    Currency total;
    for (int i = 0; i < 100000; ++i)
        total += money("0,01");
    EXPECT_EQ(total, Currency::fromUnits(1000));
    // toFixed(2) keeps two decimals even when they are zero, written with the French comma.
    EXPECT_EQ(total.toFixed(2), QStringLiteral("1000,00"));
}

// fromDouble rounds to the fourth decimal with ties to even: 0.00005 gives 0, 0.00015 gives 2, and
// 0.00025 also gives the even 2. Values with no exact double, such as 0.1 and 0.145, still land on
// their decimal raw.
TEST(Currency, FromDoubleRoundsHalfEvenOnFourthDecimal)
{
    struct Case {
        double value;
        int64_t raw;
    } cases[] = {
        {2.5, 25000},        {0.1, 1000},          {0.00005, 0},        {0.00015, 2},
        {0.00025, 2},        {-0.00015, -2},       {1.23456, 12346},    {0.145, 1450},
        {123456.78, 1234567800}, {-2.5, -25000},   {922337203685477.0, 9223372036854770000},
    };
    // The largest case, raw 9223372036854770000, still fits below the int64 maximum
    // 9223372036854775807.
    for (const Case& c : cases)
        EXPECT_EQ(Currency::fromDouble(c.value).raw(), c.raw) << c.value;
}

// parse takes a comma or a point decimal and blank or no-break-space groups, and rounds half-even
// beyond four decimals. It returns nullopt for empty text, repeated separators, a blank after the
// decimal, letters, or a value too large for the range.
TEST(Currency, ParseAcceptsFrenchAndPointForms)
{
    struct Case {
        const char* text;
        std::optional<int64_t> raw;
    } cases[] = {
        {"1 234,56", 12345600}, {"1234.56", 12345600}, {"-12,5", -125000}, {" 7 ", 70000},
        {"1\u00a0000,00", 10000000}, {"0,00005", 0}, {"0,00015", 2}, {"", std::nullopt},
        {"12,3,4", std::nullopt}, {"abc", std::nullopt}, {"1,2 3", std::nullopt},
        {"99999999999999999", std::nullopt},
    };
    // ASSERT_EQ ends the test if presence differs, so *c.raw is read only when the case expects a
    // value.
    for (const Case& c : cases) {
        const auto parsed = Currency::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.raw.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->raw(), *c.raw) << c.text;
        }
    }
}

// toString writes like CStr: trailing zeros are dropped, there are no group separators and at most
// four decimals; min prints in full as -922337203685477,5808.
TEST(Currency, ToStringAsCStr)
{
    EXPECT_EQ(money("12,50").toString(), QStringLiteral("12,5"));
    EXPECT_EQ(money("3").toString(), QStringLiteral("3"));
    EXPECT_EQ(money("-0,01").toString(), QStringLiteral("-0,01"));
    EXPECT_EQ(money("1234567,1234").toString(), QStringLiteral("1234567,1234"));
    EXPECT_EQ(Currency::min().toString(), QStringLiteral("-922337203685477,5808"));
}

// Any result beyond the range raises error 6 instead of wrapping. -min has no positive counterpart
// because max ends in 5807. Division by zero raises error 11.
TEST(Currency, OverflowRaisesSixNeverWraps)
{
    EXPECT_EQ(errorOf([] { return Currency::max() + Currency::fromRaw(1); }), 6);
    EXPECT_EQ(errorOf([] { return Currency::min() - Currency::fromRaw(1); }), 6);
    EXPECT_EQ(errorOf([] { return -Currency::min(); }), 6);
    EXPECT_EQ(errorOf([] { return Currency::max() * int64_t(2); }), 6);
    EXPECT_EQ(errorOf([] { return Currency::max() * 1.5; }), 6);
    EXPECT_EQ(errorOf([] { return Currency::fromDouble(1e16); }), 6);
    EXPECT_EQ(errorOf([] { return Currency::fromUnits(int64_t(1) << 60); }), 6);
    EXPECT_EQ(errorOf([] { return money("1") / 0.0; }), 11);
}

// Products and quotients with a double rate are rounded once to ten-thousandths with ties to even:
// 0,0007 × 0,5 = 0,00035 gives 0,0004, and 10 / 3 = 3,33333… gives 3,3333, symmetrical for -10.
TEST(Currency, RateProductsRoundHalfEvenIntoTenThousandths)
{
    // 100,00 × 19,6 % = 19,60 exactly; 0,0005 × 0,5 = 0,00025 -> 0,0002 (even)
    EXPECT_EQ(money("100") * 0.196, money("19,6"));
    EXPECT_EQ(money("0,0005") * 0.5, money("0,0002"));
    EXPECT_EQ(money("0,0007") * 0.5, money("0,0004"));
    EXPECT_EQ(money("1000") * 6.55957, money("6559,57"));
    EXPECT_EQ(money("100") / 6.55957, money("15,2449"));
    EXPECT_EQ(money("10") / 3.0, money("3,3333"));
    EXPECT_EQ(money("-10") / 3.0, money("-3,3333"));
    EXPECT_EQ(money("12,34") * int64_t(3), money("37,02"));
}

// round(n) sends ties away from zero, unlike fromDouble, so 2,345 gives 2,35 and -2,345 gives
// -2,35; 2,3449 stays below the tie and gives 2,34.
TEST(Currency, RoundIsHalfAwayFromZero)
{
    EXPECT_EQ(money("2,345").round(2), money("2,35"));
    EXPECT_EQ(money("2,355").round(2), money("2,36"));
    EXPECT_EQ(money("-2,345").round(2), money("-2,35"));
    EXPECT_EQ(money("2,3449").round(2), money("2,34"));
    EXPECT_EQ(money("2,5").round(0), money("3"));
    EXPECT_EQ(money("1,23456").round(4), money("1,2346"));
}

// roundHalfUp sends ties toward plus infinity, so negative ties move up: -2,345 gives -2,34, -0,5
// gives 0 and -1,5 gives -1, while -2,3451 is past the tie and gives -2,35.
TEST(Currency, RoundHalfUpTiesTowardPlusInfinity)
{
    struct Case {
        const char* value;
        int decimals;
        const char* expected;
    } cases[] = {
        {"2,345", 2, "2,35"}, {"-2,345", 2, "-2,34"}, {"-2,3451", 2, "-2,35"}, {"2,3449", 2, "2,34"},
        {"-0,5", 0, "0"},     {"0,5", 0, "1"},        {"-1,5", 0, "-1"},      {"1,2345", 4, "1,2345"},
        {"-0,0049", 2, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(money(c.value).roundHalfUp(c.decimals), money(c.expected)) << c.value;
}

// Converted at a rate and rounded once from the exact result: never through ten-thousandths, where
// 24,50 / 6,55957 = 3,7350009 would become a half cent.
TEST(Currency, ScaledHalfUpRoundsTheExactResultOnce)
{
    // divide chooses division or multiplication by rate; decimals is the only place where rounding
    // happens.
    struct Case {
        const char* value;
        double rate;
        bool divide;
        int decimals;
        const char* expected;
    } cases[] = {
        {"24,5", 6.55957, true, 2, "3,74"},   {"-24,5", 6.55957, true, 2, "-3,74"},
        {"42,67", 6.55957, true, 2, "6,5"},   {"-42,67", 6.55957, true, 2, "-6,5"},
        {"100", 6.55957, true, 2, "15,24"},   {"15,24", 6.55957, false, 2, "99,97"},
        {"2,345", 1, false, 2, "2,35"},       {"-2,345", 1, false, 2, "-2,34"},
        {"3", 2, true, 0, "2"},               {"-3", 2, true, 0, "-1"},
        {"1,23456", 1, false, 4, "1,2346"},   {"10", 3, true, 9, "3,3333"},
        {"12,34", 0.8, true, 2, "15,43"},     {"-12,34", 0.8, true, 2, "-15,42"},
    };
    // -3 / 2 = -1,5 is a tie and goes up to -1. 12,34 / 0,8 = 15,425 gives 15,43, and its negative
    // gives -15,42. 10 / 3 asked at nine decimals still comes back as 3,3333, since Currency holds
    // four.
    for (const auto& c : cases)
        EXPECT_EQ(money(c.value).scaledHalfUp(c.rate, c.divide, c.decimals), money(c.expected))
            << c.value << (c.divide ? " / " : " * ") << c.rate;
    // Dividing by a rate of 0 raises RuntimeError.
    EXPECT_THROW(money("1").scaledHalfUp(0, true, 2), fo::vb::RuntimeError);
}
