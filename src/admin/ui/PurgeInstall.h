// The purge windows opened by name from the main menu ("frmPurge" with "TypePurge").
#pragma once

namespace fo::admin {

void InstallPurgeWindows();

} // namespace fo::admin
