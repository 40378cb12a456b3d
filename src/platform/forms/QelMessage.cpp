// The maker's message control: hands the window messages of its host window to the program.
#include "QelMessage.h"

#include <QEvent>
#include <QMetaObject>

namespace fo::forms {

QelMessage::QelMessage(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    if (host)
        host->installEventFilter(this);
}

void QelMessage::post(int msg, qint64 wParam, qint64 lParam)
{
    QMetaObject::invokeMethod(
        this, [this, msg, wParam, lParam] { emit message(msg, wParam, lParam); }, Qt::QueuedConnection);
}

bool QelMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::WindowActivate)
            emit message(wm::Activate, 1, 0);
        else if (event->type() == QEvent::WindowDeactivate)
            emit message(wm::Activate, 0, 0);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace fo::forms
