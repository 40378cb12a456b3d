// Format under the French settings: every pattern the program uses, named formats, dates, text.
#include "VbPrinters.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/Regional.h"
#include "platform/vb/RuntimeError.h"

#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::vb;

namespace {

// One table row: a label shown on failure, the value, the pattern and the expected text as UTF-8.
struct Case {
    const char* name;
    Variant value;
    const char* pattern;
    const char* expected;
};

using fotest::money;

using fotest::errorOf;

// Calls Format with its default regional settings, and on failure reports the case name and
// pattern.
void check(const Case& c)
{
    EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected))
        << c.name << ": " << c.pattern;
}

} // namespace

// In number patterns, "," between digit places groups thousands with a blank and "." is written as
// the comma. Sections split by ";" are positive, negative, zero and null. An empty negative
// section reuses the first with a minus, an empty zero section reuses the first, and a zero
// section of "#" prints nothing.
TEST(Format, Numbers)
{
    // Rounding goes half away from zero, so 2.5 gives "3" and -2.5 gives "-3". 1.005 gives "1,01"
    // although its double lies just below it. A trailing "," divides by 1000, so 1234567 gives "1
    // 235". Grouping continues across escaped literals, so 123456789 in "###,\x###,\x###" gives
    // "123 x456 x789".
    const Case cases[] = {
        {"grouping", 1234.56, "#,##0.00", "1 234,56"},
        {"grouping negative", -1234.56, "#,##0.00", "-1 234,56"},
        {"grouping zero", 0.0, "#,##0.00", "0,00"},
        {"grouping millions", 1234567.891, "#,##0.00", "1 234 567,89"},
        {"amount format", 1234567.891, "##########,##0.00", "1 234 567,89"},
        {"amount format 4 decimals", 1.5, "##########,##0.0000", "1,5000"},
        {"amount format no decimals", 1234.5, "##########,##0", "1 235"},
        {"amount without zero", 0.0, "##########,##0.00;;#", ""},
        {"amount without zero, negative", -12.5, "##########,##0.00;;#", "-12,50"},
        {"list amount zero", 0.0, "#,0.00;;#", ""},
        {"list amount", 1234.5, "#,0.00;;#", "1 234,50"},
        {"list amount negative", -5.0, "#,0.00;;#", "-5,00"},
        {"default amount", 1234.5, "#,0.00", "1 234,50"},
        {"whole grouping", 1234.0, "#,0", "1 234"},
        {"whole grouping #,##0", 987654321.0, "#,##0", "987 654 321"},
        {"grouping across literals", 123456789.0, "###,\\x###,\\x###", "123 x456 x789"},
        {"grouping across literals, surplus digits", 1234567.0, "#,\\x###", "1 234 x567"},
        {"bank amount", 12.345, "0.00;;;", "12,35"},
        {"bank amount zero", 0.0, "0.00;;;", "0,00"},
        {"bank amount negative", -3.5, "0.00;;;", "-3,50"},
        {"bank amount null", Variant::null(), "0.00;;;", ""},
        {"plain two decimals", 1234.5, "0.00", "1234,50"},
        {"half away from zero", 2.5, "0", "3"},
        {"half away negative", -2.5, "0", "-3"},
        {"decimal text rounding", 1.005, "0.00", "1,01"},
        {"count", 42.0, "####0", "42"},
        {"count zero", 0.0, "####0", "0"},
        {"days", 100, "#####0", "100"},
        {"records", int32_t(7), "#######0", "7"},
        {"hashes only zero", 0.0, "####", ""},
        {"zero padding", int32_t(12), "00000000", "00000012"},
        {"optional decimals", 0.5, "#.##", ",5"},
        {"optional decimals zero", 0.0, "#.##", ","},
        {"optional decimals trimmed", 2.1, "0.##", "2,1"},
        {"percent", 0.256, "0.00%", "25,60%"},
        {"thousands scaling", 1234567.0, "#,##0,", "1 235"},
        {"literal escape", 5, "\\A0", "A5"},
        {"quoted literal", 5, "0\" €\"", "5 €"},
        {"negative section", -5, "0;(0)", "(5)"},
        {"zero section text", 0, "0;-0;\"zéro\"", "zéro"},
        {"null section", Variant::null(), "0;-0;0;\"vide\"", "vide"},
        {"rounds to zero keeps sign", -0.001, "0.00", "-0,00"},
        {"scientific", 1234.5, "0.00E+00", "1,23E+03"},
        {"scientific small", 0.000123, "0.00E-00", "1,23E-04"},
        {"scientific without integer place", 47.11, ".0000E+0", ",4711E+2"},
        {"scientific lower case", 0.000123, "0.00e-0", "1,23e-4"},
        {"scientific minus sign only when needed", 1234.5, "0.00E-00", "1,23E03"},
        {"scientific without sign", 1234.5, "0.00E00", "1,23E03"},
        {"scientific without sign negative exponent", 0.0125, "0.0E0", "1,3E-2"},
        {"scientific hash exponent", 1234.5, "0.00E+##", "1,23E+3"},
        {"scientific hash and zero exponent", 1.5e12, "0.0E+#0", "1,5E+12"},
        {"integer kind", int16_t(5), "0.00", "5,00"},
        {"boolean", true, "0", "-1"},
        {"currency kind", money("1234,5678"), "#,##0.00", "1 234,57"},
        {"currency half", money("0,005"), "0.00", "0,01"},
        {"currency big", money("922337203685477,5807"), "#,##0.0000", "922 337 203 685 477,5807"},
        {"numeric text", "12,5", "0.00", "12,50"},
        {"other text unchanged", "abc", "0.00", "abc"},
        {"big double", 1e20, "0", "100000000000000000000"},
        {"digits beyond places", 123456.0, "00", "123456"},
        {"inner literal", 1234, "00-00", "12-34"},
    };
    // In scientific forms, "E+" always writes the exponent sign and "E-" writes only a minus. "#"
    // exponent places drop leading zeros, so 1234.5 in "0.00E+##" gives "1,23E+3".
    for (const Case& c : cases)
        check(c);
}

