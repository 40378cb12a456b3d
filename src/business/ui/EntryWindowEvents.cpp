/*
 * Handles an entry window's activation change alike for all of them: arrow-key moves, cursor and
 * status line.
 */
#include "EntryWindowEvents.h"

#include "core/ui/ControlHelpers.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace fo::business {

void EntryWindowActivationChange(QWidget* window, QEvent* event)
{
    // Any other event type leaves everything untouched.
    if (event->type() != QEvent::ActivationChange)
        return;
    if (window->isActiveWindow()) {
        forms::StdSais::setGestFleches(true);
        QApplication::restoreOverrideCursor();
    }
    core::ShowStatusMessage(QString());
}

} // namespace fo::business
