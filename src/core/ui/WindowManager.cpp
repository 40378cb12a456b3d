// Opens every window through one table of openers, presses buttons by their keys, keeps positions.
#include "WindowManager.h"

#include "ControlHelpers.h"
#include "InfoBull.h"
#include "MessageEnvironment.h"
#include "ShowMessage.h"
#include "WindowHost.h"
#include "WindowServices.h"
#include "core/windows/ButtonKeyChoice.h"
#include "core/windows/HelpViewer.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/windows/WindowGeometry.h"
#include "core/windows/WindowPositionStore.h"
#include "platform/forms/ButtonKey.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/win/Launcher.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace fo::core {

namespace {

// Colour of the buttons of a window that waits on another window; restoreEntry puts them back to
// black.
const QColor greyed(0xC0, 0xC0, 0xC0);
// Buttons are recognised by this object name, which makeBouton sets; boutons() ignores any other
// StdBout.
const QString boutonName = QStringLiteral("Bouton");

QList<fo::forms::StdBout*> boutons(QWidget* window)
{
    QList<fo::forms::StdBout*> list;
    if (!window)
        return list;
    // Only the window's own buttons: a window made below it (a child window, or one hosted in a
    // frame of its own) keeps its colours when this one is greyed.
    const auto ownedBy = [window](const QWidget* b) {
        // Walks up from the button's parent. Meeting a window or an MDI frame before reaching this
        // window means the button belongs to a window below it.
        const QWidget* p = b->parentWidget();
        for (; p && p != window; p = p->parentWidget())
            if (p->isWindow() || qobject_cast<const QMdiSubWindow*>(p))
                return false;
        return p == window;
    };
    for (auto* b : window->findChildren<fo::forms::StdBout*>())
        if (b->objectName() == boutonName && ownedBy(b))
            list << b;
    return list;
}

void colourButtons(QWidget* window, const QColor& colour)
{
    for (auto* b : boutons(window))
        b->setForeColor(colour);
}

// Restores the pointer on every way out of OpenWindow.
class PointerScope {
public:
    // The hourglass is only set for non-modal opens. A modal OpenWindow blocks until its window
    // closes, and the pointer would stay an hourglass for the whole wait.
    explicit PointerScope(bool hourglass) : m_set(hourglass)
    {
        if (m_set)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~PointerScope()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_set;
};

} // namespace

fo::forms::StdBout* makeBouton(QWidget* parent, const QString& caption, int index)
{
    auto* b = new fo::forms::StdBout(caption, parent);
    b->setObjectName(boutonName);
    // Read back by boutonIndex. A button without this property would read as 0.
    b->setProperty("index", index);
    return b;
}

int boutonIndex(const fo::forms::StdBout* button)
{
    return button ? button->property("index").toInt() : -1;
}

// The "Tag" dynamic property; it is empty when never set. MayFocusMainWindow compares it with "NO
// FOCUS MENU AUTO".
QString windowTag(const QWidget* window)
{
    return window ? window->property("Tag").toString() : QString();
}

void setWindowTag(QWidget* window, const QString& tag)
{
    if (window)
        window->setProperty("Tag", tag);
}

WindowManager& WindowManager::instance()
{
    // Created on the first call and shared by every free function at the end of this file.
    static WindowManager manager;
    return manager;
}

QWidget* WindowManager::mainWindow() const
{
    return m_main ? m_main->mainWindow() : nullptr;
}

void WindowManager::reset()
{
    // Every hook goes back to null; the windows still registered keep their destroyed connections.
    m_table = WindowTable {};
    for (Side& s : m_side)
        s = Side {};
    m_main = nullptr;
    m_positions = nullptr;
    m_rights = nullptr;
    m_launcher = nullptr;
    m_keyBusy = false;
}

void WindowManager::bringChainForward(QWidget* window)
{
    // The window itself comes first in the chain and the others are found through their table
    // entries. Every window except the last is shown without taking activation, so only the last
    // one ends up active. The attribute is cleared again afterwards so later shows behave
    // normally.
    const QList<WindowHandle> chain = m_table.chainFrom(window);
    for (int i = 0; i < chain.size(); ++i) {
        const int index = m_table.entryOf(chain.at(i));
        QWidget* w = i == 0 ? window : (index >= 0 ? m_side[index].window.data() : nullptr);
        if (!w)
            continue;
        const bool last = i == chain.size() - 1;
        w->setAttribute(Qt::WA_ShowWithoutActivating, !last);
        w->show();
        bringWindowForward(w, last);
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

// Only a visible window named "frmQELListe" whose listOwner is this very opener counts.
QWidget* WindowManager::ownedListWindow(QWidget* opener) const
{
    for (QWidget* w : loadedWindows()) {
        if (w->objectName() != QLatin1String("frmQELListe") || !w->isVisible())
            continue;
        if (auto* list = dynamic_cast<OwnedListWindow*>(w); list && list->listOwner() == opener)
            return w;
    }
    return nullptr;
}

bool WindowManager::OpenWindow(QWidget* opener, QWidget* window, QWidget* focusControl, int mode,
                               bool keepOpenerEnabled)
{
    if (!window)
        return false;
    const bool modal = (mode & openmode::Modal) != 0;
    // The arrow-key mode of the moment is stored in the new table entry and put back by
    // restoreEntry. Meanwhile it is forced on for the window being opened.
    const bool arrowKeys = fo::forms::StdSais::gestFleches();
    fo::forms::StdSais::setGestFleches(true);
    InfoBull::hideIfLoaded();
    PointerScope pointer(!modal);
    QPointer<QWidget> guard(window);
    QPointer<QWidget> focusGuard(focusControl);

    QWidget* main = mainWindow();
    // Windows opened from the main window (or with no opener) get no table entry, so nothing is
    // greyed or disabled for them.
    const bool fromMain = opener == nullptr || opener == main;

    // A window that has an open child of its own is busy. From the main window the whole chain
    // comes forward; from any other opener the open is refused with a message.
    if (m_table.hasOpenChild(window)) {
        if (fromMain) {
            bringChainForward(window);
            return true;
        }
        ShowMessage(QStringLiteral("!#La fenêtre ") + window->windowTitle()
                        + QStringLiteral(" est déjà en cours d'utilisation"),
                    QStringLiteral("Accès refusé"));
        return false;
    }

    // Stays -1 for windows opened from the main window, which keeps the opener enabled at the end.
    int index = -1;
    if (!fromMain) {
        if (window->isVisible()) {
            if (mode & openmode::KeepVisible)
                return true;
            // Opened again from scratch: its previous entry goes with it.
            WindowClosed(window);
            window->hide();
        }
        // A negative index means the table is full: a beep and a system message, and nothing is
        // opened.
        index = m_table.allocate(opener, window, arrowKeys);
        if (index < 0) {
            QApplication::beep();
            if (messageEnvironment().systemMessage)
                messageEnvironment().systemMessage(QStringLiteral("Nombre maximum de fenêtres atteint..."));
            return false;
        }
        // m_side runs parallel to the table and is indexed by the same entry number; restoreEntry
        // clears both together.
        Side& side = m_side[index];
        side.opener = opener;
        side.window = window;
        side.focus = focusControl;
        side.list = nullptr;
        // The property ensures a single destroyed connection per window, however often it is
        // opened. Only the pointer value is captured, as a lookup key, because the widget is
        // already being destroyed when the signal fires.
        if (!window->property("foWindowWatched").toBool()) {
            window->setProperty("foWindowWatched", true);
            QObject::connect(window, &QObject::destroyed, qApp,
                             [this, handle = static_cast<WindowHandle>(window)] { windowDestroyed(handle); });
        }
        if (!keepOpenerEnabled && opener) {
            colourButtons(opener, greyed);
            if (QWidget* list = ownedListWindow(opener)) {
                list->setEnabled(false);
                colourButtons(list, greyed);
                side.list = list;
            }
        }
        // A disabled widget disables its child windows too: the window must not hang below its
        // opener nor below the opener's list. Qt's isAncestorOf stops at window boundaries.
        const auto hangsBelow = [](const QWidget* ancestor, const QWidget* w) {
            // Walks parentWidget across window boundaries. A null ancestor (no list) never
            // matches.
            for (const QWidget* p = w->parentWidget(); p && ancestor; p = p->parentWidget())
                if (p == ancestor)
                    return true;
            return false;
        };
        // The window is moved under the main window, or made parentless when the main window
        // itself hangs below the opener. Passing its own flags keeps it a window.
        if (opener && (hangsBelow(opener, window) || hangsBelow(side.list, window)))
            window->setParent(main && !hangsBelow(opener, main) ? main : nullptr, window->windowFlags());
    }

    // The rights hook tells a modal window from a child by its modality: set it first.
    if (modal)
        window->setWindowModality(Qt::ApplicationModal);
    // Rights are applied only to a window that is not yet visible; a window already on screen
    // keeps the ones it has.
    if (!window->isVisible() && m_rights)
        m_rights->ApplyWindowRights(window);
    if (modal) {
        useDialogFrame(window);
        keepInFrontOfMain(window);
        window->show();
        // Showing can delete the window. The focus then goes back to the control that was given.
        if (!guard) {
            SetControlFocus(focusGuard);
            return false;
        }
        // Blocks here while the window stays visible. The callback closes the window if it still
        // exists.
        fo::forms::ModalWait::whileVisible(window, [guard] {
            if (guard)
                guard->close();
        });
        return true;
    }
    // A window opened while a modal one waits stays in front, as a window of its own.
    QMdiArea* area = m_main ? m_main->windowArea() : nullptr;
    QWidget* waiting = QApplication::activeModalWidget();
    // A window is hosted only when there is an area and no modal window is waiting; otherwise it
    // stays a top-level window kept in front.
    if (area && !waiting)
        hostWindow(area, window);
    else
        keepInFrontOfMain(window, waiting);
    window->show();
    if (guard)
        bringWindowForward(window);
    if (!guard) {
        // The window unloaded itself while loading.
        SetControlFocus(focusGuard);
        return false;
    }
    // The opener is disabled only after the window has shown, so an early return leaves it usable.
    // Windows opened from the main window have index -1 and never disable it.
    if (index >= 0 && opener && !keepOpenerEnabled)
        opener->setEnabled(false);
    return true;
}

void WindowManager::restoreEntry(int index)
{
    // The entry and its side are copied before the slot is released and cleared; the restoring
    // below works from these copies.
    const WindowEntry entry = m_table.entry(index);
    Side side = m_side[index];
    m_table.release(index);
    m_side[index] = Side {};
    if (QWidget* opener = side.opener) {
        opener->setEnabled(true);
        bringWindowForward(opener);
        colourButtons(opener, Qt::black);
    }
    if (QWidget* list = side.list) {
        list->setEnabled(true);
        colourButtons(list, Qt::black);
    }
    // The arrow-key mode returns to what it was when this window was opened.
    fo::forms::StdSais::setGestFleches(entry.arrowKeys);
    if (side.focus)
        SetControlFocus(side.focus);
}

void WindowManager::windowDestroyed(WindowHandle handle)
{
    // A window deleted without WindowClosed still gives its opener back.
    const int index = m_table.entryOf(handle);
    if (index >= 0)
        restoreEntry(index);
}

void WindowManager::WindowClosed(QWidget* window)
{
    if (!window)
        return;
    if (m_rights)
        m_rights->ReleaseWindowRights(window);
    // Each child is closed first. If its entry is still there afterwards (its close did not call
    // WindowClosed), it is closed through here recursively. If the child window is gone but its
    // entry remains, the entry is just restored.
    for (WindowHandle child : m_table.childrenOf(window)) {
        const int index = m_table.entryOf(child);
        QPointer<QWidget> w = index >= 0 ? m_side[index].window : nullptr;
        if (w)
            w->close();
        if (w && m_table.entryOf(child) >= 0)
            WindowClosed(w);
        else if (m_table.entryOf(child) >= 0)
            restoreEntry(m_table.entryOf(child));
    }
    const int index = m_table.entryOf(window);
    // A window with no entry was opened from the main window. The main menu comes back only when
    // no other window remains over it.
    if (index < 0) {
        if (m_main && MayFocusMainWindow(window))
            m_main->OuvreMenu();
        return;
    }
    restoreEntry(index);
}

bool WindowManager::FormKeyDown(QWidget* window, int key, Qt::KeyboardModifiers shift)
{
    // m_keyBusy blocks a second key while this one yields to the event loop.
    if (!window || m_keyBusy)
        return false;
    const QString name = fo::forms::keyNameText(key, shift);
    const QList<fo::forms::StdBout*> buttons = boutons(window);
    QList<KeyButton> states;
    for (auto* b : buttons)
        states << KeyButton { b->keyPart(), b->isEnabled(), b->isVisibleTo(window) };
    const auto choice = ButtonKeyChoice::choose(name, states);
    switch (choice.action) {
    case ButtonKeyChoice::Action::None:
        return false;
    case ButtonKeyChoice::Action::Consume:
        return true;
    case ButtonKeyChoice::Action::Help:
        ShowHelp(window);
        return true;
    case ButtonKeyChoice::Action::PressButton:
        break;
    }
    m_keyBusy = true;
    QPointer<QWidget> windowGuard(window);
    QPointer<fo::forms::StdBout> button(buttons.at(choice.button));
    // The events are let through before and after the focus moves. A field that refuses its entry
    // on losing the focus keeps it, and the check below then skips the click.
    fo::forms::ModalWait::yield();
    if (button)
        button->setFocus(Qt::OtherFocusReason);
    fo::forms::ModalWait::yield();
    // A field that holds the focus after a refused entry keeps the button from being pressed.
    if (windowGuard && button && button->hasFocus())
        SimulateMouseClick(button);
    m_keyBusy = false;
    return true;
}

void WindowManager::ShowHelp(QWidget* window, int topic)
{
    QLabel* bar = m_main ? m_main->messageBar() : nullptr;
    const QString previous = bar ? bar->text() : QString();
    ShowStatusMessage(QStringLiteral("Aide ..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // With topic 0, a window that implements HelpTopicWindow supplies its own topic. If the topic
    // is still 0, the last argument of the request is dropped.
    if (topic == 0)
        if (auto* own = dynamic_cast<HelpTopicWindow*>(window))
            topic = own->helpTopic();
    const ProgramState& program = programState();
    auto request = helpViewerRequest(program.programFolder, program.dataFolder, topic);
    if (topic == 0)
        request.arguments.removeLast();
    fo::win::ProcessLauncher processes;
    // An injected launcher takes precedence; without one, a local ProcessLauncher starts the
    // viewer.
    fo::win::Launcher& launcher = m_launcher ? *m_launcher : static_cast<fo::win::Launcher&>(processes);
    const bool started = launcher.launch(request).started;
    QApplication::restoreOverrideCursor();
    if (!started)
        ShowMessage(QStringLiteral("i#Impossible d'ouvrir le fichier d'aide."), QStringLiteral("Aide"));
    // The message bar gets back the text it held before "Aide ...".
    ShowStatusMessage(previous);
}

namespace {

QRect screenArea(const QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Falls back to a 1024x768 rectangle when there is no screen at all.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// The rectangle that stored places are counted from. For a hosted window it is its frame's parent
// rect (origin 0,0), for a child it is its parent's rect. Otherwise it is the main window's client
// area, then the main window's geometry, then the screen's available geometry.
QRect WindowManager::hostArea(QWidget* window) const
{
    if (QMdiSubWindow* frame = hostFrame(window))
        return frame->parentWidget() ? frame->parentWidget()->rect() : QRect();
    if (!window->isWindow() && window->parentWidget())
        return window->parentWidget()->rect();
    if (m_main) {
        const QRect area = m_main->clientArea();
        if (!area.isEmpty())
            return area;
        if (QWidget* main = m_main->mainWindow(); main && main != window)
            return main->geometry();
    }
    return screenArea(window);
}

void WindowManager::keepInFrontOfMain(QWidget* window, QWidget* modal) const
{
    // Above a modal window the new one belongs to it: the modal window blocks every other, and
    // would leave a lookup it opened without a key or a click.
    QWidget* main = modal && modal != window ? modal->window() : mainWindow();
    // Only a parentless top-level window, other than the main window itself, is attached, and only
    // while the main window is visible.
    if (!main || window == main || !window->isWindow() || window->parentWidget() || !main->isVisible())
        return;
    // winId forces native windows, so that both windowHandles exist. An existing transient parent
    // is kept.
    window->winId();
    main->winId();
    if (QWindow* own = window->windowHandle(); own && main->windowHandle() && !own->transientParent())
        own->setTransientParent(main->windowHandle());
}

void WindowManager::SaveFormPosition(QWidget* window, const QString& name)
{
    if (!window || !m_positions)
        return;
    QWidget* outer = outerWindow(window);
    // A minimised window or frame is not saved, so its last normal place stays stored.
    if (outer->isMinimized() || window->isMinimized())
        return;
    const QString key = name.isEmpty() ? window->objectName() : name;
    // Stored in twips per station number, converted with the window's logical DPI, under the given
    // name or else the object name.
    const QRect twips = WindowGeometry::pixelsToTwips(windowPlace(window), window->logicalDpiX());
    m_positions->save(stationState().stationNumber, key, twips);
}

QRect WindowManager::windowPlace(QWidget* window) const
{
    // The place counts from the hosting area's corner; the size is the window's own.
    if (QWidget* frame = hostFrame(window))
        return QRect(frame->pos(), window->size());
    // Example: client area at (0,60) and window geometry at (10,80) give a stored place of
    // (10,20).
    return QRect(window->geometry().topLeft() - hostArea(window).topLeft(), window->size());
}

QMargins ExpectedFrameMargins(const QWidget* window)
{
    if (!window || !window->isWindow())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // The real margins are known only for a visible window whose frame differs from its client
    // rect. Otherwise only the title-bar height plus 4 is kept at the top.
    if (window->isVisible() && frame != client)
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom());
    // The title bar is what must stay in reach; borders of a few pixels may pass the edge.
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + 4, 0, 0);
}

void WindowManager::place(QWidget* window, const QRect& stored)
{
    const QRect area = hostArea(window);
    // A place kept from a tiled or shrunk window still shows the content and its buttons.
    const QRect relative(stored.topLeft(), stored.size().expandedTo(window->minimumSizeHint()));
    if (QMdiSubWindow* frame = hostFrame(window)) {
        const QSize decoration = frame->size() - window->size();
        const QSize outer = (relative.size() + decoration).boundedTo(area.size());
        // Hosted: the frame's outer size is capped at the area's size and clamped inside the area,
        // using the area's own coordinates.
        frame->setGeometry(WindowGeometry::clampInside(QRect(relative.topLeft(), outer), area));
        return;
    }
    // A window never passes the area's edges: its title bar, its close button and its buttons
    // stay in sight.
    const QRect inner = window->isWindow() && area == screenArea(window)
        ? area.marginsRemoved(ExpectedFrameMargins(window))
        : area;
    const QSize size = relative.size().boundedTo(inner.size());
    window->resize(size);
    // area.topLeft() turns the stored relative place back into an absolute one, the inverse of
    // windowPlace.
    window->setGeometry(
        WindowGeometry::clampInside(QRect(area.topLeft() + relative.topLeft(), window->size()), inner));
}

void WindowManager::RestoreFormPosition(QWidget* window, const QString& name)
{
    if (!window)
        return;
    const QString key = name.isEmpty() ? window->objectName() : name;
    const auto stored = m_positions ? m_positions->load(stationState().stationNumber, key) : std::nullopt;
    if (!stored) {
        CenterForm(window);
        return;
    }
    const QRect pixels = WindowGeometry::twipsToPixels(*stored, window->logicalDpiX());
    // A stored rectangle with no width or height is treated like no stored place: the window is
    // centred.
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        CenterForm(window);
        return;
    }
    place(window, pixels);
}

void WindowManager::CenterForm(QWidget* window)
{
    if (!window)
        return;
    QWidget* outer = outerWindow(window);
    const QRect host = hostArea(window);
    const QRect area = outer == window && window->isWindow() && host == screenArea(window)
        ? host.marginsRemoved(ExpectedFrameMargins(window))
        : host;
    // A window never sized has the toolkit's default size, not its own: it takes what its
    // content asks for.
    QSize size = outer->size();
    // Without WA_Resized, the size is the size hint, at least the minimum hint, capped to the area
    // by the next line.
    if (outer == window && !window->testAttribute(Qt::WA_Resized) && window->sizeHint().isValid())
        size = window->sizeHint().expandedTo(window->minimumSizeHint());
    size = size.boundedTo(area.size());
    if (outer == window)
        window->resize(size);
    else
        outer->resize(size);
    // Centred on its host, then kept inside the room its frame leaves.
    outer->setGeometry(WindowGeometry::clampInside(WindowGeometry::centredIn(outer->size(), host), area));
}

bool WindowManager::MayFocusMainWindow(QWidget* window) const
{
    QWidget* main = mainWindow();
    // While the main window is minimised, it never takes the focus.
    if (main && main->isMinimized())
        return false;
    for (QWidget* w : loadedWindows()) {
        // Any other visible window blocks the focus, except tooltips and windows tagged "NO FOCUS
        // MENU AUTO".
        if (!w->isVisible() || w == main || w == window || InfoBull::isTooltipWindow(w))
            continue;
        if (windowTag(w) == QLatin1String("NO FOCUS MENU AUTO"))
            continue;
        return false;
    }
    return true;
}

void WindowManager::WaitForFormClosed(const QString& windowName)
{
    int hiddenSightings = 0;
    // Only the first loaded window with that name, compared without case, is looked at. The wait
    // ends when it is missing, or when it has been seen hidden on two polls, counted across polls.
    fo::forms::ModalWait::until([&] {
        for (QWidget* w : loadedWindows()) {
            if (w->objectName().compare(windowName, Qt::CaseInsensitive) != 0)
                continue;
            // A window hides itself before it unloads: the second time it is seen hidden it is gone.
            if (!w->isVisible() && ++hiddenSightings >= 2)
                return true;
            return false;
        }
        return true;
    });
}

// The free functions forward to the single WindowManager instance.
bool OpenWindow(QWidget* opener, QWidget* window, QWidget* focusControl, int mode, bool keepOpenerEnabled)
{
    return WindowManager::instance().OpenWindow(opener, window, focusControl, mode, keepOpenerEnabled);
}
void WindowClosed(QWidget* window) { WindowManager::instance().WindowClosed(window); }
bool FormKeyDown(QWidget* window, int key, Qt::KeyboardModifiers shift)
{
    return WindowManager::instance().FormKeyDown(window, key, shift);
}
void ShowHelp(QWidget* window, int topic) { WindowManager::instance().ShowHelp(window, topic); }
void SaveFormPosition(QWidget* window, const QString& name) { WindowManager::instance().SaveFormPosition(window, name); }
void RestoreFormPosition(QWidget* window, const QString& name)
{
    WindowManager::instance().RestoreFormPosition(window, name);
}
void CenterForm(QWidget* window) { WindowManager::instance().CenterForm(window); }
QRect WindowPlace(QWidget* window) { return WindowManager::instance().windowPlace(window); }
void PlaceWindow(QWidget* window, const QRect& relative) { WindowManager::instance().place(window, relative); }
bool MayFocusMainWindow(QWidget* window) { return WindowManager::instance().MayFocusMainWindow(window); }
bool HasOpenChildWindow(QWidget* window) { return WindowManager::instance().HasOpenChildWindow(window); }
void WaitForFormClosed(const QString& windowName) { WindowManager::instance().WaitForFormClosed(windowName); }

} // namespace fo::core
