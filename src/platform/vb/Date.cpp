// Splitting a day number into its date and time parts.
#include "Date.h"

#include <cmath>

namespace fo::vb {

Date Date::datePart() const
{
    return Date(std::trunc(m_serial));
}

Date Date::timePart() const
{
    return Date(std::fabs(m_serial - std::trunc(m_serial)));
}

} // namespace fo::vb
