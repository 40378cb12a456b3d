// Windows of the report outputs: the screen preview "Impression" (frmVisu), the archived
// reports "Editions archivées" (frmEdtRest), the fast text sequences "Mode Texte"
// (frmModeTexte) and the free reports "Editions Libres" (FrmEditLibre) and "Option Avancée"
// (FrmEditAvancee).
#pragma once

#include "report/ui/FreeReportWindow.h"
#include "report/ui/frmEdtRest.h"
#include "report/ui/frmModeTexte.h"
#include "report/ui/frmVisu.h"

namespace fo::report {

// Opens the fast text sequences of a printer (the printer window's "&Rapide;F4"); nullptr, with
// the refusal shown, without the printers' right.
frmModeTexte* OpenTextModeWindow(const PrinterTriple& printer, QWidget* opener = nullptr);
// Opens "Option Avancée" for a parameter set; nullptr when the user may not run it now.
FreeReportWindow* OpenAdvancedFreeReport(const QString& type, int number, QWidget* opener = nullptr);

// Fills the report services with these windows, the raw print queue and the menu entries.
void InstallReportOutputWindows();

} // namespace fo::report
