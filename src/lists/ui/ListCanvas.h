// The drawing area of the list window: shows the page composed off screen.
#pragma once

#include <QWidget>

namespace fo::lists {

class frmQELListe;

class ListCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ListCanvas(frmQELListe* list);
    // The cursor rectangle is the current line: a question keeps clear of it.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    frmQELListe* m_list;
};

} // namespace fo::lists
