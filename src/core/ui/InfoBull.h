// The floating tooltip: shown under the mouse for a control, polled every 500 ms.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace fo::core {

class InfoBull : public QWidget {
    Q_OBJECT
public:
    // Loaded at its first use and kept; its timer runs while it is loaded.
    static InfoBull& instance();
    static bool isLoaded();
    static void hideIfLoaded();
    static bool isTooltipWindow(const QWidget* window);

    // Shows or hides the tooltip for the control under the mouse; text empty: the control's tag
    // (property "Tag", else its tooltip text). Errors hide the window.
    void Affiche(QWidget* control, const QString& text = {});
    // Mouse position and active window, injectable for tests.
    void Affiche(QWidget* control, const QString& text, const QPoint& mouse, QWidget* underMouse, QWidget* active);

    // The window that must be active for tooltips to appear; none: the main window. Setting none
    // also clears and hides the tooltip and forgets the last window.
    void setMenuhWnd(QWidget* window);
    QWidget* lastWindow() const { return m_last; }
    void setDesactive(bool off) { m_desactive = off; }
    bool desactive() const { return m_desactive; }
    // The caller has placed the window itself (reset after every display).
    void setFormFixe(bool fixed) { m_formFixe = fixed; }
    QString shownText() const;

    static constexpr int PollMs = 500;

private:
    InfoBull();
    void clearAndHide();
    void poll();

    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
    QPointer<QWidget> m_last;
    QPointer<QWidget> m_menu;
    bool m_desactive = false;
    bool m_formFixe = false;
};

} // namespace fo::core
