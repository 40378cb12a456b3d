// Hourglass on and off without stacking override cursors.
#include "app/shared/ui/MousePointer.h"

#include <QApplication>
#include <QCursor>

namespace fo::app {

void SetHourglass(bool on)
{
    // A process without windows (a station serving a linked program from a plain core
    // application) has no pointer to change.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (on) {
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace fo::app
