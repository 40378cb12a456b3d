// Date arithmetic on day numbers, parsing of typed dates, and the injectable clock.
#include "VbPrinters.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <gtest/gtest.h>

using namespace fo::vb;

namespace {

// Formats the whole stamp down to seconds, so one string comparison checks both the day and the
// time.
QString text(Date d)
{
    return Format(Variant(d), QStringLiteral("dd/mm/yyyy hh:nn:ss"));
}

// Formats the day alone, for cases where the time is always midnight.
QString day(Date d)
{
    return Format(Variant(d), QStringLiteral("dd/mm/yyyy"));
}

} // namespace

// Day 0 is 30/12/1899, so 01/01/1900 is day 2 and days before that are negative; the time of day
// is the fraction, 12:00 being 0.5.
TEST(DateTime, DayNumbersMatchTheOriginal)
{
    EXPECT_EQ(DateSerial(1899, 12, 30).serial(), 0);
    EXPECT_EQ(DateSerial(1900, 1, 1).serial(), 2);
    EXPECT_EQ(DateSerial(2001, 12, 25).serial(), 37250);
    EXPECT_EQ(DateSerial(1899, 12, 29).serial(), -1);
    EXPECT_DOUBLE_EQ(TimeSerial(12, 0, 0).serial(), 0.5);
    // Before day 0 the fraction still counts forward into the day: -1.25 is 29/12/1899 06:00.
    EXPECT_EQ(text(Date(-1.25)), QStringLiteral("29/12/1899 06:00:00"));
}

// DateSerial carries months and days that are out of range into the neighbouring month or year:
// month 13 is January of the next year, month 0 is December of the year before, and day 0 is the
// last day of the previous month, the 29th in 2000.
TEST(DateTime, DateSerialCarriesMonthsAndDays)
{
    struct Case {
        int y, m, d;
        const char* expected;
    } cases[] = {
        {2001, 13, 1, "01/01/2002"}, {2001, 0, 1, "01/12/2000"}, {2001, 3, 0, "28/02/2001"},
        {2000, 3, 0, "29/02/2000"},  {2001, 1, 32, "01/02/2001"}, {2001, -1, 15, "15/11/2000"},
        {2001, 25, 1, "01/01/2003"}, {1, 1, 1, "01/01/2001"},    {45, 6, 30, "30/06/2045"},
        {29, 12, 31, "31/12/2029"},  {30, 1, 1, "01/01/2030"},    {76, 1, 1, "01/01/1976"},
    };
    // Two-digit years in the window of 15/12/2026: 1976 to 2075.
    FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    // Years under 100 follow the clock's window, so 29 gives 2029, 76 gives 1976 and 1 gives 2001.
    ScopedClock scoped(clock);
    for (const auto& c : cases)
        EXPECT_EQ(day(DateSerial(c.y, c.m, c.d)), QString::fromUtf8(c.expected)) << c.y << '/' << c.m << '/' << c.d;
}

