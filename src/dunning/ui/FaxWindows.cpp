// The fax manager's registration.
#include "dunning/ui/FaxWindows.h"

namespace fo::dunning {

void InstallFaxWindows()
{
}

} // namespace fo::dunning
