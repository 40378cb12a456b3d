// Program-wide state of the workstation: data folder, station number, computer identifier.
#pragma once

#include <QString>

namespace fo::core {

struct StationState {
    // The shared data folder of the installation.
    QString dataFolder;
    // Two digits, "00" to "60"; "01" until the computer is identified.
    QString stationNumber = QStringLiteral("01");
    QString computerIdentifier;
    // The program's command line, for "/UT:".
    QString commandLine;
    // Folder of this computer's own files ("Vestrel.dat"); empty: the default of
    // ComputerIdentifier::defaultMachineFolder().
    QString machineFolder;
};

// The one instance of the program.
StationState& stationState();

} // namespace fo::core