// DateAdd moves by the named unit. A month step that lands past the month's end is held to its
// last day, so 31/01 plus one month is 28/02/2001 but 29/02/2000, and 29/02/2000 plus one year is
// 28/02/2001.
TEST(DateTime, DateAdd)
{
    // "y" and "w" are expected to add days and "ww" weeks. The interval is read regardless of case
    // ("M" acts as "m"), and the time of day is kept.
    const Date jan31 = DateSerial(2001, 1, 31);
    struct Case {
        const char* interval;
        double n;
        Date from;
        const char* expected;
    } cases[] = {
        {"m", 1, jan31, "28/02/2001 00:00:00"},
        {"m", 1, DateSerial(2000, 1, 31), "29/02/2000 00:00:00"},
        {"m", -1, DateSerial(2001, 3, 31), "28/02/2001 00:00:00"},
        {"m", 12, jan31, "31/01/2002 00:00:00"},
        {"q", 1, jan31, "30/04/2001 00:00:00"},
        {"yyyy", 1, DateSerial(2000, 2, 29), "28/02/2001 00:00:00"},
        {"d", 30, jan31, "02/03/2001 00:00:00"},
        {"y", -1, jan31, "30/01/2001 00:00:00"},
        {"w", 1, jan31, "01/02/2001 00:00:00"},
        {"ww", 2, jan31, "14/02/2001 00:00:00"},
        {"h", 25, jan31, "01/02/2001 01:00:00"},
        {"n", -1, jan31, "30/01/2001 23:59:00"},
        {"s", 90, jan31, "31/01/2001 00:01:30"},
        {"M", 1, Date(jan31.serial() + 0.5), "28/02/2001 12:00:00"},
    };
    // 30 days from 31/01/2001 crosses the 28-day February, which gives 02/03/2001.
    for (const auto& c : cases)
        EXPECT_EQ(text(DateAdd(QString::fromUtf8(c.interval), c.n, c.from)), QString::fromUtf8(c.expected))
            << c.interval << ' ' << c.n;
    // An unknown interval raises, and so does a result past the calendar, 9000 years after 2001.
    EXPECT_THROW(DateAdd(QStringLiteral("x"), 1, jan31), RuntimeError);
    EXPECT_THROW(DateAdd(QStringLiteral("yyyy"), 9000, jan31), RuntimeError);
}

// DateDiff counts the boundaries crossed, not the time elapsed: 31/12 to 01/01 is one year, one
// month, one quarter and one day.
TEST(DateTime, DateDiffCountsBoundaries)
{
    const Date a = DateSerial(2001, 12, 31), b = DateSerial(2002, 1, 1);
    EXPECT_EQ(DateDiff(QStringLiteral("yyyy"), a, b), 1);
    EXPECT_EQ(DateDiff(QStringLiteral("m"), a, b), 1);
    EXPECT_EQ(DateDiff(QStringLiteral("q"), a, b), 1);
    EXPECT_EQ(DateDiff(QStringLiteral("d"), a, b), 1);
    EXPECT_EQ(DateDiff(QStringLiteral("d"), b, a), -1);
    // A start at 0.9 of the day, 21:36, still crosses one midnight, so it counts one day.
    EXPECT_EQ(DateDiff(QStringLiteral("d"), Date(a.serial() + 0.9), b), 1);
    // "w" counts whole weeks: 1 to 14 January is 13 days, which is one week.
    EXPECT_EQ(DateDiff(QStringLiteral("w"), DateSerial(2001, 1, 1), DateSerial(2001, 1, 14)), 1);
    // 06/01/2001 is a Saturday, 07/01/2001 a Sunday: one Sunday crossed.
    EXPECT_EQ(DateDiff(QStringLiteral("ww"), DateSerial(2001, 1, 6), DateSerial(2001, 1, 7)), 1);
    // With Monday as the first day (2), no week start lies between that Saturday and Sunday, so
    // the count is 0.
    EXPECT_EQ(DateDiff(QStringLiteral("ww"), DateSerial(2001, 1, 6), DateSerial(2001, 1, 7), 2), 0);
    // 0.99 of a day is 23:45:36, and reaching midnight crosses one hour boundary.
    EXPECT_EQ(DateDiff(QStringLiteral("h"), Date(a.serial() + 0.99), b), 1);
    EXPECT_EQ(DateDiff(QStringLiteral("n"), a, Date(a.serial() + 1.0 / 24)), 60);
    EXPECT_EQ(DateDiff(QStringLiteral("s"), a, b), 86400);
}

TEST(DateTime, WeekdayAndParts)
{
    const Date christmas(DateSerial(2001, 12, 25).serial() + TimeSerial(14, 5, 59).serial());
    EXPECT_EQ(Weekday(christmas), 3);  // Tuesday, Sunday = 1
    EXPECT_EQ(Weekday(christmas, 2), 2); // Monday first
    EXPECT_EQ(Weekday(Date(0)), 7);    // 30/12/1899 was a Saturday
    EXPECT_EQ(Weekday(DateSerial(2001, 12, 23)), 1);
    // Each part is taken from the day number and its fraction, so 14:05:59 reads back exactly.
    EXPECT_EQ(Year(christmas), 2001);
    EXPECT_EQ(Month(christmas), 12);
    EXPECT_EQ(Day(christmas), 25);
    EXPECT_EQ(Hour(christmas), 14);
    EXPECT_EQ(Minute(christmas), 5);
    EXPECT_EQ(Second(christmas), 59);
}

