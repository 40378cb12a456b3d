/*
 * Keeps one process-wide factory, empty until the program's set-up assigns it.
 */
#include "PreferenceGridView.h"

namespace fo::app {

PreferenceGridFactory& preferenceGridFactory()
{
    static PreferenceGridFactory factory;
    return factory;
}

} // namespace fo::app
