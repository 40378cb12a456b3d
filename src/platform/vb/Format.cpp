// Format of the original runtime: sections, digit placeholders, dates with French names, text masks.
#include "Format.h"

#include "Conversions.h"
#include "DateTime.h"
#include "Regional.h"
#include "RuntimeError.h"

#include <QList>
#include <cmath>

namespace fo::vb {

namespace {

// Cuts a pattern at ";" outside quotes and escapes.
QStringList splitSections(const QString& pattern)
{
    QStringList sections;
    QString current;
    // A ';' inside quotes does not split. Quotes and backslash pairs stay in the section text for
    // the tokenizers to read.
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (quoted) {
            current += c;
            if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            current += c;
            quoted = true;
        } else if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            current += c;
            current += pattern[++i];
        } else if (c == QLatin1Char(';')) {
            sections.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece is always appended, so "0;" yields two sections with the second empty, and an
    // empty pattern yields one empty section.
    sections.append(current);
    return sections;
}

enum class PatternKind { Number, Date, Text };

// A '0', '#' or '%' outside quotes and escapes makes the pattern a number at once, even after date
// letters. Failing that, any date letter or AM/PM marker makes it a date, any of "@&<>!" a text,
// and a pattern with none of these is a number.
PatternKind classify(const QString& pattern)
{
    bool date = false, text = false;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        const char l = c.toLower().toLatin1();
        // Only an 'a' that starts an AM/PM marker counts, and a lone 'a' is a literal. The 'm' of
        // "am/pm" sets the date flag on its own pass.
        if (l == 'a' && (pattern.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0
                         || pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0)) {
            date = true;
            continue;
        }
        if (l == '0' || l == '#' || l == '%')
            return PatternKind::Number;
        // 'e' is not among the date letters, so it never decides the kind.
        if (QByteArrayView("dmyhnswqct").contains(l))
            date = true;
        else if (l == '@' || l == '&' || l == '<' || l == '>' || l == '!')
            text = true;
    }
    if (date)
        return PatternKind::Date;
    if (text)
        return PatternKind::Text;
    return PatternKind::Number;
}

// ---- numbers ----

// An exact decimal: value = digits × 10^exponent (digits without leading zeros, "" for zero).
struct Decimal {
    // Most significant digit first. After normalize there are neither leading nor trailing zeros,
    // so 1200 is "12" with exponent 2.
    QString digits;
    int exponent = 0;
    bool negative = false;

    bool isZero() const { return digits.isEmpty(); }

    // Drops leading zeros and moves trailing ones into the exponent. An all-zero string becomes ""
    // with exponent 0.
    void normalize()
    {
        qsizetype lead = 0;
        while (lead < digits.size() && digits[lead] == QLatin1Char('0'))
            ++lead;
        digits.remove(0, lead);
        if (digits.isEmpty()) {
            exponent = 0;
            return;
        }
        while (digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
            ++exponent;
        }
    }

    // Half away from zero on the decimal digits, as the original displays.
    void roundTo(int decimals)
    {
        // Nothing to do when the value already has no more than `decimals` fraction digits.
        if (exponent >= -decimals || digits.isEmpty())
            return;
        // Counts the digits below 10^-decimals. For 12.345 ("12345" at -3) to 2 decimals, drop is
        // 1, the dropped '5' rounds up, and the result is "1235" at -2, that is 12.35.
        const int drop = -decimals - exponent;
        // More digits to drop than exist means the value is under a tenth of the last kept unit,
        // so it becomes zero. With drop equal to the size, 0.06 to one decimal still rounds its
        // '6' up to 0.1.
        if (drop > digits.size()) {
            digits.clear();
            exponent = 0;
            return;
        }
        const bool up = digits[digits.size() - drop] >= QLatin1Char('5');
        digits.chop(drop);
        exponent += drop;
        // Carries through trailing nines: 1.999 to two decimals becomes "200" at -2, which
        // normalize turns into "2" at 0. An all-nines string gains a leading '1'.
        if (up) {
            qsizetype i = digits.size() - 1;
            while (i >= 0 && digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            }
            if (i < 0)
                digits.prepend(QLatin1Char('1'));
            else
                digits[i] = QChar(digits[i].unicode() + 1);
        }
        normalize();
    }

    // Integer-part digits without leading zeros, "" for zero or a value below one.
    QString integerDigits() const
    {
        if (digits.isEmpty())
            return {};
        if (exponent >= 0)
            return digits + QString(exponent, QLatin1Char('0'));
        const qsizetype n = digits.size() + exponent;
        return n > 0 ? digits.left(n) : QString();
    }

