// The main window hosts the program's windows as its children: a frame inside its area per window.
#include "WindowHost.h"

#include <algorithm>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace fo::core {

namespace {

// Not deleted on close: the window it holds belongs to its own owner, and may be shown again.
class HostFrame : public QMdiSubWindow {
public:
    // Reads the window's parent and flags before setWidget reparents it into the frame, so that
    // release can give both back. The event filter lets the frame follow the window's own show and
    // hide.
    HostFrame(QWidget* window, QMdiArea* area)
        : m_owner(window->parentWidget())
        , m_flags(window->windowFlags())
        , m_window(window)
    {
        setObjectName(QStringLiteral("foHostFrame"));
        setWindowTitle(window->windowTitle());
        setWindowIcon(window->windowIcon());
        setWidget(window);
        // Without this filter, showing or hiding the window would not show or hide its frame, and
        // an empty frame would stay on screen.
        window->installEventFilter(this);
        area->addSubWindow(this);
        // Once the window is deleted, m_window is cleared first so that release does nothing. The
        // frame is deleted later, because it cannot be deleted while the window's destructor is
        // still signalling.
        connect(window, &QObject::destroyed, this, [this] {
            m_window = nullptr;
            hide();
            deleteLater();
        });
    }
    // Releasing first takes the window out of the frame's children. Otherwise deleting the frame
    // would delete the window along with it.
    ~HostFrame() override { release(); }

    // Back to its owner, as a window of its own (hidden).
    void release()
    {
        // m_window is cleared before anything else, so a later call (the destructor after an
        // explicit release) returns at once. The check below also skips a frame that no longer
        // holds this window.
        QWidget* window = m_window;
        m_window = nullptr;
        if (!window || widget() != window)
            return;
        window->removeEventFilter(this);
        // Read before setWidget(nullptr), because taking the window out of the frame changes its
        // visibility.
        const bool visible = window->isVisibleTo(this);
        setWidget(nullptr);
        window->setParent(m_owner, m_flags);
        // Nothing is hidden while the application is shutting down.
        if (visible && !QApplication::closingDown())
            window->hide();
    }

protected:
    // Mirrors only the held window's ShowToParent and HideToParent onto the frame. Every event
    // still goes on to QMdiSubWindow's own filter.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_window) {
            switch (event->type()) {
            case QEvent::ShowToParent:
                if (!isVisible())
                    show();
                break;
            case QEvent::HideToParent:
                if (isVisible())
                    leave();
                break;
            default:
                break;
            }
        }
        return QMdiSubWindow::eventFilter(object, event);
    }

private:
    void leave()
    {
        hide();
        // The area activates nothing when a frame is only hidden: the frontmost window left gets
        // the activation, unless closing gave it to the opener already.
        QPointer<QMdiArea> area(mdiArea());
        // Deferred to a later turn of the event loop, so that closing code that activates the
        // opener runs first; the check on the active frame then leaves that choice alone. The area
        // is both the context and a QPointer, so nothing runs once the area is gone.
        QTimer::singleShot(0, area, [area] {
            if (!area)
                return;
            QMdiSubWindow* active = area->activeSubWindow();
            if (active && active->isVisible())
                return;
            const QList<QMdiSubWindow*> frames = visibleFrames(area);
            if (!frames.isEmpty())
                area->setActiveSubWindow(frames.first());
        });
    }

    // Guarded: if the owner is deleted while the window is hosted, release gives the window a null
    // parent.
    QPointer<QWidget> m_owner;
    Qt::WindowFlags m_flags;
    QPointer<QWidget> m_window;
};

} // namespace

// Null for any top-level window. A child counts as hosted only when its parent is a HostFrame and
// that frame's widget is this very window.
QMdiSubWindow* hostFrame(const QWidget* window)
{
    if (!window || window->isWindow())
        return nullptr;
    auto* frame = dynamic_cast<HostFrame*>(window->parentWidget());
    return frame && frame->widget() == window ? frame : nullptr;
}

QWidget* outerWindow(QWidget* window)
{
    QMdiSubWindow* frame = hostFrame(window);
    return frame ? frame : window;
}

// A hosted window is not top-level, so it is added once, through its frame. Frames that are not
// HostFrames, and frames left empty, are skipped.
QList<QWidget*> loadedWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << w;
        for (QMdiArea* area : w->findChildren<QMdiArea*>())
            for (QMdiSubWindow* frame : area->subWindowList())
                if (dynamic_cast<HostFrame*>(frame) && frame->widget())
                    windows << frame->widget();
    }
    return windows;
}

// The "foOwnWindow" property lets a window opt out of hosting. Every window type other than a
// plain Window or Dialog (popups, tools, tooltips and the like) stays outside the area.
bool mayBeHosted(const QWidget* window)
{
    if (!window || !window->isWindow() || window->property("foOwnWindow").toBool())
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
        break;
    default:
        return false;
    }
    return !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
        && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// A window that is already hosted gets back its existing frame. The result is null when there is
