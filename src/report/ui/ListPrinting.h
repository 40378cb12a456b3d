// The throw-away print of a list's current view ("Imprimer la &liste"): a parameter set generated
// from the view, printed through the runtime with the list as its current list, then deleted.
#pragma once

namespace fo::lists {
class frmQELListe;
}

namespace fo::report {

void PrintListWithGeneratedReport(lists::frmQELListe& list);
// The owners' print buttons: a parameter set of the view's report type chosen, then printed
// with the list as the data source; false when nothing was printed.
bool PrintListWithChosenSet(lists::frmQELListe& list);
// Gives the lists' options menu its printer.
void InstallListPrinting();

} // namespace fo::report