    // Exactly `count` fraction digits (after rounding to count).
    QString fractionDigits(int count) const
    {
        // The digit at 10^-k sits at index size+exponent+k-1, and positions outside the string
        // read as '0'. For "12345" at -3, k = 1 reads index 2, the '3'.
        QString f;
        for (int k = 1; k <= count; ++k) {
            // digit at 10^-k
            const qsizetype idx = digits.size() + exponent + k - 1;
            f += (idx >= 0 && idx < digits.size()) ? digits[idx] : QLatin1Char('0');
        }
        return f;
    }

    // Count of digits before the point (position of the leading digit).
    int magnitude() const { return static_cast<int>(digits.size()) + exponent; }
};

// Reads QString::number's 'e' form. "4.71100000000000e+01" has 14 fraction digits and exponent 1,
// so the digits get exponent -13, which normalizes to "4711" at -2.
Decimal fromText(const QString& scientific, bool negative)
{
    // "d.ddddde±xx"
    Decimal d;
    d.negative = negative;
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    QString mantissa = scientific.left(e);
    const int exp = scientific.mid(e + 1).toInt();
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    int fraction = 0;
    if (point >= 0) {
        fraction = static_cast<int>(mantissa.size() - point - 1);
        mantissa.remove(point, 1);
    }
    d.digits = mantissa;
    d.exponent = exp - fraction;
    d.normalize();
    return d;
}

// Currency and the whole-number types convert digit for digit. Single and Double go through a
// rounded scientific text.
Decimal toDecimal(const Variant& v)
{
    Decimal d;
    switch (v.type()) {
    case VarType::Currency: {
        const int64_t raw = v.currencyValue().raw();
        d.negative = raw < 0;
        // Negating in unsigned arithmetic keeps the most negative raw value representable.
        const unsigned long long m = d.negative ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
        d.digits = QString::number(m);
        // The raw currency value counts ten-thousandths.
        d.exponent = -4;
        d.normalize();
        return d;
    }
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
    case VarType::Boolean:
    case VarType::Empty: {
        const long long n = CLng(v);
        d.negative = n < 0;
        d.digits = QString::number(n < 0 ? -n : n);
        d.normalize();
        return d;
    }
    case VarType::Single: {
        const float f = v.singleValue();
        // Zero, infinities and NaN all give the default zero, which carries no sign.
        if (f == 0 || !std::isfinite(f))
            return d;
        // Seven significant digits for Single and fifteen for Double, so binary digits past them
        // are not shown.
        return fromText(QString::number(std::fabs(f), 'e', 6), f < 0);
    }
    default: {
        const double x = CDbl(v);
        if (x == 0 || !std::isfinite(x))
            return d;
        return fromText(QString::number(std::fabs(x), 'e', 14), x < 0);
    }
    }
}

struct NumToken {
    enum Kind { Zero, Hash, Point, Comma, Percent, Exponent, Literal } kind;
    QString text;          // Literal text, or "E+"/"E-" (case kept)
    int exponentDigits = 0; // Exponent: count of '0' after it
};

QList<NumToken> tokenizeNumber(const QString& section)
{
    QList<NumToken> tokens;
    // Consecutive literal characters merge into one token, so a run of literal text is a single
    // token.
    auto literal = [&tokens](const QString& s) {
        if (!tokens.isEmpty() && tokens.back().kind == NumToken::Literal)
            tokens.back().text += s;
        else
            tokens.append(NumToken{NumToken::Literal, s});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('0'))
            tokens.append(NumToken{NumToken::Zero, {}});
        else if (c == QLatin1Char('#'))
            tokens.append(NumToken{NumToken::Hash, {}});
        else if (c == QLatin1Char('.'))
            tokens.append(NumToken{NumToken::Point, {}});
        else if (c == QLatin1Char(','))
            tokens.append(NumToken{NumToken::Comma, {}});
        else if (c == QLatin1Char('%'))
            tokens.append(NumToken{NumToken::Percent, {}});
        else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size() &&
                 (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-') ||
                  section[i + 1] == QLatin1Char('0') || section[i + 1] == QLatin1Char('#'))) {
            // "E" without a sign shows the sign of a negative exponent only, as "E-".
            const bool signed_ = section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-');
            // An 'E' not followed by a sign, '0' or '#' falls through as a literal. The stored
            // text keeps the letter's case for output.
            NumToken t{NumToken::Exponent, QString(c) + (signed_ ? section[i + 1] : QLatin1Char('-'))};
            i += signed_ ? 2 : 1;
            // "0" places are shown even when zero, "#" places only when needed.
            while (i < section.size() && (section[i] == QLatin1Char('0') || section[i] == QLatin1Char('#'))) {
                if (section[i] == QLatin1Char('0'))
                    ++t.exponentDigits;
                ++i;
            }
            // Steps back one so the loop's increment lands on the first character after the
            // exponent places.
            --i;
            tokens.append(t);
        } else if (c == QLatin1Char('\\')) {
            // A trailing backslash with nothing after it is dropped.
            if (i + 1 < section.size())
                literal(QString(section[++i]));
        } else if (c == QLatin1Char('"')) {
            // An unclosed quote takes the rest of the section as literal text.
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            literal(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            i = end < 0 ? section.size() : end;
        } else {
            literal(QString(c));
        }
    }
    return tokens;
}

