// Windows-1252 and OEM 850 conversions for the files the program shares with its original format.
#pragma once

#include <QByteArray>
#include <QString>

namespace fo::win {

// The one way into a Windows-1252 form: the bytes of the text, one a character, or none and the
// reason naming the first character the code page lacks (outside it, or a UTF-16 unit without
// its pair). A width counted on the bytes is the width the reader sees. The five bytes that
// Windows-1252 leaves undefined map to the C1 controls of the same value, so any byte string
// survives a decode and encode unchanged.
struct Cp1252Bytes {
    QByteArray bytes;
    QString refusal; // "" when every character is carried
    qsizetype at = -1; // the UTF-16 index of the refused character
    bool ok() const { return refusal.isEmpty(); }
};
Cp1252Bytes encodeCp1252(const QString& text);
// Only for texts whose characters were checked through encodeCp1252 or are plain ASCII by
// construction (numbers, stamps, names the program makes): a character the code page lacks
// becomes "?".
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

// OEM code page 850 (western European DOS), for the files a Part declares in the OEM set.
QByteArray toCp850(const QString& text);
QString fromCp850(const QByteArray& bytes);

} // namespace fo::win
