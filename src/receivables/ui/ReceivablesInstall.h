// The receivables subsystem's part of the program's set-up.
#pragma once

namespace fo::receivables {

// Fills the receivables services (currency conversion over the company's currency tables, the
// automatic matching) and registers the payment entry window "FrmRglMaj" with the record classes,
// so that the payment lists' buttons open it.
void InstallReceivablesWindows();

} // namespace fo::receivables
