// The one modal question of the program, and the report of an entry error on an input field.
#include "ShowMessage.h"

#include "MessageEnvironment.h"
#include "core/state/AppState.h"
#include "WindowManager.h"
#include "frmMessage.h"
#include "platform/forms/StdSais.h"
#include "platform/forms/ModalWait.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <new>

namespace fo::core {

namespace {
QPointer<frmMessage> g_current;
} // namespace

bool IsMessageShowing()
{
    return g_current && g_current->isVisible();
}

int ShowMessage(const QString& text, const QString& title, const QString& buttons, int helpTopic)
{
    if (appState().automationServer)
        return 0;
    // Messages never nest: a timer firing under an open message gets no answer.
    if (IsMessageShowing())
        return 0;
    int errorNumber = 0;
    try {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        const MessageText parsed = MessageText::parse(text);
        const MessageButtons list = MessageButtons::parse(buttons, helpTopic != 0);
        // Guarded: closing the owner during the wait takes the window with it.
        // Over a window that waits as a window of its own (a selection opened modal), the
        // message belongs to it: the window manager then raises them together instead of
        // burying that window under the main one.
        QWidget* owner = messageEnvironment().owner;
        if (QWidget* modal = QApplication::activeModalWidget();
            owner && modal && modal != owner && modal->isVisible() && !qobject_cast<frmMessage*>(modal))
            owner = modal;
        QPointer<frmMessage> window(new frmMessage(owner));
        const auto release = qScopeGuard([&window] { delete window.data(); });
        g_current = window;
        window->setup(parsed, list, title.isEmpty() ? appState().title : title, helpTopic);
        for (int i = 0; i < parsed.beeps; ++i)
            messageEnvironment().beep();
        // Through the window manager, as every modal window: the tooltip goes, and the main
        // window's menu comes back when this was the last window over it.
        const bool arrowKeys = fo::forms::StdSais::gestFleches();
        WindowManager& manager = WindowManager::instance();
        manager.OpenWindow(manager.mainWindow(), window, nullptr, openmode::Modal);
        fo::forms::StdSais::setGestFleches(arrowKeys);
        const int answer = window ? window->answerIndex() + 1 : 0;
        if (window)
            manager.WindowClosed(window);
        return answer;
    } catch (const fo::vb::RuntimeError& e) {
        errorNumber = e.number();
    } catch (const std::bad_alloc&) {
        errorNumber = 7;
    } catch (const std::exception&) {
        errorNumber = 5;
    }
    messageEnvironment().beep();
    messageEnvironment().systemMessage(QStringLiteral("Message : Erreur %1").arg(errorNumber));
    return 0;
}

} // namespace fo::core