// Puts the separator after each digit that has a multiple of three digits to its right, so
// "1234567" with '.' gives "1.234.567". A null separator leaves the digits as they are.
QString group(const QString& digits, QChar separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        out += digits[i];
        const qsizetype left = n - 1 - i;
        if (left > 0 && left % 3 == 0 && !separator.isNull())
            out += separator;
    }
    return out;
}

// Finds the point and the first exponent, counts integer and fraction places, and applies percent
// and thousands scaling through the exponent. It then rounds and lays out integer digits, fraction
// and exponent in pattern order. showMinus prepends '-' when the section has no sign of its own.
QString formatNumberSection(Decimal value, const QString& section, bool showMinus, const Regional& r)
{
    const QList<NumToken> tokens = tokenizeNumber(section);
    // Layout: integer part up to the point (or exponent), fraction after it.
    qsizetype pointAt = -1, exponentAt = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // Only a point before the exponent starts the fraction. Points after it are not written.
        if (tokens[i].kind == NumToken::Point && pointAt < 0 && exponentAt < 0)
            pointAt = i;
        else if (tokens[i].kind == NumToken::Exponent && exponentAt < 0)
            exponentAt = i;
    }
    const qsizetype intEnd = pointAt >= 0 ? pointAt : (exponentAt >= 0 ? exponentAt : tokens.size());
    const qsizetype fracEnd = exponentAt >= 0 ? exponentAt : tokens.size();

    int intPlaces = 0, fracPlaces = 0, percents = 0, scaling = 0;
    qsizetype firstIntPlace = -1, lastIntPlace = -1, firstZero = -1;
    for (qsizetype i = 0; i < intEnd; ++i)
        if (tokens[i].kind == NumToken::Zero || tokens[i].kind == NumToken::Hash) {
            if (firstIntPlace < 0)
                firstIntPlace = i;
            lastIntPlace = i;
            ++intPlaces;
            if (tokens[i].kind == NumToken::Zero && firstZero < 0)
                firstZero = i;
        }
    bool grouping = false;
    for (qsizetype i = 0; i < intEnd; ++i) {
        // Commas before the first place are ignored. A comma between places turns grouping on, and
        // each comma after the last integer place scales: "0,," divides by 10^6.
        if (tokens[i].kind != NumToken::Comma || firstIntPlace < 0 || i < firstIntPlace)
            continue;
        if (i < lastIntPlace)
            grouping = true;
        else
            ++scaling; // commas after the last integer place divide by a thousand each
    }
    for (qsizetype i = pointAt >= 0 ? pointAt + 1 : fracEnd; i < fracEnd; ++i)
        if (tokens[i].kind == NumToken::Zero || tokens[i].kind == NumToken::Hash)
            ++fracPlaces;
    for (const NumToken& t : tokens)
        if (t.kind == NumToken::Percent)
            ++percents;

    // Shifting the exponent keeps the digits exact: each percent sign multiplies by 100, each
    // scaling comma divides by 1000.
    value.exponent += 2 * percents - 3 * scaling;
    // Keeps zero normalized after the shift.
    if (value.isZero())
        value.exponent = 0;

    int exponentValue = 0;
    if (exponentAt >= 0) {
        if (!value.isZero()) {
            // With no integer place the mantissa is below one: .0000E+0 shows 47,11 as ,4711E+2.
            const int integerDigits = intPlaces;
            // Chooses the exponent so the mantissa has as many integer digits as the pattern has
            // integer places. For 47.11 under "0.00E+00", magnitude 2 minus one place gives
            // exponent 1 and mantissa 4.711, rounded to 4.71.
            exponentValue = value.magnitude() - integerDigits;
            Decimal m = value;
            m.exponent -= exponentValue;
            m.roundTo(fracPlaces);
            // Rounding can add a digit: 9.996 under "0.00E+00" becomes 10.00. The exponent then
            // grows by one and the unrounded value is shifted and rounded again, giving 1.00 with
            // exponent 1.
            if (m.magnitude() > integerDigits) {
                ++exponentValue;
                m = value;
                m.exponent -= exponentValue;
                m.roundTo(fracPlaces);
            }
            value = m;
        }
    } else {
        // Rounding is half away from zero because the sign is kept apart: "0" shows 2.5 as 3 and
        // -2.5 as -3.
        value.roundTo(fracPlaces);
    }

    QString out;
    // The minus goes before everything, literals included.
    if (showMinus)
        out += QLatin1Char('-');

    // Integer digits: as many as the value has, at least up to the first '0' place.
    QString intDigits = value.integerDigits();
    // Every place from the first '0' on counts, '#' places included. "#0.00" gives 0.5 an integer
    // digit "0", while "#.##" gives it none.
    int minimum = 0;
    if (firstZero >= 0)
        for (qsizetype i = firstZero; i < intEnd; ++i)
            if (tokens[i].kind == NumToken::Zero || tokens[i].kind == NumToken::Hash)
                ++minimum;
    if (intDigits.size() < minimum)
        intDigits = QString(minimum - intDigits.size(), QLatin1Char('0')) + intDigits;

    // Literals inside the run of integer places switch to place-by-place layout. Literals only
    // before or after the run keep the digits in one block.
    bool innerLiterals = false;
    for (qsizetype i = firstIntPlace + 1; firstIntPlace >= 0 && i < lastIntPlace; ++i)
        if (tokens[i].kind == NumToken::Literal)
            innerLiterals = true;

    if (!innerLiterals) {
        // All integer digits go out at the first place, grouped when a comma sat between places.
        // Other places and commas add nothing, while literals and percent signs stay where they
        // stand.
        for (qsizetype i = 0; i < intEnd; ++i) {
            const NumToken& t = tokens[i];
            if (t.kind == NumToken::Literal)
                out += t.text;
            else if (t.kind == NumToken::Percent)
                out += QLatin1Char('%');
            else if (i == firstIntPlace)
                out += grouping ? group(intDigits, r.thousandsSeparator) : intDigits;
        }
        if (firstIntPlace < 0 && !intDigits.isEmpty() && pointAt >= 0 && exponentAt < 0)
            out += intDigits; // no integer places: the original still writes the digits
    } else {
        // Literals between digit places ("00-00"): digits are laid right to left on the places;
        // the thousands separator still follows every third digit from the right.
        int place = intPlaces;
        const qsizetype n = intDigits.size();
        const auto digit = [&](qsizetype k) {
            out += intDigits[k];
            const qsizetype fromRight = n - 1 - k;
            if (grouping && fromRight > 0 && fromRight % 3 == 0 && !r.thousandsSeparator.isNull())
                out += r.thousandsSeparator;
        };
        for (qsizetype i = 0; i < intEnd; ++i) {
            const NumToken& t = tokens[i];
            if (t.kind == NumToken::Zero || t.kind == NumToken::Hash) {
                --place; // digit position from the right
                if (i == firstIntPlace)
                    for (qsizetype k = 0; k < n - intPlaces; ++k)
                        digit(k);
                if (place < n)
                    digit(n - 1 - place);
            } else if (t.kind == NumToken::Literal) {
                out += t.text;
            } else if (t.kind == NumToken::Percent) {
                out += QLatin1Char('%');
            }
        }
    }

    if (pointAt >= 0) {
        QString frac = value.fractionDigits(fracPlaces);
        // Trailing '#' places drop their zeros.
        int keep = fracPlaces;
        {
            QList<NumToken::Kind> kinds;
            for (qsizetype i = pointAt + 1; i < fracEnd; ++i)
                if (tokens[i].kind == NumToken::Zero || tokens[i].kind == NumToken::Hash)
                    kinds.append(tokens[i].kind);
            // Only trailing '#' places holding '0' are trimmed, stopping at a '0' place or a
            // nonzero digit. "0.0#" shows 1.5 with fraction "5" and 1.25 with "25".
            while (keep > 0 && kinds[keep - 1] == NumToken::Hash && frac[keep - 1] == QLatin1Char('0'))
                --keep;
        }
        // The decimal separator is written even when no fraction digit is kept, so "0.##" shows 1
        // with a trailing separator.
        out += r.decimalSeparator;
        int placed = 0;
        for (qsizetype i = pointAt + 1; i < fracEnd; ++i) {
            const NumToken& t = tokens[i];
            if (t.kind == NumToken::Zero || t.kind == NumToken::Hash) {
                if (placed < keep)
                    out += frac[placed];
                ++placed;
            } else if (t.kind == NumToken::Literal) {
                out += t.text;
            } else if (t.kind == NumToken::Percent) {
                out += QLatin1Char('%');
            }
        }
    }

    // The letter keeps its case. '-' shows for a negative exponent, and '+' only under "E+". The
    // number is padded to the count of '0' places, so 47.11 under "0.00E+00" ends in "E+01".
    if (exponentAt >= 0) {
        const NumToken& e = tokens[exponentAt];
        out += e.text[0];
        if (exponentValue < 0)
            out += QLatin1Char('-');
        else if (e.text[1] == QLatin1Char('+'))
            out += QLatin1Char('+');
        out += QString::number(std::abs(exponentValue)).rightJustified(e.exponentDigits, QLatin1Char('0'));
        // Placeholders after the exponent add nothing. Only literals and percent signs follow it.
        for (qsizetype i = exponentAt + 1; i < tokens.size(); ++i) {
            if (tokens[i].kind == NumToken::Literal)
                out += tokens[i].text;
            else if (tokens[i].kind == NumToken::Percent)
                out += QLatin1Char('%');
        }
    }
    return out;
}

