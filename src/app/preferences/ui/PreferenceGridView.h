// The grid a preferences window shows its rows in. The data-entry grid sits above this folder:
// it installs its factory at the program's set-up; without one the window keeps its plain table.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace fo::forms {
class StdSais;
}

namespace fo::app {

class FrmPreference;

class PreferenceGridView {
public:
    virtual ~PreferenceGridView() = default;
    virtual QWidget* widget() = 0;
    // The value cell's input field.
    virtual fo::forms::StdSais* field() = 0;
    // The window's sheet was filled: show its rows and enter the first one.
    virtual void fill() = 0;
    // Values or conditions changed: draw every row again from the sheet.
    virtual void redraw() = 0;
    // The current row, 0-based; -1 when none.
    virtual int currentRow() const = 0;
    // The window closes: the grid keeps its arrangement.
    virtual void storeLayout() = 0;
};

// The view calls back FrmPreference::rowEntered and FrmPreference::valueCellLeft.
using PreferenceGridFactory = std::function<std::unique_ptr<PreferenceGridView>(FrmPreference& window)>;
PreferenceGridFactory& preferenceGridFactory();

} // namespace fo::app
