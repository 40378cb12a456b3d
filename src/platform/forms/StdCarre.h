// The maker's coloured box: a plain filled rectangle, optionally with a border.
#pragma once

#include <QColor>
#include <QWidget>

namespace fo::forms {

class StdCarre : public QWidget {
    Q_OBJECT
public:
    explicit StdCarre(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void setBorder(bool on);
    bool border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color { Qt::lightGray };
    bool m_border = true;
};

} // namespace fo::forms
