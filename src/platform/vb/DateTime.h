// Date functions of the original runtime over day numbers, and the injectable clock behind Now.
#pragma once

#include "Date.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace fo::vb {

class Regional;

// DateSerial: months and days out of range carry over (month 13 is January of the next year,
// day 0 the last day of the previous month). Throws 5 outside years 100..9999.
Date DateSerial(int year, int month, int day);
Date TimeSerial(int hour, int minute, int second);
// Intervals "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s" (case-insensitive); month steps
// clamp to the month's end. Throws 5 for an unknown interval or a result outside the years 100..9999.
Date DateAdd(const QString& interval, double number, Date date);
// Counts boundaries crossed, as the original ("ww" counts Sundays, or firstDayOfWeek).
long long DateDiff(const QString& interval, Date date1, Date date2, int firstDayOfWeek = 1);
// 1 = firstDayOfWeek (1 = Sunday ... 7 = Saturday).
int Weekday(Date date, int firstDayOfWeek = 1);
int Year(Date date);
int Month(Date date);
int Day(Date date);
int Hour(Date date);
int Minute(Date date);
int Second(Date date);
// Parses a date (with an optional time) typed under the regional settings: "25/12/01",
// "25/12/2001", "25/12" (current year), "25 décembre 2001", "14:30". nullopt when not a date.
std::optional<Date> parseDate(QStringView text, const Regional& regional);
std::optional<Date> parseDate(QStringView text);
// Throws 13 when the text is not a date.
Date DateValue(const QString& text);
Date TimeValue(const QString& text);

// The year a two-digit year stands for: the hundred years from 50 before to 49 after the current
// year of the clock, so that the window moves with today ("30" is 2030 from 1981 on).
int FullYear(int twoDigits);
// The first year of that window.
int TwoDigitYearWindowStart();

// Conversions to and from Qt's types (local time, no zone arithmetic).
Date fromQDateTime(const QDateTime& value);
Date fromQDate(const QDate& value);
QDateTime toQDateTime(Date date);
QDate toQDate(Date date);

// Where "now" comes from; tests install a FakeClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime at = QDateTime(QDate(2001, 1, 1), QTime(0, 0))) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void set(const QDateTime& at) { m_at = at; }
    void advanceSeconds(qint64 seconds) { m_at = m_at.addSecs(seconds); }

private:
    QDateTime m_at;
};

// The process-wide clock (the system's until replaced). The caller keeps ownership; passing
// nullptr restores the system clock.
Clock& currentClock();
void setCurrentClock(Clock* clock);

// Installs a clock for a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : m_previous(&currentClock()) { setCurrentClock(&clock); }
    ~ScopedClock() { setCurrentClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

// Now, Date and Time of the original ("Date" is a type here, hence Today).
Date Now();
Date Today();
Date Time();
// Timer: seconds since midnight.
double Timer();

} // namespace fo::vb
