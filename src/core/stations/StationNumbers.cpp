// Look-up and assignment of station numbers in "Réseau".
#include "core/stations/StationNumbers.h"

#include "core/stations/TaskFile.h"
#include "platform/win/PrivateProfile.h"

namespace fo::core {

// Maps station numbers to computer identifiers in the "Réseau" section of a profile.
// FindStationNumber and FreeStationNumber scan the keys "00" to "60" in order. assign combines
// them under the station-number byte of the task file, so the look-up and the write happen as one
// step among stations.
StationNumbers::StationNumbers(const QString& profilePath)
    : m_path(profilePath)
{
}

QString StationNumbers::numberText(int number)
{
    // Two digits with a leading zero: 7 gives "07".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString StationNumbers::FindStationNumber(const QString& identifier) const
{
    const QString wanted = identifier.trimmed().toUpper();
    const win::PrivateProfile profile(m_path);
    const QString section = QString::fromUtf8(Section);
    // The scan runs upward from 00, so when an identifier appears twice the lowest number wins.
    for (int n = 0; n < Count; ++n) {
        const QString value = profile.read(section, numberText(n)).trimmed().toUpper();
        // Empty values are skipped so that a blank identifier never matches a free number.
        if (!value.isEmpty() && value == wanted)
            return numberText(n);
    }
    return {};
}

QString StationNumbers::FreeStationNumber() const
{
    const win::PrivateProfile profile(m_path);
    const QString section = QString::fromUtf8(Section);
    for (int n = 0; n < Count; ++n) {
        if (profile.read(section, numberText(n)).trimmed().isEmpty())
            return numberText(n);
    }
    return {};
}

QString StationNumbers::identifierOf(const QString& number) const
{
    return win::PrivateProfile(m_path).read(QString::fromUtf8(Section), number).trimmed();
}

QString StationNumbers::assign(const QString& identifier, TaskFile& taskFile, QString* error) const
{
    // An empty identifier gets no number, and the task file is not locked.
    if (identifier.trimmed().isEmpty())
        return {};
    // When the byte cannot be had, "" is returned with nothing locked.
    if (!taskFile.lockWithWait(TaskFileLayout::StationNumberByte, error))
        return {};
    // Looked up again under the lock, so a number another station wrote in the meantime is seen.
    QString number = FindStationNumber(identifier);
    if (number.isEmpty()) {
        number = FreeStationNumber();
        if (!number.isEmpty()) {
            const win::IoStatus io
                = win::PrivateProfile(m_path).write(QString::fromUtf8(Section), number, identifier);
            if (!io.ok()) {
                if (error)
                    *error = io.message;
                // On a failed write the number is dropped, and the write's message goes to error
                // when one is given.
                number.clear();
            }
        }
    }
    // Released on every path once the lock is held.
    taskFile.unlockByte(TaskFileLayout::StationNumberByte);
    return number;
}

} // namespace fo::core
