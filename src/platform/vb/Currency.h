// Exact money: a 64-bit count of ten-thousandths, as the original Currency type.
#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace fo::vb {

class Currency {
public:
    constexpr Currency() = default;

    static constexpr Currency fromRaw(int64_t tenThousandths)
    {
        Currency c;
        c.m_raw = tenThousandths;
        return c;
    }
    static constexpr Currency zero() { return {}; }
    // Whole units; throws RuntimeError 6 when out of range.
    static Currency fromUnits(int64_t units);
    // As CCur: rounded half to even on the fourth decimal; throws 6 out of range or for NaN.
    static Currency fromDouble(double value);
    // Reads "1 234,56", "1234.56", "-12,5": "," or "." as the decimal point, blanks (also U+00A0)
    // between integer digits. Half to even past four decimals; nullopt when invalid or too large.
    static std::optional<Currency> parse(QStringView text);

    static constexpr int64_t Scale = 10000;
    static constexpr Currency max() { return fromRaw(INT64_MAX); }
    static constexpr Currency min() { return fromRaw(INT64_MIN); }

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / Scale; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }

    // As CStr would: "," decimal, no thousands separator, no trailing zeros ("12,5", "-0,01", "3").
    QString toString() const;
    // Fixed decimals with the given decimal separator and no grouping ("1234.50" with '.', 2).
    QString toFixed(int decimals, QChar decimalSeparator = QLatin1Char(',')) const;

    // Arithmetic throws RuntimeError 6 on overflow, never wraps.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator-() const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }
    Currency operator*(int64_t factor) const;
    // Rates and percentages: the exact product is rounded half to even into ten-thousandths, as
    // the original did when a Double result was stored back into a Currency.
    Currency operator*(double factor) const;
    // Same rounding as the product; throws 11 on division by zero.
    Currency operator/(double divisor) const;
    // Half away from zero, to 0..4 decimals (amounts shown to the cent).
    Currency round(int decimals) const;
    // Ties toward plus infinity, as Int(x * 10^n + 0.5): -2,345 gives -2,34. On exact amounts this is
    // the program's usual rounding Int(x * 10^n + 0.500001), whose offset only made up for doubles.
    Currency roundHalfUp(int decimals) const;
    // Times (or divided by) a rate and rounded once to `decimals` by the program's usual rounding
    // Int(x * 10^n + 0.500001), from the exact result: put in ten-thousandths first, 24,50 /
    // 6,55957 = 3,7350009 would fall on a false half cent.
    Currency scaledHalfUp(double rate, bool divide, int decimals) const;

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

private:
    int64_t m_raw = 0;
};

} // namespace fo::vb
