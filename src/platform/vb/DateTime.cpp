// Date arithmetic on day numbers as the original runtime did it, and the process clock.
#include "DateTime.h"

#include "Regional.h"
#include "RuntimeError.h"

#include <cmath>

namespace fo::vb {

namespace {

constexpr qint64 DayZeroJulian = 2415019; // 30/12/1899
constexpr int SecondsPerDay = 86400;

// A day number as whole days and seconds of the day (negative serials keep a positive time).
struct Parts {
    qint64 days;
    int seconds;
};

// Splits a serial into whole days, truncated toward zero, and the seconds of its fraction's
// magnitude, rounded to the nearest second. For -1.25 that gives days -1 and 21600 seconds.
Parts split(Date date)
{
    const double s = date.serial();
    // A day number outside 01/01/100 .. 31/12/9999 is no date: an overflow, as the original.
    if (!(s > -657435.0 && s < 2958466.0))
        throw RuntimeError(err::Overflow, QStringLiteral("Dépassement de capacité"));
    qint64 days = static_cast<qint64>(std::trunc(s));
    long long secs = std::llround(std::fabs(s - std::trunc(s)) * SecondsPerDay);
    // Rounding can reach a full day: 1.9999999 gives 86400 seconds. That second carries into days
    // away from zero (2 and 0 here), so seconds stays within 0..86399.
    if (secs >= SecondsPerDay) {
        secs -= SecondsPerDay;
        days += s < 0 ? -1 : 1;
    }
    return {days, static_cast<int>(secs)};
}

// Inverse of split. Seconds may be negative or longer than a day and are first folded into days,
// so days -1 with -3600 seconds becomes days -2 with 82800.
Date join(qint64 days, qint64 seconds)
{
    days += seconds / SecondsPerDay;
    seconds %= SecondsPerDay;
    if (seconds < 0) {
        seconds += SecondsPerDay;
        --days;
    }
    const double time = static_cast<double>(seconds) / SecondsPerDay;
    // A negative day number takes its time of day as a further negative fraction. Days -1 at 06:00
    // gives -1.25, which split reads back as the same two parts.
    return Date(days >= 0 ? days + time : days - time);
}

QDate civil(qint64 days)
{
    return QDate::fromJulianDay(DayZeroJulian + days);
}

qint64 dayNumber(const QDate& d)
{
    return d.toJulianDay() - DayZeroJulian;
}

void checkYear(int year)
{
    if (year < 100 || year > 9999)
        RaiseInvalidCall();
}

// Steps by whole months on one year*12+month count, keeping the time of day. Floor division keeps
// a negative total in the right year. The day is clamped, so 31/01/2001 plus one month gives
// 28/02/2001.
Date addMonths(Date date, long long months)
{
    const Parts p = split(date);
    const QDate d = civil(p.days);
    long long total = static_cast<long long>(d.year()) * 12 + (d.month() - 1) + months;
    long long year = total >= 0 ? total / 12 : (total - 11) / 12;
    const int month = static_cast<int>(total - year * 12) + 1;
    if (year < 100 || year > 9999)
        RaiseInvalidCall();
    const QDate first(static_cast<int>(year), month, 1);
    const int day = std::min(d.day(), first.daysInMonth());
    return join(dayNumber(QDate(static_cast<int>(year), month, day)), p.seconds);
}

// Rejects non-finite counts and magnitudes past the 32-bit range, then truncates toward zero, so
// 2.9 steps by 2 and -2.9 by -2.
long long checkedNumber(double number)
{
    if (!std::isfinite(number) || std::fabs(number) > 2147483647.0)
        RaiseInvalidCall();
    return static_cast<long long>(std::trunc(number));
}

Date checkedRange(Date date)
{
    // 01/01/100 .. 31/12/9999
    if (date.serial() < -657434.0 || date.serial() >= 2958466.0)
        RaiseInvalidCall();
    return date;
}

// Julian-style week index where weeks start on firstDayOfWeek (1 = Sunday).
qint64 weekIndex(qint64 days, int firstDayOfWeek)
{
    // day 1 (31/12/1899) is a Sunday
    qint64 offset = days - 1 - (firstDayOfWeek - 1);
    // Floor division: offset -1 gives (-7)/7 = -1 rather than 0, so days before the first week
    // boundary fall into negative weeks.
    return offset >= 0 ? offset / 7 : (offset - 6) / 7;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// Months and days carry over. The month is folded into a year*12 count with floor division, so
// (2001, 13, 1) gives total 24024, year 2002, month 1. The day is then added as an offset from the
// first of that month, so day 0 is the previous month's last day.
Date DateSerial(int year, int month, int day)
{
    if (year >= 0 && year < 100)
        year = FullYear(year);
    long long total = static_cast<long long>(year) * 12 + (month - 1);
    long long y = total >= 0 ? total / 12 : (total - 11) / 12;
    const int m = static_cast<int>(total - y * 12) + 1;
    // Clamping lets the int cast hand any year, however large, to checkYear's test without
    // wrapping.
    checkYear(static_cast<int>(std::clamp<long long>(y, -1, 10000)));
    const qint64 days = dayNumber(QDate(static_cast<int>(y), m, 1)) + day - 1;
    return checkedRange(Date(static_cast<double>(days)));
}

Date TimeSerial(int hour, int minute, int second)
{
    const qint64 total = static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60 + second;
    return join(0, total);
}

Date DateAdd(const QString& interval, double number, Date date)
{
    const QString i = interval.toLower();
    const long long n = checkedNumber(number);
    // The date is split first, so a date outside the type's range throws an overflow before the
    // interval is looked at.
    const Parts p = split(date);
    if (i == QLatin1String("yyyy"))
        return addMonths(date, n * 12);
    if (i == QLatin1String("q"))
        return addMonths(date, n * 3);
    if (i == QLatin1String("m"))
        return addMonths(date, n);
    if (i == QLatin1String("d") || i == QLatin1String("y") || i == QLatin1String("w"))
        return checkedRange(join(p.days + n, p.seconds));
    if (i == QLatin1String("ww"))
        return checkedRange(join(p.days + 7 * n, p.seconds));
    // Time steps only add seconds and let join carry them across midnight: 23:00 plus 2 hours is
    // 01:00 the next day.
    if (i == QLatin1String("h"))
        return checkedRange(join(p.days, p.seconds + 3600 * n));
    if (i == QLatin1String("n"))
        return checkedRange(join(p.days, p.seconds + 60 * n));
    if (i == QLatin1String("s"))
        return checkedRange(join(p.days, p.seconds + n));
    RaiseInvalidCall();
}

// Intervals compare calendar fields or floor-divided counts, not elapsed time, so 31/12/2000 23:59
// to 01/01/2001 00:00 counts one year, one month and one day. A date1 later than date2 gives a
// negative count.
long long DateDiff(const QString& interval, Date date1, Date date2, int firstDayOfWeek)
{
    const QString i = interval.toLower();
    const Parts a = split(date1);
    const Parts b = split(date2);
    if (firstDayOfWeek == 0)
        firstDayOfWeek = 1;
    if (i == QLatin1String("yyyy"))
        return civil(b.days).year() - civil(a.days).year();
    if (i == QLatin1String("q")) {
        const QDate x = civil(a.days), y = civil(b.days);
        return (y.year() * 4LL + (y.month() - 1) / 3) - (x.year() * 4LL + (x.month() - 1) / 3);
    }
    if (i == QLatin1String("m")) {
        const QDate x = civil(a.days), y = civil(b.days);
        return (y.year() * 12LL + y.month()) - (x.year() * 12LL + x.month());
    }
    if (i == QLatin1String("d") || i == QLatin1String("y"))
        return b.days - a.days;
    if (i == QLatin1String("w"))
        return (b.days - a.days) / 7;
    // Counts week-start days crossed: with Sunday first, a Saturday to the next day gives 1.
    if (i == QLatin1String("ww"))
        return weekIndex(b.days, firstDayOfWeek) - weekIndex(a.days, firstDayOfWeek);
    const qint64 sa = a.days * SecondsPerDay + a.seconds;
    const qint64 sb = b.days * SecondsPerDay + b.seconds;
    if (i == QLatin1String("h"))
        return floorDiv(sb, 3600) - floorDiv(sa, 3600);
    if (i == QLatin1String("n"))
        return floorDiv(sb, 60) - floorDiv(sa, 60);
    if (i == QLatin1String("s"))
        return sb - sa;
    RaiseInvalidCall();
}

// Day 0 is a Saturday, so (days + 6) mod 7 + 1, folded positive for negative days, numbers from
// Sunday. The result is then rotated so that firstDayOfWeek is 1. For example, a Sunday with
// Monday first gives (1 - 2 + 7) % 7 + 1 = 7.
int Weekday(Date date, int firstDayOfWeek)
{
    if (firstDayOfWeek == 0)
        firstDayOfWeek = 1;
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7)
        RaiseInvalidCall();
    const qint64 days = split(date).days;
    const int sundayBased = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1; // day 0 is a Saturday
    return (sundayBased - firstDayOfWeek + 7) % 7 + 1;
}

int Year(Date date) { return civil(split(date).days).year(); }
int Month(Date date) { return civil(split(date).days).month(); }
int Day(Date date) { return civil(split(date).days).day(); }
// The time fields read split's rounded seconds, like the date fields, so 23:59:59.6 reads as
// 00:00:00 of the next day in every accessor.
int Hour(Date date) { return split(date).seconds / 3600; }
int Minute(Date date) { return split(date).seconds / 60 % 60; }
int Second(Date date) { return split(date).seconds % 60; }

Date fromQDate(const QDate& value)
{
    return Date(static_cast<double>(dayNumber(value)));
}

Date fromQDateTime(const QDateTime& value)
{
    const QTime t = value.time();
    return join(dayNumber(value.date()), t.hour() * 3600 + t.minute() * 60 + t.second());
}

QDate toQDate(Date date)
{
    return civil(split(date).days);
}

QDateTime toQDateTime(Date date)
{
    const Parts p = split(date);
    return QDateTime(civil(p.days), QTime(0, 0).addSecs(p.seconds));
}

namespace {
SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}
Clock*& clockSlot()
{
    static Clock* clock = nullptr;
    return clock;
}
} // namespace

Clock& currentClock()
{
    Clock* c = clockSlot();
    return c ? *c : systemClock();
}

void setCurrentClock(Clock* clock)
{
    // Passing the system clock itself also stores null, so a ScopedClock that saved the system
    // clock leaves the default state behind when it ends.
    clockSlot() = clock == &systemClock() ? nullptr : clock;
}

Date Now() { return fromQDateTime(currentClock().now()); }
Date Today() { return fromQDate(currentClock().now().date()); }

int TwoDigitYearWindowStart() { return currentClock().now().date().year() - 50; }

int FullYear(int twoDigits)
{
    const int start = TwoDigitYearWindowStart();
    // Places the digits in the window start's century and moves a hundred on when that falls
    // before the start. With start 1951, 30 gives 1930, before 1951, so 2030, while 75 gives 1975.
    const int candidate = start - start % 100 + twoDigits;
    return candidate < start ? candidate + 100 : candidate;
}
Date Time() { return Now().timePart(); }

double Timer()
{
    const QDateTime now = currentClock().now();
    return now.time().msecsSinceStartOfDay() / 1000.0;
}

} // namespace fo::vb
