// Reading and writing the preference definitions file.
#include "app/preferences/PreferenceDefinitionFile.h"

#include "platform/win/CodePage.h"
#include "platform/win/FileBytes.h"

#include <QDir>
#include <QFile>

namespace fo::app {

QString resolveInFolder(const QString& folder, const QString& name)
{
    QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(name);
}

std::vector<PreferenceDefinition> PreferenceDefinitionFile::parse(const QByteArray& bytes)
{
    std::vector<PreferenceDefinition> records;
    const QString text = fo::win::fromCp1252(bytes);
    // The lines as views of the text: only the records' own fields are copied out.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        auto record = PreferenceDefinition::fromRecordLine(line);
        if (!record)
            break;
        records.push_back(std::move(*record));
    }
    return records;
}

namespace {

// The records of the bytes last read on this thread. The file is read at each look-up, since
// another station or the installation may rewrite it; only the same bytes skip the parsing,
// whose fields cost far more than reading and comparing the whole file again.
const std::vector<PreferenceDefinition>& recordsOf(const QString& path)
{
    struct Parsed {
        QByteArray bytes;
        std::vector<PreferenceDefinition> records;
    };
    thread_local Parsed last;
    // A missing or unreadable file reads as an empty one: no records.
    const QByteArray bytes = fo::win::CurrentFileBytes(path);
    if (!fo::win::SameBytes(bytes, last.bytes)) {
        last.records = PreferenceDefinitionFile::parse(bytes);
        last.bytes = bytes;
    }
    return last.records;
}

} // namespace

std::vector<PreferenceDefinition> PreferenceDefinitionFile::readAll(const QString& path)
{
    return recordsOf(path);
}

std::optional<PreferenceDefinition> PreferenceDefinitionFile::findFirst(
    const QString& path, const QString& id)
{
    for (const auto& record : recordsOf(path)) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

QByteArray PreferenceDefinitionFile::serialize(const std::vector<PreferenceDefinition>& records)
{
    QString text;
    for (const auto& record : records)
        text += record.toRecordLine() + QStringLiteral("\r\n");
    return fo::win::toCp1252(text);
}

PreferenceDefinitionReader::PreferenceDefinitionReader(QString path)
    : m_path(std::move(path))
{
}

PreferenceDefinitionReader::~PreferenceDefinitionReader() = default;

void PreferenceDefinitionReader::FicPref_GetSecNiv(
    bool& dejaOuvert, QString& id, QString& section, int& niv, QString& nom)
{
    if (!dejaOuvert || !m_open) {
        m_records = PreferenceDefinitionFile::readAll(m_path);
        m_next = 0;
        m_open = true;
        dejaOuvert = true;
    }
    if (m_next < m_records.size()) {
        const auto& r = m_records[m_next++];
        id = r.id;
        section = r.section;
        niv = r.niv;
        nom = r.nom;
    }
    if (m_next >= m_records.size()) {
        m_records.clear();
        m_open = false;
        dejaOuvert = false;
    }
}

} // namespace fo::app
