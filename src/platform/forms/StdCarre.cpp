// The maker's coloured box: a plain filled rectangle, optionally with a border.
#include "StdCarre.h"

#include <QPainter>

namespace fo::forms {

StdCarre::StdCarre(QWidget* parent)
    : QWidget(parent)
{
}

void StdCarre::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void StdCarre::setBorder(bool on)
{
    m_border = on;
    update();
}

void StdCarre::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_border) {
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace fo::forms
