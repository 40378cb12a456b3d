// The maker's check box: its value is 0 (clear) or 1 (ticked), as the windows store it.
#include "StdCoche.h"

namespace fo::forms {

StdCoche::StdCoche(QWidget* parent)
    : QCheckBox(parent)
{
    connect(this, &QCheckBox::toggled, this, [this](bool on) { emit valueChanged(on ? 1 : 0); });
}

StdCoche::StdCoche(const QString& caption, QWidget* parent)
    : StdCoche(parent)
{
    setText(caption);
}

} // namespace fo::forms
