// Conversions under the French settings: CDbl, CInt, CCur, CStr, CBool, Val, Str, IsNumeric.
#include "VbPrinters.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <gtest/gtest.h>
#include <cmath>
#include "support/TestValues.h"

using namespace fo::vb;

namespace {

using fotest::errorOf;

} // namespace

// CDbl is expected to read French text: a comma decimal, blank or no-break-space groups,
// surrounding blanks, a trailing euro sign, parentheses or a trailing minus for negatives, and hex
// and exponent forms, so "(5)" and "5-" both give -5.
TEST(Conversions, CDblReadsFrenchNumbers)
{
    // Each case pairs UTF-8 text with the exact double it must give, and EXPECT_EQ compares
    // exactly, so every expected value is a number a double holds without error, such as 1234.5 or
    // -12.25.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1 234,5", 1234.5}, {"1\u00a0234,5", 1234.5}, {"-12,25", -12.25}, {" 7 ", 7},
        {"12,50 €", 12.5},   {"(5)", -5},              {"5-", -5},         {"&HFF", 255},
        {"&HFFFF", -1},      {"1,5E+3", 1500},         {"+3", 3},
    };
    // fromUtf8 keeps the no-break space and the euro sign as single characters, so they reach CDbl
    // as they would be typed.
    for (const auto& c : cases)
        EXPECT_EQ(CDbl(Variant(QString::fromUtf8(c.text))), c.value) << c.text;
    // Each rejected text must raise error 13, not return 0. A point decimal is rejected under
    // these settings, and so are "1 2,3 4", with blanks after the comma, "12,5,3" and "--1".
    for (const char* bad : {"1.5", "", "abc", "12,5,3", "1 2,3 4", "E5", "--1"})
        EXPECT_EQ(errorOf([&] { return CDbl(Variant(bad)); }), 13) << bad;
    // Null and Empty differ: Null raises error 94 while Empty converts to 0, and True converts to
    // -1.
    EXPECT_EQ(errorOf([] { return CDbl(Variant::null()); }), 94);
    EXPECT_EQ(CDbl(Variant()), 0);
    EXPECT_EQ(CDbl(Variant(true)), -1);
}

// Halfway values go to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Text and
// Currency follow the same rule, and Currency::fromRaw(25000) is 2,5, so it gives 2.
TEST(Conversions, IntegerConversionsRoundHalfEven)
{
    // One table drives both CInt and CLng, so every expected value must fit the narrower range;
    // -32768.5 rounds to the even -32768, which is just inside it.
    struct Case {
        Variant value;
        int expected;
    } cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {"2,5", 2}, {"1 000,5", 1000},
        {Currency::fromRaw(25000), 2}, {Currency::fromRaw(35000), 4}, {Currency::fromRaw(-15000), -2},
        {true, -1}, {Variant(), 0}, {-32768.5, -32768},
    };
    // The failure message prints the value through CStr, so a failing case shows the French text
    // of its input.
    for (const auto& c : cases) {
        EXPECT_EQ(CInt(c.value), c.expected) << CStr(c.value).toStdString();
        EXPECT_EQ(CLng(c.value), c.expected) << CStr(c.value).toStdString();
    }
    // 32767.5 rounds to the even 32768, one past the top of the CInt range, so error 6 is expected
    // although the input itself is below that limit.
    EXPECT_EQ(errorOf([] { return CInt(Variant(32767.5)); }), 6);
    EXPECT_EQ(errorOf([] { return CInt(Variant(int32_t(40000))); }), 6);
    // 2147483647.5 likewise rounds to the even 2147483648, one past the CLng top.
    EXPECT_EQ(errorOf([] { return CLng(Variant(2147483647.5)); }), 6);
    // CByte's range starts at 0, so -1 fails. 255.5 rounds to the even 256 and fails, while 254.5
    // rounds down to the even 254 and passes.
    EXPECT_EQ(errorOf([] { return CByte(Variant(-1)); }), 6);
    EXPECT_EQ(errorOf([] { return CByte(Variant(255.5)); }), 6);
    EXPECT_EQ(CByte(Variant(254.5)), 254);
    // Non-numeric text raises error 13, the same as for CDbl, not the error 6 used for values out
    // of range.
    EXPECT_EQ(errorOf([] { return CInt(Variant("abc")); }), 13);
}

