// Task entries: fixed widths of Windows-1252 bytes.
#include "core/stations/TaskEntry.h"

#include "core/stations/TaskFileLayout.h"
#include "platform/win/CodePage.h"

#include <QCryptographicHash>
#include <QStringList>

namespace fo::core {

namespace L = TaskFileLayout;

char SlotLetter(int slot)
{
    // Slot 1 gives 65 ('A') and slot 26 gives 90 ('Z'). The sum is cut to one byte.
    return char(quint8(64 + slot));
}

int SlotFromLetter(char letter)
{
    // The byte is read unsigned before 64 is taken off. A blank letter (32) gives -32 and maps to
    // 0, as does any result outside 1..MaxSlots.
    const int slot = int(quint8(letter)) - 64;
    return slot >= 1 && slot <= L::MaxSlots ? slot : 0;
}

QByteArray PadField(const QString& text, int width)
{
    // Windows-1252 has one byte per character, so cutting bytes cuts whole characters. For
    // example, "ABC" at width 8 gives "ABC" and five blanks.
    QByteArray bytes = win::toCp1252(text).left(width);
    if (bytes.size() < width)
        bytes.append(QByteArray(width - bytes.size(), ' '));
    return bytes;
}

QByteArray CompanyField(const QString& company)
{
    if (win::encodeCp1252(company).ok())
        return PadField(company, L::CompanyWidth);
    // Written with "?" for the characters Windows-1252 lacks, two companies would share their
    // entries. DEL, which no company code holds, then 7 letters drawn from the whole code.
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    const QByteArray hash = QCryptographicHash::hash(company.toUtf8(), QCryptographicHash::Sha1);
    // The first 8 bytes of the SHA-1 of the UTF-8 code are read as one big-endian 64-bit number.
    // Each following character takes its lowest 5 bits (0..31, an index into the 32 symbols), and
    // the loop then shifts them out. Seven characters use 35 bits, and the field is always
    // CompanyWidth bytes long.
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | quint8(hash.at(i));
    QByteArray field(1, '\x7F');
    for (int i = 1; i < L::CompanyWidth; ++i, bits >>= 5)
        field.append(digits[bits & 31]);
    return field;
}

QByteArray MakeTaskEntry(const QString& company, const QString& task, char letter)
{
    // 8 + 21 + 1 bytes make one 30-byte EntrySize entry.
    return CompanyField(company) + PadField(task, L::TaskWidth) + QByteArray(1, letter);
}

bool IsFreeTaskEntry(const QByteArray& entry)
{
    // An empty entry counts as free, since both flags stay true. A mix of blanks and zero bytes is
    // not free.
    bool allBlank = true;
    bool allZero = true;
    for (char c : entry) {
        allBlank = allBlank && c == ' ';
        allZero = allZero && c == '\0';
    }
    return allBlank || allZero;
}

TaskEntryParts SplitTaskEntry(const QByteArray& entry)
{
    // The entry is cut or padded with blanks to exactly 30 bytes, so a short entry reads with a
    // blank letter. The company is kept untrimmed.
    const QByteArray e = entry.leftJustified(L::EntrySize, ' ', true);
    TaskEntryParts parts;
    parts.company = win::fromCp1252(e.left(L::CompanyWidth));
    parts.task = win::fromCp1252(e.mid(L::CompanyWidth, L::TaskWidth)).trimmed().toUpper();
    parts.letter = e.at(L::EntrySize - 1);
    return parts;
}

std::vector<QByteArray> BuildConflictPrefixes(const QString& patterns, const QByteArray& newEntry)
{
    constexpr std::size_t maxPrefixes = 50;
    const QByteArray company = newEntry.left(L::CompanyWidth);
    std::vector<QByteArray> prefixes;
    for (const QString& pattern : patterns.split(QLatin1Char('\t'))) {
        // The cap is checked before each pattern. Empty patterns come from doubled or trailing
        // tabs.
        if (prefixes.size() >= maxPrefixes)
            break;
        if (pattern.isEmpty())
            continue;
        if (pattern == QLatin1String("*"))
            prefixes.push_back(newEntry.left(L::KeyWidth));
        else if (pattern == QLatin1String("X ") || pattern == QLatin1String("XX"))
            prefixes.push_back(company + win::toCp1252(pattern));
        else if (pattern.startsWith(QLatin1Char('{')))
            prefixes.push_back(company + win::toCp1252(pattern.mid(1)));
        else
            prefixes.push_back(company + PadField(pattern, L::TaskWidth));
    }
    return prefixes;
}

static QByteArray trimBlanks(const QByteArray& bytes)
{
    // Only spaces are trimmed and zero bytes stay. An all-blank array gives an empty one.
    qsizetype first = 0;
    qsizetype last = bytes.size();
    while (first < last && bytes.at(first) == ' ')
        ++first;
    while (last > first && bytes.at(last - 1) == ' ')
        --last;
    return bytes.mid(first, last - first);
}

bool MatchesConflict(const QByteArray& entry, const std::vector<QByteArray>& prefixes)
{
    // Leading and trailing blanks are dropped before comparing. A prefix that ends in blanks
    // therefore matches only where a non-blank byte, such as the slot letter, follows it in the
    // entry.
    const QByteArray trimmed = trimBlanks(entry);
    for (const QByteArray& prefix : prefixes) {
        if (trimmed.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace fo::core
