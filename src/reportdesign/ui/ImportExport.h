// The parameter library's import and export, with their windows and questions.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace fo::reportdesign {

// typeIE 0: imports a set chosen in a library into the company's parameters; 1: exports the
// set (typPar, numPar) into a library. Results are shown to the user.
void ImportExport(QWidget* parent, int typeIE, const QString& typPar = {}, int numPar = 0);

// The file dialog of the library (import: the file must exist); "" when cancelled. Tests
// replace it.
using LibraryFileChooser = std::function<QString(QWidget* parent, bool import, const QString& proposed)>;
void setLibraryFileChooser(LibraryFileChooser chooser);

} // namespace fo::reportdesign
