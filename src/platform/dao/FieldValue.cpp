// Conversions between field values and their storage, with the engine's checks.
#include "FieldValue.h"

#include "Connection.h"
#include "DaoError.h"

#include <cmath>
#include <sqlite3.h>

namespace fo::dao {

using vb::Variant;
using vb::VarType;

namespace {

// Runs the conversion and turns a vb::RuntimeError into the field's errors: an overflow becomes
// FieldOverflow, any other number TypeConversion; exceptions of other types pass through.
template <typename F>
auto converted(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const vb::RuntimeError& e) {
        if (e.number() == vb::err::Overflow)
            raise(err::FieldOverflow);
        raise(err::TypeConversion);
    }
}

} // namespace

// Null and Empty both give Null before any type or size check; a kind the field stores as it is
// comes back unchanged, without a copy through a conversion.
Variant coerceToField(const Field& field, const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return Variant::null();
    if (storedAsIs(field.Type, value.type()))
        return value;
    switch (field.Type) {
    case dbBoolean: return converted([&] { return Variant(value.toBool()); });
    case dbByte: {
        double d = converted([&] { return value.toDouble(); });
        // Rounded to the nearest whole before the range check: 255.4 gives 255 and is kept, 255.6
        // gives 256 and overflows, and -0.4 gives -0, which is not below 0 and is stored as 0.
        double r = std::nearbyint(d);
        if (r < 0 || r > 255)
            raise(err::FieldOverflow);
        return Variant(uint8_t(r));
    }
    case dbInteger: return converted([&] { return Variant(value.toInt()); });
    case dbLong: return converted([&] { return Variant(value.toLong()); });
    case dbCurrency: return converted([&] { return Variant(value.toCurrency()); });
    case dbSingle: return converted([&] { return Variant(float(value.toDouble())); });
    case dbDouble: return converted([&] { return Variant(value.toDouble()); });
    case dbDate: return converted([&] { return Variant(value.toDate()); });
    case dbText:
    case dbMemo: {
        QString s = converted([&] { return value.toString(); });
        // Only Text has a length limit, counted in UTF-16 units of the converted text; Memo takes
        // any length.
        if (field.Type == dbText && s.size() > field.effectiveSize())
            raise(err::FieldTooSmall);
        return Variant(std::move(s));
    }
    // Any other field type takes the value's text.
    default: return converted([&] { return Variant(value.toString()); });
    }
}

Variant readColumn(const Stmt& stmt, int column, int type)
{
    const int storage = stmt.columnStorage(column);
    // The storage class is checked first, so a NULL column reads as Null whatever the declared
    // type.
    if (storage == SQLITE_NULL)
        return Variant::null();
    switch (type) {
    case dbBoolean: return Variant(stmt.columnInt(column) != 0);
    case dbByte: return Variant(uint8_t(stmt.columnInt(column)));
    case dbInteger: return Variant(int16_t(stmt.columnInt(column)));
    case dbLong: return Variant(int32_t(stmt.columnInt(column)));
    case dbCurrency: {
        // Past the type's limits (a value written by SQL text) is an overflow, not a wrapped amount.
        const double scaled = stmt.columnDouble(column) * 10000.0;
        // The negated comparison also catches a NaN, whose fabs compares false. For example, a
        // stored 1.2345 becomes a raw amount of 12345 ten-thousandths.
        if (!(std::fabs(scaled) < 9223372036854775807.0))
            throw vb::RuntimeError(vb::err::Overflow, QStringLiteral("Dépassement de capacité"));
        return Variant(vb::Currency::fromRaw(std::llround(scaled)));
    }
    case dbSingle: return Variant(float(stmt.columnDouble(column)));
    case dbDouble: return Variant(stmt.columnDouble(column));
    case dbDate: return Variant(vb::Date(stmt.columnDouble(column)));
    case dbText:
    case dbMemo: return Variant(stmt.columnText(column));
    case dbBinary:
    // One character for each byte, so the string's length is the blob's byte count.
    case dbLongBinary: return Variant(QString::fromLatin1(stmt.columnBlob(column)));
    default:
        // For type 0, or any type not listed, the kind follows the value's storage class.
        switch (storage) {
        case SQLITE_INTEGER: return Variant::fromInt64(stmt.columnInt(column));
        case SQLITE_FLOAT: return Variant(stmt.columnDouble(column));
        case SQLITE_BLOB: return Variant(QString::fromLatin1(stmt.columnBlob(column)));
        default: return Variant(stmt.columnText(column));
        }
    }
}

bool currencyReadsBackFar(qint64 raw)
{
    // The same sums as the binding and readColumn's.
    const double scaled = double(raw) / 10000.0 * 10000.0;
    // The range check comes before llround, so llround never gets a value outside qint64.
    return std::fabs(scaled) < 9223372036854775807.0 && std::llround(scaled) == raw;
}

Variant parseDefault(const Field& field)
{
    QString t = field.DefaultValue.trimmed();
    if (t.isEmpty())
        return Variant::null();
    // A double-quoted literal loses its outer quotes and has doubled quotes collapsed, so "a""b"
    // gives a"b. A single-quoted literal is only stripped, with nothing unescaped.
    if (t.size() >= 2 && (t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))))
        t = t.mid(1, t.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        t = t.mid(1, t.size() - 2);
    else if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("-1");
    else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("0");
    else {
        bool ok = false;
        // Any other default must read as a number; otherwise Null is returned.
        t.toDouble(&ok);
        if (!ok)
            return Variant::null(); // an expression (Date(), Now()) is not stored as a constant
    }
    // A text or memo default is returned as its text, with no length check against the field.
    if (field.Type == dbText || field.Type == dbMemo)
        return Variant(t);
    try {
        // Any nonzero number is True, so -1 and the True or Yes forms all give True.
        if (field.Type == dbBoolean)
            return Variant(t.toDouble() != 0);
        Field asDouble = field;
        return coerceToField(asDouble, Variant(t.toDouble()));
    } catch (const vb::RuntimeError&) {
        return Variant::null();
    }
}

} // namespace fo::dao
