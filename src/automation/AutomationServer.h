// The program started by the session bus for the linked programs: no window, the automation
// service until the bus goes away.
#pragma once

#include <QStringList>

namespace fo::automation {

// True when the command line asks for the automation server.
bool IsAutomationCommandLine(int argc, char** argv);

// The command line the server keeps for the set-up: its own switch gone, and any password given
// with it as well, as the window's start-up keeps it.
QString AutomationCommandLine(const QStringList& arguments);

// Runs the server (the set-up already installed); the program's exit code.
int RunAutomationServer(const QStringList& arguments);

} // namespace fo::automation
