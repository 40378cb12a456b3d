// Number, rounding, SQL text and two-digit-year helpers on the values the windows hand them.
#include "core/data/ValueHelpers.h"
#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>

using namespace fo::core;
using fo::vb::Currency;
using fo::vb::Variant;

// The offset the test name mentions matters for 2.675 and 1.005, which binary doubles hold
// slightly below the written digits; the table still expects 2.68 and 1.01. Negative midpoints go
// towards positive infinity, so -2.345 to two decimals gives -2.34, not -2.35.
TEST(RoundDecimals, HalfUpWithTheOffsetAndDownwardForNegatives)
{
    struct Case {
        const char* name;
        double value;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        { "binary 2.675 still rounds up", 2.675, 2, 2.68 },
        { "binary 1.005 still rounds up", 1.005, 2, 1.01 },
        { "negative midpoint goes down", -1.3, 0, -1 },
        { "negative below midpoint", -12.344, 2, -12.34 },
        { "negative exact stays", -2.00, 2, -2.00 },
        { "negative exact midpoint rounds up", -2.345, 2, -2.34 },
        { "no decimals", 2.5, 0, 3 },
        { "four decimals", 1.23455, 4, 1.2346 },
        { "six decimals computed", 1.0000005, 6, 1.000001 },
    };
    // EXPECT rather than ASSERT, so every case runs and each failure carries its name.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundDecimals(c.value, c.decimals), c.expected) << c.name;
}

// Each of the nine amounts is rounded to 0, 1, 2 and 3 decimals, 36 comparisons in all, so the
// Currency form must agree with the double form even at midpoints such as -0,005 and 99999,995.
TEST(RoundDecimals, CurrencyOverloadMatchesTheDoubleFormOnAmounts)
{
    const char* amounts[] = { "2,675", "1,005", "-1,3", "-12,344", "-2", "-2,345", "0,0049", "-0,005", "99999,995" };
    for (const char* text : amounts) {
        const Currency amount = *Currency::parse(QString::fromUtf8(text));
        for (int n = 0; n <= 3; ++n)
            EXPECT_DOUBLE_EQ(RoundDecimals(amount, n).toDouble(), RoundDecimals(amount.toDouble(), n))
                << text << " to " << n;
    }
}

TEST(NumericValue, ConvertsThenReadsTheTextThenGivesZero)
{
    EXPECT_EQ(NumericValue(Variant("1234,5")), 1234.5);
    // A space between digit groups is skipped rather than ending the number.
    EXPECT_EQ(NumericValue(Variant("1 234,5")), 1234.5);
    // Reading stops at the first letter and keeps the 12 before it.
    EXPECT_EQ(NumericValue(Variant("12abc")), 12);
    EXPECT_EQ(NumericValue(Variant("abc")), 0);
    EXPECT_EQ(NumericValue(Variant::null()), 0);
    EXPECT_EQ(NumericValue(Variant()), 0);
    EXPECT_EQ(NumericValue(Variant(*Currency::parse(u"-12,34"))), -12.34);
    // True converts to -1, the Basic value of true, not to 1.
    EXPECT_EQ(NumericValue(Variant(true)), -1);
}

TEST(CurrencyValue, ExactWhereTheRuntimeConvertsThenLikeNumericValue)
{
    // Fifteen significant digits and more: a double would lose the last cent.
    EXPECT_EQ(CurrencyValue(Variant("922337203685,4775")), *Currency::parse(u"922337203685,4775"));
    EXPECT_EQ(CurrencyValue(Variant(*Currency::parse(u"-12,34"))), *Currency::parse(u"-12,34"));
    EXPECT_EQ(CurrencyValue(Variant(qint32(150))), Currency::fromUnits(150));
    // Text with trailing letters falls back to its leading number, as NumericValue does.
    EXPECT_EQ(CurrencyValue(Variant("12abc")), Currency::fromUnits(12));
    EXPECT_EQ(CurrencyValue(Variant("abc")), Currency());
    EXPECT_EQ(CurrencyValue(Variant::null()), Currency());
}