// Null takes the fourth section when there is one, drawn as zero, or else gives "". Zero takes a
// non-empty third section. A negative takes a non-empty second section without a minus, or else
// the first with one. Everything else takes the first.
QString formatNumber(const Variant& v, const QStringList& sections, const Regional& r)
{
    if (v.isNull())
        return sections.size() >= 4 ? formatNumberSection(Decimal(), sections[3], false, r) : QString();
    const Decimal value = toDecimal(v);
    // Empty sections take the first section's format, a negative keeping its minus sign.
    if (value.isZero() && sections.size() >= 3 && !sections[2].isEmpty())
        return formatNumberSection(value, sections[2], false, r);
    if (value.negative && !value.isZero()) {
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return formatNumberSection(value, sections[1], false, r);
        return formatNumberSection(value, sections[0], true, r);
    }
    return formatNumberSection(value, sections[0], false, r);
}

// ---- dates ----

QString two(int n)
{
    // Values of 100 and more keep all their digits.
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// The first day of week 1 of a year under the original's rules.
long long firstWeekStart(int year, int firstDayOfWeek, int firstWeekOfYear)
{
    // position is 1 January's place 1..7 in a week starting on firstDayOfWeek, so jan1 - (position
    // - 1) is the start of the week holding it.
    const long long jan1 = static_cast<long long>(DateSerial(year, 1, 1).serial());
    const int position = Weekday(DateSerial(year, 1, 1), firstDayOfWeek); // 1..7 within its week
    const long long weekOfJan1 = jan1 - (position - 1);
    // Rule 2 takes the week holding 1 January when positions 1..4 leave at least four of its days
    // in the new year, else the next week. Rule 3 takes the first full week. Rule 1, the fallback,
    // takes the week holding 1 January.
    if (firstWeekOfYear == 2)
        return position <= 4 ? weekOfJan1 : weekOfJan1 + 7; // four days or more in the new year
    if (firstWeekOfYear == 3)
        return position == 1 ? jan1 : weekOfJan1 + 7;
    return weekOfJan1;
}

int weekOfYear(Date date, int firstDayOfWeek, int firstWeekOfYear)
{
    const int year = Year(date); // raises 6 outside the type's range
    const long long day = static_cast<long long>(std::floor(date.serial()));
    long long start = firstWeekStart(year, firstDayOfWeek, firstWeekOfYear);
    // A day before week 1 belongs to the previous year's last week and is counted from that year's
    // start. In year 100 there is no earlier year in range, so such a day reads as week 1.
    if (day < start) { // the last week of the year before, when there is one
        if (year <= 100)
            return 1;
        start = firstWeekStart(year - 1, firstDayOfWeek, firstWeekOfYear);
    }
    // The start day itself is in week 1, and each further seven days adds one.
    return static_cast<int>((day - start) / 7) + 1;
}

// Walks the section left to right, turning each run of a field letter into a field and copying
// other characters. The long date, short date and "ttttt" codes recurse into this function with
// the regional patterns.
QString formatDateSection(Date date, const QString& section, const Regional& r, int firstDayOfWeek, int firstWeekOfYear)
{
    // A 12-hour clock when the pattern holds an AM/PM marker.
    const QString lower = section.toLower();
    // The twelve-hour switch applies to every hour field in the section, including ones before the
    // marker.
    const bool twelve = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) ||
                        lower.contains(QLatin1String("ampm"));
    QString out;
    bool afterHour = false;
    const qsizetype n = section.size();
    // Length of the case-insensitive run of c starting at i.
    auto run = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < n && section[j].toLower() == c)
            ++j;
        return static_cast<int>(j - i);
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = section[i];
        const QChar l = c.toLower();
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                out += section[i + 1];
            i += 2;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            out += section.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        // "AM/PM" and "A/P" take the case of their first letter. "AMPM" is always upper case.
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            const QString marker = Hour(date) < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += c.isLower() ? marker.toLower() : marker;
            i += 5;
            continue;
        }
        if (lower.mid(i, 4) == QLatin1String("ampm")) {
            out += Hour(date) < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        if (lower.mid(i, 3) == QLatin1String("a/p")) {
            const QString marker = Hour(date) < 12 ? QStringLiteral("A") : QStringLiteral("P");
            out += c.isLower() ? marker.toLower() : marker;
            i += 3;
            continue;
        }
        // 'd' runs: 1 the day, 2 the padded day, 3 and 4 the abbreviated and full weekday name
        // indexed from Sunday, 5 the short date, 6 the long date. At most six letters are used, so
        // a seventh starts a new run.
        if (l == QLatin1Char('d')) {
            const int k = run(i, l);
            if (k >= 6)
                out += formatDateSection(date, r.longDateFormat, r, firstDayOfWeek, firstWeekOfYear);
            else if (k == 5)
                out += formatDateSection(date, r.shortDateFormat, r, firstDayOfWeek, firstWeekOfYear);
            else if (k == 4)
                out += r.dayNames.value(Weekday(date) - 1);
            else if (k == 3)
                out += r.dayAbbreviations.value(Weekday(date) - 1);
            else if (k == 2)
                out += two(Day(date));
            else
                out += QString::number(Day(date));
            i += std::min(k, 6);
            afterHour = false;
            continue;
        }
        // Right after an hour field, with only literals between, 'm' and "mm" are minutes; longer
        // runs are month names. Four letters at most are taken.
        if (l == QLatin1Char('m')) {
            const int k = run(i, l);
            const int used = std::min(k, 4);
            if (afterHour && used <= 2)
                out += used == 2 ? two(Minute(date)) : QString::number(Minute(date));
            else if (used == 4)
                out += r.monthNames.value(Month(date) - 1);
            else if (used == 3)
                out += r.monthAbbreviations.value(Month(date) - 1);
            else if (used == 2)
                out += two(Month(date));
            else
                out += QString::number(Month(date));
            i += used;
            // Literals and separators leave afterHour set, which is what lets "hh:mm" read
            // minutes.
            afterHour = false;
            continue;
        }
        if (l == QLatin1Char('y')) {
            const int k = run(i, l);
            // "yyyy" gives the four-digit year and "yy" its last two digits, while a lone 'y'
            // gives the day of the year. Runs are taken four or two at a time, so "yyy" is "yy"
            // then 'y'.
            if (k >= 4) {
                out += QString::number(Year(date)).rightJustified(4, QLatin1Char('0'));
                i += 4;
            } else if (k >= 2) {
                out += two(Year(date) % 100);
                i += 2;
            } else {
                // 1 January is day 1.
                out += QString::number(DateDiff(QStringLiteral("d"), DateSerial(Year(date), 1, 1), date) + 1);
                i += 1;
            }
            afterHour = false;
            continue;
        }
        if (l == QLatin1Char('h')) {
            const int k = std::min(run(i, l), 2);
            int h = Hour(date);
            if (twelve) {
                // Hours 0 and 12 both show as 12, and 13 as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 2 ? two(h) : QString::number(h);
            i += k;
            afterHour = true;
            continue;
        }
        if (l == QLatin1Char('n')) {
            const int k = std::min(run(i, l), 2);
            out += k == 2 ? two(Minute(date)) : QString::number(Minute(date));
            i += k;
            afterHour = false;
            continue;
        }
        if (l == QLatin1Char('s')) {
            const int k = std::min(run(i, l), 2);
            out += k == 2 ? two(Second(date)) : QString::number(Second(date));
            i += k;
            afterHour = false;
            continue;
        }
        if (l == QLatin1Char('w')) {
            const int k = std::min(run(i, l), 2);
            // "ww" is the week of the year under the given rules, and 'w' the weekday with
            // firstDayOfWeek as 1.
            if (k == 2) {
                out += QString::number(weekOfYear(date, firstDayOfWeek, firstWeekOfYear));
            } else {
                out += QString::number(Weekday(date, firstDayOfWeek));
            }
            i += k;
            afterHour = false;
            continue;
        }
        if (l == QLatin1Char('q')) {
            out += QString::number((Month(date) - 1) / 3 + 1);
            ++i;
            continue;
        }
        if (l == QLatin1Char('c')) {
            out += CStr(Variant(date));
            ++i;
            continue;
        }
        // Only five 't' in a row are the time code. A shorter run falls through as literal
        // characters.
        if (l == QLatin1Char('t') && lower.mid(i, 5) == QLatin1String("ttttt")) {
            out += formatDateSection(date, r.timeFormat, r, firstDayOfWeek, firstWeekOfYear);
            i += 5;
            continue;
        }
        // '/' and ':' become the regional separators. Every other character is copied.
        if (c == QLatin1Char('/'))
            out += r.dateSeparator;
        else if (c == QLatin1Char(':'))
            out += r.timeSeparator;
        else
            out += c;
        ++i;
    }
    return out;
}

