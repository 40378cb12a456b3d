// Files a process names after its machine and its pid, so that a station can remove what its own
// dead processes left in a folder (a kill leaves no chance to clean up) and nothing of a live
// process or of another machine sharing the folder.
#pragma once

#include <QString>

namespace fo::win {

// The machine's name reduced to letters, digits and "_".
QString MachineTag();

// True while a process of this machine has that pid.
bool ProcessAlive(qint64 pid);

// The middle part of a temporary file's name: "<machine>-<pid>".
QString OwnerTag();

// Removes the temporary files of profile rewrites (".<name>.<machine>-<pid>.<n>.tmp") that dead
// processes of this machine left in the folder; with legacyToo, also the older form without the
// machine (".<name>.<pid>.<n>.tmp"), for a folder only this machine uses.
int RemoveDeadTempFiles(const QString& folder, bool legacyToo = false);

} // namespace fo::win
