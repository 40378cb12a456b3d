// The splash window shown while the main window loads; it closes itself.
#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>

namespace fo::app {

class frmSplashScreen : public QWidget {
    Q_OBJECT
public:
    // clockMs: milliseconds from any origin; checkMs: how often it checks whether to close.
    explicit frmSplashScreen(std::function<qint64()> clockMs, int checkMs = 250);

    // Shows it above every window without activating it, with the hourglass.
    void ActiveSplash();
    void FinSplashScreen();
    // The main window whose visibility ends the splash after the delay.
    void setMainWindow(QWidget* window) { m_main = window; }
    // Closes it when more than 3 seconds passed since it was shown and the main window is
    // visible, or at once when another window is visible (a question must never be hidden).
    void CheckClose();
    bool finished() const { return m_finished; }

    static constexpr qint64 DelayMs = 3000;

private:
    bool otherWindowVisible() const;

    std::function<qint64()> m_clockMs;
    QTimer m_timer;
    QWidget* m_main = nullptr;
    qint64 m_loadedMs = 0;
    bool m_finished = false;
};

} // namespace fo::app