// ---- text ----

QString formatTextSection(const QString& value, const QString& section)
{
    // One mask element: an '@' or '&' place, or literal text.
    struct Tok {
        enum Kind { At, Amp, Literal } kind;
        QString text;
    };
    QList<Tok> tokens;
    // Case signs and '!' are flags over the whole text wherever they stand. They add no token.
    bool upper = false, lowerCase = false, leftToRight = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('@'))
            tokens.append(Tok{Tok::At, {}});
        else if (c == QLatin1Char('&'))
            tokens.append(Tok{Tok::Amp, {}});
        else if (c == QLatin1Char('>')) {
            // The first case sign of the mask rules the whole text.
            if (!lowerCase)
                upper = true;
        } else if (c == QLatin1Char('<')) {
            if (!upper)
                lowerCase = true;
        } else if (c == QLatin1Char('!'))
            leftToRight = true;
        else if (c == QLatin1Char('\\')) {
            if (i + 1 < section.size())
                tokens.append(Tok{Tok::Literal, QString(section[++i])});
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            tokens.append(Tok{Tok::Literal, section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1)});
            i = end < 0 ? section.size() : end;
        } else
            tokens.append(Tok{Tok::Literal, QString(c)});
    }
    QString text = value;
    if (upper)
        for (QChar& ch : text)
            ch = ch.toUpper();
    if (lowerCase)
        for (QChar& ch : text)
            ch = ch.toLower();
    int places = 0;
    for (const Tok& t : tokens)
        if (t.kind != Tok::Literal)
            ++places;
    // A mask with no places writes its literals after the whole text.
    if (places == 0) {
        QString out;
        for (const Tok& t : tokens)
            out += t.text;
        return text + out;
    }
    QString out;
    const qsizetype n = text.size();
    // A text longer than its places fills them from the left and ends with what they cannot take.
    if (leftToRight || n > places) {
        qsizetype next = 0;
        for (const Tok& t : tokens) {
            if (t.kind == Tok::Literal)
                out += t.text;
            else if (next < n)
                out += text[next++];
            else if (t.kind == Tok::At)
                out += QLatin1Char(' ');
        }
        return out + text.mid(next);
    }
    // Filled from the right: short texts leave the first places blank.
    int place = places;
    for (const Tok& t : tokens) {
        if (t.kind == Tok::Literal) {
            out += t.text;
            continue;
        }
        --place; // position from the right
        if (place < n)
            out += text[n - 1 - place];
        else if (t.kind == Tok::At)
            out += QLatin1Char(' ');
    }
    return out;
}

