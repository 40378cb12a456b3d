// The connected-stations file "LOGUTIL.DAT": one 20-byte record per station slot.
#pragma once

#include <QByteArray>
#include <QString>

namespace fo::core {

// Record r belongs to slot r and holds the identifier of the computer in that slot, padded with
// blanks; a record of blanks or zero bytes is a free slot. Each station writes only its own
// record, so plain positioned writes are enough.
class LogUtilFile {
public:
    static constexpr int RecordSize = 20;
    static constexpr const char* FileName = "LOGUTIL.DAT";

    explicit LogUtilFile(const QString& dataFolder);

    const QString& path() const { return m_path; }
    bool exists() const;
    int recordCount() const;
    // Trimmed identifier of record r; "" for a free or missing record.
    QString identifier(int record) const;
    bool write(int record, const QString& identifier);
    bool blank(int record);
    bool remove();

private:
    QString m_path;
};

} // namespace fo::core
