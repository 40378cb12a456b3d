// The 30-character entries of the task file: building, parsing and matching against conflicts.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <vector>

namespace fo::core {

// Slot 1 is "A", slot 2 "B", ...: the character of code 64 + slot.
char SlotLetter(int slot);
// 0 for a byte that names no slot.
int SlotFromLetter(char letter);

// Blanks added, or cut, to exactly width bytes of Windows-1252.
QByteArray PadField(const QString& text, int width);

// The 8 bytes naming the company: its code, or for a code holding a character Windows-1252
// lacks a form of its own that no other code is written as.
QByteArray CompanyField(const QString& company);

// Company code (8) + task name (21) + slot letter, Windows-1252 on disk.
QByteArray MakeTaskEntry(const QString& company, const QString& task, char letter);

// A free entry is all blanks or all zero bytes.
bool IsFreeTaskEntry(const QByteArray& entry);

struct TaskEntryParts {
    QString company; // 8 characters as stored
    QString task; // trimmed, upper case
    char letter = ' ';
    QString identifier; // the computer holding that slot, when looked up
};

// Splits an entry; the identifier is left empty (ParseTaskEntry of TaskFile fills it).
TaskEntryParts SplitTaskEntry(const QByteArray& entry);

// Patterns separated by tabs, each turned into the prefix an entry must begin with to
// conflict: "*" the same company and task, "X " and "XX" every task of the company beginning
// with them, "{" + text every task beginning with the text, anything else exactly that task.
// At most 50 prefixes.
std::vector<QByteArray> BuildConflictPrefixes(const QString& patterns, const QByteArray& newEntry);

// The entry, blanks trimmed, begins with one of the prefixes.
bool MatchesConflict(const QByteArray& entry, const std::vector<QByteArray>& prefixes);

} // namespace fo::core
