// Conversions between day numbers and calendar dates.
#include "JetDate.h"

#include "platform/vb/DateTime.h"

#include <cmath>

namespace fo::jet::JetDate {

static const QDate kEpoch(1899, 12, 30);

double fromYmd(int year, int month, int day)
{
    year = expandYear(year);
    // Normalise the month first so that DateSerial(2026, 13, 1) is 01/01/2027.
    int m0 = month - 1;
    year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    QDate first(year, m0 + 1, 1);
    return double(kEpoch.daysTo(first) + day - 1);
}

double fromDateTime(const QDateTime& dt)
{
    double days = double(kEpoch.daysTo(dt.date()));
    double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before day 0 the fraction still counts forward from midnight, as the original stores it.
    return days >= 0 ? days + frac : days - frac;
}

void toYmd(double dayNumber, int& year, int& month, int& day)
{
    QDate d = kEpoch.addDays(qint64(std::trunc(dayNumber)));
    year = d.year();
    month = d.month();
    day = d.day();
}

int secondsOfDay(double dayNumber)
{
    double frac = std::fabs(dayNumber - std::trunc(dayNumber));
    int s = int(std::llround(frac * 86400.0));
    return s >= 86400 ? 86399 : s;
}

QDateTime toDateTime(double dayNumber)
{
    QDate d = kEpoch.addDays(qint64(std::trunc(dayNumber)));
    return QDateTime(d, QTime(0, 0).addSecs(secondsOfDay(dayNumber)));
}

int expandYear(int year)
{
    // The program's one window for two-digit years, moving with today.
    if (year >= 0 && year < 100)
        return fo::vb::FullYear(year);
    return year;
}

} // namespace fo::jet::JetDate
