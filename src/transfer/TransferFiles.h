// The accounting package's import files: "ECR" + journal + ".DAT" (922-byte records) and
// "ECRITURE.WIN" (145-byte records of "|"-ended fields), Windows-1252.
#pragma once

#include "EntryLine.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace fo::transfer {

inline constexpr int DatRecordLength = 922;
inline constexpr int WinRecordLength = 145;

// The most one record carries on one side. The package takes 99 999 999 999.9999, but that
// figure prints as "100000000000,00" with two decimals; a limit at the cent keeps every written
// amount exact and within the package's bound.
inline const vb::Currency DatAmountLimit = vb::Currency::fromUnits(100000000000LL) - vb::Currency::fromDouble(0.01);
// The delimited amount field holds 13 characters: "9999999999,99" at most.
inline const vb::Currency WinAmountLimit = vb::Currency::fromUnits(10000000000LL) - vb::Currency::fromDouble(0.01);

// Trimmed, cut to the width keeping its left end, padded with blanks on the right (or on the
// left when right-aligned).
QString PadWithBlanks(const QString& text, int width, bool rightAligned = false);
// "0.00;;;" with the regional "," : "" for 0.
QString TransferAmountText(vb::Currency amount);
// The pieces an amount is written in: the limit while more than the limit remains, then the rest.
std::vector<vb::Currency> SplitAmount(vb::Currency amount, vb::Currency limit);
// "411..." -> "9" + five, "401..." -> "0" + five, else the first six characters.
QString WinAccountCode(const QString& account);

struct WrittenRecord {
    const EntryLine* line = nullptr;
    vb::Currency debit, credit; // the amounts of this record
};

struct DatFile {
    QString journal;
    QByteArray bytes; // the records one after the other
    std::vector<WrittenRecord> written;

    int count() const { return int(bytes.size() / DatRecordLength); }
    QByteArray record(int i) const { return bytes.mid(qsizetype(i) * DatRecordLength, DatRecordLength); }
};

// Lines in JournalDatePiece order; one file per journal, in that order.
std::vector<DatFile> BuildDatFiles(const EntryLines& lines, bool thirdPartyDetails);
// The same records streamed journal by journal into the device open(journal) gives, in chunks;
// written hears of every record. Throws vb::RuntimeError when a device refuses bytes.
void StreamDatFiles(const EntryLines& lines, bool thirdPartyDetails,
    const std::function<QIODevice*(const QString& journal)>& open, const std::function<void(const WrittenRecord&)>& written);
// The entry records, then one "1e" record per line.
std::vector<QByteArray> BuildWinRecords(const EntryLines& lines, std::vector<WrittenRecord>* written = nullptr);

// The records shown by the preview and the progress panel: each line split as in the files.
std::vector<WrittenRecord> SplitForDisplay(const EntryLines& lines, vb::Currency limit = DatAmountLimit);

QString DatFileName(const QString& journal);
inline const QString WinFileName = QStringLiteral("ECRITURE.WIN");

} // namespace fo::transfer
