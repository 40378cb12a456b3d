// Conversions between field values and their storage, with the engine's checks.
#pragma once

#include "TableDef.h"

#include "platform/vb/Variant.h"

#include <cstdint>
#include <cstring>

namespace fo::dao {

class Stmt;

// The value converted to the field's type, as an assignment to the field does: raises 3421 for
// a value of the wrong kind, 3349 out of range, 3163 for a text longer than the field.
vb::Variant coerceToField(const Field& field, const vb::Variant& value);

// True when a value of this kind is stored in a field of this type as it is: no conversion and
// no check to make (never for text).
inline bool storedAsIs(int fieldType, vb::VarType kind)
{
    using vb::VarType;
    // A table rather than a switch: asked for every value put into a field.
    static constexpr VarType kinds[] = {VarType::Empty,    VarType::Boolean, VarType::Byte,   VarType::Integer, VarType::Long,
                                        VarType::Currency, VarType::Single,  VarType::Double, VarType::Date};
    static_assert(dbBoolean == 1 && dbByte == 2 && dbInteger == 3 && dbLong == 4 && dbCurrency == 5 && dbSingle == 6
                  && dbDouble == 7 && dbDate == 8);
    return unsigned(fieldType - dbBoolean) < 8u && kinds[fieldType] == kind;
}

// Reads a stored column as a value of the declared type (Currency rounded back to
// ten-thousandths); type 0 takes the storage class as it comes.
vb::Variant readColumn(const Stmt& stmt, int column, int type);

// Whether a Currency stored as a REAL in units reads back as the same amount: past 2^51
// ten-thousandths some do not, near the kind's limits none does.
bool currencyReadsBackFar(qint64 raw);
inline bool currencyReadsBack(qint64 raw)
{
    // Under 2^50 the division and the product are each off by half a unit in the last place of
    // 52 bits at most: a quarter of a ten-thousandth, rounded back. Asked for every amount added.
    if (quint64(raw) + (quint64(1) << 50) < (quint64(1) << 51))
        return true;
    return currencyReadsBackFar(raw);
}

// The marks of a row, a byte a field, copied in line: for a table of a few fields a call to
// memcpy costs more than the copy, and brings a line of the C library's code into every row.
inline void copyMarks(const char* from, char* to, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(to + i, from + i, 8);
    if (n & 4) {
        std::memcpy(to + i, from + i, 4);
        i += 4;
    }
    if (n & 2) {
        std::memcpy(to + i, from + i, 2);
        i += 2;
    }
    if (n & 1)
        to[i] = from[i];
}

// The same for marks all cleared: in line in AddNew's usual case, where GCC would call it.
__attribute__((always_inline)) inline void clearMarks(char* to, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memset(to + i, 0, 8);
    if (n & 4) {
        std::memset(to + i, 0, 4);
        i += 4;
    }
    if (n & 2) {
        std::memset(to + i, 0, 2);
        i += 2;
    }
    if (n & 1)
        to[i] = 0;
}

// Two rows' marks compared, and marks all set, by whole words: for a table of a few fields a
// byte at a time costs a loop and a compare for each field at every row.
__attribute__((always_inline)) inline bool sameMarks(const char* a, const char* b, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    if (n & 4) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        if (x != y)
            return false;
        i += 4;
    }
    if (n & 2) {
        uint16_t x, y;
        std::memcpy(&x, a + i, 2);
        std::memcpy(&y, b + i, 2);
        if (x != y)
            return false;
        i += 2;
    }
    return !(n & 1) || a[i] == b[i];
}

__attribute__((always_inline)) inline bool allMarked(const char* marks, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, marks + i, 8);
        if (x != 0x0101010101010101u)
            return false;
    }
    if (n & 4) {
        uint32_t x;
        std::memcpy(&x, marks + i, 4);
        if (x != 0x01010101u)
            return false;
        i += 4;
    }
    if (n & 2) {
        uint16_t x;
        std::memcpy(&x, marks + i, 2);
        if (x != 0x0101u)
            return false;
        i += 2;
    }
    return !(n & 1) || marks[i] == 1;
}

// A literal default of the original dialect ("C", 0, -1, True) as a value of the field's type;
// Null when it is not a plain literal.
vb::Variant parseDefault(const Field& field);

} // namespace fo::dao