// The date and time names read the regional patterns. Any other name sets *handled false and
// returns "".
QString namedPattern(const QString& name, const Regional& r, bool* handled)
{
    *handled = true;
    const QString n = name.toLower();
    if (n == QLatin1String("fixed"))
        return QStringLiteral("0.00");
    if (n == QLatin1String("standard"))
        return QStringLiteral("#,##0.00");
    if (n == QLatin1String("percent"))
        return QStringLiteral("0.00%");
    if (n == QLatin1String("scientific"))
        return QStringLiteral("0.00E+00");
    if (n == QLatin1String("currency")) {
        // The currency symbol is quoted so its letters stay literal, and the negative section
        // carries its own minus.
        const QString symbol = QStringLiteral(" \"") + r.currencySymbol + QLatin1Char('"');
        return QStringLiteral("#,##0.00") + symbol + QStringLiteral(";-#,##0.00") + symbol;
    }
    if (n == QLatin1String("short date"))
        return r.shortDateFormat;
    if (n == QLatin1String("long date"))
        return r.longDateFormat;
    if (n == QLatin1String("medium date"))
        return QStringLiteral("dd-mmm-yy");
    if (n == QLatin1String("long time"))
        return r.timeFormat;
    if (n == QLatin1String("medium time") || n == QLatin1String("short time"))
        return QStringLiteral("hh:nn");
    *handled = false;
    return {};
}

} // namespace

