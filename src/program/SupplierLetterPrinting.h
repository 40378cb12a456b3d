// The report runtime behind the supplier payment letters.
#pragma once

namespace fo::program {

void InstallSupplierLetterPrinting();
// Whether a parameter set exists, for the report windows' check of the chosen set.
void InstallEditionParamCheck();

} // namespace fo::program
