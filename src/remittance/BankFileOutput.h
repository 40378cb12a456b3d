// A bank file written under a temporary name in its folder and given its own name only once
// complete, so that the medium never holds a partial file under the bank's name.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace fo::remittance {

class BankFileOutput {
public:
    explicit BankFileOutput(const QString& path);
    bool open();
    // Records are gathered and written a megabyte at a time.
    void write(const QByteArray& record);
    // Layouts append their records here; written() then flushes a full buffer.
    QByteArray& pending() { return m_buffer; }
    void written();
    // Writes what is left and renames; false when anything failed (no file is then left).
    bool finish();
    void cancel();

private:
    void flush();
    QSaveFile m_file;
    QByteArray m_buffer;
    bool m_ok = true;
};

} // namespace fo::remittance