QStringList FormatSections(const QString& pattern)
{
    return splitSections(pattern);
}

QString NumberPicture(const QString& pattern)
{
    return NumberPicture(pattern, Regional::current());
}

// Returns "" for general and yes/no-style names and for patterns that resolve to a date or text
// kind. Otherwise it returns the resolved numeric pattern.
QString NumberPicture(const QString& pattern, const Regional& r)
{
    const QString lower = pattern.trimmed().toLower();
    if (lower.isEmpty() || lower == QLatin1String("general number") || lower == QLatin1String("general date")
        || lower == QLatin1String("yes/no") || lower == QLatin1String("true/false") || lower == QLatin1String("on/off"))
        return {};
    bool named = false;
    const QString effective = namedPattern(pattern, r, &named);
    const QString& p = named ? effective : pattern;
    return classify(p) == PatternKind::Number ? p : QString();
}

QString Format(const Variant& value, const QString& pattern)
{
    return Format(value, pattern, Regional::current());
}

QString Format(const Variant& value, const QString& pattern, const Regional& r, int firstDayOfWeek, int firstWeekOfYear)
{
    // 0 for either week argument takes the regional setting, checked against 1..7 and 1..3 after
    // that substitution.
    if (firstDayOfWeek == 0)
        firstDayOfWeek = r.firstDayOfWeek;
    if (firstWeekOfYear == 0)
        firstWeekOfYear = r.firstWeekOfYear;
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7 || firstWeekOfYear < 1 || firstWeekOfYear > 3)
        throw RuntimeError(err::InvalidProcedureCall, QStringLiteral("Argument ou appel de procédure incorrect"));
    // With no pattern a value goes out through CStr, and Null and Empty give "".
    if (pattern.isEmpty())
        return value.isNull() || value.isEmpty() ? QString() : CStr(value);

    const QString lower = pattern.toLower();
    // Non-numeric strings come back unchanged, a date shows its serial number, and numeric strings
    // become Double first.
    if (lower == QLatin1String("general number")) {
        if (value.isNull())
            return {};
        if (value.isString() && !IsNumeric(value))
            return value.stringValue();
        return value.type() == VarType::Date ? numberToString(value.dateValue().serial(), r) : CStr(value.isString() ? Variant(CDbl(value)) : value);
    }
    // Dates and numbers go through CDate, and anything else through CStr.
    if (lower == QLatin1String("general date"))
        return value.isNull() ? QString() : (IsDate(value) || value.isNumeric() ? CStr(Variant(CDate(value))) : CStr(value));
    if (lower == QLatin1String("yes/no") || lower == QLatin1String("true/false") || lower == QLatin1String("on/off")) {
        if (value.isNull())
            return {};
        if (value.isString() && !IsNumeric(value))
            return value.stringValue();
        // Non-numeric strings have already returned unchanged. Any nonzero value gives the first
        // word.
        const bool on = CDbl(value) != 0;
        if (lower == QLatin1String("yes/no"))
            return on ? QStringLiteral("Oui") : QStringLiteral("Non");
        if (lower == QLatin1String("true/false"))
            return on ? QStringLiteral("Vrai") : QStringLiteral("Faux");
        return on ? QStringLiteral("Actif") : QStringLiteral("Inactif");
    }
    bool named = false;
    const QString effective = namedPattern(pattern, r, &named);
    const QString& p = named ? effective : pattern;

    // Sections come from the resolved pattern, but the kind is judged on the whole pattern, so all
    // sections share it.
    const QStringList sections = splitSections(p);
    switch (classify(p)) {
    case PatternKind::Text: {
        // Null or empty text uses a second section when present. With one section, Null gives ""
        // and an empty string still goes through the mask.
        if (value.isNull() || (value.isString() && value.stringValue().isEmpty())) {
            if (sections.size() >= 2)
                return formatTextSection(QString(), sections[1]);
            return value.isNull() ? QString() : formatTextSection(QString(), sections[0]);
        }
        return formatTextSection(CStr(value), sections[0]);
    }
    case PatternKind::Date: {
        if (value.isNull())
            return {};
        Date d;
        // Strings are parsed as dates under the regional settings, then as numbers, and text that
        // is neither comes back unchanged. Only the first section is used for dates.
        if (value.isString()) {
            if (auto parsed = parseDate(value.stringValue(), r))
                d = *parsed;
            else if (auto number = parseNumber(value.stringValue(), r))
                d = CDate(Variant(*number));
            else
                return value.stringValue();
        } else {
            d = CDate(value);
        }
        return formatDateSection(d, sections[0], r, firstDayOfWeek, firstWeekOfYear);
    }
    case PatternKind::Number:
        break;
    }
    // Strings are parsed as numbers by the regional rules, and unparsable text comes back as it
    // stands.
    if (value.isString()) {
        const auto number = parseNumber(value.stringValue(), r);
        if (!number)
            return value.stringValue();
        return formatNumber(Variant(*number), sections, r);
    }
    return formatNumber(value, sections, r);
}

} // namespace fo::vb
