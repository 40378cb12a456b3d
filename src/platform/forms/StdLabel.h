// The maker's label: shows its caption as written, an ampersand included.
#pragma once

#include <QLabel>

namespace fo::forms {

class StdLabel : public QLabel {
    Q_OBJECT
public:
    explicit StdLabel(QWidget* parent = nullptr);
    explicit StdLabel(const QString& caption, QWidget* parent = nullptr);

    void setCaption(const QString& caption) { setText(caption); }
    QString caption() const { return text(); }
    void setForeColor(const QColor& color);
    void setBackColor(const QColor& color);
};

} // namespace fo::forms
