// CStr, CDbl, CLng... and Val: the runtime's conversions under the program's regional settings.
#include "Conversions.h"

#include "DateTime.h"
#include "Format.h"
#include "Regional.h"
#include "RuntimeError.h"

#include <cmath>
#include <limits>

namespace fo::vb {

namespace {

// Raised for input no conversion accepts, such as a string that is neither a number nor a boolean
// word.
[[noreturn]] void typeMismatch()
{
    throw RuntimeError(err::TypeMismatch, QStringLiteral("Type incompatible"));
}

// Every conversion that receives Null and cannot return Null ends here.
[[noreturn]] void invalidNull()
{
    throw RuntimeError(94, QStringLiteral("Utilisation incorrecte de Null"));
}

// Spaces, tabs and the two no-break spaces count as blanks for trimming, and for grouping when the
// separator is blank.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool isThousands(QChar c, const Regional& r)
{
    // There is no grouping when the setting is empty or equals the decimal separator, so "1,5" is
    // never read as fifteen.
    if (r.thousandsSeparator.isNull() || r.thousandsSeparator == r.decimalSeparator)
        return false;
    // A blank separator accepts a plain, no-break or narrow no-break space alike, though not a
    // tab.
    if (isBlank(r.thousandsSeparator))
        return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
    return c == r.thousandsSeparator;
}

std::optional<double> parseRadix(QStringView digits, int radix)
{
    // No digits, more than 8 hex digits or more than 11 octal digits give no number. The 32-bit
    // test below catches larger octal values.
    if (digits.isEmpty() || digits.size() > (radix == 16 ? 8 : 11))
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : digits) {
        // A character that is no hex digit maps to 99, which is above every radix and so refuses
        // the text.
        const int d = c.isDigit() ? c.unicode() - '0'
                      : (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')) ? c.toUpper().unicode() - 'A' + 10
                                                                                        : 99;
        if (d >= radix)
            return std::nullopt;
        v = v * radix + d;
    }
    if (v > 0xFFFFFFFFULL)
        return std::nullopt;
    // Up to four hex digits make an Integer, more a Long: &HFFFF is -1 as in the original.
    const bool shortForm = radix == 16 ? digits.size() <= 4 : v <= 0xFFFF;
    if (shortForm)
        return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

double checkedRound(double value)
{
    // NaN would slip through the callers' range tests, so it raises Overflow here. Ties go to
    // even: 2.5 rounds to 2 and 3.5 to 4.
    if (std::isnan(value))
        RaiseOverflow();
    return std::nearbyint(value); // ties to even under the default rounding mode
}

QString dateToString(Date date, const Regional& r)
{
    const Date datePart = date.datePart();
    const Date timePart = date.timePart();
    QString result;
    // The date is written when there is a date part or when the whole value is zero, so serial 0
    // still shows as a date. A time part alone shows only the time.
    if (datePart.serial() != 0 || timePart.serial() == 0) {
        QString pattern = r.shortDateFormat;
        // A two-digit year that would not read back into the same century is written in full.
        const int y = Year(date);
        const int start = TwoDigitYearWindowStart();
        // Example: with a "dd/MM/yy" setting, a year inside the hundred years starting at
        // TwoDigitYearWindowStart keeps two digits, and any other year is written with four.
        if (!pattern.contains(QLatin1String("yyyy")) && (y < start || y >= start + 100))
            pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        result = Format(Variant(date), pattern, r);
    }
    if (timePart.serial() != 0) {
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        result += Format(Variant(date), r.timeFormat, r);
    }
    return result;
}

} // namespace

std::optional<double> parseNumber(QStringView text, const Regional& r)
{
    // Blanks are trimmed at both ends only. Inside the text they pass only as thousands grouping.
    qsizetype i = 0, n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    while (n > i && isBlank(text[n - 1]))
        --n;
    QStringView t = text.mid(i, n - i);
    if (t.isEmpty())
        return std::nullopt;
    // The "&H" and "&O" forms take no sign, symbol or grouping, and the rest goes straight to
    // parseRadix.
    if (t.size() > 2 && t[0] == QLatin1Char('&')) {
        const QChar k = t[1].toUpper();
        if (k == QLatin1Char('H'))
            return parseRadix(t.mid(2), 16);
        if (k == QLatin1Char('O'))
            return parseRadix(t.mid(2), 8);
    }
    bool negative = false;
    bool signSeen = false;
    // Currency symbol at either end.
    if (!r.currencySymbol.isEmpty()) {
        // At most one currency symbol is removed, tested at the end first, then at the start.
        if (t.endsWith(r.currencySymbol))
            t = t.chopped(r.currencySymbol.size()).trimmed();
        else if (t.startsWith(r.currencySymbol))
            t = t.mid(r.currencySymbol.size()).trimmed();
    }
    // Parentheses mark a negative amount and take the place of a sign, so "(-5)" is refused.
    if (t.size() >= 2 && t.front() == QLatin1Char('(') && t.back() == QLatin1Char(')')) {
        negative = true;
        signSeen = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    if (!t.isEmpty() && !signSeen && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        signSeen = true;
        t = t.mid(1).trimmed();
    } else if (!t.isEmpty() && !signSeen && (t.back() == QLatin1Char('-') || t.back() == QLatin1Char('+'))) {
        negative = t.back() == QLatin1Char('-');
        t = t.chopped(1).trimmed();
    }
    QString plain;
    plain.reserve(t.size());
    // Worked example: "-1 234,5 €" with a ',' decimal, blank grouping and a "€" symbol. The symbol
    // and sign go, the loop builds "1234.5", and the result is -1234.5.
    bool digits = false, point = false, exponent = false;
    qsizetype k = 0;
    for (; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            digits = true;
        } else if (c == r.decimalSeparator && !point) {
            plain += QLatin1Char('.');
            point = true;
        } else if (isThousands(c, r) && !point && digits) {
            continue;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e') || c == QLatin1Char('D') || c == QLatin1Char('d')) && digits) {
            // E or D after a digit starts the exponent, and k moves past the letter. Example:
            // "1,5D3" becomes "1.5e3", which is 1500.
            exponent = true;
            ++k;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    if (exponent) {
        plain += QLatin1Char('e');
        if (k < t.size() && (t[k] == QLatin1Char('+') || t[k] == QLatin1Char('-')))
            plain += t[k++];
        bool expDigits = false;
        for (; k < t.size(); ++k) {
            if (!t[k].isDigit() || t[k].unicode() >= 128)
                return std::nullopt;
            plain += t[k];
            expDigits = true;
        }
        // An exponent without digits, as in "12E" or "12E+", is refused.
        if (!expDigits)
            return std::nullopt;
    }
    bool ok = false;
    double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<double> parseNumber(QStringView text)
{
    return parseNumber(text, Regional::current());
}

QString numberToString(double value, const Regional& r)
{
    // Zero, negative zero included, prints as "0".
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3", or "0,3" under a
    // comma setting. Very large and very small values take the E form.
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    s.replace(QLatin1Char('.'), r.decimalSeparator);
    return s;
}

QString numberToString(double value)
{
    return numberToString(value, Regional::current());
}

QString CStr(const Variant& v)
{
    const Regional& r = Regional::current();
    switch (v.type()) {
    case VarType::Empty:
        return {};
    case VarType::Null:
        invalidNull();
    case VarType::Boolean:
        // Booleans print as the French words that CDbl reads back.
        return v.boolValue() ? QStringLiteral("Vrai") : QStringLiteral("Faux");
    case VarType::Integer:
        return QString::number(v.intValue());
    case VarType::Long:
        return QString::number(v.longValue());
    case VarType::Byte:
        return QString::number(v.byteValue());
    case VarType::Single: {
        if (v.singleValue() == 0)
            return QStringLiteral("0");
        QString s = QString::number(v.singleValue(), 'g', 7);
        s.replace(QLatin1Char('e'), QLatin1Char('E'));
        s.replace(QLatin1Char('.'), r.decimalSeparator);
        return s;
    }
    case VarType::Double:
        return numberToString(v.doubleValue(), r);
    case VarType::Currency: {
        // The four decimals are cut back to the significant ones. "12,5000" becomes "12,5", and
        // "100,0000" becomes "100", because the separator stops the zero stripping before the
        // integer part.
        QString s = v.currencyValue().toFixed(4, r.decimalSeparator);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(r.decimalSeparator))
            s.chop(1);
        // A "-0" left by the stripping prints as "0".
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    case VarType::Date:
        return dateToString(v.dateValue(), r);
    case VarType::String:
        return v.stringValue();
    }
    return {};
}

double CDbl(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        invalidNull();
    case VarType::Boolean:
        // True converts to -1, here as in CLng, CInt and the rounding functions.
        return v.boolValue() ? -1 : 0;
    case VarType::Integer:
        return v.intValue();
    case VarType::Long:
        return v.longValue();
    case VarType::Byte:
        return v.byteValue();
    case VarType::Single:
        return v.singleValue();
    case VarType::Double:
        return v.doubleValue();
    case VarType::Currency:
        return v.currencyValue().toDouble();
    case VarType::Date:
        return v.dateValue().serial();
    case VarType::String: {
        // Numbers are tried first, and only then the boolean words in French or English and in any
        // case. So "vrai" gives -1 and "x" raises Type mismatch.
        if (auto d = parseNumber(v.stringValue()))
            return *d;
        const QString t = v.stringValue().trimmed();
        if (t.compare(QLatin1String("Vrai"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1;
        if (t.compare(QLatin1String("Faux"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
        typeMismatch();
    }
    }
    typeMismatch();
}

float CSng(const Variant& v)
{
    const double d = CDbl(v);
    // A finite value beyond float range raises Overflow instead of becoming infinite.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        RaiseOverflow();
    return static_cast<float>(d);
}

int32_t CLng(const Variant& v)
{
    switch (v.type()) {
    case VarType::Integer:
        return v.intValue();
    case VarType::Long:
        return v.longValue();
    case VarType::Byte:
        return v.byteValue();
    case VarType::Boolean:
        return v.boolValue() ? -1 : 0;
    case VarType::Currency: {
        const Currency c = v.currencyValue();
        // Currency rounds half to even on its exact fixed-point value. The division truncates
        // toward zero and the remainder keeps the sign. Example: 2.5 gives 2, 3.5 gives 4, -2.5
        // gives -2 and -3.5 gives -4.
        int64_t units = c.raw() / Currency::Scale;
        const int64_t rest = c.raw() % Currency::Scale;
        if (rest * 2 > Currency::Scale || (rest * 2 == Currency::Scale && (units & 1)))
            ++units;
        else if (rest * 2 < -Currency::Scale || (rest * 2 == -Currency::Scale && (units & 1)))
            --units;
        if (units < INT32_MIN || units > INT32_MAX)
            RaiseOverflow();
        return static_cast<int32_t>(units);
    }
    default:
        break;
    }
    // Every other type passes through CDbl and is rounded half to even, then range-checked.
    // Strings are read under the regional settings, so with a comma setting "2,5" gives 2 and
    // "2147483647,6" overflows.
    const double d = checkedRound(CDbl(v));
    if (d < -2147483648.0 || d > 2147483647.0)
        RaiseOverflow();
    return static_cast<int32_t>(d);
}

int16_t CInt(const Variant& v)
{
    // Rounding happens once, in CLng, before the narrower test: 32767,4 gives 32767, while 32767,5
    // rounds to 32768 and overflows.
    const int32_t l = CLng(v);
    if (l < -32768 || l > 32767)
        RaiseOverflow();
    return static_cast<int16_t>(l);
}

uint8_t CByte(const Variant& v)
{
    // Example: -0,4 rounds to 0 and passes, while -0,6 rounds to -1 and overflows.
    const int32_t l = CLng(v);
    if (l < 0 || l > 255)
        RaiseOverflow();
    return static_cast<uint8_t>(l);
}

Currency CCur(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty:
        return Currency::zero();
    case VarType::Null:
        invalidNull();
    case VarType::Currency:
        return v.currencyValue();
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
    case VarType::Boolean:
        // Whole-number types go through CLng and become exact whole units.
        return Currency::fromUnits(CLng(v));
    case VarType::String: {
        // Exact decimal reading: "0,145" must not pass through a double.
        const Regional& r = Regional::current();
        QString t = v.stringValue().trimmed();
        // The exact reading is used only for a comma setting and plain text without '.' or an
        // exponent. Text that Currency::parse refuses still falls back to the double reading.
        if (r.decimalSeparator == QLatin1Char(',') && !t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('E'), Qt::CaseInsensitive)) {
            QString plain = t;
            if (!r.currencySymbol.isEmpty() && plain.endsWith(r.currencySymbol))
                plain = plain.chopped(r.currencySymbol.size()).trimmed();
            if (auto c = Currency::parse(plain))
                return *c;
        }
        return Currency::fromDouble(CDbl(v));
    }
    default:
        return Currency::fromDouble(CDbl(v));
    }
}

Date CDate(const Variant& v)
{
    switch (v.type()) {
    case VarType::Date:
        return v.dateValue();
    case VarType::Null:
        invalidNull();
    case VarType::String: {
        // A string is tried as a date first, then as a number taken as a serial. Any other string
        // raises Type mismatch.
        if (auto d = parseDate(v.stringValue()))
            return *d;
        if (auto n = parseNumber(v.stringValue()))
            return Date(*n);
        typeMismatch();
    }
    default: {
        const double d = CDbl(v);
        // Numeric values outside this serial range raise Overflow, and Empty becomes serial 0.
        if (d < -657434.0 || d >= 2958466.0)
            RaiseOverflow();
        return Date(d);
    }
    }
}

bool CBool(const Variant& v)
{
    switch (v.type()) {
    case VarType::Null:
        invalidNull();
    case VarType::Boolean:
        return v.boolValue();
    case VarType::Currency:
        // Currency is tested exactly, not through a double.
        return !v.currencyValue().isZero();
    default:
        // The remaining types go through CDbl. Empty is false, "Vrai" is true, and text that is
        // neither a number nor a boolean word raises Type mismatch.
        return CDbl(v) != 0;
    }
}

double Val(const QString& text)
{
    // Blanks are skipped anywhere; reading stops at the first character that cannot continue.
    QString s;
    // Every space, tab, newline and return is dropped before reading, so "1 2 3" reads as 123.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            s += c;
    if (s.size() >= 2 && s[0] == QLatin1Char('&')) {
        const QChar k = s[1].toUpper();
        const int radix = k == QLatin1Char('H') ? 16 : (k == QLatin1Char('O') ? 8 : 0);
        if (radix) {
            qsizetype e = 2;
            // Reading stops at the first character outside the radix, and the digits before it
            // still count: "&H1G" gives 1. Too many digits, or a value above 32 bits, gives 0.
            while (e < s.size() && (radix == 16 ? s[e].isLetterOrNumber() && QStringLiteral("0123456789ABCDEFabcdef").contains(s[e])
                                                : (s[e] >= QLatin1Char('0') && s[e] <= QLatin1Char('7'))))
                ++e;
            if (auto v = parseRadix(QStringView(s).mid(2, e - 2), radix))
                return *v;
            return 0;
        }
    }
    qsizetype i = 0;
    QString plain;
    // Only one leading sign is taken. The decimal point is always '.', whatever the regional
    // setting, so "12,5" reads as 12.
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        plain += s[i++];
    bool digits = false, point = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            plain += c;
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!digits)
        return 0;
    // An exponent counts only with digits after it: "1E" and "1E+" read as 1, and "2D3" as 2000.
    if (i < s.size() && QStringLiteral("EeDd").contains(s[i])) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < s.size() && (s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+')))
            exp += s[j++];
        const qsizetype start = j;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128)
            exp += s[j++];
        if (j > start)
            plain += exp;
    }
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok)
        return 0;
    if (!std::isfinite(v))
        RaiseOverflow();
    return v;
}

QString StrText(const Variant& v)
{
    switch (v.type()) {
    case VarType::Null:
        invalidNull();
    case VarType::String:
        // A string is read as a number under the regional settings, then printed as that number:
        // "2,50" gives " 2.5".
        return StrText(Variant(CDbl(v)));
    case VarType::Date:
    case VarType::Boolean:
        // Dates and booleans print as CStr prints them, without the leading space.
        return CStr(v);
    default:
        break;
    }
    QString s;
    if (v.type() == VarType::Currency) {
        Regional dot = Regional::current();
        dot.decimalSeparator = QLatin1Char('.');
        // Str always writes '.' as the decimal point. Otherwise it keeps CStr's digit counts and
        // trailing-zero stripping.
        s = v.currencyValue().toFixed(4, QLatin1Char('.'));
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    } else if (v.type() == VarType::Single) {
        s = v.singleValue() == 0 ? QStringLiteral("0") : QString::number(v.singleValue(), 'g', 7).replace(QLatin1Char('e'), QLatin1Char('E'));
    } else {
        const double d = CDbl(v);
        s = d == 0 ? QStringLiteral("0") : QString::number(d, 'g', 15).replace(QLatin1Char('e'), QLatin1Char('E'));
    }
    // Str writes no zero before the point: " .5", "-.5".
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    // Non-negative values get a space where a minus sign would stand: 5 gives " 5", 0.5 gives "
    // .5" and -0.5 gives "-.5".
    if (!s.startsWith(QLatin1Char('-')))
        s.prepend(QLatin1Char(' '));
    return s;
}

Variant Str(const Variant& v)
{
    // Str passes Null through, where StrText raises on it.
    if (v.isNull())
        return Variant::null();
    return Variant(StrText(v));
}

bool IsNumeric(const Variant& v)
{
    switch (v.type()) {
    case VarType::Null:
    // Dates are not numeric here, though CDbl converts them. Strings go by parseNumber, so "Vrai"
    // is not numeric, while Empty and Boolean are.
    case VarType::Date:
        return false;
    case VarType::String:
        return parseNumber(v.stringValue()).has_value();
    default:
        return true;
    }
}

bool IsDate(const Variant& v)
{
    if (v.type() == VarType::Date)
        return true;
    if (v.type() == VarType::String)
        return parseDate(v.stringValue()).has_value();
    return false;
}

bool IsNull(const Variant& v)
{
    return v.isNull();
}

bool IsEmpty(const Variant& v)
{
    return v.isEmpty();
}

Variant Nz(const Variant& value, const Variant& valueIfNull)
{
    // Only Null is replaced, and Empty comes back as it is.
    return value.isNull() ? valueIfNull : value;
}

double roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // With no decimals the value is rounded half to even directly: 2.5 gives 2.
    if (decimals <= 0)
        return std::nearbyint(value);
    // Scaled through the 15-digit decimal form so that 2.675 rounds as the typed 2.675.
    const double p = std::pow(10.0, decimals);
    // Example: 2.675 × 100 is 267.49999999999997 in binary. Its 15-digit form "267.5" rounds to
    // the even 268, giving 2.68. Likewise 2.665 goes through 266.5 to 266, giving 2.66.
    const double shifted = QString::number(value * p, 'g', 15).toDouble();
    return std::nearbyint(shifted) / p;
}

Variant Round(const Variant& v, int decimals)
{
    // Negative decimals raise Invalid procedure call before the type is looked at, even for Null.
    if (decimals < 0)
        throw RuntimeError(err::InvalidProcedureCall, QStringLiteral("Appel de procédure ou argument incorrect"));
    switch (v.type()) {
    case VarType::Null:
        return Variant::null();
    case VarType::Empty:
        // Empty and Boolean come back as Integer, and whole-number types come back unchanged.
        return Variant(int16_t(0));
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
        return v;
    case VarType::Boolean:
        return Variant(int16_t(v.boolValue() ? -1 : 0));
    case VarType::Currency: {
        if (decimals >= 4)
            return v;
        int64_t unit = 1;
        // With four decimals kept, unit is the number of ten-thousandths one kept step spans;
        // decimals 2 gives 100. Example: raw 12350 gives q 123 and rest 50, a tie with q odd, so
        // 1.2350 becomes 1.24, while 1.2250 stays at 1.22.
        for (int i = decimals; i < 4; ++i)
            unit *= 10;
        const int64_t raw = v.currencyValue().raw();
        int64_t q = raw / unit;
        const int64_t rest = raw % unit;
        if (rest * 2 > unit || (rest * 2 == unit && (q & 1)))
            ++q;
        else if (rest * 2 < -unit || (rest * 2 == -unit && (q & 1)))
            --q;
        int64_t rounded;
        // Rounding up next to the Currency limit can push q × unit out of 64 bits, and that raises
        // Overflow.
        if (__builtin_mul_overflow(q, unit, &rounded))
            RaiseOverflow();
        return Variant(Currency::fromRaw(rounded));
    }
    case VarType::Single:
        return Variant(static_cast<float>(roundHalfEven(v.singleValue(), decimals)));
    case VarType::Date:
        // A date rounds its serial, so decimals 0 moves the time to the nearest day, and a half
        // day goes to the even serial.
        return Variant(Date(roundHalfEven(v.dateValue().serial(), decimals)));
    default:
        // Strings and any other types become a Double.
        return Variant(roundHalfEven(CDbl(v), decimals));
    }
}

namespace {
template <typename F>
Variant integerPart(const Variant& v, F f, bool floorToMinus)
{
    switch (v.type()) {
    case VarType::Null:
        return Variant::null();
    case VarType::Empty:
        return Variant(int16_t(0));
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
        return v;
    case VarType::Boolean:
        return Variant(int16_t(v.boolValue() ? -1 : 0));
    case VarType::Currency: {
        // Exact on the ten-thousandths; Int of the lowest amounts has no Currency result.
        const int64_t raw = v.currencyValue().raw();
        int64_t units = raw / Currency::Scale;
        // Int of -2,5 gives -3 and Fix gives -2. The truncating division leaves a negative
        // remainder, and only Int steps down from it.
        if (floorToMinus && raw % Currency::Scale < 0)
            --units;
        int64_t result;
        if (__builtin_mul_overflow(units, Currency::Scale, &result))
            RaiseOverflow();
        return Variant(Currency::fromRaw(result));
    }
    case VarType::Single:
        return Variant(static_cast<float>(f(v.singleValue())));
    case VarType::Date:
        return Variant(Date(f(v.dateValue().serial())));
    default:
        // Strings and other types end as a Double; Single and Date keep their own type.
        return Variant(static_cast<double>(f(CDbl(v))));
    }
}
} // namespace

Variant Int(const Variant& v)
{
    // The lambdas take long double, so each value is widened, floored or truncated, then narrowed
    // back to its type.
    return integerPart(v, [](long double x) { return std::floor(x); }, true);
}

Variant Fix(const Variant& v)
{
    return integerPart(v, [](long double x) { return std::trunc(x); }, false);
}

Variant Abs(const Variant& v)
{
    switch (v.type()) {
    case VarType::Null:
        return Variant::null();
    case VarType::Empty:
        return Variant(int16_t(0));
    case VarType::Integer:
        // The lowest Integer and Long have no positive counterpart in their own type, so Abs
        // returns a Long 32768 and a Double 2147483648 for them.
        return v.intValue() == INT16_MIN ? Variant(int32_t(32768)) : Variant(int16_t(std::abs(v.intValue())));
    case VarType::Long:
        return v.longValue() == INT32_MIN ? Variant(2147483648.0) : Variant(int32_t(std::abs(v.longValue())));
    case VarType::Byte:
        return v;
    case VarType::Boolean:
        return Variant(int16_t(v.boolValue() ? 1 : 0));
    case VarType::Currency:
        return v.currencyValue().isNegative() ? Variant(-v.currencyValue()) : v;
    case VarType::Single:
        return Variant(std::fabs(v.singleValue()));
    case VarType::Date:
        return Variant(Date(std::fabs(v.dateValue().serial())));
    default:
        return Variant(std::fabs(CDbl(v)));
    }
}

int Sgn(const Variant& v)
{
    // Currency is tested exactly. Every other type goes through CDbl, so Null raises and Empty
    // gives 0.
    if (v.type() == VarType::Currency)
        return v.currencyValue().isZero() ? 0 : (v.currencyValue().isNegative() ? -1 : 1);
    const double d = CDbl(v);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

} // namespace fo::vb
