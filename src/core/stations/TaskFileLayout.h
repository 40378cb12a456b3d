// Byte positions of the shared task file "TacheRes.Dat" (1-based, as the byte locks use them).
#pragma once

#include <QtGlobal>

namespace fo::core::TaskFileLayout {

inline constexpr const char* FileName = "TacheRes.Dat";

// Locked while one station reads or changes the task entries.
inline constexpr qint64 MutexByte = 1;
// Slot s (1-based) is held through byte s + 1 for the whole run of the program that owns it.
inline constexpr qint64 slotByte(int slot)
{
    return qint64(slot) + 1;
}
// The slot bytes must end before the transaction byte.
inline constexpr int MaxSlots = 504;
// Slots the main window scans: "A" to "Z", so that the letter stays usable in table names.
inline constexpr int DefaultSlotCount = 26;
// The automation class scans fewer.
inline constexpr int AutomationSlotCount = 20;

// Locked while a station has a database transaction open.
inline constexpr qint64 TransactionByte = 506;
// Locked while a station assigns a station number in "Vestrel.ini"; a lock only, nothing stored.
inline constexpr qint64 StationNumberByte = 507;

inline constexpr qint64 EntriesStart = 512;
inline constexpr qint64 BlockSize = 9000;
inline constexpr int EntrySize = 30;
inline constexpr int EntriesPerBlock = int(BlockSize / EntrySize);
inline constexpr qint64 NewFileSize = EntriesStart - 1 + BlockSize;

inline constexpr int CompanyWidth = 8;
inline constexpr int TaskWidth = 21;
// Company code and task name: what a conflict pattern "*" compares.
inline constexpr int KeyWidth = CompanyWidth + TaskWidth;

} // namespace fo::core::TaskFileLayout
