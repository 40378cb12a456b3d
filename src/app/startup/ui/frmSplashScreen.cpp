// The splash window and its closing rules.
#include "app/startup/ui/frmSplashScreen.h"

#include "app/shared/ui/MousePointer.h"
#include "core/state/AppState.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace fo::app {

namespace {

// Converts twips at 1440 per inch to pixels at a fixed 96 per inch, whatever the screen's real
// density. Integer division truncates, so 5610 twips gives 374 pixels and 4580 gives 305.
int twipsToPixels(int twips)
{
    return twips * 96 / 1440;
}

} // namespace

frmSplashScreen::frmSplashScreen(std::function<qint64()> clockMs, int checkMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint)
    , m_clockMs(std::move(clockMs))
{
    setObjectName(QStringLiteral("frmSplashScreen"));
    setWindowTitle(QStringLiteral("Halvern"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(twipsToPixels(5610), twipsToPixels(4580));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(core::appState().title, this);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    name->setFont(font);
    layout->addWidget(name);
    setStyleSheet(QStringLiteral("frmSplashScreen { background: #f4f1e8; border: 1px solid #6b6b6b; }"));
    // The timer only starts in ActiveSplash, and each timeout runs CheckClose.
    m_timer.setInterval(checkMs);
    connect(&m_timer, &QTimer::timeout, this, &frmSplashScreen::CheckClose);
}

void frmSplashScreen::ActiveSplash()
{
    // Centres on the primary screen's whole geometry. Without a primary screen the window stays
    // where it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // CheckClose measures the delay from this moment, read from the injected clock.
    m_loadedMs = m_clockMs();
    m_finished = false;
    show();
    raise();
    SetHourglass(true);
    m_timer.start();
}

void frmSplashScreen::FinSplashScreen()
{
    m_timer.stop();
    m_finished = true;
    hide();
}

bool frmSplashScreen::otherWindowVisible() const
{
    // Any visible top-level window other than the splash and the main window counts, except
    // tooltips, popups and the desktop. So a message box opened during loading closes the splash
    // on the next check.
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        if (w == this || w == m_main || !w->isVisible() || !w->isWindow())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop)
            continue;
        return true;
    }
    return false;
}

void frmSplashScreen::CheckClose()
{
    // Ignores a timeout that arrives after FinSplashScreen has already run.
    if (m_finished)
        return;
    // The comparison is strict. For example, if the splash was shown at 1000 ms and the interval
    // is 250 ms, the check at 4000 ms sees exactly 3000 and waits, and the next check closes it if
    // the main window is visible.
    const bool delayPassed = m_clockMs() - m_loadedMs > DelayMs;
    if ((delayPassed && m_main && m_main->isVisible()) || otherWindowVisible())
        FinSplashScreen();
}

} // namespace fo::app
