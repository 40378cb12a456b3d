// The shared database operations: open, seek, read, and writes that report record conflicts and
// retry locks held by other stations.
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Variant.h"

#include <memory>
#include <vector>

namespace fo::dao {
class Workspace;
}

namespace fo::core {

class StationWaiter;

// Where the operations work: workspace 0 and the program's waiter unless replaced (tests).
struct DataAccessSettings {
    dao::Workspace* workspace = nullptr;
    StationWaiter* waiter = nullptr;
    // The company database, set when a company is opened; CountRecords reads it.
    std::shared_ptr<dao::Database> companyDatabase;
    // The pair of the shared utilities, closed by CloseRecordsetAndDatabase.
    std::unique_ptr<dao::Recordset> sharedRecordset;
    std::shared_ptr<dao::Database> sharedDatabase;

    dao::Workspace& Workspace() const;
    StationWaiter& Waiter() const;
};
DataAccessSettings& dataAccessSettings();

// Status codes of the write operations.
inline constexpr int WriteOk = 0;
inline constexpr int WriteFailed = 1;

// Errors are left to the caller's own handler.
std::shared_ptr<dao::Database> OpenDatabase(
    const QString& path, bool exclusive = false, bool readOnly = false, const QString& connect = {});
std::unique_ptr<dao::Recordset> OpenRecordset(
    dao::Database& database, const QString& source, int type = 0, int options = 0);

// Seeks on the current index with 1 to 8 keys; a found record is read fresh from the file.
// More keys: "Nombre d'arguments incorrect !" and nothing moves. Errors are reported ("Tache (SA)").
bool SeekRecord(dao::Recordset* recordset, const QString& comparison, const std::vector<vb::Variant>& keys);
template <typename... K>
bool SeekRecord(dao::Recordset* recordset, const QString& comparison, const K&... keys)
{
    return SeekRecord(recordset, comparison, std::vector<vb::Variant> { vb::Variant(keys)... });
}

// The field's value; a Null gives 0 for numeric and Boolean fields, Empty for dates, "" otherwise.
vb::Variant FieldValue(const dao::Recordset& recordset, const QString& field);
vb::Variant FieldValue(const dao::Recordset& recordset, int field);

// Writes the pending edit or new record. 3022 and 3167 show their conflict message unless silent;
// lock conflicts are retried for delaySeconds (0: 120) through WaitForOtherStations.
int UpdateRecord(dao::Recordset& recordset, bool silent = false, int delaySeconds = 0);
// Opens a workspace transaction and puts the current record in edit mode, locked; pairs with
// UpdateAndCommit. On failure the transaction it opened is rolled back.
int EditRecord(dao::Recordset& recordset, bool silent = false, int delaySeconds = 0);
// A record already deleted by another station counts as deleted.
int DeleteRecord(dao::Recordset& recordset, bool silent = false);
// A missing table counts as dropped.
int DropTable(dao::Database& database, const QString& table, bool silent = false);
// Creates the table, or empties it when it exists (its structure kept).
// One write statement, atomic, run again while other stations hold the file (WriteOk or
// WriteFailed).
int ExecuteWrite(dao::Database& database, const QString& sql, bool silent = false);
int CreateOrEmptyTable(dao::Database& database, const dao::TableDef& table, bool silent = false);
// Opens a workspace transaction and starts a new record; errors are left to the caller.
void BeginAddNew(dao::Recordset& recordset);
// UpdateRecord, then commits the transaction of BeginAddNew or EditRecord; when the write failed
// that transaction is rolled back instead.
int UpdateAndCommit(dao::Recordset& recordset, bool silent = false, int delaySeconds = 0);
// Reads the current record again from the file.
void RefreshCurrentRecord(dao::Recordset& recordset);
// 0 when the move succeeded and the recordset is not at its beginning (first) or end (last).
int SafeMoveFirst(dao::Recordset& recordset);
int SafeMoveLast(dao::Recordset& recordset);
// Rows of a table of the company database; 0 on any error.
long CountRecords(const QString& table);
void CloseRecordset(std::unique_ptr<dao::Recordset>& recordset);
void CloseDatabase(std::shared_ptr<dao::Database>& database);
void CloseRecordsetAndDatabase();

} // namespace fo::core
