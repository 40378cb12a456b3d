// Records of "LOGUTIL.DAT", Windows-1252 on disk.
#include "core/stations/LogUtilFile.h"

#include "core/data/DataFolderFile.h"
#include "core/stations/TaskEntry.h"
#include "platform/win/CodePage.h"

#include <QFile>

namespace fo::core {

// Reads and writes fixed 20-byte records of the connected-stations file in the data folder,
// opening the file afresh for each call so that no handle is held between calls.
LogUtilFile::LogUtilFile(const QString& dataFolder)
    : m_path(DataFolderFile(dataFolder, QString::fromLatin1(FileName)))
{
}

bool LogUtilFile::exists() const
{
    return QFile::exists(m_path);
}

int LogUtilFile::recordCount() const
{
    // A trailing partial record is not counted: 45 bytes give 2 records, and a missing file gives
    // 0.
    return int(QFile(m_path).size() / RecordSize);
}

QString LogUtilFile::identifier(int record) const
{
    QFile file(m_path);
    // Records are 1-based, so record 3 starts at byte 40. Record 0 or below, or a file that cannot
    // be opened, gives "".
    if (record < 1 || !file.open(QIODevice::ReadOnly) || !file.seek(qint64(record - 1) * RecordSize))
        return {};
    QByteArray bytes = file.read(RecordSize);
    // Zero bytes become blanks so that a zeroed free slot trims to "", like a blank one.
    bytes.replace('\0', ' ');
    return win::fromCp1252(bytes).trimmed();
}

bool LogUtilFile::write(int record, const QString& identifier)
{
    QFile file(m_path);
    if (record < 1 || !file.open(QIODevice::ReadWrite) || !file.seek(qint64(record - 1) * RecordSize))
        return false;
    const QByteArray bytes = PadField(identifier, RecordSize);
    return file.write(bytes) == bytes.size() && file.flush();
}

bool LogUtilFile::blank(int record)
{
    // A record outside the file is already free, so nothing is written and the call succeeds.
    if (record < 1 || record > recordCount())
        return true;
    return write(record, QString());
}

bool LogUtilFile::remove()
{
    // Removing a file that is not there counts as success.
    return !QFile::exists(m_path) || QFile::remove(m_path);
}

} // namespace fo::core
