// The help viewer: topic numbers of the report kinds and the program's command to show a topic.
#pragma once

#include "platform/win/Launcher.h"

#include <QString>

namespace fo::core {

// The help topic of a report kind; 0 for a kind without help.
qint32 HelpTopicNumber(int reportKind);

// The viewer "VestrelHlp.Exe" of the program folder, started with "/D:" and the data folder
// followed by "Vestrel", then "/P:" and the topic. An argument list, not a command line: the
// original's double quotes around the path only protected its blanks from the shell.
fo::win::LaunchRequest helpViewerRequest(const QString& programFolder, const QString& dataFolder, int topic);

} // namespace fo::core
