// Computer identifiers of the installation.
#include "app/users/ComputerIdentifierList.h"

#include "core/data/DataFolderFile.h"
#include "core/data/Profiles.h"
#include "core/stations/StationNumbers.h"
#include "core/stations/StationState.h"
#include "core/stations/WorkstationIdentity.h"

namespace fo::app {

ComputerIdentifierList::ComputerIdentifierList(core::WorkstationIdentity& identity, core::StationState& state)
    : m_identity(identity), m_state(state)
{
}

QString ComputerIdentifierList::profilePath() const
{
    // The profile file in the station's data folder, used by both load and remove.
    return core::DataFolderFile(m_state.dataFolder, QStringLiteral("Vestrel.ini"));
}

void ComputerIdentifierList::load()
{
    // Reloading replaces the list. Empty slots are skipped, so list positions do not match station
    // numbers.
    m_identifiers.clear();
    const core::StationNumbers numbers(profilePath());
    for (int n = 0; n < core::StationNumbers::Count; ++n) {
        const QString value = numbers.identifierOf(core::StationNumbers::numberText(n));
        if (!value.isEmpty())
            m_identifiers << value;
    }
}

IdentifierMessage ComputerIdentifierList::add(const QString& typed, int& index)
{
    const QString identifier = typed.trimmed();
    // The size is counted after trimming, so " a " is refused and " ab " is accepted as "ab".
    if (identifier.size() < 2)
        return {QStringLiteral("!#Vous devez saisir des noms d'utilisateur@de deux caractères minimum."), {}};
    // Duplicates are compared in capitals, so "Poste1" and "POSTE1" count as the same identifier.
    for (const QString& known : m_identifiers)
        if (known.toUpper() == identifier.toUpper())
            return {QStringLiteral("i#Cet ordinateur existe déjà."), {}};
    m_identifiers << identifier;
    // The identifier is appended, so index is the last position. On refusal index is left
    // untouched.
    index = m_identifiers.size() - 1;
    return {};
}

IdentifierMessage ComputerIdentifierList::remove(int index)
{
    // An out-of-range index does nothing and returns no message.
    if (index < 0 || index >= m_identifiers.size())
        return {};
    const QString identifier = m_identifiers.at(index);
    if (m_identity.IsStationConnected(identifier))
        return {QStringLiteral("i#Suppression impossible.@\"") + identifier + QStringLiteral("\" travaille actuellement !"),
                QStringLiteral("Information")};
    // The profile key is deleted only when the identifier has a station number. The list entry is
    // removed either way.
    const QString number = m_identity.FindStationNumber(identifier);
    if (!number.isEmpty())
        core::DeleteIniKey(profilePath(), QString::fromUtf8(core::StationNumbers::Section), number);
    m_identifiers.removeAt(index);
    return {};
}

IdentifierMessage ComputerIdentifierList::validate(int index, bool& done)
{
    // done is cleared first, so every early return reports failure.
    done = false;
    const QString validation = QStringLiteral("Validation");
    if (m_identifiers.isEmpty())
        return {QStringLiteral("!#Vous devez saisir un identifiant pour votre ordinateur."), validation};
    if (index < 0 || index >= m_identifiers.size())
        return {QStringLiteral("!#Vous devez sélectionner un identifiant dans la liste."), validation};
    const QString chosen = m_identifiers.at(index);
    if (m_identity.IsStationConnected(chosen, true))
        return {core::WorkstationIdentity::alreadyUsedText(chosen), QStringLiteral("Information")};
    if (!m_identity.RegisterStation(chosen))
        return {QStringLiteral("!#Vous ne pouvez pas définir d'avantage de postes."), QStringLiteral("Attention")};
    // Once this station is registered, every other listed identifier without a station number is
    // given one.
    for (const QString& other : m_identifiers)
        if (other != chosen && m_identity.FindStationNumber(other).isEmpty())
            m_identity.AssignStationNumber(other);
    m_identity.WriteComputerIdentifier(chosen);
    // The choice is written to the profile and also kept in the station state before done reports
    // success.
    m_state.computerIdentifier = chosen;
    done = true;
    return {};
}

} // namespace fo::app
