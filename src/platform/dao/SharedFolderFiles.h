// The file layer every connection opens its files through: SQLite's own, except for the files
// of a commit across files that another station may remove while this one reads them.
#pragma once

#include <QString>

namespace fo::dao {

// The name of that file layer for sqlite3_open_v2 (registered on the first call, over the file
// layer that is the default at that moment).
const char* sharedFolderFiles();

// True for the name SQLite gives a commit's super-journal: "<main file>-mjXXXXXX9XX".
bool isSuperJournalName(const char* path);

// The file another station named by its own path to a folder this process reaches under another
// name (a journal of a commit across files, or its super-journal), as this process reaches it;
// empty when it names a folder of this process or no such file is found.
QString localPathOf(const QString& path);

// A folder this process reaches the company's files by, beside those of the databases it opened.
void rememberFolder(const QString& folder);

} // namespace fo::dao
