// The computer identifier: file "Vestrel.dat" of this computer, or "/UT:" of the command line.
#pragma once

#include <QString>

namespace fo::core {

class ComputerIdentifier {
public:
    static constexpr const char* FileName = "Vestrel.dat";

    // machineFolder empty: defaultMachineFolder().
    explicit ComputerIdentifier(const QString& machineFolder = {}, const QString& commandLine = {});

    // $FO_MACHINE_DIR, else $XDG_CONFIG_HOME/fondral, else ~/.config/fondral: the identifier
    // belongs to the computer, not to the shared data folder.
    static QString defaultMachineFolder();
    QString filePath() const;

    // The first line of the file, trimmed; when empty, "/UT:" of the command line. A missing
    // file gives false without looking at the command line.
    bool ReadComputerIdentifier(QString& identifier) const;
    bool WriteComputerIdentifier(const QString& identifier) const;

    // The value of "/UT:", upper case, trimmed.
    static QString commandLineIdentifier(const QString& commandLine);

private:
    QString m_folder;
    QString m_commandLine;
};

} // namespace fo::core
