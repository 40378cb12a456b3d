// The maker's check box: its value is 0 (clear) or 1 (ticked), as the windows store it.
#pragma once

#include <QCheckBox>

namespace fo::forms {

class StdCoche : public QCheckBox {
    Q_OBJECT
public:
    explicit StdCoche(QWidget* parent = nullptr);
    explicit StdCoche(const QString& caption, QWidget* parent = nullptr);

    // 0 clear, any other value ticked; reads back 0 or 1.
    int value() const { return isChecked() ? 1 : 0; }
    void setValue(int value) { setChecked(value != 0); }
    // The shown caption; an access letter after "&" works with Alt.
    void setCaption(const QString& caption) { setText(caption); }
    QString caption() const { return text(); }

signals:
    // Raised on every change of the value, by the user or the program.
    void valueChanged(int value);
};

} // namespace fo::forms
