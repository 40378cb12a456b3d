// Waits, serving events, until the loaded window of a handle is closed.
#include "app/shared/ui/WaitForWindowClosed.h"

#include "platform/forms/ModalWait.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QWidget>

namespace fo::app {

void WaitForWindowClosed(const QWidget* handle)
{
    int hiddenSightings = 0;
    forms::ModalWait::until([&] {
        for (QWidget* w : core::loadedWindows()) {
            if (w != handle)
                continue;
            return !w->isVisible() && ++hiddenSightings >= 2;
        }
        return true;
    });
}

} // namespace fo::app
