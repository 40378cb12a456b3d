// Wires the linked applications' module into company opening and the shared utilities.
#pragma once

namespace fo::app {
struct CompanyHooks;
}

namespace fo::link {

// Company hooks: verifyApplicationLink (the link check, which also reads the company record and
// attaches the master's tables), loadCompanyRecord (nothing more to do: the check read it),
// closeSourceAppRecordsets, closeSourceAppDatabases and sourceAppLetter (the master's letter
// written as "AncienMaitre"). Shared utilities: companyDecimals and dropLinkedWorkTables.
void InstallLinkServices(app::CompanyHooks& hooks);
void InstallLinkServices();

} // namespace fo::link
