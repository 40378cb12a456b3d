// Focus helpers of the entry windows: a focus change that survives re-entry, and browsing with
// the page keys through the window's previous and next buttons.
#pragma once

#include <Qt>
#include <optional>

class QWidget;

namespace fo::app {

// Nothing for a missing, hidden or disabled control, or while a call is yielding. With a tab
// number on a tab control, that tab is selected when visible and enabled; otherwise the control
// takes the focus.
void FocusControl(QWidget* control, std::optional<int> tab = std::nullopt);

// A window with the buttons PrecSuiv(0) (previous) and PrecSuiv(1) (next).
class PageBrowsingWindow {
public:
    virtual ~PageBrowsingWindow() = default;
    virtual QWidget* precSuiv(int index) = 0;
    virtual void precSuivClick(int index) = 0;
};

// Page Up presses the previous button, Page Down the next, when no shift key is held: the
// button takes the focus first, so a field whose exit check keeps the focus blocks the browse.
void BrowseWithPageKeys(PageBrowsingWindow& window, int key, Qt::KeyboardModifiers shift);

} // namespace fo::app
