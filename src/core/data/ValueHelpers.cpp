// Helpers on values shared by every window.
#include "ValueHelpers.h"

#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <QRegularExpression>
#include <cmath>

using fo::vb::Variant;

namespace fo::core {

// CDbl is tried first; if it raises, Null and Empty give 0 before any text conversion, and
// anything else is read by Val from its text. A second RuntimeError also ends in 0.
double NumericValue(const Variant& value)
{
    try {
        return fo::vb::CDbl(value);
    } catch (const fo::vb::RuntimeError&) {
    }
    try {
        if (value.isNull() || value.isEmpty())
            return 0;
        return fo::vb::Val(value.toString());
    } catch (const fo::vb::RuntimeError&) {
    }
    return 0;
}

fo::vb::Currency CurrencyValue(const Variant& value)
{
    // Null and Empty give the default amount without trying CCur.
    if (value.isNull() || value.isEmpty())
        return {};
    try {
        return fo::vb::CCur(value);
    } catch (const fo::vb::RuntimeError&) {
    }
    try {
        // This fallback goes through a double, so the amount can carry binary rounding that CCur
        // would not add.
        return fo::vb::Currency::fromDouble(NumericValue(value));
    } catch (const fo::vb::RuntimeError&) {
    }
    return {};
}

QString NumberForSql(const Variant& value)
{
    // Only the first comma is turned into ".", so "1234,5" gives "1234.5"; the text is otherwise
    // used as numberToString writes it.
    QString text = fo::vb::numberToString(NumericValue(value));
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    return text;
}

double RoundDecimals(double value, int decimals)
{
    // Factors 0 to 4 come from the switch. Every other count, including a negative one, goes
    // through pow; -1 gives 0.1 and rounds to tens.
    double factor = 1;
    switch (decimals) {
    case 0: factor = 1; break;
    case 1: factor = 10; break;
    case 2: factor = 100; break;
    case 3: factor = 1000; break;
    case 4: factor = 10000; break;
    default: factor = std::pow(10.0, decimals); break;
    }
    // The extra 0.000001 lifts a midpoint that the double stores just below .5. For 2.345 at 2
    // decimals: 234.5 + 0.500001 floors to 235, which gives 2.35. For -12.345: -1234.5 + 0.500001
    // floors to -1234, which gives -12.34.
    return std::floor(value * factor + 0.500001) / factor;
}

fo::vb::Currency RoundDecimals(fo::vb::Currency value, int decimals)
{
    // Currency holds 4 decimals, so 4 or more leaves the value untouched; a negative count is
    // treated as 0.
    if (decimals >= 4)
        return value;
    return value.roundHalfUp(std::max(decimals, 0));
}

Variant FixDateCentury(const Variant& value)
{
    try {
        // A date already has its century: only typed two-digit years are placed.
        if (value.isDate())
            return value;
        // Numbers, Null and Empty are neither dates nor strings, so they give Null.
        if (!value.isString())
            return Variant::null();
        const QString text = value.stringValue().trimmed();
        // The text is compared literally after trimming, before parseDate sees it.
        if (text == QLatin1String("29/02/00"))
            return Variant(fo::vb::DateSerial(2000, 2, 29));
        const auto date = fo::vb::parseDate(text);
        if (!date)
            return Variant::null();
        // parseDate reads a two-digit year in the window and keeps a year typed in full.
        return Variant(*date);
    } catch (const fo::vb::RuntimeError&) {
        // Any RuntimeError from parsing or building the date gives Null, so this function does not
        // pass that error on.
        return Variant::null();
    }
}

bool IsBlank(const Variant& value)
{
    // Only the empty string counts as blank text; "  " is not blank.
    return value.isNull() || value.isEmpty() || (value.isString() && value.stringValue().isEmpty());
}

Variant NullToText(const Variant& value)
{
    // Empty is passed through unchanged; only Null becomes "".
    return value.isNull() ? Variant(QString()) : value;
}

} // namespace fo::core
