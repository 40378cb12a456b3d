// The preference definitions file "Preferen.Dat" of the data folder: whole reads and the
// sequential reader of the section tree.
#pragma once

#include "app/preferences/PreferenceDefinition.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QFile;

namespace fo::app {

class PreferenceDefinitionFile {
public:
    static QString fileName() { return QStringLiteral("Preferen.Dat"); }

    // Records in file order; reading stops at the first record that cannot be read, and a
    // missing or unreadable file gives none.
    static std::vector<PreferenceDefinition> readAll(const QString& path);
    static std::vector<PreferenceDefinition> parse(const QByteArray& bytes);
    // The first record of that ID (exact text), searched in order up to an unreadable record.
    static std::optional<PreferenceDefinition> findFirst(const QString& path, const QString& id);

    // Windows-1252 bytes, one record a line, CR LF after each.
    static QByteArray serialize(const std::vector<PreferenceDefinition>& records);
};

// Reads the records one at a time, keeping the file open between calls.
class PreferenceDefinitionReader {
public:
    explicit PreferenceDefinitionReader(QString path);
    ~PreferenceDefinitionReader();

    // Fields 1 to 4 of the next record. On the first call (dejaOuvert false) the file is opened
    // and dejaOuvert set; after the last record the file is closed and dejaOuvert cleared, that
    // record's values still returned. Nothing readable leaves the outputs as they were.
    void FicPref_GetSecNiv(bool& dejaOuvert, QString& id, QString& section, int& niv, QString& nom);

private:
    QString m_path;
    std::vector<PreferenceDefinition> m_records; // the open file, read once when opened
    size_t m_next = 0;
    bool m_open = false;
};

// Resolves a file name inside a folder without regard to case; the exact name when none matches.
QString resolveInFolder(const QString& folder, const QString& name);

} // namespace fo::app
