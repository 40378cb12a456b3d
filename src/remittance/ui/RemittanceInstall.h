// What the program installs for the bank remittance: its windows opened by name from the main
// menu, the third parties' lookup and the bank link.
#pragma once

#include "remittance/RemittanceRows.h"
#include "remittance/RemittanceRun.h"

namespace fo::remittance {

struct RemittanceServices {
    // Empty: no names in the grid.
    ThirdPartyLookup thirdParties;
    // Empty: names from the third parties only.
    DocumentNameLookup documentNames;
    // The ETEBAC link (the installation's communication program unless replaced); without one
    // the ETEBAC medium is refused before anything is written.
    BankFileHandOver* handOver = nullptr;
};
RemittanceServices& remittanceServices();

// Registers "FrmRemiBqe" (parameters TypeModeP and TypeRem), "frmLibPiec" (Monnaie), "FrmRemiDel"
// and "FrmEditRem" in the main window's windows by name, the linked applications' third parties
// as the grid's lookup, the bank link and the journal window's bank-communication parameters.
void InstallRemittanceWindows();

} // namespace fo::remittance
