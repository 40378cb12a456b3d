// The grid's window part: the picture it draws on, its input field and its scroll bar.
#pragma once

#include "grid/Scroll.h"
#include "grid/ScrollView.h"
#include "grid/ui/StdSaisInput.h"

#include <QWidget>

class QScrollBar;

namespace fo::forms {
class StdSais;
}

namespace fo::grid {

// Hosts embed one and set up its scroll() as the model says (host, Style, Maxligne, lists),
// then call scroll().FinParam(). The widget forwards the field's and the mouse's events.
class ScrollWidget : public QWidget, public ScrollView {
    Q_OBJECT
public:
    explicit ScrollWidget(QWidget* parent = nullptr);
    ~ScrollWidget() override;

    Scroll& scroll() { return m_scroll; }
    fo::forms::StdSais* input() const { return m_field; }
    QScrollBar* scrollBar() const { return m_bar; }

    void redrawCell(int ligne, int position) override;
    void redrawLine(int ligne) override;
    void redrawAll() override;
    void showHighlight(bool shown) override;
    void updateScrollBar(int maximum, int value) override;
    void beep() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onInputGotFocus();
    void onInputLostFocus();
    void onScrollBarChanged(int value);

    Scroll m_scroll;
    fo::forms::StdSais* m_field;
    QScrollBar* m_bar;
    StdSaisInput m_input;
    bool m_highlight = false;
    bool m_barReacts = true;
};

} // namespace fo::grid
