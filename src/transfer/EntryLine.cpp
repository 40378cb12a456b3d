// Order and balance of prepared lines.
#include "EntryLine.h"

#include <algorithm>
#include <map>

namespace fo::transfer {

void SortJournalDatePiece(EntryLines& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const EntryLine& a, const EntryLine& b) {
        // Journals compare without case, then dates by serial number, then pieces; stable_sort
        // keeps lines that are equal on all three in the order they were added.
        const int byJournal = QString::compare(a.journal, b.journal, Qt::CaseInsensitive);
        if (byJournal != 0)
            return byJournal < 0;
        if (a.date.serial() != b.date.serial())
            return a.date.serial() < b.date.serial();
        return a.piece < b.piece;
    });
}

std::vector<qint32> UnbalancedPieces(const EntryLines& lines)
{
    // Only the line-currency columns count; the company ones are ignored. The map keys make the
    // result come out in ascending piece order, and a piece whose sum is zero is left out.
    std::map<qint32, vb::Currency> balance;
    for (const EntryLine& line : lines)
        balance[line.piece] += line.debitDev - line.creditDev;
    std::vector<qint32> unbalanced;
    for (const auto& [piece, rest] : balance)
        if (rest != vb::Currency())
            unbalanced.push_back(piece);
    return unbalanced;
}

} // namespace fo::transfer
