// Station numbers "00" to "60": section "Réseau" of "Vestrel.ini" maps each to a computer identifier.
#pragma once

#include <QString>

namespace fo::core {

class TaskFile;

class StationNumbers {
public:
    static constexpr int Count = 61;
    static constexpr const char* Section = "Réseau";

    // profilePath: the application profile "Vestrel.ini" of the data folder.
    explicit StationNumbers(const QString& profilePath);

    static QString numberText(int number); // "00" to "60"

    // The number whose value equals the identifier (both trimmed, upper case), else "".
    QString FindStationNumber(const QString& identifier) const;
    // The first number without a value, else "".
    QString FreeStationNumber() const;
    // The value of that number, trimmed.
    QString identifierOf(const QString& number) const;

    // The identifier's number, else the first free one written for it; "" when none is free or
    // the profile could not be written. Serialised between stations through the station-number
    // byte of the task file, the profile read again under it, so that two computers never take
    // the same number.
    QString assign(const QString& identifier, TaskFile& taskFile, QString* error = nullptr) const;

private:
    QString m_path;
};

} // namespace fo::core