// Named formats: Standard groups and keeps two decimals, Fixed keeps two decimals without groups,
// Currency adds " €", and Yes/No and True/False write French words.
TEST(Format, NamedFormats)
{
    const Case cases[] = {
        {"standard", 1234.5, "Standard", "1 234,50"},
        {"fixed", 1234.5, "Fixed", "1234,50"},
        {"fixed negative", -0.5, "Fixed", "-0,50"},
        {"percent", 0.256, "Percent", "25,60%"},
        {"general number", 1234.5, "General Number", "1234,5"},
        {"currency", 1234.5, "Currency", "1 234,50 €"},
        {"currency negative", -2, "Currency", "-2,00 €"},
        {"yes/no", true, "Yes/No", "Oui"},
        {"true/false", 0, "True/False", "Faux"},
    };
    for (const Case& c : cases)
        check(c);
}

// With no pattern, Format writes as CStr does, but Null gives an empty string instead of raising.
TEST(Format, EmptyPatternActsAsCStr)
{
    EXPECT_EQ(Format(Variant(1234.5)), QStringLiteral("1234,5"));
    EXPECT_EQ(Format(Variant::null()), QString());
    EXPECT_EQ(Format(Variant(true)), QStringLiteral("Vrai"));
    EXPECT_EQ(Format(Variant(DateSerial(2001, 12, 25))), QStringLiteral("25/12/01"));
}

