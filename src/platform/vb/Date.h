// A date value as the original stored it: a day number (day 0 = 30/12/1899), fraction = time of day.
#pragma once

#include <compare>

namespace fo::vb {

class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double serial) : m_serial(serial) {}

    constexpr double serial() const { return m_serial; }
    // Whole days, dropping the time; negative serials keep their time fraction's sign as the original.
    Date datePart() const;
    // The time of day, as a value between 0 and 1 (day 0).
    Date timePart() const;

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

private:
    double m_serial = 0;
};

} // namespace fo::vb
