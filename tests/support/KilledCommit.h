// A file layer that kills the process inside a commit across several database files, right after
// the given number of the database files' syncs: the first files hold the commit, the others not
// yet, and the super-journal still stands.
#pragma once

namespace fotest {

// Registered as the default file layer; every connection opened afterwards goes through it.
void killAfterDatabaseSyncs(int syncs);

} // namespace fotest
