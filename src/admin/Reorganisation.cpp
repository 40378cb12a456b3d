// The program's reorganisation entry.
#include "admin/Reorganisation.h"

namespace fo::admin {

Reorganisation& reorganisation()
{
    static Reorganisation instance;
    return instance;
}

} // namespace fo::admin
