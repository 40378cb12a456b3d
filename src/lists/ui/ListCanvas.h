// The drawing area of the list window: shows the page composed off screen.
#pragma once

#include <QWidget>

namespace fo::lists {

class frmQELListe;

class ListCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ListCanvas(frmQELListe* list);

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