// CCur keeps four decimals and rounds ties to even: "0,00005" lies halfway between 0 and 0,0001
// and goes to 0, while "0,00015" goes to the even raw 2.
TEST(Conversions, CCurIsExactFromText)
{
    EXPECT_EQ(CCur(Variant(2.5)), Currency::fromRaw(25000));
    EXPECT_EQ(CCur(Variant("1 234,56")), Currency::fromRaw(12345600));
    EXPECT_EQ(CCur(Variant("0,00005")), Currency::zero());
    EXPECT_EQ(CCur(Variant("0,00015")), Currency::fromRaw(2));
    // The double 0.00015 must also give raw 2, the same result as the text path.
    EXPECT_EQ(CCur(Variant(0.00015)), Currency::fromRaw(2));
    // An integer kind converts at ten thousand raw units per unit, so -3 becomes raw -30000.
    EXPECT_EQ(CCur(Variant(int16_t(-3))), Currency::fromRaw(-30000));
    // 1e15 is past the whole part 922337203685477 that Currency::max() reaches in the later tests,
    // so error 6 is expected.
    EXPECT_EQ(errorOf([] { return CCur(Variant(1e15)); }), 6);
    EXPECT_EQ(errorOf([] { return CCur(Variant("x")); }), 13);
}

// CStr writes French text: a comma decimal, Vrai or Faux for booleans, dates in the short form,
// and the time only when the day number has a fraction.
TEST(Conversions, CStr)
{
    struct Case {
        Variant value;
        const char* expected;
    } cases[] = {
        {1234.5, "1234,5"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0,0001"},
        {0.00001, "1E-05"},
        {1.0 / 3, "0,333333333333333"},
        {-0.0, "0"},
        {0.1f, "0,1"},
        {int16_t(-5), "-5"},
        {uint8_t(200), "200"},
        {true, "Vrai"},
        {false, "Faux"},
        {Currency::fromRaw(125000), "12,5"},
        {Currency::fromRaw(-1), "-0,0001"},
        {DateSerial(2001, 12, 25), "25/12/01"},
        {DateSerial(1920, 1, 1), "01/01/1920"},
        {Date(DateSerial(2001, 12, 25).serial() + 0.5), "25/12/01 12:00:00"},
        {TimeSerial(8, 5, 0), "08:05:00"},
        {Variant(), ""},
        {"texte", "texte"},
    };
    // 1/3 prints fifteen significant digits. 1e15 switches to "1E+15" while the fifteen-digit
    // 123456789012345 stays plain, and 0.00001 becomes "1E-05" while 0.0001 does not. -0.0 prints
    // "0", and the float 0.1f prints "0,1", not the digits of its widened double.
    for (const auto& c : cases)
        EXPECT_EQ(CStr(c.value), QString::fromUtf8(c.expected));
    // Null makes CStr raise error 94, whereas Empty gives an empty string.
    EXPECT_EQ(errorOf([] { return CStr(Variant::null()); }), 94);
}

// CBool accepts the French and English boolean words in any case, as well as numeric text, and any
// non-zero number such as 0.5 is true. CDate reads "25/12/01" and also a bare day number, 37250
// being 25/12/2001.
TEST(Conversions, CBoolAndCDate)
{
    EXPECT_TRUE(CBool(Variant("Vrai")));
    EXPECT_FALSE(CBool(Variant("faux")));
    EXPECT_TRUE(CBool(Variant("True")));
    EXPECT_FALSE(CBool(Variant("0")));
    EXPECT_TRUE(CBool(Variant(0.5)));
    // Text that is neither a boolean word nor a number raises error 13.
    EXPECT_EQ(errorOf([] { return CBool(Variant("abc")); }), 13);
    EXPECT_EQ(CDate(Variant("25/12/01")), DateSerial(2001, 12, 25));
    EXPECT_EQ(CDate(Variant(37250)), DateSerial(2001, 12, 25));
    EXPECT_EQ(errorOf([] { return CDate(Variant("abc")); }), 13);
}

// A date written with two digits reads back into the same century only inside the window of
// one hundred years that begins fifty years before today: its first and last years keep two
// digits, the years just outside are written in full.
TEST(Conversions, DatesReadBackWhateverTheirCentury)
{
    // With today fixed at 15/12/2026, the window runs from 1976 to 2075. ScopedClock installs the
    // fake clock only until the end of the test.
    FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock scoped(clock);
    // Each case pairs a date with the exact text CStr must write.
    struct Case {
        Date date;
        const char* text;
    } cases[] = {
        {DateSerial(1975, 12, 31), "31/12/1975"}, {DateSerial(1976, 1, 1), "01/01/76"},
        {DateSerial(1931, 2, 3), "03/02/1931"},   {DateSerial(2031, 2, 3), "03/02/31"},
        {DateSerial(2075, 12, 31), "31/12/75"},   {DateSerial(2076, 1, 1), "01/01/2076"},
        {DateSerial(1899, 12, 30), "30/12/1899"}, {DateSerial(9999, 12, 31), "31/12/9999"},
    };
    // Each written text is read back with CDate, so a two-digit year that landed in the wrong
    // century fails the second check. The cases sit on both edges of the window and at the
    // calendar ends, 1899 and 9999.
    for (const auto& c : cases) {
        const QString written = CStr(Variant(c.date));
        EXPECT_EQ(written, QString::fromUtf8(c.text));
        EXPECT_EQ(CDate(Variant(written)), c.date) << c.text;
    }
}

// Val reads only a point decimal and stops at the first character it cannot use, returning 0 when
// nothing was read. So "12,5" gives 12, " 1 2 3abc" gives 123 because blanks are skipped, "1.2.3"
// stops at the second point, and the bare "e" in "12e" is dropped.
TEST(Conversions, ValReadsOnlyPointDecimals)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12,5", 12},    {"12.5", 12.5}, {" 1 2 3abc", 123}, {"&HFF", 255}, {"&HFFFF", -1},
        {"&H10000", 65536}, {"&O17", 15}, {"-3.5e2x", -350}, {"abc", 0}, {"", 0}, {".5", 0.5},
        {"1.2.3", 1.2},  {"12e", 12},    {"+7", 7},
    };
    // The expected values treat four hex digits as a signed 16-bit value, so "&HFFFF" gives -1
    // while the five-digit "&H10000" gives 65536; "&O17" is read as octal, giving 15.
    for (const auto& c : cases)
        EXPECT_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Str ignores the French settings: it writes a point decimal, puts a blank where a plus sign would
