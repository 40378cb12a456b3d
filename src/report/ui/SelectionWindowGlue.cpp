// Shared glue of the report-selection windows.
#include "report/ui/SelectionWindowGlue.h"

#include "business/ui/PeriodFields.h"
#include "core/errors/ErrorServices.h"
#include "core/ui/ShowMessage.h"
#include "platform/forms/StdSais.h"
#include "report/ui/EditionFilterContext.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>

namespace fo::report {

int ParamListChoice::count() const
{
    // Counts the list's rows, whichever of them is selected.
    return m_list->count();
}

std::optional<qint64> ParamListChoice::selectedNumber() const
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return std::nullopt;
    // The number is read from Qt::UserRole. There is no value without a current row.
    return item->data(Qt::UserRole).toLongLong();
}

void ParamListChoice::setFocus()
{
    m_list->setFocus();
}

// Any event other than a key press answers false, so the caller goes on handling it.
bool ParamListKey(QListWidget* list, QEvent* event, QWidget* above, QWidget* below, const std::function<void()>& validate)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter is taken even when the validate callback does nothing, so the list never receives
        // it.
        validate();
        return true;
    }
    // Row -1 (nothing current) counts as the first row, so Up leaves the list.
    if (key->key() == Qt::Key_Up && list->currentRow() <= 0) {
        above->setFocus();
        return true;
    }
    // On an empty list count()-1 is -1, the same as currentRow(), so Down leaves it too.
    if (key->key() == Qt::Key_Down && list->currentRow() == list->count() - 1) {
        below->setFocus();
        return true;
    }
    return false;
}

void SelectionWindowActivation(QWidget* window, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Arrow handling is a global StdSais setting, so it is switched on again each time a
        // selection window becomes active.
        fo::forms::StdSais::setGestFleches(true);
        core::errorServices().ShowStatusMessage(QString());
    } else if (event->type() == QEvent::WindowDeactivate) {
        // The active window is passed along so that a switch to the period list itself can be told
        // apart.
        business::ClosePeriodListOnDeactivate(window, QApplication::activeWindow());
    }
}

void ExcludeOtherCriterion(fo::forms::StdSais* changed, fo::forms::StdSais* other, bool otherAllowed)
{
    const QString text = changed->text().trimmed();
    // Compared without regard to case, so that "TOUT" never disables the other criterion.
    const bool all = text.isEmpty() || text.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0;
    if (!all) {
        if (other->text() != QLatin1String("Tout"))
            other->setText(QStringLiteral("Tout"));
        // The other criterion stays disabled until this one is emptied or set back to "Tout".
        other->setEnabled(false);
    } else {
        other->setEnabled(otherAllowed);
    }
}

bool LeaveSelectionField(fo::forms::StdSais* field, QWidget*& current, int zoneLength)
{
    // An entry error returns before the field becomes the current control.
    if (field->ErreurSaisie()) {
        core::InputError(field);
        return false;
    }
    // The field is current even when its syntax check then fails.
    current = field;
    if (zoneLength > 0 && !CheckCriteriaSyntax(field, zoneLength)) {
        field->setFocus();
        return false;
    }
    return true;
}

void PickIntoField(QWidget* field, core::ListWindow& list)
{
    auto* input = qobject_cast<fo::forms::StdSais*>(field);
    // Any field that is not a StdSais is ignored, and the list's choice is dropped.
    if (!input)
        return;
    input->setText(PickListSelection(list));
    input->setFocus();
}

} // namespace fo::report
