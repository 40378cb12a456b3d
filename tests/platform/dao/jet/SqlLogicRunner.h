// Runs translation cases written in the style of sqllogictest on an in-memory SQLite fixture.
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace fotest {

class TestSchema;

struct LogicResult {
    int cases = 0;
    QStringList failures; // "file:id: what went wrong"
};

// Records, separated by blank lines:
//   statement ok <id>      a Jet statement that must run
//   query <id> [rowsort]   a Jet statement, "----", then its rows (columns joined by " | ")
//   error <id> <number>    a Jet statement that must fail with that error number
// Lines starting with "? " after the header give parameter values in order; "#" starts a comment.
LogicResult runLogicFile(const QString& path, sqlite3* db, TestSchema& schema);

// A value as the files write it: NULL, integers, reals with "." and up to 15 digits, text as is.
QString renderValue(sqlite3* db, void* stmt, int column);

} // namespace fotest
