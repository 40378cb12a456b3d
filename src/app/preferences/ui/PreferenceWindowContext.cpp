// The program's preferences window context.
#include "app/preferences/ui/PreferenceWindowContext.h"

namespace fo::app {

PreferenceWindowContext& preferenceWindowContext()
{
    static PreferenceWindowContext context;
    return context;
}

} // namespace fo::app
