// The program's reorganisation entry.
#include "admin/reorganisation/Reorganisation.h"

namespace fo::admin {

Reorganisation& reorganisation()
{
    static Reorganisation instance;
    return instance;
}

} // namespace fo::admin
