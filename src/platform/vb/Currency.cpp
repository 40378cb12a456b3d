// Exact money arithmetic with overflow checks and the original's roundings.
#include "Currency.h"

#include "RuntimeError.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace fo::vb {

namespace {

// Rounds a long double to the nearest integer, ties to even, throwing 6 out of the int64 range.
int64_t toRawHalfEven(long double scaled)
{
    // A NaN fails both range tests below without being caught, so it must raise the overflow error
    // here, before the cast.
    if (std::isnan(scaled))
        RaiseOverflow();
    long double r = std::nearbyintl(scaled); // default rounding mode is to nearest, ties to even
    // 2^63 is exact in long double; the upper bound excludes it because it does not fit in int64,
    // while the lower bound keeps -2^63, which is INT64_MIN.
    if (r >= 9223372036854775808.0L || r < -9223372036854775808.0L)
        RaiseOverflow();
    return static_cast<int64_t>(r);
}

} // namespace

Currency Currency::fromUnits(int64_t units)
{
    int64_t raw;
    // The raw value is units times 10000, so any count above about 922 trillion overflows and
    // raises error 6.
    if (__builtin_mul_overflow(units, Scale, &raw))
        RaiseOverflow();
    return fromRaw(raw);
}

Currency Currency::fromDouble(double value)
{
    // Going through the shortest decimal text keeps 0.145 as 0.145 rather than 0.14499999...,
    // so a tie in the decimal the user typed rounds to even as the original did.
    if (!std::isfinite(value))
        RaiseOverflow();
    // Values at or above 1e15 skip the text route and are scaled directly; below it, 'f' text such
    // as "0.145" goes through parse, which rounds half to even on the typed digits.
    if (std::fabs(value) < 1e15) {
        // If parse rejects the text, control falls through to the scaled binary product below.
        if (auto c = parse(QString::number(value, 'f', QLocale::FloatingPointShortest)))
            return *c;
    }
    return fromRaw(toRawHalfEven(static_cast<long double>(value) * Scale));
}

std::optional<Currency> Currency::parse(QStringView text)
{
    // The text is trimmed again after the sign, so "- 12" reads as -12.
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1).trimmed();
    }
    // Digits as an exact decimal: integer part, then up to 4 decimals, the rest decides rounding.
    unsigned __int128 whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool seenDigit = false, seenPoint = false;
    int roundDigit = -1;      // first digit past the fourth decimal
    bool stickyNonZero = false; // any nonzero digit after that one
    for (QChar ch : t) {
        if (ch.isDigit() && ch.unicode() < 128) {
            int d = ch.unicode() - '0';
            seenDigit = true;
            if (!seenPoint) {
                whole = whole * 10 + d;
                // The 128-bit accumulator stays at most 2^63, so the multiplication by Scale below
                // cannot wrap; the exact range test comes later.
                if (whole > (unsigned __int128)INT64_MAX + 1)
                    return std::nullopt;
            } else if (fracDigits < 4) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (roundDigit < 0) {
                roundDigit = d;
            } else if (d != 0) {
                stickyNonZero = true;
            }
        } else if ((ch == QLatin1Char(',') || ch == QLatin1Char('.')) && !seenPoint) {
            seenPoint = true;
        } else if ((ch == QLatin1Char(' ') || ch == QChar(0x00A0) || ch == QChar(0x202F)) && !seenPoint) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    // The fraction is padded to four digits: "12,5" gives frac 5000 and raw 125000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    unsigned __int128 raw = whole * Scale + frac;
    // Ties go to even on the magnitude: "0,00015" gives raw 1 with round digit 5, which is odd, so
    // it becomes 2. "0,00005" stays 0. "0,000051" becomes 1 through the sticky digit.
    if (roundDigit > 5 || (roundDigit == 5 && (stickyNonZero || (raw & 1))))
        ++raw;
    // The negative limit is one higher so that INT64_MIN can be read.
    const unsigned __int128 limit = negative ? (unsigned __int128)INT64_MAX + 1 : (unsigned __int128)INT64_MAX;
    if (raw > limit)
        return std::nullopt;
    if (negative)
        return fromRaw(raw == (unsigned __int128)INT64_MAX + 1 ? INT64_MIN : -static_cast<int64_t>(raw));
    return fromRaw(static_cast<int64_t>(raw));
}

