// Hourglass on and off without stacking override cursors.
#include "app/shared/ui/MousePointer.h"

#include <QApplication>
#include <QCursor>

namespace fo::app {

void SetHourglass(bool on)
{
    if (on) {
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace fo::app
