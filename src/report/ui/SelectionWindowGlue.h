// What the report-selection windows share around their fields: the parameter-set list as the
// launch check reads it and its keys, activation, the two exclusive criteria, and the F4 choice.
#pragma once

#include "app/shared/OutputChoice.h"

#include <functional>

class QEvent;
class QListWidget;
class QWidget;

namespace fo::core {
class ListWindow;
}
namespace fo::forms {
class StdSais;
}

namespace fo::report {

// The parameter sets of a list whose rows carry the set number (Qt::UserRole).
class ParamListChoice final : public app::EditionParamList {
public:
    explicit ParamListChoice(QListWidget* list) : m_list(list) { }
    int count() const override;
    std::optional<qint64> selectedNumber() const override;
    void setFocus() override;

private:
    QListWidget* m_list;
};

// A key in the parameter-set list: Enter validates, Up on the first row goes to `above`, Down on
// the last row to `below`. True when the key was taken.
bool ParamListKey(QListWidget* list, QEvent* event, QWidget* above, QWidget* below, const std::function<void()>& validate);

// Activation turns on the fields' arrow keys and clears the status line; deactivation closes the
// period list unless the focus goes to it.
void SelectionWindowActivation(QWidget* window, QEvent* event);

// A criterion that restricts (neither empty nor "Tout", any case) sets the other to "Tout" and
// disables it; otherwise the other is enabled again when allowed.
void ExcludeOtherCriterion(fo::forms::StdSais* changed, fo::forms::StdSais* other, bool otherAllowed);

// Leaving a field: an entry error is shown, the field becomes the current control, and a criteria
// text (zoneLength above 0) has its syntax checked. False keeps the focus in the field.
bool LeaveSelectionField(fo::forms::StdSais* field, QWidget*& current, int zoneLength);

// The choice of an F4 list goes into the field that opened it.
void PickIntoField(QWidget* field, core::ListWindow& list);

} // namespace fo::report
