// A bank file written under a temporary name and given the bank's name only once its remittance
// is committed, so that no complete file under the bank's name exists for a remittance that does
// not.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

namespace fo::remittance {

class BankFileOutput {
public:
    // path: the file's own name; temporaryTemplate: where it is written meanwhile (see
    // QTemporaryFile).
    BankFileOutput(const QString& path, const QString& temporaryTemplate);
    bool open();
    // Records are gathered and written a megabyte at a time.
    void write(const QByteArray& record);
    // Layouts append their records here; written() then flushes a full buffer.
    QByteArray& pending() { return m_buffer; }
    void written();
    // Writes what is left and closes; false when anything failed (no file is then left).
    bool finish();
    const QString& temporaryPath() const { return m_temporaryPath; }
    // Gives the finished file its own name; true too when another station did it meanwhile.
    bool place();
    void cancel();
    // The medium refused a write for want of room.
    bool diskFull() const { return m_diskFull; }

private:
    void noteFailure();
    void flush();
    QString m_path;
    QString m_temporaryPath;
    QTemporaryFile m_file;
    QByteArray m_buffer;
    bool m_ok = true;
    bool m_diskFull = false;
};

// Gives a finished file its own name, making its folder; true when it already has it.
bool PlaceFinishedFile(const QString& temporaryPath, const QString& path);

} // namespace fo::remittance
