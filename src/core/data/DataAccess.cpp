// The shared database operations and their retry loop.
#include "core/data/DataAccess.h"
#include "core/data/DatabaseTransactions.h"

#include "core/state/AppState.h"
#include "core/errors/CurrentError.h"
#include "core/errors/ErrorServices.h"
#include "core/errors/ReportError.h"
#include "core/stations/StationWaitDialog.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace fo::core {

namespace {

using vb::Variant;

// A table name as callers give it, with or without brackets, bracketed by the quoting helper; a
// name that could change the statement is refused as an unknown table.
QString tableNameForSql(const QString& table)
{
    // One pair of surrounding brackets is removed, so a name given as [X] or as X is quoted the
    // same way.
    QStringView bare(table);
    if (bare.size() >= 2 && bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    // The quoting helper gives no value for a name it refuses; that case raises engine error 3078,
    // naming the table as the caller typed it.
    const std::optional<QString> quoted = jet::JetQuote::name(bare);
    if (!quoted)
        throw vb::RuntimeError(3078, QStringLiteral("Le moteur de base de données ne peut pas trouver la table '%1'.").arg(table));
    return *quoted;
}

// Engine error numbers handled apart from the lock lists: RecordChanged and RecordDeleted end with
// a conflict message, and NoTransaction is ignored at commit.
constexpr int RecordChanged = 3022;
constexpr int RecordDeleted = 3167;
constexpr int NoTransaction = 3034;

// Error numbers treated as locks held by another station and retried. The drop list adds 3009 and
// lacks 3624; the create list also lacks 3624.
const std::vector<int> FullLockList
    = { 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260, 3261, 3262, 3263, 3624 };
const std::vector<int> DropLockList
    = { 3009, 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260, 3261, 3262, 3263 };
const std::vector<int> CreateLockList
    = { 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260, 3261, 3262, 3263 };

bool contains(const std::vector<int>& list, int number)
{
    return std::find(list.begin(), list.end(), number) != list.end();
}

// locks is a reference, so each Rule points at one of the namespace-level lists above, which live
// as long as the program. success holds the extra error numbers that count as done.
struct Rule {
    QString tag;
    std::vector<int> success;
    const std::vector<int>& locks;
    bool conflictMessages;
};

// Runs the engine call until it succeeds, fails for good, or the wait for other stations is
// given up. beforeRetry runs after a lock conflict, before the next attempt.
int withRetry(const std::function<void()>& call, const Rule& rule, bool silent, int delaySeconds,
    const std::function<void()>& beforeRetry = {})
{
    const StatusTextKeeper keeper;
    StationWaiter& waiter = dataAccessSettings().Waiter();
    // The start time is taken once, before the loop, and the same value is passed to every wait.
    qint64 start = waiter.clock().nowMs();
    for (;;) {
        int number = 0;
        QString text;
        try {
            // Only vb::RuntimeError is caught here; any other exception leaves the loop and
            // reaches the caller.
            call();
        } catch (const vb::RuntimeError& e) {
            number = e.number();
            text = e.description();
        }
        // A number in the rule's success list counts as done, as a record already deleted does for
        // DeleteRecord.
        if (number == 0 || contains(rule.success, number))
            return WriteOk;
        const QString title = QStringLiteral("Mise à jour");
        // The two conflicts are handled only for rules with conflictMessages. They are noted in
        // lastRefusedWrite even when silent, and they are never retried.
        if (rule.conflictMessages && number == RecordChanged) {
            lastRefusedWrite() = { number, QStringLiteral("Les données ont été mises à jour par une autre tâche.") };
            if (!silent)
                errorServices().ShowMessage(
                    QStringLiteral("!# Les données ont été mises à jour par une autre tâche."), title);
            return WriteFailed;
        }
        if (rule.conflictMessages && number == RecordDeleted) {
            lastRefusedWrite() = { number, QStringLiteral("Les données à mettre à jour@ ont été effacées par une autre tâche.") };
            if (!silent)
                errorServices().ShowMessage(
                    QStringLiteral("!#Les données à mettre à jour@ ont été effacées par une autre tâche."),
                    title);
            return WriteFailed;
        }
        // A lock error waits for the other stations. When the waiter gives up, the error is noted
        // and the write fails without any report.
        if (contains(rule.locks, number)) {
            if (!waiter.waitForOtherStations(start, text, delaySeconds)) {
                lastRefusedWrite() = { number, text };
                return WriteFailed;
            }
            // beforeRetry runs only after a wait that succeeded, just before the next attempt.
            if (beforeRetry)
                beforeRetry();
            continue;
        }
        // Any other error is noted. Unless silent, it becomes the current error and is reported
        // under the program title followed by the rule's tag, for example " (T_UA)".
        lastRefusedWrite() = { number, text };
        if (!silent) {
            currentError().set(number, text);
            ReportError(appState().title + rule.tag);
        }
        return WriteFailed;
    }
}

// Rollback errors are swallowed; callers read transactionLevel afterwards to learn whether the
// level ended.
void rollbackLevel(dao::Workspace& workspace)
{
    try {
        workspace.Rollback();
    } catch (const vb::RuntimeError&) {
    }
}

} // namespace

dao::Workspace& DataAccessSettings::Workspace() const
{
    // With no workspace set, the engine's workspace 0 is used.
    return workspace ? *workspace : dao::DBEngine::instance().Workspaces(0);
}

StationWaiter& DataAccessSettings::Waiter() const
{
    return waiter ? *waiter : programStationWaiter();
}

DataAccessSettings& dataAccessSettings()
{
    static DataAccessSettings settings;
    return settings;
}

std::shared_ptr<dao::Database> OpenDatabase(
    const QString& path, bool exclusive, bool readOnly, const QString& connect)
{
    return dataAccessSettings().Workspace().OpenDatabase(path, exclusive, readOnly, connect);
}

std::unique_ptr<dao::Recordset> OpenRecordset(
    dao::Database& database, const QString& source, int type, int options)
{
    return database.OpenRecordset(source, type, options);
}

// A null recordset gives false without any message.
bool SeekRecord(dao::Recordset* recordset, const QString& comparison, const std::vector<Variant>& keys)
{
    if (!recordset)
        return false;
    if (keys.empty() || keys.size() > 8) {
        errorServices().SystemMessage(QStringLiteral("Nombre d'arguments incorrect !"));
        return false;
    }
    try {
        recordset->Seek(comparison, keys);
        if (recordset->NoMatch())
            return false;
        // A found record is read again from the file before true is returned.
        RefreshCurrentRecord(*recordset);
        return true;
    } catch (const vb::RuntimeError& e) {
        ReportError(e, QStringLiteral("Tache (SA)"));
        return false;
    }
}

namespace {

// Non-null values pass unchanged. A Null becomes 0 for numeric and Boolean types, an empty Variant
// for dates, and an empty string for every other type.
Variant neutralValue(int type, const Variant& value)
{
    if (!value.isNull())
        return value;
    switch (type) {
    case dao::dbBoolean:
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        return Variant(0);
    case dao::dbDate:
        return Variant();
    default:
        return Variant(QString());
    }
}

} // namespace

Variant FieldValue(const dao::Recordset& recordset, const QString& field)
{
    const Variant value = recordset.value(field);
    // The field's type, found through its index, decides what replaces a Null.
    const int index = recordset.fieldIndex(field);
    return neutralValue(recordset.Fields()[size_t(index)].Type, value);
}

Variant FieldValue(const dao::Recordset& recordset, int field)
{
    const Variant value = recordset.value(field);
    return neutralValue(recordset.Fields()[size_t(field)].Type, value);
}

EngineOutcome& lastRefusedWrite()
{
    static EngineOutcome refused;
    return refused;
}

int UpdateRecord(dao::Recordset& recordset, bool silent, int delaySeconds)
{
    return withRetry([&] { recordset.Update(); }, { QStringLiteral(" (T_UA)"), {}, FullLockList, true },
        silent, delaySeconds);
}

int EditRecord(dao::Recordset& recordset, bool silent, int delaySeconds)
{
    // level is the transaction level this call opens. Comparing against it later means only this
    // call's own level is rolled back, never an outer one the caller already had open.
    dao::Workspace& workspace = dataAccessSettings().Workspace();
    const int level = workspace.transactionLevel() + 1;
    bool begun = false;
    // After a lock conflict the level is begun again: a transaction that keeps its read lock
    // while it waits would keep the holder from committing.
    const int status = withRetry(
        [&] {
            // begun keeps BeginTrans to once per open level; after beforeRetry has rolled the
            // level back, the next attempt opens it again.
            if (!begun) {
                workspace.BeginTrans();
                begun = true;
            }
            // The record is read again before Edit, so the edit starts from the values on file.
            RefreshCurrentRecord(recordset);
            recordset.Edit();
        },
        { QStringLiteral(" (T_UA)"), {}, FullLockList, true }, silent, delaySeconds,
        [&] {
            // Rolls back only while the level opened here is still the top one, and clears begun
            // when the rollback ended it. Example: the caller is at level 1, so level is 2; after
            // a lock the rollback returns to 1 and begun becomes false.
            if (begun && workspace.transactionLevel() == level) {
                rollbackLevel(workspace);
                begun = workspace.transactionLevel() == level;
            }
        });
    // On failure the transaction level is left as the caller had it.
    if (status != WriteOk && begun && workspace.transactionLevel() == level)
        rollbackLevel(workspace);
    return status;
}

int DeleteRecord(dao::Recordset& recordset, bool silent)
{
    // Conflict messages are off here, so a RecordChanged error takes the general report path;
    // RecordDeleted counts as done.
    return withRetry([&] { recordset.Delete(); },
        { QStringLiteral(" (T_DA)"), { RecordDeleted }, FullLockList, false }, silent, 0);
}

int DropTable(dao::Database& database, const QString& table, bool silent)
{
    return withRetry(
        [&] {
            database.deleteTableDef(table);
            database.refresh();
        },
        { QStringLiteral(" (T_DTDA)"), { dao::err::ItemNotFound, dao::err::ObjectNotFound }, DropLockList,
            false },
        silent, 0);
}

int ExecuteWrite(dao::Database& database, const QString& sql, bool silent)
{
    // dbFailOnError makes the engine raise on a failed statement, which lets withRetry see lock
    // errors and retry.
    return withRetry([&] { database.Execute(sql, dao::dbFailOnError); },
        { QStringLiteral(" (EXEC)"), {}, FullLockList, false }, silent, 0);
}

int CreateOrEmptyTable(dao::Database& database, const dao::TableDef& table, bool silent)
{
    return withRetry(
        [&] {
            // When the append fails with TableExists or RecordChanged, the existing table is
            // emptied instead. Other errors go on to withRetry, where a lock error retries the
            // whole append.
            try {
                database.appendTableDef(table);
                database.refresh();
            } catch (const vb::RuntimeError& e) {
                if (e.number() != dao::err::TableExists && e.number() != RecordChanged)
                    throw;
                // The table name reaches the statement only through tableNameForSql, which raises
                // 3078 for a name it cannot quote.
                database.Execute(QStringLiteral("DELETE * FROM ") + tableNameForSql(table.Name));
            }
        },
        { QStringLiteral(" (T_ATDA)"), {}, CreateLockList, false }, silent, 0);
}

void BeginAddNew(dao::Recordset& recordset)
{
    // The transaction is opened before AddNew and is closed only by UpdateAndCommit, which the
    // caller must reach on every path.
    dataAccessSettings().Workspace().BeginTrans();
    recordset.AddNew();
}

int UpdateAndCommit(dao::Recordset& recordset, bool silent, int delaySeconds)
{
    dao::Workspace& workspace = dataAccessSettings().Workspace();
    const int status = UpdateRecord(recordset, silent, delaySeconds);
    // A failed write cancels the pending edit, ignoring any error, and rolls back if a transaction
    // is open, then returns the write's status.
    if (status != WriteOk) {
        try {
            recordset.CancelUpdate();
        } catch (const vb::RuntimeError&) {
        }
        // One level is rolled back whenever any level is open, including an outer one the caller
        // opened itself.
        if (workspace.transactionLevel() > 0)
            rollbackLevel(workspace);
        return status;
    }
    // The commit needs the file to itself for an instant: a reader of another station is waited for.
    return withRetry(
        [&] {
            try {
                // NoTransaction is ignored, so a successful write with no open transaction still
                // ends with WriteOk.
                workspace.CommitTrans(dao::dbForceOSFlush);
            } catch (const vb::RuntimeError& e) {
                if (e.number() != NoTransaction)
                    throw;
            }
        },
        { QStringLiteral(" (T_CA)"), {}, FullLockList, false }, silent, delaySeconds);
}

void RefreshCurrentRecord(dao::Recordset& recordset)
{
    // Move(0) re-reads the current record; it is skipped at BOF or EOF, where no record is
    // current.
    if (!recordset.BOF() && !recordset.isEOF())
        recordset.Move(0);
}

int SafeMoveFirst(dao::Recordset& recordset)
{
    try {
        recordset.MoveFirst();
        // An empty recordset gives WriteFailed, whether MoveFirst raised an error or left BOF set.
        return recordset.BOF() ? WriteFailed : WriteOk;
    } catch (const vb::RuntimeError&) {
        return WriteFailed;
    }
}

int SafeMoveLast(dao::Recordset& recordset)
{
    try {
        recordset.MoveLast();
        return recordset.isEOF() ? WriteFailed : WriteOk;
    } catch (const vb::RuntimeError&) {
        return WriteFailed;
    }
}

long CountRecords(const QString& table)
{
    // Without a company database the count is 0, the same result as an empty table or an error.
    const std::shared_ptr<dao::Database>& database = dataAccessSettings().companyDatabase;
    if (!database)
        return 0;
    try {
        std::unique_ptr<dao::Recordset> rs = database->OpenRecordset(
            QStringLiteral("Select Count(*) from ") + tableNameForSql(table), dao::dbOpenSnapshot);
        if (rs->isEOF())
            return 0;
        return long(rs->value(0).toLong());
    } catch (const vb::RuntimeError&) {
        return 0;
    }
}

void CloseRecordset(std::unique_ptr<dao::Recordset>& recordset)
{
    if (!recordset)
        return;
    try {
        recordset->Close();
    } catch (const vb::RuntimeError&) {
    }
    // The pointer is reset even when Close raised, so the caller's handle is released in every
    // case.
    recordset.reset();
}

void CloseDatabase(std::shared_ptr<dao::Database>& database)
{
    // The engine gives its locks back when a transaction ends: nothing is left to free here.
    if (!database)
        return;
    try {
        database->Close();
    } catch (const vb::RuntimeError&) {
    }
    // As with recordsets, the handle is reset even after a failed Close.
    database.reset();
}

void CloseRecordsetAndDatabase()
{
    // The shared recordset is closed before its database.
    CloseRecordset(dataAccessSettings().sharedRecordset);
    CloseDatabase(dataAccessSettings().sharedDatabase);
}

} // namespace fo::core
