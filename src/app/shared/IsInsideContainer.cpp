// Whether a control lies inside a container of its window.
#include "app/shared/IsInsideContainer.h"

#include <QObject>

namespace fo::app {

bool IsInsideContainer(const QObject* window, const QObject* control, const QObject* container)
{
    if (!control || !container)
        return false;
    for (const QObject* parent = control->parent(); parent && parent != window; parent = parent->parent())
        if (parent == container)
            return true;
    return false;
}

} // namespace fo::app
