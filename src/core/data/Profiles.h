// The profile helpers every subsystem reads and writes its settings through.
#pragma once
#include "platform/win/IoStatus.h"

#include <QString>

namespace fo::core {

// The application profile (ProgramState::applicationProfile); "" when missing or on any failure.
QString ReadIni(const QString& section, const QString& key);
// The status of the write: a caller storing what the user or another program gave says why it
// failed (a value the Windows-1252 profile cannot carry is refused, never stored with "?").
win::IoStatus WriteIni(const QString& section, const QString& key, const QString& value);
win::IoStatus WriteIni(const QString& section, const QString& key, qint64 value);

// The same on the company profile ("Ste.ini" of the open company).
QString ReadCompanyIni(const QString& section, const QString& key);
win::IoStatus WriteCompanyIni(const QString& section, const QString& key, const QString& value);
win::IoStatus WriteCompanyIni(const QString& section, const QString& key, qint64 value);

// Any profile file.
QString ReadProfile(const QString& file, const QString& section, const QString& key);
win::IoStatus WriteProfile(const QString& file, const QString& section, const QString& key, const QString& value);
void DeleteIniKey(const QString& file, const QString& section, const QString& key);

// True when the path names an existing file or folder.
bool PathExists(const QString& path);
// A new empty file in the temporary folder whose name begins with the prefix; "" on failure.
QString MakeTempFileName(const QString& prefix);

} // namespace fo::core
