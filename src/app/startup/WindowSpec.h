// What the main window needs to open a window of a higher subsystem by name.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::app {

struct WindowSpec {
    QString name; // as the program spells it; opened by name in upper case
    QStringList parameters; // set by name before the window is shown
};

} // namespace fo::app
