// A restore over the open company brings back older due dates and payments: the third parties'
// balances of the linked applications are brought in line with them.
#pragma once

#include "admin/backup/BackupEngine.h"

namespace fo::admin {

// Sets the environment's hooks around a restore: what the replaced data posted is read before,
// the difference posted once the restored company is open; the user is told of the third parties
// whose balance could not be posted, and of what to do.
void ReconcileBalancesAroundRestores(BackupEnvironment& env);

// Posts what a restore noted in the open company and was not posted yet (the station killed
// before its postings committed): at every opening. The text to show, "" when nothing is to say.
QString PostPendingRestoredBalances();

} // namespace fo::admin
