// The maker's label: shows its caption as written, an ampersand included.
#include "StdLabel.h"

namespace fo::forms {

StdLabel::StdLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

StdLabel::StdLabel(const QString& caption, QWidget* parent)
    : StdLabel(parent)
{
    setText(caption);
}

void StdLabel::setForeColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void StdLabel::setBackColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

} // namespace fo::forms
