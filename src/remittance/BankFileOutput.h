// A bank file written under a temporary name and given the bank's name only once its remittance
// is committed, so that no complete file under the bank's name exists for a remittance that does
// not.
#pragma once

#include "platform/win/FileDoor.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fo::remittance {

class BankFileOutput {
public:
    // path: the file's own name; temporaryTemplate: where it is written meanwhile, its trailing
    // "XXXXXX" made unique. Both lie in the template's folder (the base the settings name) or
    // below it, reached through its door.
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
    // The door's reason for the last refusal, naming the file; "" when none.
    const QString& reason() const { return m_reason; }

private:
    void noteFailure();
    void flush();
    win::FileDoor m_door;
    QString m_path;
    QString m_template;
    QString m_temporaryPath;
    QString m_reason;
    QFile m_file;
    QByteArray m_buffer;
    bool m_ok = true;
    bool m_diskFull = false;
};

// Gives a finished file its own name, making its folder, through the door and only while it is the
// file recorded (mark); true when it already has it.
bool PlaceFinishedFile(const win::FileDoor& door, const QString& temporaryPath, const QString& path, const win::FileMark& mark);

} // namespace fo::remittance
