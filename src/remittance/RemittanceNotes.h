// What the remittances note about their files (the file being written, where it went, the file
// waiting for the bank link) lives in the company database beside the remittance rows: a note
// written in a remittance's or a cancellation's transaction commits or vanishes with it, so a
// station killed at any point never leaves a note that says otherwise than the rows.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::dao {
class Database;
}

namespace fo::remittance {

// On the record services' company database; reads give "" and writes nothing without one.
QString ReadRemittanceNote(const QString& section, const QString& key);
void WriteRemittanceNote(const QString& section, const QString& key, const QString& value);
void DeleteRemittanceNote(const QString& section, const QString& key);
QStringList RemittanceNoteKeys(const QString& section);

// The notes an older version kept in the company profile move to the database once.
void MoveProfileNotes(dao::Database& database);

} // namespace fo::remittance
