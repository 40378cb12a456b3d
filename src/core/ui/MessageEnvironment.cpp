// What the message window takes from its surroundings: clock, beep, help, owner, plain message box.
#include "MessageEnvironment.h"

#include "platform/forms/ModalWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

namespace fo::core {

namespace {
qint64 steadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void plainMessageBox(const QString& text)
{
    // Shown without a blocking exec() so that the answer hook reaches it like any modal window.
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
        QMessageBox::Ok, messageEnvironment().owner);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    fo::forms::ModalWait::whileVisible(box, [box] { box->hide(); });
    box->deleteLater();
}
} // namespace

void MessageEnvironment::reset()
{
    clockMs = steadyMs;
    beep = [] { QApplication::beep(); };
    showHelp = nullptr;
    systemMessage = plainMessageBox;
}

MessageEnvironment& messageEnvironment()
{
    static MessageEnvironment env = [] {
        MessageEnvironment e;
        e.reset();
        return e;
    }();
    return env;
}

void Beep()
{
    if (auto& b = messageEnvironment().beep)
        b();
    else
        QApplication::beep();
}

} // namespace fo::core
