// The file layer every connection opens its files through: SQLite's own, except for the files
// of a commit across files that another station may remove while this one reads them.
#pragma once

namespace fo::dao {

// The name of that file layer for sqlite3_open_v2 (registered on the first call, over the file
// layer that is the default at that moment).
const char* sharedFolderFiles();

// True for the name SQLite gives a commit's super-journal: "<main file>-mjXXXXXX9XX".
bool isSuperJournalName(const char* path);

} // namespace fo::dao