// parseDate reads the day first, accepts "/", "-" or "." separators, year-first ISO text, French
// month names with an optional weekday, and an added time. An impossible day or month gives an
// empty optional.
TEST(DateTime, ParsesTypedDates)
{
    // The clock is set in 2003, so "29" and "52" give years in the 2000s while "53" gives 1953.
    FakeClock clock(QDateTime(QDate(2003, 6, 15), QTime(10, 30)));
    ScopedClock scoped(clock);
    struct Case {
        const char* input;
        const char* expected; // "" when not a date
    } cases[] = {
        {"25/12/01", "25/12/2001 00:00:00"},
        {"25/12/2001", "25/12/2001 00:00:00"},
        {"1/2/29", "01/02/2029 00:00:00"},
        {"1/2/30", "01/02/2030 00:00:00"}, // typed in 2003: 1953 to 2052
        {"1/2/52", "01/02/2052 00:00:00"},
        {"1/2/53", "01/02/1953 00:00:00"},
        {"31/12/99", "31/12/1999 00:00:00"},
        {"01/01/00", "01/01/2000 00:00:00"},
        {"25-12-2001", "25/12/2001 00:00:00"},
        {"25.12.2001", "25/12/2001 00:00:00"},
        {"2001-12-25", "25/12/2001 00:00:00"},
        {"25/12", "25/12/2003 00:00:00"},
        {"12/2001", "01/12/2001 00:00:00"},
        {"12/25/2001", "25/12/2001 00:00:00"},
        {"25 décembre 2001", "25/12/2001 00:00:00"},
        {"mardi 25 déc. 2001", "25/12/2001 00:00:00"},
        {"25/12/2001 14:30", "25/12/2001 14:30:00"},
        {"14:30:15", "30/12/1899 14:30:15"},
        {"31/02/2001", ""},
        {"abc", ""},
        {"", ""},
        {"25/13/2001", ""},
        {"12,5", ""},
    };
    // An empty optional is compared as an empty string, which the cases use for text that is not a
    // date.
    for (const auto& c : cases) {
        const auto d = parseDate(QString::fromUtf8(c.input));
        EXPECT_EQ(d ? text(*d) : QString(), QString::fromUtf8(c.expected)) << c.input;
    }
    // DateValue keeps only the date part of a stamp, and raises where parseDate returns nothing.
    EXPECT_EQ(DateValue(QStringLiteral("25/12/2001 14:30")), DateSerial(2001, 12, 25));
    EXPECT_THROW(DateValue(QStringLiteral("abc")), RuntimeError);
}

// ScopedClock replaces the current clock only for its scope. FakeClock stays at its time until
// advanced, and Today, Now and Time all read from it.
TEST(DateTime, ClockIsInjectable)
{
    FakeClock clock(QDateTime(QDate(2001, 1, 31), QTime(18, 0)));
    {
        ScopedClock scoped(clock);
        EXPECT_EQ(Today(), DateSerial(2001, 1, 31));
        // 18:00 is 0.75 of a day.
        EXPECT_DOUBLE_EQ(Now().serial(), DateSerial(2001, 1, 31).serial() + 0.75);
        EXPECT_DOUBLE_EQ(Time().serial(), 0.75);
        // Six hours after 18:00 is exactly midnight, so Today moves to 01/02 and Timer reads 0.
        clock.advanceSeconds(6 * 3600);
        EXPECT_EQ(Today(), DateSerial(2001, 2, 1));
        EXPECT_DOUBLE_EQ(Timer(), 0);
    }
    // Once the scope ends, the fake clock is no longer the current one.
    EXPECT_NE(&currentClock(), &clock);
}
