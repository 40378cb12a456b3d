// Windows-1252 and OEM 850 conversions for the files the program shares with its original format.
#pragma once

#include <QByteArray>
#include <QString>

namespace fo::win {

// One byte per character; a character the code page lacks becomes "?". The five bytes that
// Windows-1252 leaves undefined map to the C1 controls of the same value, so any byte string
// survives a decode and encode unchanged.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

// OEM code page 850 (western European DOS), for the files a Part declares in the OEM set.
QByteArray toCp850(const QString& text);
QString fromCp850(const QByteArray& bytes);

} // namespace fo::win
