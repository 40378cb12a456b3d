// The floating tooltip window.
#include "InfoBull.h"

#include "WindowManager.h"
#include "WindowServices.h"
#include "core/windows/TooltipPlacement.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace fo::core {

namespace {
// The one instance, created on first use; null until then.
InfoBull* loaded = nullptr;
}

InfoBull& InfoBull::instance()
{
    if (!loaded)
        loaded = new InfoBull();
    return *loaded;
}

bool InfoBull::isLoaded()
{
    return loaded != nullptr;
}

void InfoBull::hideIfLoaded()
{
    if (loaded)
        loaded->clearAndHide();
}

bool InfoBull::isTooltipWindow(const QWidget* window)
{
    return window && window == loaded;
}

// A frameless tooltip-type window that takes no focus and does not activate when shown, so showing
// it leaves the focus in the window being worked in. Its poll timer starts here.
InfoBull::InfoBull() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("InfoBull"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_label = new QLabel(this);
    m_label->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE1; color: black; border: 1px solid black; }"));
    layout->addWidget(m_label);
    m_timer = new QTimer(this);
    m_timer->setInterval(PollMs);
    connect(m_timer, &QTimer::timeout, this, &InfoBull::poll);
    m_timer->start();
}

QString InfoBull::shownText() const
{
    return isVisible() ? m_label->text() : QString();
}

void InfoBull::clearAndHide()
{
    m_label->clear();
    hide();
}

void InfoBull::setMenuhWnd(QWidget* window)
{
    m_menu = window;
    // Clearing the menu also forgets the last widget, so the next display over that same widget is
    // not skipped.
    if (!window) {
        clearAndHide();
        m_last = nullptr;
    }
}

void InfoBull::poll()
{
    // Each poll passes no control, so the tooltip is hidden unless the mouse is still over the
    // widget it last appeared for.
    Affiche(nullptr);
    if (auto* main = WindowManager::instance().mainWindowServices())
        main->GestionIcone();
}

void InfoBull::Affiche(QWidget* control, const QString& text)
{
    const QPoint mouse = QCursor::pos();
    Affiche(control, text, mouse, QApplication::widgetAt(mouse), QApplication::activeWindow());
}

void InfoBull::Affiche(QWidget* control, const QString& text, const QPoint& mouse, QWidget* underMouse,
                       QWidget* active)
{
    QWidget* expected = m_menu ? m_menu.data() : WindowManager::instance().mainWindow();
    // While any other window is active, nothing changes, not even hiding.
    if (!expected || active != expected)
        return;
    // While the mouse is still over the same widget and the tooltip is showing, it is left as it
    // is, so the polls do not make it flicker.
    if (underMouse && underMouse == m_last && isVisible())
        return;
    // Hidden first, so each return below leaves no stale tooltip on the screen.
    clearAndHide();
    if (m_desactive)
        return;
    if (!control) {
        m_last = nullptr;
        return;
    }
    const QRect area(control->mapToGlobal(QPoint(0, 0)), control->size());
    // Strictly inside: the border itself does not count.
    if (mouse.x() <= area.left() || mouse.x() >= area.right() || mouse.y() <= area.top()
        || mouse.y() >= area.bottom())
        return;
    QString shown = text;
    // Text falls back in order: the given text, the window tag, a StdBout button's tag, then the
    // Qt tooltip. With none of them, nothing is shown.
    if (shown.isEmpty())
        shown = windowTag(control);
    if (shown.isEmpty())
        if (auto* button = qobject_cast<fo::forms::StdBout*>(control))
            shown = button->tag();
    if (shown.isEmpty())
        shown = control->toolTip();
    if (shown.isEmpty())
        return;
    m_label->setText(QStringLiteral(" ") + shown + QStringLiteral("  "));
    adjustSize();
    if (!m_formFixe) {
        QScreen* screen = QGuiApplication::screenAt(mouse);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // Without any screen, a 1024x768 area is assumed.
        const QRect bounds = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        move(tooltipPosition(mouse, size(), bounds));
    }
    show();
    // The widget under the mouse is remembered, so the polls keep the tooltip while the mouse
    // stays on it.
    m_last = underMouse;
    m_formFixe = false;
}

} // namespace fo::core