// no area or the window may not be hosted.
QMdiSubWindow* hostWindow(QMdiArea* area, QWidget* window)
{
    if (QMdiSubWindow* frame = hostFrame(window))
        return frame;
    if (!area || !mayBeHosted(window))
        return nullptr;
    // The place it was given is in screen coordinates; its size is its inner size.
    const bool placed = window->testAttribute(Qt::WA_Moved);
    const QPoint globalPlace = window->geometry().topLeft();
    QSize inner = window->size().expandedTo(window->minimumSizeHint());
    // Never placed: at least the size its content asks for.
    if (!placed)
        inner = inner.expandedTo(window->sizeHint());
    // Counted before the new frame is added, so the first window of an empty area goes to (0,0).
    const int before = static_cast<int>(visibleFrames(area).size());
    auto* frame = new HostFrame(window, area);
    frame->resize(inner);
    // The layout is activated so the frame places its widget now. That makes the size difference
    // measured next the real border and title bar.
    if (frame->layout())
        frame->layout()->activate();
    const QSize decoration = frame->size() - window->size();
    const QRect room = area->viewport()->rect();
    // Example: inner size 400x300 and a frame measuring 408x330 give a decoration of 8x30 and an
    // outer size of 408x330, capped at the viewport's size.
    const QSize outer = (inner + decoration).boundedTo(room.size());
    frame->resize(outer);
    // Never placed: each new window a step lower and further right than the last one.
    const int step = 24;
    QPoint place = placed ? area->viewport()->mapFromGlobal(globalPlace) : QPoint(before * step, before * step);
    // Keeps the frame inside the viewport. With a room 800 wide and an outer width of 408, an x of
    // 500 becomes 392. A frame wider than the room gets a negative limit, which max turns into 0.
    place.setX(std::max(0, std::min(place.x(), room.width() - outer.width())));
    place.setY(std::max(0, std::min(place.y(), room.height() - outer.height())));
    frame->move(place);
    return frame;
}

void bringWindowForward(QWidget* window, bool activate)
{
    if (!window)
        return;
    if (QMdiSubWindow* frame = hostFrame(window)) {
        if (!frame->isVisible())
            frame->show();
        frame->raise();
        if (activate) {
            if (QMdiArea* area = frame->mdiArea())
                area->setActiveSubWindow(frame);
            // frame->window() is the top-level window that holds the area. It is activated too, so
            // the hosted window really receives the keyboard.
            if (QWidget* main = frame->window(); main && !main->isActiveWindow())
                main->activateWindow();
        }
        return;
    }
    window->raise();
    if (activate)
        window->activateWindow();
}

void releaseHostedWindows(QMdiArea* area)
{
    if (!area)
        return;
    // Each frame stays in the area, left empty; only the windows go back to their owners.
    for (QMdiSubWindow* frame : area->subWindowList())
        if (auto* host = dynamic_cast<HostFrame*>(frame))
            host->release();
}

QList<QMdiSubWindow*> visibleFrames(QMdiArea* area)
{
    QList<QMdiSubWindow*> frames;
    if (!area)
        return frames;
    // Qt lists StackingOrder with the topmost frame last. The reverse walk puts the frontmost
    // first, and frames without a widget are dropped.
    const QList<QMdiSubWindow*> stacking = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it)
        if ((*it)->isVisible() && (*it)->widget())
            frames << *it;
    return frames;
}

void closeHostedWindows(QMdiArea* area)
{
    // The list is kept as QPointers because closing one window can close or delete others further
    // down the list.
    QList<QPointer<QMdiSubWindow>> frames;
    for (QMdiSubWindow* frame : visibleFrames(area))
        frames << frame;
    for (const QPointer<QMdiSubWindow>& frame : frames) {
        // Closing an opener closes the windows it opened: those may be gone already.
        if (!frame || !frame->isVisible())
            continue;
        frame->close();
    }
}

void useDialogFrame(QWidget* window)
{
    if (!window || !window->isWindow() || window->isVisible())
        return;
    // Runs only on a hidden top-level window, because setWindowFlags would hide a visible one. The
    // type bits and min/max buttons are cleared before Dialog is set, so no other window type
    // survives.
    window->setWindowFlags((window->windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowType_Mask))
        | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void cascadeHostedWindows(QMdiArea* area)
{
    const QList<QMdiSubWindow*> frames = visibleFrames(area);
    const int n = static_cast<int>(frames.size());
    if (n == 0)
        return;
    const QRect room = area->viewport()->rect();
    const int step = 24;
    for (int k = 0; k < n; ++k) {
        // k = 0 takes the backmost frame. Each frame is raised in turn, so the frontmost ends up
        // last, furthest down and to the right, and still in front.
        QMdiSubWindow* frame = frames.at(n - 1 - k);
        frame->showNormal();
        // Each keeps its size, less only what its step would push out of the area.
        const int at = (k % 8) * step;
        frame->resize(frame->size().boundedTo(room.size() - QSize(at, at)).expandedTo(frame->minimumSizeHint()));
        // A frame larger than the room is put at 0 rather than at a negative place.
        frame->move(std::min(at, std::max(0, room.width() - frame->width())),
            std::min(at, std::max(0, room.height() - frame->height())));
        frame->raise();
    }
}

void tileHostedWindows(QMdiArea* area, bool horizontal)
{
    const QList<QMdiSubWindow*> frames = visibleFrames(area);
    const int n = static_cast<int>(frames.size());
    if (n == 0)
        return;
    const QRect room = area->viewport()->rect();
    for (int k = 0; k < n; ++k) {
        QMdiSubWindow* frame = frames.at(n - 1 - k);
        frame->showNormal();
        // Integer division: a room 700 high with 3 frames gives heights of 233 at y 0, 233 and
        // 466, leaving one pixel row unused.
        if (horizontal)
            frame->setGeometry(0, k * room.height() / n, room.width(), room.height() / n);
        else
            frame->setGeometry(k * room.width() / n, 0, room.width() / n, room.height());
    }
}

} // namespace fo::core
