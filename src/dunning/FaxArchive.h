// The sent journal's archive files ("Archive\ArchN.Arc"), the purge and the directory codes.
#pragma once

#include "dunning/FaxDatabase.h"

#include <QStringList>
#include <optional>

namespace fo::dunning {

// One line of fields separated by ";"; a field holding ";", a quote, a line break or edge
// spaces is quoted, its quotes doubled.
QString ArchiveLine(const QStringList& fields);
// The records of an archive text (lines ended by CR LF or LF; quoted fields may hold them).
std::vector<QStringList> ParseArchive(const QString& text);

// Today minus the days.
vb::Date ArchiveCutoff(vb::Date today, int days);

struct ArchiveResult {
    int rows = 0; // 0: nothing before the cut-off
    QString file;
    QString error; // message when the file could not be written (nothing deleted then)
};
// Writes the journal rows sent before the cut-off into the first free "ArchN.Arc" of the
// folder "Archive" of the data folder, then deletes exactly those rows.
ArchiveResult ArchiveJournal(dao::Database& db, const QString& dataFolder, vb::Date cutoff);

// Loads an archive file into the table Archive (emptied first); the rows read, -1 when the file
// cannot be read.
int LoadArchive(dao::Database& db, const QString& file);

// "ANNUL": the cancelled sends; "DUREE": the rows sent before the cut-off. The rows deleted.
int PurgeJournal(dao::Database& db, const QString& style, vb::Date cutoff);

// The code after start in a text field of the given width: its trailing digits raised by one,
// width and leading zeros kept; nullopt when it has no trailing digits or they overflow.
std::optional<QString> NextTextCode(const QString& start, int width);
// The first free code of a text field: after the given code, or after the table's last one;
// an empty table gives width-1 zeros and "1".
std::optional<QString> FirstFreeNumericCode(
    dao::Database& db, const QString& table, const QString& field, const QString& after = {});
QString NoNextCodeMessage(const QString& code);

} // namespace fo::dunning
