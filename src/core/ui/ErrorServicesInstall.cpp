// Error services over the message window, the message bar and the application's windows.
#include "core/ui/ErrorServicesInstall.h"

#include "core/errors/ErrorServices.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"
#include "WindowHost.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace fo::core {

namespace {

// Top-level windows that carry a title: message windows and menus are not "loaded forms".
class ApplicationWindows final : public LoadedWindows {
public:
    QStringList loadedWindowTitles() const override
    {
        QStringList titles;
        QWidget* main = WindowManager::instance().mainWindow();
        if (main)
            titles << main->windowTitle();
        for (QWidget* w : loadedWindows()) {
            if (w == main || (!w->isWindow() && !hostFrame(w)) || w->windowTitle().isEmpty())
                continue;
            const Qt::WindowType type = w->windowType();
            if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
                continue;
            titles << w->windowTitle();
        }
        return titles;
    }
};

} // namespace

void InstallErrorServices()
{
    static ApplicationWindows windows;
    ErrorServices& s = errorServices();
    s.showMessage = [](const QString& text, const QString& title, const QString& buttons) {
        return ShowMessage(text, title, buttons);
    };
    s.systemMessage = [](const QString& text) {
        if (messageEnvironment().systemMessage)
            messageEnvironment().systemMessage(text);
    };
    s.statusText = [] {
        MainWindowServices* main = WindowManager::instance().mainWindowServices();
        QLabel* bar = main ? main->messageBar() : nullptr;
        return bar ? bar->text() : QString();
    };
    s.showStatus = [](const QString& text) { ShowStatusMessage(text); };
    s.showWaitCursor = [] {
        // The retry loops do not yield: the pointer comes back once the operation has ended.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, [] { QApplication::restoreOverrideCursor(); });
        if (QWidget* active = QApplication::activeWindow())
            active->repaint();
    };
    s.loadedWindows = &windows;
}

} // namespace fo::core
