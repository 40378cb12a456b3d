// What the options menu of a list sends out: the export to the clipboard, text files, a database
// table or a workbook.
#pragma once

#include "lists/ListExport.h"

#include <QString>
#include <functional>

class QWidget;

namespace fo::lists {

class frmQELListe;

// The list's current view over the rows MoveFirst / MoveNext visit: the marked ones, else all.
ExportTable CollectExportTable(frmQELListe& list);

// The file dialog of the database destination: the chosen path, empty when cancelled. Tests and
// unattended runs replace it.
using ExportFileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;
void setExportFileChooser(ExportFileChooser chooser);

// Asks the destination of the type, writes and reports; the list is resumed in every case.
void ExportList(int type, frmQELListe& list);

// The throw-away print of the current view ("Imprimer la &liste"), through the report runtime
// that the report subsystem installs.
using ListPrinter = std::function<void(frmQELListe& list)>;
void setListPrinter(ListPrinter printer);
void PrintListWithModel(frmQELListe& list);

} // namespace fo::lists
