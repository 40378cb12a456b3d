// Helpers every window uses on values: numbers, SQL number text, rounding, two-digit years, blanks.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>

namespace fo::core {

// The value as a number: converted as the runtime converts it, failing that the number its text
// starts with (Val), failing that 0. Never raises.
double NumericValue(const fo::vb::Variant& value);

// The value as an amount, exactly when the runtime can convert it (a Currency, an integer, a
// number written as text), else through NumericValue. Never raises.
fo::vb::Currency CurrencyValue(const fo::vb::Variant& value);

// NumericValue as text with "." as the decimal point, for a number written into SQL
// ("1234,5" gives "1234.5").
QString NumberForSql(const fo::vb::Variant& value);

// Int(x * 10^n + 0.500001) / 10^n, as the program always rounded before comparing. Int is the
// floor, so a negative value is rounded downward at its midpoint: -1,3 -> -1, -12,344 -> -12,34,
// and a value already at n decimals (-2,00) stays as it is. Rates and percentages only: amounts
// use the Currency overload.
double RoundDecimals(double value, int decimals);
// The same rounding on an exact amount (ties toward plus infinity, at most 4 decimals); on
// Currency values it gives what the double form gives, without binary fractions.
fo::vb::Currency RoundDecimals(fo::vb::Currency value, int decimals);

// Two-digit years are read in the window that moves with today (fo::vb::FullYear: from 50 years
// before to 49 after the current year; in 2026 "30" is 2030 and "76" 1976). A Date value keeps
// its year: a stored date never loses its century. A text is read as a date: a year typed with
// four digits is kept as typed ("15/03/1915" stays 1915), a two-digit one is placed in the window.
// "29/02/00" is 29 February 2000. Anything else that is no date gives Null.
fo::vb::Variant FixDateCentury(const fo::vb::Variant& value);

// True for Null, Empty or "".
bool IsBlank(const fo::vb::Variant& value);

// "" for Null, else the value itself.
fo::vb::Variant NullToText(const fo::vb::Variant& value);

} // namespace fo::core