// The comma becomes a point, and text that is not a number gives "0" rather than an empty string.
// For "1;DROP" only the leading 1 is returned.
TEST(NumberForSql, DecimalPointForSql)
{
    EXPECT_EQ(NumberForSql(Variant("1234,5")), "1234.5");
    EXPECT_EQ(NumberForSql(Variant(-0.25)), "-0.25");
    EXPECT_EQ(NumberForSql(Variant(int32_t(42))), "42");
    EXPECT_EQ(NumberForSql(Variant("n'importe quoi")), "0");
    EXPECT_EQ(NumberForSql(Variant("1;DROP")), "1");
}

// Two-digit years land in the hundred years from fifty before the clock's year to forty-nine after
// it: in 2026 that is 1976 to 2075, so 75 gives 2075 and 76 gives 1976; in 2060 it is 2010 to
// 2109, so 09 gives 2109. Dates and four-digit years are kept, and an impossible day or a plain
// number gives null.
TEST(FixDateCentury, TwoDigitYearsInTheWindowOfTodayAndDatesKeptWhole)
{
    using fo::vb::DateSerial;
    struct Case {
        const char* name;
        int today; // year of the clock
        Variant value;
        Variant expected;
    };
    const Case cases[] = {
        { "date in 1915 kept", 2026, Variant(DateSerial(1915, 6, 1)), Variant(DateSerial(1915, 6, 1)) },
        { "date in 2045 kept", 2026, Variant(DateSerial(2045, 6, 1)), Variant(DateSerial(2045, 6, 1)) },
        { "date in 2080 kept", 2026, Variant(DateSerial(2080, 6, 1)), Variant(DateSerial(2080, 6, 1)) },
        { "31/12/1999 unchanged", 2026, Variant(DateSerial(1999, 12, 31)), Variant(DateSerial(1999, 12, 31)) },
        { "typed 29/02/00", 2026, Variant("29/02/00"), Variant(DateSerial(2000, 2, 29)) },
        { "typed 30 in 2026", 2026, Variant("31/01/30"), Variant(DateSerial(2030, 1, 31)) },
        { "typed 75: last of the window", 2026, Variant("15/03/75"), Variant(DateSerial(2075, 3, 15)) },
        { "typed 76: first of the window", 2026, Variant("15/03/76"), Variant(DateSerial(1976, 3, 15)) },
        { "typed 99 in 2026", 2026, Variant("31/12/99"), Variant(DateSerial(1999, 12, 31)) },
        { "typed 50 in 2001", 2001, Variant("15/03/50"), Variant(DateSerial(2050, 3, 15)) },
        { "typed 51 in 2001", 2001, Variant("15/03/51"), Variant(DateSerial(1951, 3, 15)) },
        { "typed 09 in 2060", 2060, Variant("15/03/09"), Variant(DateSerial(2109, 3, 15)) },
        { "typed four-digit 1915 kept", 2026, Variant("15/03/1915"), Variant(DateSerial(1915, 3, 15)) },
        { "typed four-digit 2095 kept", 2026, Variant("15/03/2095"), Variant(DateSerial(2095, 3, 15)) },
        { "not a date", 2026, Variant("31/02/03"), Variant::null() },
        { "a number is no date", 2026, Variant(int32_t(12)), Variant::null() },
        { "null", 2026, Variant::null(), Variant::null() },
    };
    // The clock is fixed on 15 December of each case's year and installed only for this iteration,
    // so the window moves with c.today and the real date never matters.
    for (const Case& c : cases) {
        fo::vb::FakeClock clock(QDateTime(QDate(c.today, 12, 15), QTime(9, 0)));
        fo::vb::ScopedClock scoped(clock);
        EXPECT_TRUE(FixDateCentury(c.value).sameAs(c.expected))
            << c.name << ": " << FixDateCentury(c.value).toString().toStdString();
    }
}

// Only null, an empty Variant and the empty string count as blank; a single space and the number 0
// do not. NullToText turns null into the empty string and leaves other values as they are.
TEST(BlankHelpers, BlankAndNullToText)
{
    EXPECT_TRUE(IsBlank(Variant::null()));
    EXPECT_TRUE(IsBlank(Variant()));
    EXPECT_TRUE(IsBlank(Variant("")));
    EXPECT_FALSE(IsBlank(Variant(" ")));
    EXPECT_FALSE(IsBlank(Variant(int32_t(0))));
    EXPECT_TRUE(NullToText(Variant::null()).sameAs(Variant("")));
    EXPECT_TRUE(NullToText(Variant(int32_t(5))).sameAs(Variant(int32_t(5))));
}
