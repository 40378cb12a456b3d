// The user's own Option menu: the items of table OptionMenu and what choosing one does.
#pragma once

#include "platform/win/Launcher.h"

#include <QString>
#include <functional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::reportdesign {

struct OptionMenuItem {
    int order = 0; // NumOrdre
    QString name; // NomOption, the menu caption
    QString type; // TypeOption: "A" outside program, "L" free report, "S" separator
    QString action; // Action: a command line, or a parameter-set number

    bool separator() const { return type.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0; }
};

class OptionMenu {
public:
    // The menu the items go to: the main window's "&Options".
    static constexpr int MainWindowOptions = 1006;

    // Rows in NumOrdre order; none when the table is missing or unreadable.
    static std::vector<OptionMenuItem> read(dao::Database& company);

    // An outside program's command line split into the program and its arguments, its
    // double quotes grouping words as on the original platform; never handed to a shell. ok
    // false when empty.
    static win::LaunchRequest commandRequest(const QString& action, bool* ok = nullptr);

    enum class Outcome { Started, NotStarted, FreeReport, Nothing };
    // Runs an item: an outside program through the launcher, a free report through
    // runFreeReport (none: nothing happens), a separator or an unknown type nothing.
    static Outcome run(const OptionMenuItem& item, win::Launcher& launcher,
        const std::function<void(const QString& parameterSet)>& runFreeReport = {}, QString* error = nullptr);
};

} // namespace fo::reportdesign