// go, and drops the leading zero, so 0.5 gives " .5" and -0.5 gives "-.5".
TEST(Conversions, StrHasLeadingBlankAndPoint)
{
    EXPECT_EQ(StrText(Variant(5)), QStringLiteral(" 5"));
    EXPECT_EQ(StrText(Variant(-5)), QStringLiteral("-5"));
    EXPECT_EQ(StrText(Variant(0.5)), QStringLiteral(" .5"));
    EXPECT_EQ(StrText(Variant(-0.5)), QStringLiteral("-.5"));
    EXPECT_EQ(StrText(Variant(12.25)), QStringLiteral(" 12.25"));
    // Currency follows the same form; raw 123400 is 12,34.
    EXPECT_EQ(StrText(Variant(Currency::fromRaw(123400))), QStringLiteral(" 12.34"));
    // On Null, Str returns a null result instead of raising, unlike CStr.
    EXPECT_TRUE(Str(Variant::null()).isNull());
}

// IsNumeric uses the French reading, so "12.5" is not numeric. Empty counts as numeric, but Null
// and "" do not. IsDate accepts only text that forms a real date, so 31 February fails, and a bare
// number is never a date.
TEST(Conversions, IsNumericIsDate)
{
    EXPECT_TRUE(IsNumeric(Variant("1 234,5")));
    EXPECT_FALSE(IsNumeric(Variant("12.5")));
    EXPECT_FALSE(IsNumeric(Variant("abc")));
    EXPECT_FALSE(IsNumeric(Variant("")));
    EXPECT_FALSE(IsNumeric(Variant::null()));
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_TRUE(IsDate(Variant("25/12/01")));
    EXPECT_FALSE(IsDate(Variant("31/02/01")));
    EXPECT_FALSE(IsDate(Variant(37250)));
}

