// Opens every window through one table of openers, presses buttons by their keys, keeps positions.
#pragma once

#include "core/windows/WindowTable.h"

#include <QPointer>
#include <QString>
#include <Qt>

class QWidget;

namespace fo::win {
class Launcher;
}

namespace fo::forms {
class StdBout;
}

namespace fo::core {

class MainWindowServices;
class WindowPositionStore;
class WindowRightsHook;

namespace openmode {
constexpr int Modal = 1;       // returns when the window is hidden or closed
constexpr int KeepVisible = 4; // an already visible window is left untouched
} // namespace openmode

// The buttons keys can press are the window's StdBout controls named "Bouton" (a control array:
// every element has that object name; makeBouton gives it).
fo::forms::StdBout* makeBouton(QWidget* parent, const QString& caption, int index);
int boutonIndex(const fo::forms::StdBout* button);

class WindowManager {
public:
    static WindowManager& instance();

    // What the manager needs from the program; each may be none (tests, automation server).
    void setMainWindow(MainWindowServices* services) { m_main = services; }
    MainWindowServices* mainWindowServices() const { return m_main; }
    QWidget* mainWindow() const;
    void setPositionStore(WindowPositionStore* store) { m_positions = store; }
    void setRightsHook(WindowRightsHook* hook) { m_rights = hook; }
    // The help viewer starts through it (none: the real process launcher).
    void setLauncher(fo::win::Launcher* launcher) { m_launcher = launcher; }
    fo::win::Launcher* launcher() const { return m_launcher; }
    // Forgets every entry and service (tests).
    void reset();

    // False when the window was refused (already in use, too many windows, unloaded while loading).
    bool OpenWindow(QWidget* opener, QWidget* window, QWidget* focusControl = nullptr, int mode = 0,
                    bool keepOpenerEnabled = false);
    void WindowClosed(QWidget* window);
    // True when the key was consumed.
    bool FormKeyDown(QWidget* window, int key, Qt::KeyboardModifiers shift);
    void ShowHelp(QWidget* window, int topic = 0);

    void SaveFormPosition(QWidget* window, const QString& name = {});
    void RestoreFormPosition(QWidget* window, const QString& name = {});
    void CenterForm(QWidget* window);
    // A window's place counted from the corner of the area hosting it, with its own size; and
    // the window put at such a place, kept inside the area.
    QRect windowPlace(QWidget* window) const;
    void place(QWidget* window, const QRect& relative);

    bool MayFocusMainWindow(QWidget* window) const;
    bool HasOpenChildWindow(QWidget* window) const { return m_table.hasOpenChild(window); }
    void WaitForFormClosed(const QString& windowName);

    const WindowTable& table() const { return m_table; }

private:
    WindowManager() = default;
    struct Side {
        QPointer<QWidget> opener;
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
        QPointer<QWidget> list;
    };
    QRect hostArea(QWidget* window) const;
    void keepInFrontOfMain(QWidget* window, QWidget* modal = nullptr) const;
    void bringChainForward(QWidget* window);
    void restoreEntry(int index);
    void windowDestroyed(WindowHandle handle);
    QWidget* ownedListWindow(QWidget* opener) const;

    WindowTable m_table;
    Side m_side[WindowTable::Capacity];
    MainWindowServices* m_main = nullptr;
    WindowPositionStore* m_positions = nullptr;
    WindowRightsHook* m_rights = nullptr;
    fo::win::Launcher* m_launcher = nullptr;
    bool m_keyBusy = false;
};

// The program's names for the manager's operations.
bool OpenWindow(QWidget* opener, QWidget* window, QWidget* focusControl = nullptr, int mode = 0,
                bool keepOpenerEnabled = false);
void WindowClosed(QWidget* window);
bool FormKeyDown(QWidget* window, int key, Qt::KeyboardModifiers shift);
void ShowHelp(QWidget* window, int topic = 0);
void SaveFormPosition(QWidget* window, const QString& name = {});
void RestoreFormPosition(QWidget* window, const QString& name = {});
void CenterForm(QWidget* window);
QRect WindowPlace(QWidget* window);
void PlaceWindow(QWidget* window, const QRect& relative);
bool MayFocusMainWindow(QWidget* window);
bool HasOpenChildWindow(QWidget* window);
void WaitForFormClosed(const QString& windowName);
// The frame the window manager puts around a top-level window: its own once shown, else room
// for a title bar and borders, so that a window placed before it shows keeps its title bar on
// the screen.
QMargins ExpectedFrameMargins(const QWidget* window);

} // namespace fo::core
