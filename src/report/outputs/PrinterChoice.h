// The printer of a run chosen by name, and the per-printer mode that forces fast or graphic
// output (section "Modes Imprimantes" of the application profile).
#pragma once

#include "report/engine/EditionRequest.h"

#include <QString>

namespace fo::report {

// "Auto" is written for a printer seen the first time; "I" or "R" turns a request for either
// into that letter.
void PrinterModeSetting(EditionRequest& request, const PrinterTriple& printer);
// The first printer whose name begins with the text (any case), on the port after "," when one
// is given; the message "!#Imprimante ... non trouvée." otherwise.
bool Selectionne(const QString& name, PrinterTriple* chosen);
// What the progress window says of a run: the document, then the printer (or the fax) it goes
// to, with its port.
QString ProgressCaption(const QString& output, const QString& title, const PrinterTriple& printer);
// The printer a run with no printer chosen takes: the workstation's default.
PrinterTriple PrinterOfRun();

} // namespace fo::report
