// The due-date and payment lists in the program's set-up.
#pragma once

namespace fo::receivables {

// Makes the due-date classes and the payment-list owner the owners of "LECHC", "LECHF", "LRGLC"
// and "LRGLF", and the business helpers the conversion and Euro checks of the record classes.
void InstallReceivablesLists();

} // namespace fo::receivables
