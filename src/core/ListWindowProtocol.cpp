// The list window's services, filled at start-up.
#include "ListWindowProtocol.h"

namespace fo::core {

ListWindowServices& listWindowServices()
{
    static ListWindowServices services;
    return services;
}

} // namespace fo::core
