// Variant construction, identity and the typed accessors (conversions live in Conversions.cpp).
#include "Variant.h"

#include "Conversions.h"

#include <QHashFunctions>

#include <cmath>
#include <cstring>

namespace fo::vb {

// Each string constructor sets only the type and the text; m_num keeps its default of zero from
// the member initializer, so the numeric accessors on a String read 0.
Variant::Variant(const QString& value) : m_type(VarType::String), m_str(value) {}
Variant::Variant(QString&& value) : m_type(VarType::String), m_str(std::move(value)) {}
Variant::Variant(const char* utf8) : m_type(VarType::String), m_str(QString::fromUtf8(utf8)) {}

// Only values inside the 32-bit range keep an integer type. For example, -5 becomes Long -5 and
// 3000000000 becomes Double 3e9, so the exact digits of the largest 64-bit counts can be rounded.
Variant Variant::fromInt64(int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX)
        return Variant(static_cast<int32_t>(value));
    return Variant(static_cast<double>(value));
}

Variant Variant::null()
{
    // The default constructor yields Empty. Null differs from Empty only in m_type, so the type is
    // overwritten after construction.
    Variant v;
    v.m_type = VarType::Null;
    return v;
}

// Date, String and Null are not numeric. Empty and Boolean count as numbers because the operators
// treat them as 0 and as -1/0.
bool Variant::isNumeric() const
{
    switch (m_type) {
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
    case VarType::Byte:
        return true;
    default:
        return false;
    }
}

bool Variant::sameAs(const Variant& other) const
{
    // The types must match exactly, so Integer 1 and Long 1 are not the same, and String "1" is
    // not the same as Integer 1.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case VarType::Empty:
    case VarType::Null:
        return true;
    case VarType::Integer:
        return m_num.i == other.m_num.i;
    case VarType::Long:
        return m_num.l == other.m_num.l;
    case VarType::Byte:
        return m_num.by == other.m_num.by;
    case VarType::Boolean:
        return m_num.b == other.m_num.b;
    case VarType::Single:
        // Two NaNs count as the same so that a NaN key can still be found in a container; +0 and
        // -0 are the same through ==.
        return m_num.f == other.m_num.f || (std::isnan(m_num.f) && std::isnan(other.m_num.f));
    case VarType::Double:
    case VarType::Date:
        return m_num.d == other.m_num.d || (std::isnan(m_num.d) && std::isnan(other.m_num.d));
    case VarType::Currency:
        return m_num.cy == other.m_num.cy;
    case VarType::String:
        // QString equality is case-sensitive, whatever the CompareMode of the module.
        return m_str == other.m_str;
    }
    // Reached only for a type value outside the enum's listed members.
    return false;
}

size_t qHash(const Variant& v, size_t seed)
{
    // The type is hashed first, so values that sameAs treats as different because of their type
    // get different seeds.
    seed = ::qHash(static_cast<int>(v.type()), seed);
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return seed;
    case VarType::String:
        return ::qHash(v.stringValue(), seed);
    case VarType::Integer:
        return ::qHash(v.intValue(), seed);
    case VarType::Long:
        return ::qHash(v.longValue(), seed);
    case VarType::Byte:
        return ::qHash(v.byteValue(), seed);
    case VarType::Boolean:
        return ::qHash(v.boolValue(), seed);
    case VarType::Single:
        // -0.0 is mapped to 0.0 because sameAs treats them as equal, and equal keys must hash
        // alike.
        return ::qHash(v.singleValue() == 0 ? 0.0f : v.singleValue(), seed);
    case VarType::Currency:
        return ::qHash(static_cast<qint64>(v.currencyValue().raw()), seed);
    case VarType::Double:
    case VarType::Date: {
        // A Date and a Double with the same serial still hash apart because of the type seed
        // above.
        const double d = v.type() == VarType::Date ? v.dateValue().serial() : v.doubleValue();
        return ::qHash(d == 0 ? 0.0 : d, seed);
    }
    }
    return seed;
}

// Each conversion delegates to the matching C* function, which applies the Null and Empty rules.
bool Variant::toBool() const { return CBool(*this); }
int16_t Variant::toInt() const { return CInt(*this); }
int32_t Variant::toLong() const { return CLng(*this); }
uint8_t Variant::toByte() const { return CByte(*this); }
float Variant::toSingle() const { return CSng(*this); }
double Variant::toDouble() const { return CDbl(*this); }
Currency Variant::toCurrency() const { return CCur(*this); }
Date Variant::toDate() const { return CDate(*this); }
QString Variant::toString() const { return CStr(*this); }

} // namespace fo::vb
