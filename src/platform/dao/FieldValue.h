// Conversions between field values and their storage, with the engine's checks.
#pragma once

#include "TableDef.h"

#include "platform/vb/Variant.h"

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
    switch (fieldType) {
    case dbBoolean: return kind == VarType::Boolean;
    case dbByte: return kind == VarType::Byte;
    case dbInteger: return kind == VarType::Integer;
    case dbLong: return kind == VarType::Long;
    case dbCurrency: return kind == VarType::Currency;
    case dbSingle: return kind == VarType::Single;
    case dbDouble: return kind == VarType::Double;
    case dbDate: return kind == VarType::Date;
    default: return false;
    }
}

// Reads a stored column as a value of the declared type (Currency rounded back to
// ten-thousandths); type 0 takes the storage class as it comes.
vb::Variant readColumn(const Stmt& stmt, int column, int type);

// A literal default of the original dialect ("C", 0, -1, True) as a value of the field's type;
// Null when it is not a plain literal.
vb::Variant parseDefault(const Field& field);

} // namespace fo::dao
