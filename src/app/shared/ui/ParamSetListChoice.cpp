/*
 * Adapts a QListWidget to the EditionParamList interface that the parameter-set check reads. The
 * count and focus go straight to the widget, and the selection is the current item's number stored
 * under Qt::UserRole.
 */
#include "ParamSetListChoice.h"

#include <QListWidget>

namespace fo::app {

int ParamSetListChoice::count() const
{
    return m_list->count();
}

std::optional<qint64> ParamSetListChoice::selectedNumber() const
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

void ParamSetListChoice::setFocus()
{
    m_list->setFocus();
}

} // namespace fo::app
