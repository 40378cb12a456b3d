/*
 * Builds the captions and entry fields of a grid form, each created as a child of the window and
 * placed in the given cell of the layout.
 */
#include "FormGrid.h"

#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"

#include <QGridLayout>

namespace fo::core {

forms::StdLabel* AddFormLabel(QWidget* window, QGridLayout* form, const QString& caption, int row)
{
    auto* l = new forms::StdLabel(caption, window);
    l->setObjectName(QStringLiteral("Texte"));
    form->addWidget(l, row, 0);
    return l;
}

forms::StdSais* AddFormField(QWidget* window, QGridLayout* form, const QString& arrayName, int index, int type,
    const QString& param, int row, int column)
{
    auto* f = new forms::StdSais(window);
    f->setObjectName(arrayName);
    f->setProperty("index", index);
    f->setTypeChamp(type);
    if (!param.isEmpty())
        f->setParam(param);
    // The window's own eventFilter receives this field's events before the field does.
    f->installEventFilter(window);
    form->addWidget(f, row, column);
    return f;
}

} // namespace fo::core
