// String functions of the runtime, 1-based, with the original's argument errors (5).
#pragma once

#include "Variant.h"

#include <QString>

namespace fo::vb {

// French accents fold as the program's text: "é" <-> "É".
QString UCase(const QString& text);
QString LCase(const QString& text);
// Negative lengths or positions below 1 throw 5, as the original.
QString Left(const QString& text, int length);
QString Right(const QString& text, int length);
QString Mid(const QString& text, int start, int length = -1);
// Mid statement: replaces in place from start, no longer than the text.
void MidAssign(QString& text, int start, const QString& replacement, int length = -1);
// 0 when not found; an empty searched-for text returns start (as the original).
int InStr(const QString& text, const QString& find, CompareMode mode = CompareMode::Binary);
int InStr(int start, const QString& text, const QString& find, CompareMode mode = CompareMode::Binary);
int InStrRev(const QString& text, const QString& find, int start = -1,
             CompareMode mode = CompareMode::Binary);
QString LTrim(const QString& text);
QString RTrim(const QString& text);
QString Trim(const QString& text);
QString Space(int count);
QString String(int count, QChar character);
QString String(int count, const QString& firstCharacterOf);
QString Replace(const QString& text, const QString& find, const QString& replacement,
                int start = 1, int count = -1, CompareMode mode = CompareMode::Binary);
// -1, 0, 1. Binary compares character codes; Text orders as the French collation does:
// letters first without case or accent ("e" < "é" < "f"), then accents, then case.
int StrComp(const QString& a, const QString& b, CompareMode mode = CompareMode::Binary);
Variant StrComp(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
int Len(const QString& text);
// Character codes 0..255 of the program's Windows code page (1252): the table installed with
// setAnsiCodePage, else Qt's converter when it has one, else Latin-1 positions.
// Asc of "" throws 5; Chr outside 0..255 throws 5.
int Asc(const QString& text);
QString Chr(int code);
int AscW(const QString& text);
QString ChrW(int code);
// Fixed-width fields: LSet pads right / truncates, RSet pads left / truncates.
QString LSet(const QString& text, int width);
QString RSet(const QString& text, int width);
QString StrReverse(const QString& text);

// Byte <-> character of the program's code page; -1 from fromUnicode when unrepresentable.
struct AnsiCodePage {
    QChar (*toUnicode)(uint8_t byte) = nullptr;
    int (*fromUnicode)(QChar character) = nullptr;
};
void setAnsiCodePage(const AnsiCodePage& codePage);

} // namespace fo::vb
