// The French public holidays: the fixed days and those that follow Easter (Gregorian rule).
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace fo::business {

// The fixed legal holidays as the calendar stores them ("DDMM" joined by "@").
QString DefaultFixedHolidays();

// Easter Sunday of a Gregorian year (anonymous Gregorian algorithm); invalid before 1583.
QDate EasterSunday(int year);

// The legal holidays that move with Easter: Easter Monday, Ascension Thursday, Whit Monday.
QList<QDate> EasterHolidays(int year);

// The dated holidays of the installed calendar for the years from..to ("DDMMYYYY" joined by "@").
QString DatedHolidaysText(int fromYear, int toYear);

} // namespace fo::business