// Date tokens can be upper or lower case. "mm" right after an hour token means minutes. ddd/dddd
// and mmm/mmmm write French names, q gives the quarter, y the day of the year and w the weekday,
// and AM/PM or A/P switches to a twelve-hour clock.
TEST(Format, Dates)
{
    // The time 14:05:09 has a one-digit minute and second, so h:n:s can be told apart from
    // hh:nn:ss.
    const Date christmas(DateSerial(2001, 12, 25).serial() + TimeSerial(14, 5, 9).serial());
    const Date march = DateSerial(2001, 3, 5);
    const Case cases[] = {
        {"short", christmas, "dd/mm/yy", "25/12/01"},
        {"four-digit year", christmas, "dd/mm/yyyy", "25/12/2001"},
        {"SQL literal", christmas, "mm/dd/yyyy", "12/25/2001"},
        {"escaped hashes", christmas, "\\#mm/dd/yyyy\\#", "#12/25/2001#"},
        {"bank file", christmas, "ddmmyy", "251201"},
        {"bank file long", christmas, "ddmmyyyy", "25122001"},
        {"upper-case tokens", christmas, "YYMMDD", "011225"},
        {"operation day", christmas, "ddmm", "2512"},
        {"month and year", christmas, "mm/yy", "12/01"},
        {"stamp", christmas, "dd/mm/yyyy hh:nn:ss", "25/12/2001 14:05:09"},
        {"minutes after hours", christmas, "dd/mm/yy hh:mm", "25/12/01 14:05"},
        {"hh:nn", christmas, "hh:nn", "14:05"},
        {"hh:mm", christmas, "hh:mm", "14:05"},
        {"short elements", christmas, "h:n:s", "14:5:9"},
        {"day twice", christmas, "dd/mm/dd", "25/12/25"},
        {"year", christmas, "yyyy", "2001"},
        {"day only", christmas, "dd", "25"},
        {"French names", christmas, "dddd d mmmm yyyy", "mardi 25 décembre 2001"},
        {"French abbreviations", christmas, "ddd dd mmm yy", "mar. 25 déc. 01"},
        {"no zero padding", march, "d/m/yy", "5/3/01"},
        {"quarter", christmas, "q", "4"},
        {"day of year", christmas, "y", "359"},
        {"weekday number", christmas, "w", "3"},
        {"short date", christmas, "Short Date", "25/12/01"},
        {"long date", christmas, "Long Date", "mardi 25 décembre 2001"},
        {"short time", christmas, "Short Time", "14:05"},
        {"twelve hours", christmas, "hh:nn AM/PM", "02:05 PM"},
        {"A/P alone", christmas, "A/P", "P"},
        {"a/p alone", christmas, "a/p", "p"},
        {"am/pm alone", march, "am/pm", "am"},
        {"day number", 37250.0, "dd/mm/yyyy", "25/12/2001"},
        {"date text", "25/12/2001", "dd/mm/yyyy", "25/12/2001"},
        {"not a date", "abc", "dd/mm/yy", "abc"},
        {"null", Variant::null(), "dd/mm/yy", ""},
    };
    // Under a date pattern, a number is read as a day number, date text is parsed, other text
    // comes out unchanged, and Null gives "".
    for (const Case& c : cases)
        check(c);
    // With no pattern, a date that has a time prints both parts.
    EXPECT_EQ(Format(Variant(christmas)), QStringLiteral("25/12/01 14:05:09"));
}

// "ww" depends on firstDay (1 for Sunday, 2 for Monday, 0 for the system's) and firstWeek (1 for
// the week holding 1 January, 2 for the first week of four days, 3 for the first whole week, 0 for
// the system's rule).
TEST(Format, WeeksFollowTheFirstDayAndFirstWeekRules)
{
    // The regional object is passed explicitly so that the overload taking firstDay and firstWeek
    // can be called.
    const Regional& r = Regional::current();
    // Friday 1 January 2010; Sunday 3 January; Monday 4 January.
    const Date fri = DateSerial(2010, 1, 1), sun = DateSerial(2010, 1, 3), mon = DateSerial(2010, 1, 4);
    struct WeekCase {
        Date date;
        int firstDay, firstWeek;
        const char* expected;
    };
    const WeekCase cases[] = {
        {fri, 1, 1, "1"}, {sun, 1, 1, "2"}, {mon, 2, 1, "2"}, {sun, 2, 1, "1"},
        // First week of four days, Monday first (the system's rule here): 1-3 January 2010 belong
        // to the last week of 2009.
        {fri, 2, 2, "53"}, {sun, 2, 2, "53"}, {mon, 2, 2, "1"}, {mon, 0, 0, "1"}, {sun, 0, 0, "53"},
        // First whole week.
        {sun, 1, 3, "1"}, {fri, 1, 3, "52"}, {mon, 2, 3, "1"},
    };
    // With Sunday first and the week of 1 January counted as week 1, Friday the 1st is week 1 and
    // Sunday the 3rd starts week 2.
    for (const WeekCase& c : cases)
        EXPECT_EQ(Format(Variant(c.date), QStringLiteral("ww"), r, c.firstDay, c.firstWeek), QString::fromUtf8(c.expected))
            << c.date.serial() << " " << c.firstDay << "/" << c.firstWeek;
    // The first days of year 100 have no year before them.
    EXPECT_EQ(Format(Variant(DateSerial(100, 1, 1)), QStringLiteral("ww"), r, 2, 2), QStringLiteral("1"));
    // A serial far outside the calendar raises error 6 in the week computation too.
    EXPECT_EQ(errorOf([&] { Format(Variant(Date(-1e300)), QStringLiteral("ww")); }), 6);
    // 0 is the system's first day: Monday here.
    EXPECT_EQ(Format(Variant(mon), QStringLiteral("w"), r, 0), QStringLiteral("1"));
    // With no firstDay given, Sunday comes first, so Monday is "2".
    EXPECT_EQ(Format(Variant(mon), QStringLiteral("w"), r), QStringLiteral("2"));
}

