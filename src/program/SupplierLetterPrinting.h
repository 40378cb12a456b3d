// The report runtime behind the supplier payment letters.
#pragma once

namespace fo::program {

void InstallSupplierLetterPrinting();

} // namespace fo::program
