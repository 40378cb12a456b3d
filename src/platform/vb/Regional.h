// The program's regional settings (French by default): separators, date order, day and month names.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::vb {

// Never read from the system: the program fixes its own settings so amounts and dates always read
// the same way on every workstation.
class Regional {
public:
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandsSeparator = QLatin1Char(' '); // a null QChar when there is none
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("dd/mm/yy");
    QString longDateFormat = QStringLiteral("dddd d mmmm yyyy");
    QString timeFormat = QStringLiteral("hh:nn:ss");
    QString currencySymbol = QStringLiteral("€");
    // Sunday first, as Weekday numbers them.
    QStringList dayNames;
    QStringList dayAbbreviations;
    QStringList monthNames;
    QStringList monthAbbreviations;
    // What "the system's" first day of the week (1 = Sunday, 2 = Monday) and first week of the year
    // (1: the week of 1 January, 2: the first week of four days, 3: the first whole week) mean.
    int firstDayOfWeek = 2;
    int firstWeekOfYear = 2;

    static Regional french();

    // The process-wide settings; French until replaced.
    static const Regional& current();
    static void setCurrent(const Regional& settings);
};

} // namespace fo::vb
