// The lists' filter and sort window given to the report-selection windows, and the report
// runtime's saved criteria given to the lists' windows that keep named criteria; the prompts of
// report scripts asked in the lists' parameters window.
#pragma once

#include "report/ui/EditionFilterContext.h"

namespace fo::lists {
class FrmFiltre;
}

namespace fo::report {

// A filter window over a FrmFiltre; owned when made here, borrowed when the caller keeps it.
std::unique_ptr<EditionFilterWindow> MakeEditionFilterWindow(lists::FrmFiltre* borrowed = nullptr,
                                                             QWidget* owner = nullptr);
void InstallEditionFilter();

} // namespace fo::report
