// Whole numbers sent by a linked program: every one is checked against its field's range where
// it enters, so that a 64-bit value is never cut down to another record's number.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace fo::automation {

struct NumberRange {
    qint64 minimum;
    qint64 maximum;
};

// The ranges of the fields behind the numbers: a counter key (0 for none), a Long, an Integer.
inline constexpr NumberRange KeyNumberRange { 0, INT32_MAX };
inline constexpr NumberRange LongRange { INT32_MIN, INT32_MAX };
inline constexpr NumberRange IntegerRange { INT16_MIN, INT16_MAX };

// The value as a whole number within range (a number of the bus, or its text); nullopt with the
// French reason, naming the value, when it is missing (Null), not a whole number or out of range.
std::optional<qint64> WholeNumberFromClient(
    const QVariant& value, NumberRange range, const QString& name, QString* reason = nullptr);

// A date sent by a linked program: "" (or Null) is none and gives Null; "yyyy-mm-dd" or
// "dd/mm/yyyy" within the days the program's dates hold (01/01/100 to 31/12/9999) gives the date.
// nullopt with the French reason, naming the value, for anything else.
std::optional<vb::Variant> DateFromClient(const QVariant& value, const QString& name, QString* reason = nullptr);

// The text of a day number as the bus carries it ("yyyy-mm-dd"), whatever the stored number: a
// day outside the program's dates read from a file is shown as it is, never raised.
QString DateTextForClient(double serial);

} // namespace fo::automation
