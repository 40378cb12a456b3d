// Working days for the settlement date of the Banque de France files. The company calendar
// (holidays, legal holidays, weekly rest days) plugs in here; until it does, Saturday and Sunday
// are the only rest days.
#pragma once

#include "platform/vb/Date.h"

namespace fo::remittance {

class WorkingDayCalendar {
public:
    virtual ~WorkingDayCalendar() = default;
    // Saturday and Sunday are rest days.
    virtual bool isWorkingDay(vb::Date day) const;
};

// The calendar of the program (the weekend calendar unless one was set); nullptr puts it back.
const WorkingDayCalendar& workingDayCalendar();
void setWorkingDayCalendar(const WorkingDayCalendar* calendar);

// Counting from the day after the given one, the date of the nth working day.
vb::Date NthWorkingDayAfter(vb::Date day, int n, const WorkingDayCalendar& calendar);

} // namespace fo::remittance