// In text patterns, ">" and "<" change case, "@" is a place padded with a blank, "&" is a place
// left empty, and "!" fills left to right. Places fill from the right by default, so "123" in five
// "@" gives "  123". Only the first case sign counts: "<&>&" leaves "testing" as it is.
TEST(Format, Text)
{
    const Case cases[] = {
        {"upper", "abcé", ">", "ABCÉ"},
        {"lower", "ÉTÉ", "<", "été"},
        {"places right to left", "123", "@@@@@", "  123"},
        {"places left to right", "123", "!@@@@@", "123  "},
        {"optional places", "ab", "&&&&", "ab"},
        {"literal between places", "12345", "@@-@@@", "12-345"},
        {"longer than places", "123456", "@@@", "123456"},
        {"longer than places with literal", "123456", "@@-@@", "12-3456"},
        {"longer than places left to right", "123456", "!@@-@@", "12-3456"},
        {"optional places longer", "abcdef", "&&-&&", "ab-cdef"},
        {"upper with optional places", "aBc", ">&&&&", "ABC"},
        {"lower with places", "aBc", "<@@@@", " abc"},
        {"null section", Variant::null(), "@;\"vide\"", "vide"},
        {"null without section", Variant::null(), "@@", ""},
        {"empty text section", "", "@;\"vide\"", "vide"},
        // Places take the characters from the left; what they cannot take ends the text.
        {"surplus after leading literals", "testing", "\\x@\\x@", "xtxesting"},
        {"surplus after optional places", "testing", "\\x&\\x&", "xtxesting"},
        {"surplus after trailing literal", "testing", "@\\x", "txesting"},
        {"surplus after trailing literal left to right", "testing", "!@\\x", "txesting"},
        {"first case sign rules", "testing", "<&>&", "testing"},
        {"first case sign rules upper", "Testing", "><&&", "TESTING"},
    };
    for (const Case& c : cases)
        check(c);
}

// Format and parseNumber take their separators from the Regional object they are given. With a
// point decimal and no thousands separator, "#,##0.00" prints no groups; with a comma separator it
// groups with commas, and parsing then rejects the French "1 234,5".
TEST(Format, FollowsTheRegionalObject)
{
    Regional point = Regional::french();
    point.decimalSeparator = QLatin1Char('.');
    point.thousandsSeparator = QChar();
    EXPECT_EQ(Format(Variant(1234.5), QStringLiteral("#,##0.00"), point), QStringLiteral("1234.50"));
    point.thousandsSeparator = QLatin1Char(',');
    EXPECT_EQ(Format(Variant(1234.5), QStringLiteral("#,##0.00"), point), QStringLiteral("1,234.50"));
    EXPECT_EQ(parseNumber(QStringLiteral("1,234.5"), point), 1234.5);
    EXPECT_EQ(parseNumber(QStringLiteral("1 234,5"), point), std::nullopt);
}

