// Workstation identification and the connected-stations records.
#include "core/stations/WorkstationIdentity.h"

#include "core/data/DataFolderFile.h"
#include "core/stations/LogUtilFile.h"

namespace fo::core {

WorkstationIdentity::WorkstationIdentity(
    StationState& state, TaskFile& taskFile, MessageSink& messages, IdentifierPrompt* prompt)
    : m_state(state)
    , m_taskFile(taskFile)
    , m_messages(messages)
    , m_prompt(prompt)
{
}

StationNumbers WorkstationIdentity::numbers() const
{
    // Built anew on each call over "Vestrel.ini" in the data folder.
    return StationNumbers(DataFolderFile(m_state.dataFolder, QStringLiteral("Vestrel.ini")));
}

ComputerIdentifier WorkstationIdentity::computerIdentifier() const
{
    return ComputerIdentifier(m_state.machineFolder, m_state.commandLine);
}

QString WorkstationIdentity::alreadyUsedText(const QString& identifier)
{
    return QStringLiteral("i#L'identifiant \"") + identifier
        + QStringLiteral("\" est déjà@utilisé sur un autre poste.");
}

bool WorkstationIdentity::askIdentifier()
{
    // No prompt, or a prompt the user left without validating (InitUtil true), gives false. After
    // a validation, the window has written the identifier, so it is read back into the state. A
    // failed read keeps the earlier value but still returns true.
    if (!m_prompt || m_prompt->InitUtil())
        return false;
    QString identifier;
    if (ReadComputerIdentifier(identifier))
        m_state.computerIdentifier = identifier;
    return true;
}

bool WorkstationIdentity::IdentifyWorkstation(bool ask, bool lookupOnly)
{
    QString identifier;
    // With no stored identifier, the identifier recorded for the number text of 0 is taken.
    // Look-up mode stops there with false; otherwise the user is asked or that identifier is
    // registered. With a stored identifier, look-up mode succeeds only when a number is found for
    // it.
    if (!ReadComputerIdentifier(identifier)) {
        m_state.stationNumber = StationNumbers::numberText(0);
        identifier = numbers().identifierOf(m_state.stationNumber);
        m_state.computerIdentifier = identifier;
        if (lookupOnly)
            return false;
        return ask ? askIdentifier() : RegisterStation(identifier);
    }
    m_state.computerIdentifier = identifier;
    if (lookupOnly) {
        m_state.stationNumber = FindStationNumber(identifier);
        return !m_state.stationNumber.isEmpty();
    }
    // othersOnly is true, so this station's own record is skipped and only another running station
    // counts as a clash.
    if (IsStationConnected(identifier, true)) {
        m_messages.showMessage(alreadyUsedText(identifier), QStringLiteral("Identification Ordinateur"));
        // Without asking, registering would give two running stations one identity.
        return ask && askIdentifier();
    }
    return RegisterStation(identifier);
}

bool WorkstationIdentity::ReadComputerIdentifier(QString& identifier) const
{
    return computerIdentifier().ReadComputerIdentifier(identifier);
}

bool WorkstationIdentity::WriteComputerIdentifier(const QString& identifier) const
{
    return computerIdentifier().WriteComputerIdentifier(identifier);
}

QString WorkstationIdentity::AssignStationNumber(const QString& identifier)
{
    return numbers().assign(identifier, m_taskFile);
}

bool WorkstationIdentity::RegisterStation(const QString& identifier)
{
    const QString number = AssignStationNumber(identifier);
    // An empty number means none was free; the state is then left as it was.
    if (number.isEmpty())
        return false;
    m_state.stationNumber = number;
    m_state.computerIdentifier = identifier.trimmed();
    // Records are numbered from 1, so a slot of 0 or less writes nothing to "LOGUTIL.DAT".
    if (m_taskFile.slot() > 0)
        LogUtilFile(m_state.dataFolder).write(m_taskFile.slot(), identifier.trimmed());
    return true;
}

void WorkstationIdentity::UnregisterStation()
{
    if (m_taskFile.slot() > 0)
        LogUtilFile(m_state.dataFolder).blank(m_taskFile.slot());
}

bool WorkstationIdentity::IsStationConnected(const QString& identifier, bool othersOnly)
{
    // Compared trimmed, as RegisterStation stores it; an empty identifier matches no record.
    const QString wanted = identifier.trimmed();
    if (wanted.isEmpty())
        return false;
    const LogUtilFile file(m_state.dataFolder);
    const int count = file.recordCount();
    // A match in this station's own slot counts as connected unless othersOnly. A match in another
    // slot counts only when the task file cannot release it as stale, and then the scan stops with
    // true at once. Released matches let the scan go on.
    for (int r = 1; r <= count; ++r) {
        if (file.identifier(r) != wanted)
            continue;
        if (r == m_taskFile.slot()) {
            if (othersOnly)
                continue;
            return true;
        }
        if (!m_taskFile.releaseStaleStationRecord(r))
            return true;
    }
    return false;
}

QString WorkstationIdentity::ConnectedStationIdentifier(char letter) const
{
    return LogUtilFile(m_state.dataFolder).identifier(SlotFromLetter(letter));
}

QString WorkstationIdentity::FindStationNumber(const QString& identifier) const
{
    return numbers().FindStationNumber(identifier);
}

QString WorkstationIdentity::FreeStationNumber() const
{
    return numbers().FreeStationNumber();
}

QString WorkstationIdentity::WorkstationIdentifier() const
{
    // Looked up in "Vestrel.ini" for the state's current station number on every call.
    return numbers().identifierOf(m_state.stationNumber);
}

} // namespace fo::core
