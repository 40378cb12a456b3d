// The throw-away print of a list's current view ("Imprimer la &liste"): a parameter set generated
// from the view, printed through the runtime with the list as its current list, then deleted.
#pragma once

#include <QString>

namespace fo::lists {
class frmQELListe;
struct ListReportElement;
}

namespace fo::report {

struct EditionLayout;

void PrintListWithGeneratedReport(lists::frmQELListe& list);
// A layout's page ends at the bottom of its last block: a hidden block takes the page down to a
// whole page, so that the rows fill it as in the standard sets; a model's last block, empty
// below a turned page's foot, ends there.
void ExtendToWholePage(EditionLayout& layout);
// A text's width in the font of a printed element, as the printer's and the PDF's devices
// measure it.
double PrintedTextWidth(const lists::ListReportElement& element, const QString& text);
// The owners' print buttons: a parameter set of the view's report type chosen, then printed
// with the list as the data source; false when nothing was printed.
bool PrintListWithChosenSet(lists::frmQELListe& list);
// Gives the lists' options menu its printer.
void InstallListPrinting();

} // namespace fo::report
