// The maker's message control: hands the window messages of its host window to the program.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace fo::forms {

// Window message numbers the program reacts to, with the original values.
namespace wm {
constexpr int Activate = 0x0006;
constexpr int User = 0x0400;
} // namespace wm

// Installed on a window, it raises message() for the host events the program listens to
// (activation as wm::Activate with wParam 1 active, 0 inactive), and lets the program send its
// own numbered messages through post().
class QelMessage : public QObject {
    Q_OBJECT
public:
    explicit QelMessage(QWidget* host);

    QWidget* host() const { return m_host; }
    // Delivers a program message to the listeners at the next turn of the event loop.
    void post(int message, qint64 wParam = 0, qint64 lParam = 0);

signals:
    void message(int message, qint64 wParam, qint64 lParam);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_host;
};

} // namespace fo::forms
