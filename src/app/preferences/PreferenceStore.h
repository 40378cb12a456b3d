// The preferences of the open company: values in "StePref.Dat" of the company folder, defaults
// and definitions in "Preferen.Dat" of the data folder.
#pragma once

#include "app/preferences/PreferenceDefinition.h"
#include "app/preferences/PreferenceDefinitionFile.h"
#include "platform/win/IoStatus.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace fo::app {

// Nothing is cached: every call reads the files again, so a value written by another
// workstation is seen at the next call. The values file is shared by the workstations of a
// company: a write takes a lock on a side file, re-reads the file under it and replaces it
// atomically, so readers never see it missing or half written and concurrent writers of
// different keys lose nothing.
class PreferenceStore {
public:
    PreferenceStore() = default;
    PreferenceStore(QString companyFolder, QString dataFolder, QString stationNumber);

    void setCompanyFolder(const QString& folder) { m_companyFolder = folder; }
    void setDataFolder(const QString& folder) { m_dataFolder = folder; }
    // Two digits, "00" to "60".
    void setStationNumber(const QString& number) { m_station = number; }
    void setLockTimeoutMs(int ms) { m_lockTimeoutMs = ms; }

    const QString& companyFolder() const { return m_companyFolder; }
    const QString& dataFolder() const { return m_dataFolder; }
    const QString& stationNumber() const { return m_station; }

    static QString valuesFileName() { return QStringLiteral("StePref.Dat"); }
    QString valuesPath() const;
    QString definitionsPath() const;

    // The stored value; when none or empty, the definition's default, which is then stored so
    // that the next read finds it. "" for an empty ID.
    QString GetPref(const QString& id);
    // Stores the value (per workstation when such an entry exists already, or for a key not
    // yet stored when its definition says so) and returns it. A value the file's code page
    // cannot carry is not stored: lastStatus() says why, and the value stored is returned.
    QString PutPref(const QString& id, const QString& value);
    // Why PutPref would refuse the value (done when it would store it).
    fo::win::IoStatus checkValue(const QString& id, const QString& value) const;
    QString PutPref(const QString& id, qint64 value);

    // The shared read: perStation given searches only that kind of entry; defaultValue given
    // replaces the definition's default.
    QString readValue(const QString& id, std::optional<bool> perStation = std::nullopt,
        const std::optional<QString>& defaultValue = std::nullopt);
    QString writeValue(
        const QString& id, const QString& value, std::optional<bool> perStation = std::nullopt);

    // Outcome of the last file write (a failed lock or write leaves the file as it was).
    const fo::win::IoStatus& lastStatus() const { return m_status; }

    // Condition of a definition against pending "KEY=value;" pairs, else stored values.
    bool conditionHolds(const QString& condition, const QString& pendingValues = {});

    std::vector<PreferenceDefinition> definitions() const;
    std::optional<PreferenceDefinition> definition(const QString& id) const;

    // Sequential reading of the definitions for the section tree.
    void FicPref_GetSecNiv(bool& dejaOuvert, QString& id, QString& section, int& niv, QString& nom);

    // An ID that could break the values file ("[", "]", ";", line ends) is never stored.
    static bool isStorableId(const QString& id);

private:
    struct Found {
        std::optional<QString> value;
        bool perStation = false;
    };
    // Values: the parsed file, or its text looked through in place (anything with find(key)).
    template <typename Values> Found find(const Values& values, const QString& id, std::optional<bool> perStation) const;
    QString entryKey(const QString& id, bool perStation) const;
    // Under the lock: re-reads the file, lets change edit it, writes it back when change says so.
    template <typename Change> QString modify(Change change);

    QString m_companyFolder;
    QString m_dataFolder;
    QString m_station = QStringLiteral("01");
    int m_lockTimeoutMs = 30000;
    fo::win::IoStatus m_status;
    std::unique_ptr<PreferenceDefinitionReader> m_reader;
};

} // namespace fo::app
