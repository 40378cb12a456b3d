// The company's journal file "STE.JNL": time-stamped lines, kept small by keeping its tail.
#pragma once

#include "platform/win/ByteLockFile.h"

#include <QDateTime>
#include <QString>

namespace fo::core {

class Journal {
public:
    static constexpr qint64 TrimAbove = 10000;
    static constexpr qint64 KeepBytes = 5000;
    // Stations serialise appends and trims on this byte, far past any journal's end.
    static constexpr qint64 GuardByte = qint64(1) << 40;

    // Closes the journal when open, then opens "STE.JNL" of the company folder (created when
    // missing); false when it cannot be opened.
    bool OpenJournal(const QString& companyFolder);
    void CloseJournal();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.path(); }

    // Appends one stamped line; false when the journal is not open or the write failed. A
    // journal above TrimAbove bytes is first cut to its last KeepBytes, rewritten in place so
    // that other stations' handles stay on the same file.
    bool WriteJournal(const QString& text);

    // "DDMMYY:HHNN " + text.
    static QString stampedLine(const QDateTime& at, const QString& text);
    static QString fileName() { return QStringLiteral("STE.JNL"); }

private:
    win::ByteLockFile m_file;
};

// The program's journal, opened when a company is opened.
Journal& journal();

// The program's operations on it. WriteJournal shows "Fichier JNL non ouvert" when it is closed.
bool OpenJournal();
void WriteJournal(const QString& text);
void CloseJournal();

} // namespace fo::core