QString Currency::toFixed(int decimals, QChar decimalSeparator) const
{
    decimals = std::clamp(decimals, 0, 4);
    const Currency r = round(decimals);
    const bool negative = r.m_raw < 0;
    // Subtracting in unsigned arithmetic takes the magnitude of INT64_MIN without overflow.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(r.m_raw)
                                                  : static_cast<unsigned long long>(r.m_raw);
    QString result = QString::number(magnitude / Scale);
    if (decimals > 0) {
        // round() has already zeroed the digits that left() drops. For raw -12345 with 2 decimals,
        // rounding gives -12300, magnitude 12300, and the result "-1,23". A value that rounds to
        // zero prints without a minus sign.
        QString frac = QStringLiteral("%1").arg(magnitude % Scale, 4, 10, QLatin1Char('0'));
        result += decimalSeparator + frac.left(decimals);
    }
    if (negative)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString Currency::toString() const
{
    QString s = toFixed(4, QLatin1Char(','));
    // Zeros are stripped only while a comma remains: 125000 gives "12,5000" and then "12,5"; 30000
    // gives "3," and then "3".
    while (s.endsWith(QLatin1Char('0')) && s.contains(QLatin1Char(',')))
        s.chop(1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s;
}

Currency Currency::operator+(Currency other) const
{
    int64_t r;
    if (__builtin_add_overflow(m_raw, other.m_raw, &r))
        RaiseOverflow();
    return fromRaw(r);
}

Currency Currency::operator-(Currency other) const
{
    int64_t r;
    if (__builtin_sub_overflow(m_raw, other.m_raw, &r))
        RaiseOverflow();
    return fromRaw(r);
}

Currency Currency::operator-() const
{
    // INT64_MIN has no positive counterpart in int64.
    if (m_raw == INT64_MIN)
        RaiseOverflow();
    return fromRaw(-m_raw);
}

Currency Currency::operator*(int64_t factor) const
{
    int64_t r;
    if (__builtin_mul_overflow(m_raw, factor, &r))
        RaiseOverflow();
    return fromRaw(r);
}

Currency Currency::operator*(double factor) const
{
    if (!std::isfinite(factor))
        RaiseOverflow();
    // The product is taken directly in ten-thousandths and rounded to the nearest raw unit.
    return fromRaw(toRawHalfEven(static_cast<long double>(m_raw) * factor));
}

Currency Currency::operator/(double divisor) const
{
    if (divisor == 0)
        throw RuntimeError(err::DivisionByZero, QStringLiteral("Division par zéro"));
    if (std::isnan(divisor))
        RaiseOverflow();
    // An infinite divisor is not rejected and gives zero.
    return fromRaw(toRawHalfEven(static_cast<long double>(m_raw) / divisor));
}

Currency Currency::round(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    int64_t unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // C++ % truncates toward zero, so rest carries the sign of m_raw and base lies toward zero.
    // With 2 decimals, 23450 has rest 50, and 100 >= 100 gives 23500; -23450 gives -23500.
    const int64_t rest = m_raw % unit;
    const int64_t base = m_raw - rest;
    if (rest == 0)
        return *this;
    if (rest > 0)
        return rest * 2 >= unit ? Currency::fromRaw(base) + Currency::fromRaw(unit) : Currency::fromRaw(base);
    return -rest * 2 >= unit ? Currency::fromRaw(base) - Currency::fromRaw(unit) : Currency::fromRaw(base);
}

Currency Currency::scaledHalfUp(double rate, bool divide, int decimals) const
{
    if (divide && rate == 0)
        throw RuntimeError(err::DivisionByZero, QStringLiteral("Division par zéro"));
    if (!std::isfinite(rate))
        RaiseOverflow();
    decimals = std::clamp(decimals, 0, 4);
    long double unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // With rate 6.55957, divide and 2 decimals, 245000 gives 37350.009; divided by 100 and plus
    // 0.500001 that is 374.0000932, which floors to 374, giving raw 37400.
    const long double exact = divide ? static_cast<long double>(m_raw) / rate : static_cast<long double>(m_raw) * rate;
    // The program's Int(x * 10^n + 0.500001): the rate is a binary fraction (0,8 a little over),
    // and a result a hair under a half is a half.
    return fromRaw(toRawHalfEven(std::floor(exact / unit + 0.500001L) * unit));
}

Currency Currency::roundHalfUp(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    int64_t unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // floor division, then up when the rest is at least half a unit
    int64_t q = m_raw / unit;
    int64_t rest = m_raw % unit;
    if (rest < 0) {
        rest += unit;
        --q;
    }
    if (rest * 2 >= unit)
        ++q;
    int64_t raw;
    // A quotient rounded up next to the range limit can overflow when scaled back.
    if (__builtin_mul_overflow(q, unit, &raw))
        RaiseOverflow();
    return fromRaw(raw);
}

} // namespace fo::vb