// Round on a Double ties to even. Round(2.675, 2) is expected to give 2.68 although the nearest
// double to 2.675 lies just below it, so the case is treated as a decimal tie that goes to the
// even 8.
TEST(Conversions, RoundIntFix)
{
    EXPECT_EQ(Round(Variant(2.5)), Variant(2.0));
    EXPECT_EQ(Round(Variant(3.5)), Variant(4.0));
    EXPECT_EQ(Round(Variant(2.675), 2), Variant(2.68));
    // Currency rounding ties to even as well: raw 10050 is 1,005 and goes to 1,00, while raw
    // 10150, which is 1,015, goes to 1,02.
    EXPECT_EQ(Round(Variant(Currency::fromRaw(10050)), 2), Variant(Currency::fromRaw(10000)));
    EXPECT_EQ(Round(Variant(Currency::fromRaw(10150)), 2), Variant(Currency::fromRaw(10200)));
    // Null passes through Round unchanged.
    EXPECT_TRUE(Round(Variant::null()).isNull());
    // Int rounds down and Fix drops the fraction, so -2.5 gives -3 and -2; on Currency, Int of
    // -2,5 gives -3 and keeps the Currency kind.
    EXPECT_EQ(Int(Variant(-2.5)), Variant(-3.0));
    EXPECT_EQ(Fix(Variant(-2.5)), Variant(-2.0));
    EXPECT_EQ(Int(Variant(Currency::fromRaw(-25000))), Variant(Currency::fromRaw(-30000)));
}

// Dropping the fraction of max (…477,5807) or min (…477,5808) leaves the whole part times 10000,
// which fits. Int of min would need -922337203685478, one past the bottom, and Round of either
// limit rounds outward past the range, so all three raise error 6.
TEST(Conversions, LimitsRaiseOverflowNotGarbage)
{
    const Variant top(Currency::max()), bottom(Currency::min());
    EXPECT_EQ(Fix(top), Variant(Currency::fromRaw(922337203685477LL * 10000)));
    EXPECT_EQ(Int(top), Variant(Currency::fromRaw(922337203685477LL * 10000)));
    EXPECT_EQ(Fix(bottom), Variant(Currency::fromRaw(-922337203685477LL * 10000)));
    EXPECT_EQ(errorOf([&] { return Int(bottom); }), 6);
    EXPECT_EQ(errorOf([&] { return Round(top); }), 6);
    EXPECT_EQ(errorOf([&] { return Round(bottom); }), 6);
    // parse returns an optional, which is dereferenced directly here because these literals are
    // valid.
    EXPECT_EQ(Int(Variant(*Currency::parse(QStringLiteral("-2,5")))), Variant(*Currency::parse(QStringLiteral("-3"))));
    EXPECT_EQ(Fix(Variant(*Currency::parse(QStringLiteral("-2,5")))), Variant(*Currency::parse(QStringLiteral("-2"))));
    // Serials that are huge, NaN or just outside the calendar must raise error 6 in both Year and
    // Format instead of producing a date. 2958465.5 is still in year 9999, while 2958466 is not.
    for (double serial : {1e300, -1e300, 2958466.0, -657435.0, std::nan("")}) {
        EXPECT_EQ(errorOf([&] { return Year(Date(serial)); }), 6) << serial;
        EXPECT_EQ(errorOf([&] { return Format(Variant(Date(serial)), QStringLiteral("dd/mm/yyyy")); }), 6) << serial;
    }
    EXPECT_EQ(Year(Date(2958465.5)), 9999);
}
