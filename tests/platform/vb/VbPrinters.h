// Readable gtest output for the value types.
#pragma once

#include "platform/vb/Conversions.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <ostream>
#include "support/QtPrinters.h"

namespace fo::vb {

// gtest finds these PrintTo overloads by argument-dependent lookup in fo::vb, so failure messages
// show these readable forms instead of raw bytes.
inline void PrintTo(const Currency& c, std::ostream* os)
{
    *os << c.toString().toStdString() << " (raw " << c.raw() << ')';
}

inline void PrintTo(const Date& d, std::ostream* os)
{
    *os << "Date(" << d.serial() << ')';
}

inline void PrintTo(const Variant& v, std::ostream* os)
{
    *os << "Variant(type " << static_cast<int>(v.type());
    // A Null is printed by its kind number alone, with no CStr text.
    if (!v.isNull())
        *os << ", " << CStr(v).toStdString();
    *os << ')';
}

} // namespace fo::vb
