// Working days for the settlement date.
#include "remittance/WorkingDays.h"

#include "platform/vb/DateTime.h"

namespace fo::remittance {

namespace {
const WorkingDayCalendar*& current()
{
    static const WorkingDayCalendar* calendar = nullptr;
    return calendar;
}
} // namespace

bool WorkingDayCalendar::isWorkingDay(vb::Date day) const
{
    const int weekday = vb::Weekday(day, 2); // 1 Monday ... 7 Sunday
    return weekday <= 5;
}

const WorkingDayCalendar& workingDayCalendar()
{
    static const WorkingDayCalendar weekends;
    return current() ? *current() : weekends;
}

void setWorkingDayCalendar(const WorkingDayCalendar* calendar)
{
    current() = calendar;
}

vb::Date NthWorkingDayAfter(vb::Date day, int n, const WorkingDayCalendar& calendar)
{
    vb::Date d = day.datePart();
    // A calendar with no working day at all must not hang the remittance: a year is the limit.
    for (int counted = 0, steps = 0; counted < n && steps < 366 * 4; ++steps) {
        d = vb::Date(d.serial() + 1);
        if (calendar.isWorkingDay(d))
            ++counted;
    }
    return d;
}

} // namespace fo::remittance
