// The report-selection windows of the receivables that the main window opens by name.
#pragma once

#include "app/startup/WindowSpec.h"

#include <vector>

namespace fo::editions {

// "FRMEDITECH", "FRMEDITTRT", "FRMEDITRGL", "FRMEDITCONS" take TypeTiers; "FRMEDITEFFET" and
// "FRMEDITEFFETR" TypeTiers and OptionEdi; frmEditMens and FrmEditAgee nothing. Several copies
// may be open, one per set of parameters.
const std::vector<app::WindowSpec>& EditionWindows();

// TypeTiers: "C" customers, "F" suppliers.
bool IsThirdPartyType(const QString& value);

} // namespace fo::editions
