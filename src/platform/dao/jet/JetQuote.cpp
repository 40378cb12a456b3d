// Literals of the Jet dialect built from values.
#include "JetQuote.h"

#include "JetDate.h"

#include <charconv>
#include <cmath>

namespace fo::jet {

// Wraps the value in single quotes and doubles each quote inside it, so "O'Brien" becomes
// 'O''Brien' and the text can never close the literal early. The reserve covers the two outer
// quotes and grows only if the text holds quotes.
QString JetQuote::text(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'\'';
    for (QChar c : value) {
        out += c;
        if (c == u'\'')
            out += c;
    }
    out += u'\'';
    return out;
}

QString JetQuote::number(double value)
{
    // A non-finite double has no literal form in the dialect, so it is written as the Null
    // keyword.
    if (!std::isfinite(value))
        return QStringLiteral("Null");
    char buf[400];
    // With no precision given, to_chars writes the shortest form that reads back to the same
    // double. Fixed format never adds an exponent: 1e20 becomes "100000000000000000000". The
    // 400-byte buffer holds the longest fixed form of any finite double, about 330 characters for
    // the smallest subnormal.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString JetQuote::integer(qint64 value) { return QString::number(value); }

QString JetQuote::currency(vb::Currency value)
{
    const int64_t raw = value.raw();
    // Work on the magnitude as unsigned so that the minimum value does not overflow.
    uint64_t mag = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    // raw counts ten-thousandths. raw = 12345000 gives "1234" here and a remainder of 5000, which
    // pads to "5000" and is trimmed to "5", giving "1234.5". raw = -1 gives "0" and "0001", giving
    // "-0.0001".
    QString out = QString::number(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        out += u'.' + f;
    }
    return raw < 0 ? u'-' + out : out;
}

QString JetQuote::date(vb::Date value)
{
    const double serial = value.serial();
    int y, m, d;
    // The day number becomes year, month and day. The day is formatted month first, so 1 March
    // 2024 reads #03/01/2024#.
    JetDate::toYmd(serial, y, m, d);
    QString out = QStringLiteral("#%1/%2/%3")
                      .arg(m, 2, 10, QLatin1Char('0'))
                      .arg(d, 2, 10, QLatin1Char('0'))
                      .arg(y, 4, 10, QLatin1Char('0'));
    // The time is added only when some seconds past midnight remain, so a date at midnight stays
    // date-only. For example, 45296 seconds gives 45296/3600 = 12, 45296/60 % 60 = 34 and 45296 %
    // 60 = 56, which reads 12:34:56.
    if (int secs = JetDate::secondsOfDay(serial))
        out += QStringLiteral(" %1:%2:%3")
                   .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                   .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(secs % 60, 2, 10, QLatin1Char('0'));
    return out + u'#';
}

QString JetQuote::value(const vb::Variant& v)
{
    switch (v.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null: return QStringLiteral("Null");
    case vb::VarType::Boolean: return boolean(v.boolValue());
    case vb::VarType::Byte: return integer(v.byteValue());
    case vb::VarType::Integer: return integer(v.intValue());
    case vb::VarType::Long: return integer(v.longValue());
    case vb::VarType::Single: return number(double(v.singleValue()));
    case vb::VarType::Double: return number(v.doubleValue());
    case vb::VarType::Currency: return currency(v.currencyValue());
    case vb::VarType::Date: return date(v.dateValue());
    case vb::VarType::String: return text(v.stringValue());
    }
    // Any type that no case above handles is written as Null.
    return QStringLiteral("Null");
}

std::optional<QString> JetQuote::name(QStringView name)
{
    // A name that is empty or all whitespace is refused, as is a name holding a bracket or a
    // character below 0x20, so the returned name always stays inside one pair of brackets.
    if (name.trimmed().isEmpty())
        return std::nullopt;
    for (QChar c : name)
        if (c == u'[' || c == u']' || c.unicode() < 0x20)
            return std::nullopt;
    return u'[' + name.toString() + u']';
}

} // namespace fo::jet
