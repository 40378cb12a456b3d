// The runtime's conversion functions (CStr, CDbl, Val, IsNumeric...) under the regional settings.
#pragma once

#include "Variant.h"

#include <QString>
#include <optional>

namespace fo::vb {

class Regional;

// Null throws 94; text that does not read as the target throws 13; out of range throws 6.
QString CStr(const Variant& value);
double CDbl(const Variant& value);
float CSng(const Variant& value);
int32_t CLng(const Variant& value);  // half to even
int16_t CInt(const Variant& value);  // half to even
uint8_t CByte(const Variant& value); // half to even
Currency CCur(const Variant& value); // half to even on the fourth decimal
Date CDate(const Variant& value);
bool CBool(const Variant& value);    // "Vrai"/"Faux", "True"/"False" and numbers

// Reads a number the way the original Val does: leading blanks skipped, "." is the only decimal
// point, blanks inside digits ignored, stops at the first other character; "&H"/"&O" prefixes.
double Val(const QString& text);
// Str: "." decimal, a leading blank for positive numbers. Null returns Null.
Variant Str(const Variant& value);
QString StrText(const Variant& value);

bool IsNumeric(const Variant& value);
bool IsDate(const Variant& value);
bool IsNull(const Variant& value);
bool IsEmpty(const Variant& value);
// The value, or the replacement when it is Null (Access's Nz; Empty replacement gives "" / 0).
Variant Nz(const Variant& value, const Variant& valueIfNull = Variant());

// Reads text as a number under the regional settings ("1 234,5", "-12", "1,5E+3", "12 %" is not a
// number); nullopt when it is not one.
std::optional<double> parseNumber(QStringView text, const Regional& regional);
std::optional<double> parseNumber(QStringView text);
// The CStr form of a double: up to 15 significant digits, "," decimal, "E" for large/small values.
QString numberToString(double value, const Regional& regional);
QString numberToString(double value);

// Rounding of the original CInt/CLng/Round: half to even.
double roundHalfEven(double value, int decimals = 0);
// Round(value, decimals) of the runtime (half to even); Null stays Null.
Variant Round(const Variant& value, int decimals = 0);
// Int and Fix of the runtime: floor and truncation, keeping the type.
Variant Int(const Variant& value);
Variant Fix(const Variant& value);
Variant Abs(const Variant& value);
int Sgn(const Variant& value);

} // namespace fo::vb
