// Temporary bodies until the operators, conversions and Format are complete.
#include "Conversions.h"
#include "Format.h"
#include "RuntimeError.h"

namespace fo::vb {
namespace {
// Throws the same number and French text as RaiseInvalidCall, so a handler that catches
// RuntimeError and branches on err::InvalidProcedureCall treats these calls as an invalid-argument
// error. Being [[noreturn]] lets each non-void body below end on this call without a return
// statement.
[[noreturn]] void pending() { throw RuntimeError(err::InvalidProcedureCall, QStringLiteral("Appel de procédure ou argument incorrect")); }
}
// Every arithmetic, concatenation, comparison and logical operator from here through opXor throws
// error 5 whatever the operands, Null and Empty included.
Variant operator+(const Variant&, const Variant&) { pending(); }
Variant operator-(const Variant&, const Variant&) { pending(); }
Variant operator*(const Variant&, const Variant&) { pending(); }
Variant operator/(const Variant&, const Variant&) { pending(); }
Variant operator-(const Variant&) { pending(); }
Variant opIntDiv(const Variant&, const Variant&) { pending(); }
Variant opMod(const Variant&, const Variant&) { pending(); }
Variant opPow(const Variant&, const Variant&) { pending(); }
Variant opConcat(const Variant&, const Variant&) { pending(); }
Variant opEq(const Variant&, const Variant&, CompareMode) { pending(); }
Variant opNe(const Variant&, const Variant&, CompareMode) { pending(); }
Variant opLt(const Variant&, const Variant&, CompareMode) { pending(); }
Variant opLe(const Variant&, const Variant&, CompareMode) { pending(); }
Variant opGt(const Variant&, const Variant&, CompareMode) { pending(); }
Variant opGe(const Variant&, const Variant&, CompareMode) { pending(); }
int compare(const Variant&, const Variant&, CompareMode) { pending(); }
Variant opNot(const Variant&) { pending(); }
Variant opAnd(const Variant&, const Variant&) { pending(); }
Variant opOr(const Variant&, const Variant&) { pending(); }
Variant opXor(const Variant&, const Variant&) { pending(); }
// errorText, the C-conversions, Val, Str and the Is-tests above IsNull all throw error 5 on any
// argument.
QString errorText(int) { pending(); }
QString CStr(const Variant&) { pending(); }
double CDbl(const Variant&) { pending(); }
float CSng(const Variant&) { pending(); }
int32_t CLng(const Variant&) { pending(); }
int16_t CInt(const Variant&) { pending(); }
uint8_t CByte(const Variant&) { pending(); }
Currency CCur(const Variant&) { pending(); }
Date CDate(const Variant&) { pending(); }
bool CBool(const Variant&) { pending(); }
double Val(const QString&) { pending(); }
Variant Str(const Variant&) { pending(); }
QString StrText(const Variant&) { pending(); }
bool IsNumeric(const Variant&) { pending(); }
bool IsDate(const Variant&) { pending(); }
// IsNull and IsEmpty are the only bodies in this list that return a value: they read the Variant's
// own state, so Null and Empty checks work while every other entry here raises 5.
bool IsNull(const Variant& v) { return v.isNull(); }
bool IsEmpty(const Variant& v) { return v.isEmpty(); }
Variant Nz(const Variant&, const Variant&) { pending(); }
std::optional<double> parseNumber(QStringView, const Regional&) { pending(); }
std::optional<double> parseNumber(QStringView) { pending(); }
QString numberToString(double, const Regional&) { pending(); }
QString numberToString(double) { pending(); }
double roundHalfEven(double, int) { pending(); }
Variant Round(const Variant&, int) { pending(); }
Variant Int(const Variant&) { pending(); }
Variant Fix(const Variant&) { pending(); }
Variant Abs(const Variant&) { pending(); }
int Sgn(const Variant&) { pending(); }
// Both Format overloads throw error 5 whatever the value, pattern or week settings passed.
QString Format(const Variant&, const QString&) { pending(); }
QString Format(const Variant&, const QString&, const Regional&, int, int) { pending(); }
}
