// The caption and entry-field rows the criteria windows lay out on a grid.
#pragma once

#include <QString>

class QGridLayout;
class QWidget;

namespace fo::forms {
class StdLabel;
class StdSais;
}

namespace fo::core {

// A caption "Texte" in column 0 of the row.
forms::StdLabel* AddFormLabel(QWidget* window, QGridLayout* form, const QString& caption, int row);
// An entry field named as its control array, carrying its index, of the field type with its
// parameters ("" none); its events go to the window's filter.
forms::StdSais* AddFormField(QWidget* window, QGridLayout* form, const QString& arrayName, int index, int type,
    const QString& param, int row, int column);

} // namespace fo::core
