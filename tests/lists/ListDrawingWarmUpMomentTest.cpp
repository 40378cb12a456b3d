// The moment the bare list is drawn: only while the program waits for the user in its own loop,
// never under a message, a dialog or the start-up's work, and never in the automation server.
#include "core/state/AppState.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/ModalWait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace fo;

namespace {

class FakeMainWindow final : public core::MainWindowServices {
public:
    FakeMainWindow()
    {
        window.resize(800, 600);
        field = new QLineEdit(&window);
        core::WindowManager::instance().setMainWindow(this);
    }
    ~FakeMainWindow() override
    {
        if (core::WindowManager::instance().mainWindowServices() == this)
            core::WindowManager::instance().setMainWindow(nullptr);
    }
    QWidget* mainWindow() const override { return const_cast<QWidget*>(&window); }

    QWidget window;
    QLineEdit* field = nullptr;
};

// Sees the bare list as it is drawn (its polish) and notes what the program was doing then.
class BareListWatch : public QObject {
public:
    BareListWatch() { qApp->installEventFilter(this); }
    ~BareListWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* list = qobject_cast<lists::frmQELListe*>(watched);
        if (list && event->type() == QEvent::Polish && !list->isVisible()) {
            ++drawn;
            if (busy || forms::ModalWait::depth() > 0 || QApplication::activeModalWidget()
                || QApplication::activePopupWidget())
                ++drawnAtABadMoment;
        }
        return false;
    }

    bool busy = false;
    int drawn = 0;
    int drawnAtABadMoment = 0;
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int idleWatchers()
{
    // The number of the dispatcher's aboutToBlock connections (the counter is protected).
    struct Peek : QObject {
        static int of(QObject* o) { return static_cast<Peek*>(o)->receivers(SIGNAL(aboutToBlock())); }
    };
    return Peek::of(QAbstractEventDispatcher::instance());
}

} // namespace

// The main window is shown, then the start-up's first work runs from the loop for 0.8 s (past
// the half second); the bare list is drawn once, after it, with the user's focus left alone.
TEST(ListDrawingWarmUpMoment, TheBareListWaitsForTheUsersWindowsAndTheStartupsWork)
{
    const auto elapsedAtLeast = [](int ms) {
        QElapsedTimer t;
        t.start();
        return [t, ms] { return t.elapsed() >= ms; };
    };
    // Each work calls done as it ends, its own wait over.
    using Work = std::function<void(std::function<void()> done)>;
    const struct {
        const char* what;
        Work work;
    } cases[] = {
        { "a message the user answers",
            [&](auto done) {
                forms::ModalWait::until(elapsedAtLeast(800));
                done();
            } },
        { "a dialog's own loop",
            [](auto done) {
                QDialog dialog;
                QTimer::singleShot(800, &dialog, &QDialog::accept);
                dialog.exec();
                done();
            } },
        { "a modal window that leaves the loop to the program",
            [](auto done) {
                auto* window = new QWidget;
                window->setWindowModality(Qt::ApplicationModal);
                window->show();
                QTimer::singleShot(800, window, [window, done] {
                    window->close();
                    window->deleteLater();
                    done();
                });
            } },
        { "a menu the user has opened",
            [](auto done) {
                auto* menu = new QMenu;
                menu->addAction(QStringLiteral("Quitter"));
                menu->popup(QPoint(10, 10));
                QTimer::singleShot(800, menu, [menu, done] {
                    menu->close();
                    menu->deleteLater();
                    done();
                });
            } },
        { "a wait on another program in a loop of its own",
            [](auto done) {
                QEventLoop wait;
                QTimer::singleShot(800, &wait, &QEventLoop::quit);
                wait.exec();
                done();
            } },
        { "a company opening that yields to the loop",
            [&](auto done) {
                const auto over = elapsedAtLeast(800);
                while (!over()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    QThread::msleep(5);
                }
                done();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMainWindow main;
        BareListWatch watch;
        lists::PrepareListDrawingWhenIdle();
        main.window.show();
        main.window.activateWindow();
        main.field->setFocus();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            watch.busy = true;
            c.work([&] {
                watch.busy = false;
                // The user back in the main window's field.
                main.window.activateWindow();
                main.field->setFocus();
                QTimer::singleShot(300, &loop, &QEventLoop::quit);
            });
        });
        loop.exec();
        EXPECT_EQ(watch.drawnAtABadMoment, 0);
        EXPECT_EQ(watch.drawn, 1);
        EXPECT_EQ(QApplication::focusWidget(), main.field);
        EXPECT_EQ(QApplication::activeWindow(), &main.window);
        main.window.hide();
    }
}

TEST(ListDrawingWarmUpMoment, AMainWindowClosedWithinTheHalfSecondGetsNoBareList)
{
    BareListWatch watch;
    {
        FakeMainWindow main;
        lists::PrepareListDrawingWhenIdle();
        main.window.show();
        spin(100);
        main.window.hide();
        spin(700);
    }
    // Nor once it is gone.
    spin(100);
    EXPECT_EQ(watch.drawn, 0);
}

TEST(ListDrawingWarmUpMoment, TheAutomationServerKeepsNoWatchOnItsLoop)
{
    const bool server = core::appState().automationServer;
    core::appState().automationServer = true;
    const int before = idleWatchers();
    lists::PrepareListDrawingWhenIdle();
    spin(20);
    EXPECT_EQ(idleWatchers(), before);
    core::appState().automationServer = server;
}
