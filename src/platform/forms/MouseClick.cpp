// A left click posted to a control, as a person would give it (the original SimulateMouseClick).
#include "MouseClick.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace fo::forms {

void postMouseClick(QWidget* control)
{
    if (!control)
        return;
    const QPointF local(1, 1);
    const QPointF global = control->mapToGlobal(local);
    QCoreApplication::postEvent(control,
        new QMouseEvent(
            QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(control,
        new QMouseEvent(
            QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace fo::forms
