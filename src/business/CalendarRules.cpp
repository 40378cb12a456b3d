// French public holidays.
#include "CalendarRules.h"

#include <QStringList>

namespace fo::business {

QString DefaultFixedHolidays()
{
    // Eight DDMM entries with no year, joined by "@".
    return QStringLiteral("0101@0105@0805@1407@1508@0111@1111@2512");
}

QDate EasterSunday(int year)
{
    // Earlier years get an invalid date, so EasterHolidays and DatedHolidaysText yield nothing for
    // them.
    if (year < 1583)
        return {};
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024: a=10, b=20, c=24, h=4, l=5, m=0, so h+l-7m+114=123 gives month 123/31=3 and day
    // 123%31+1=31, March 31.
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

QList<QDate> EasterHolidays(int year)
{
    const QDate easter = EasterSunday(year);
    if (!easter.isValid())
        return {};
    // Offsets 1, 39 and 50 from Easter; for 31 March 2024 they give 1 April, 9 May and 20 May.
    return { easter.addDays(1), easter.addDays(39), easter.addDays(50) };
}

QString DatedHolidaysText(int fromYear, int toYear)
{
    QStringList dates;
    // Years ascend with three dates each; a fromYear above toYear gives an empty string.
    for (int year = fromYear; year <= toYear; ++year)
        for (const QDate& d : EasterHolidays(year))
            dates << d.toString(QStringLiteral("ddMMyyyy"));
    return dates.join(QLatin1Char('@'));
}

} // namespace fo::business
