// Operations the window manager calls on other windows by name: the main window, rights, help.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QMdiArea;
class QWidget;

namespace fo::core {

// The main window, built by the start-up. The window manager reaches it only through this.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;
    virtual QWidget* mainWindow() const = 0;
    // Reopens the main menu when only the main window is left visible.
    virtual void OuvreMenu() {}
    // Refreshes the states of the icon bar (the tooltip window's timer calls it).
    virtual void GestionIcone() {}
    // The message bar `PanMes`; none: status messages go nowhere.
    virtual QLabel* messageBar() const { return nullptr; }
    // The area that hosts the windows, in global coordinates; empty: the main window's frame.
    virtual QRect clientArea() const { return {}; }
    // The area inside which the windows live as its children; none: each window is its own.
    virtual QMdiArea* windowArea() const { return nullptr; }
};

// The user's rights applied to a window when it is shown, released when it closes (subsystem 2).
class WindowRightsHook {
public:
    virtual ~WindowRightsHook() = default;
    virtual void ApplyWindowRights(QWidget* window) = 0;
    virtual void ReleaseWindowRights(QWidget* /*window*/) {}
};

// A window with a help topic of its own (0: none).
class HelpTopicWindow {
public:
    virtual ~HelpTopicWindow() = default;
    virtual int helpTopic() const = 0;
};

// A list window (`frmQELListe`) tells which window it belongs to, so that the window manager can
// disable it with that window.
class OwnedListWindow {
public:
    virtual ~OwnedListWindow() = default;
    virtual QWidget* listOwner() const = 0;
};

// A window's tag is its dynamic property "Tag"; "NO FOCUS MENU AUTO" keeps a visible window from
// holding the main menu back.
QString windowTag(const QWidget* window);
void setWindowTag(QWidget* window, const QString& tag);

} // namespace fo::core
