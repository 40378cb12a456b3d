// A child process that kills itself with SIGKILL right after its K-th file operation (a write,
// flush, rename, truncation or removal of a regular file), counted from the moment the child arms
// the count: every moment a file may be left beside, before or after a commit, taken in turn.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace fotest {

// In the child: counting starts here (nothing happens without the preloaded library).
void armKillPoints();
// In the child, at the end of its operation: prints the count and the kind of each operation
// ("w" write, "s" flush, "t" truncation, "r" rename, "u" removal) for the parent to read.
void reportKillPoints();

struct KillPointRun {
    bool killed = false;
    int exitCode = 0;
    QByteArray output, errors;
    QByteArray kinds; // from reportKillPoints, when the child ran to its end
};

bool killPointsAvailable();
// Runs the child `name` with the library preloaded, killed after its k-th operation (0: never).
KillPointRun runKilledAt(const QString& name, const QStringList& args, long k);

// The points to kill at among the kinds a whole run made: every one with FO_KILL_ALL set,
// otherwise every rename, removal, truncation and flush and one write in `writeStep` (of those
// before the last `tail` operations, one other in `otherStep`: a long run whose moment that matters
// comes at its end). Says how many there are under the run's name.
std::vector<long> killPointsToRun(const char* name, const QByteArray& kinds, int writeStep = 6, int otherStep = 1, int tail = 0);
// "killed after operation <k> (<kind>)", for a trace.
std::string killPointTrace(const QByteArray& kinds, long k);

// Copies every file of a folder and its sub-folders into another.
void copyFolderTree(const QString& from, const QString& to);

} // namespace fotest
