// The content of a company's "StePref.Dat": entries "[ID]value" or "[ID;nn]value", one a line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace fo::app {

class PreferenceValues {
public:
    static PreferenceValues fromBytes(const QByteArray& bytes); // Windows-1252 on disk
    QByteArray toBytes() const; // every line ended by CR LF

    static QString companyKey(const QString& id) { return u'[' + id + u']'; }
    static QString stationKey(const QString& id, const QString& station)
    {
        return u'[' + id + u';' + station + u']';
    }

    // The value of the first entry whose line begins with the key (the key includes its "]",
    // so a value that happens to hold "[ID]" is never taken for an entry).
    std::optional<QString> find(const QString& key) const;
    // Removes every entry of that key: a file left with duplicates by an older unlocked writer
    // must not bring an old value back once the newest is rewritten.
    void removeAll(const QString& key);
    // Appends the entry at the end; CR and LF of the value become blanks.
    void append(const QString& key, const QString& value);

    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines; // without line ends; lines that are no entry are kept as they are
};

} // namespace fo::app
