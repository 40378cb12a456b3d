// The program's one mouse pointer state: normal or hourglass, never stacked.
#pragma once

namespace fo::app {

void SetHourglass(bool on);

} // namespace fo::app
