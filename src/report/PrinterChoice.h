// The printer of a run chosen by name, and the per-printer mode that forces fast or graphic
// output (section "Modes Imprimantes" of the application profile).
#pragma once

#include "report/EditionRequest.h"

#include <QString>

namespace fo::report {

// "Auto" is written for a printer seen the first time; "I" or "R" turns a request for either
// into that letter.
void PrinterModeSetting(EditionRequest& request, const PrinterTriple& printer);
// The first printer whose name begins with the text (any case), on the port after "," when one
// is given; the message "!#Imprimante ... non trouvée." otherwise.
bool Selectionne(const QString& name, PrinterTriple* chosen);

} // namespace fo::report
