// The parameter-set list of a report window as the output check reads it.
#pragma once

#include "app/shared/OutputChoice.h"

class QListWidget;

namespace fo::app {

// Entries carry their set's number under Qt::UserRole.
class ParamSetListChoice final : public EditionParamList {
public:
    explicit ParamSetListChoice(QListWidget* list) : m_list(list) { }
    int count() const override;
    std::optional<qint64> selectedNumber() const override;
    void setFocus() override;

private:
    QListWidget* m_list;
};

} // namespace fo::app
