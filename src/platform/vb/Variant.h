// The runtime's Variant: Empty, Null and the typed values, with the original operators and coercions.
#pragma once

#include "Currency.h"
#include "Date.h"

#include <QString>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fo::vb {

enum class VarType {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Boolean = 11,
    Byte = 17,
};

// Option Compare of the module doing the comparison.
enum class CompareMode { Binary = 0, Text = 1 };

class Variant {
public:
    Variant() = default;
    // The numbers in line: made for every field of every row written, where a call to another
    // library costs more than the two stores.
    Variant(bool value) : m_type(VarType::Boolean) { m_num.b = value; }
    Variant(int16_t value) : m_type(VarType::Integer) { m_num.i = value; }
    Variant(int32_t value) : m_type(VarType::Long) { m_num.l = value; }
    Variant(uint8_t value) : m_type(VarType::Byte) { m_num.by = value; }
    Variant(float value) : m_type(VarType::Single) { m_num.f = value; }
    Variant(double value) : m_type(VarType::Double) { m_num.d = value; }
    Variant(Currency value) : m_type(VarType::Currency) { m_num.cy = value.raw(); }
    Variant(Date value) : m_type(VarType::Date) { m_num.d = value.serial(); }
    Variant(const QString& value);
    Variant(QString&& value);
    Variant(const char* utf8);
    // A 64-bit count becomes Long when it fits, else Double (as the original's numeric literals).
    static Variant fromInt64(int64_t value);
    static Variant null();
    static Variant empty() { return {}; }

    VarType type() const { return m_type; }
    bool isNull() const { return m_type == VarType::Null; }
    bool isEmpty() const { return m_type == VarType::Empty; }
    // Kind test: the numeric kinds, Boolean and Empty are numbers to the operators; strings are not.
    bool isNumeric() const;
    bool isString() const { return m_type == VarType::String; }
    bool isDate() const { return m_type == VarType::Date; }

    // Conversions as CBool, CInt, CLng, CDbl, CCur, CDate, CStr under the current regional
    // settings. Null throws 94 "Utilisation incorrecte de Null"; Empty is 0 / "".
    bool toBool() const;
    int16_t toInt() const;
    int32_t toLong() const;
    uint8_t toByte() const;
    float toSingle() const;
    double toDouble() const;
    Currency toCurrency() const;
    Date toDate() const;
    QString toString() const;

    // Raw access to the stored value; only meaningful for the matching type().
    bool boolValue() const { return m_num.b; }
    int16_t intValue() const { return m_num.i; }
    int32_t longValue() const { return m_num.l; }
    uint8_t byteValue() const { return m_num.by; }
    float singleValue() const { return m_num.f; }
    double doubleValue() const { return m_num.d; }
    Currency currencyValue() const { return Currency::fromRaw(m_num.cy); }
    Date dateValue() const { return Date(m_num.d); }
    const QString& stringValue() const { return m_str; }

    // Moved into slot, as a value put into a field: a slot holding no string's storage of its own
    // (a number, Null, the usual slot) takes the bytes and this value is left without its string,
    // with nothing to release or count on either side and no swap through memory.
    void moveInto(Variant& slot) noexcept
    {
        if (slot.m_str.data_ptr().isMutable()) [[unlikely]] {
            slot = std::move(*this);
            return;
        }
        std::memcpy(static_cast<void*>(&slot), static_cast<const void*>(this), sizeof(Variant));
        std::construct_at(&m_str);
    }

    // Same type and same value (Null is the same as Null): for containers and tests, not the
    // runtime's "=" (see opEq).
    bool sameAs(const Variant& other) const;
    bool operator==(const Variant& other) const { return sameAs(other); }

private:
    VarType m_type = VarType::Empty;
    union {
        bool b;
        int16_t i;
        int32_t l;
        uint8_t by;
        float f;
        double d;
        int64_t cy;
    } m_num{.cy = 0};
    QString m_str;
};

// Consistent with sameAs, for QHash/QSet keys.
size_t qHash(const Variant& value, size_t seed = 0);

// The runtime's operators. Null propagates (except where the original does not: "&" treats Null
// as "", And/Or short-circuit on False/True). Integer and Long results that overflow are promoted
// (Integer -> Long -> Double) as the original; Currency overflow throws 6. Text operands of
// arithmetic are converted with CDbl rules (13 when not numeric); "+" of two strings concatenates.
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator-(const Variant& a);
Variant opIntDiv(const Variant& a, const Variant& b); // "\"
Variant opMod(const Variant& a, const Variant& b);
Variant opPow(const Variant& a, const Variant& b);    // "^"
Variant opConcat(const Variant& a, const Variant& b); // "&"

// Comparisons return Boolean True (-1) / False (0), or Null when either side is Null. A number
// compared with a string that reads as a number compares as numbers, otherwise number < string.
Variant opEq(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
Variant opNe(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
Variant opLt(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
Variant opLe(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
Variant opGt(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
Variant opGe(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
// -1 / 0 / 1 by the same rules, for sorting; throws 94 when either side is Null.
int compare(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);

// Bitwise on Integer/Long (Booleans stay Boolean), with the original's Null rules.
Variant opNot(const Variant& a);
Variant opAnd(const Variant& a, const Variant& b);
Variant opOr(const Variant& a, const Variant& b);
Variant opXor(const Variant& a, const Variant& b);

// Error text of the runtime for the numbers these operations raise.
QString errorText(int number);

} // namespace fo::vb
