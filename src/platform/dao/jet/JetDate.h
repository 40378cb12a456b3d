// Day numbers of the original engine: day 0 is 30/12/1899, the fraction is the time of day.
#pragma once

#include <QDateTime>
#include <optional>

namespace fo::jet::JetDate {

// Day number of a calendar date; month and day may overflow as in DateSerial.
double fromYmd(int year, int month, int day);
double fromDateTime(const QDateTime& dt);
QDateTime toDateTime(double dayNumber);
void toYmd(double dayNumber, int& year, int& month, int& day);
// Time of day in seconds (0..86399) of a day number, rounded to the second.
int secondsOfDay(double dayNumber);
// Two-digit years in the program's window (fo::vb::FullYear: from 50 years before to 49 after today).
int expandYear(int year);

} // namespace fo::jet::JetDate
