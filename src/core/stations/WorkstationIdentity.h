// Identifies the computer at start-up, gives it a station number and keeps "LOGUTIL.DAT".
#pragma once

#include "core/stations/ComputerIdentifier.h"
#include "core/errors/MessageSink.h"
#include "core/stations/StationNumbers.h"
#include "core/stations/StationState.h"
#include "core/stations/TaskFile.h"

namespace fo::core {

// The users window that names a computer without identifier (InitUtil of frmUtilisateurs).
class IdentifierPrompt {
public:
    virtual ~IdentifierPrompt() = default;
    // True when the user left without validating; after a validation the window has written
    // the identifier and registered the station.
    virtual bool InitUtil() = 0;
};

class WorkstationIdentity {
public:
    // The task file gives the station's slot (its record of "LOGUTIL.DAT") and serialises the
    // assignment of station numbers.
    WorkstationIdentity(StationState& state, TaskFile& taskFile,
        MessageSink& messages = MessageSink::silent(), IdentifierPrompt* prompt = nullptr);

    void setPrompt(IdentifierPrompt* prompt) { m_prompt = prompt; }

    // Full mode (lookupOnly false) finds or assigns the station number and records the station;
    // look-up mode only finds the number of a known identifier.
    bool IdentifyWorkstation(bool ask, bool lookupOnly = true);

    bool ReadComputerIdentifier(QString& identifier) const;
    bool WriteComputerIdentifier(const QString& identifier) const;

    // False when no station number is free; else the number is set and the record written.
    bool RegisterStation(const QString& identifier);
    void UnregisterStation();
    // A record of a running station holds the identifier. Records left by a program that ended
    // without releasing its slot are blanked on the way. othersOnly skips this station's record.
    bool IsStationConnected(const QString& identifier, bool othersOnly = false);
    QString ConnectedStationIdentifier(char letter) const;

    QString FindStationNumber(const QString& identifier) const;
    QString FreeStationNumber() const;
    // The "Réseau" value of the current station number.
    QString WorkstationIdentifier() const;
    // Find-or-assign of a number, serialised between stations (for the identifier window too).
    QString AssignStationNumber(const QString& identifier);

    static QString alreadyUsedText(const QString& identifier);

private:
    StationNumbers numbers() const;
    ComputerIdentifier computerIdentifier() const;
    bool askIdentifier();

    StationState& m_state;
    TaskFile& m_taskFile;
    MessageSink& m_messages;
    IdentifierPrompt* m_prompt;
};

} // namespace fo::core
