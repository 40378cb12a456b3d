// The decisions of the computer identifier window: the identifiers of "Réseau", creation,
// removal and the choice that names this computer.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::core {
class WorkstationIdentity;
struct StationState;
} // namespace fo::core

namespace fo::app {

// A message for the window to show; empty text: nothing to show.
struct IdentifierMessage {
    QString text;
    QString title;
    bool shown() const { return !text.isEmpty(); }
};

class ComputerIdentifierList {
public:
    ComputerIdentifierList(core::WorkstationIdentity& identity, core::StationState& state);

    // The non-blank values of "00" to "60" of "Réseau".
    void load();
    const QStringList& identifiers() const { return m_identifiers; }

    // A new identifier typed in the creation panel; on success it is added and 'index' names it.
    IdentifierMessage add(const QString& typed, int& index);
    // Removes the identifier at the index unless a running station holds it.
    IdentifierMessage remove(int index);
    // The choice: registers this station under the identifier, gives a number to every other
    // identifier of the list and writes the computer's identifier. 'done' tells success.
    IdentifierMessage validate(int index, bool& done);

private:
    QString profilePath() const;

    core::WorkstationIdentity& m_identity;
    core::StationState& m_state;
    QStringList m_identifiers;
};

} // namespace fo::app
