// Focus helpers of the entry windows.
#include "app/shared/ui/EntryFocus.h"

#include <QApplication>
#include <QTabWidget>
#include <QWidget>

namespace fo::app {

namespace {

// Each helper's own guard: a call arriving while it yields returns at once.
bool focusBusy = false;
// Separate flags let a page-key browse and a focus change run without blocking each other.
bool browseBusy = false;

// The flag is raised while pending events run, so a re-entrant call coming from those events sees
// it and returns; it is lowered afterwards.
void yieldOnce(bool& busy)
{
    busy = true;
    QApplication::processEvents();
    busy = false;
}

} // namespace

void FocusControl(QWidget* control, std::optional<int> tab)
{
    if (focusBusy || !control || !control->isVisible() || !control->isEnabled())
        return;
    auto* tabs = qobject_cast<QTabWidget*>(control);
    if (!tab || !tabs) {
        control->setFocus();
        return;
    }
    // An out-of-range, hidden or disabled tab is ignored, and the control does not take the focus
    // either.
    if (*tab < 0 || *tab >= tabs->count() || !tabs->isTabVisible(*tab) || !tabs->isTabEnabled(*tab))
        return;
    yieldOnce(focusBusy);
    tabs->setCurrentIndex(*tab);
}

void BrowseWithPageKeys(PageBrowsingWindow& window, int key, Qt::KeyboardModifiers shift)
{
    if (browseBusy || (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return;
    const int index = key == Qt::Key_PageUp ? 0 : key == Qt::Key_PageDown ? 1 : -1;
    if (index < 0)
        return;
    QWidget* button = window.precSuiv(index);
    if (!button || !button->isEnabled())
        return;
    // Events are served after the focus move so the left field's exit check can run and take the
    // focus back. The button is clicked only if it still holds the focus.
    yieldOnce(browseBusy);
    button->setFocus();
    yieldOnce(browseBusy);
    if (QApplication::focusWidget() == button)
        window.precSuivClick(index);
}

} // namespace fo::app
