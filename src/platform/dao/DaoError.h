// Errors of the database engine: the original numbers and French texts that callers branch on.
#pragma once

#include "platform/vb/RuntimeError.h"

#include <QString>
#include <QStringList>

namespace fo::dao {

namespace err {
constexpr int InvalidArgument = 3001;
constexpr int TableExists = 3010;
constexpr int ObjectNotFound = 3011;
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022; // also "changed by another task" for optimistic updates
constexpr int FileNotFound = 3024;
constexpr int NoTransaction = 3034;
constexpr int FileInUse = 3045;
constexpr int TooManyDatabases = 3048;
constexpr int CouldNotSave = 3046;
constexpr int InvalidPath = 3044;
constexpr int NoAddNewOrEdit = 3020;
constexpr int InvalidBookmark = 3159;
constexpr int FieldTooSmall = 3163;
constexpr int RecordDeleted = 3167;
constexpr int NotUpdatable = 3027;
constexpr int DiskFull = 3026;
constexpr int DiskIo = 3043;
constexpr int SyntaxError = 3075;
constexpr int TableInUse = 3211;
constexpr int UpdateLocked = 3218;
constexpr int RecordLockedByUser = 3260;
constexpr int CouldNotLockTable = 3262;
constexpr int ItemNotFound = 3265;
constexpr int PropertyNotFound = 3270;
constexpr int FieldInIndex = 3280; // a field an index names cannot be deleted
constexpr int NullNotAllowed = 3314;
constexpr int ZeroLengthNotAllowed = 3315;
constexpr int ObjectExists = 3367;
constexpr int PrimaryKeyExists = 3283;
constexpr int FieldOverflow = 3349;
constexpr int NoSuchIndex = 3800;
constexpr int AlreadyExclusive = 3356;
constexpr int UnrecognizedFormat = 3343;
constexpr int TypeConversion = 3421;
constexpr int NoSeekIndex = 3019;
constexpr int OperationNotSupported = 3251;
constexpr int RelatedRecordRequired = 3201;
constexpr int RelatedRecordsExist = 3200;
constexpr int ReadOnlyDatabase = 3051;
constexpr int TooFewParameters = 3061;
// The engine rolled back, on its own, a transaction the workspace still has open.
constexpr int TransactionAborted = 3246;
} // namespace err

// French description of an engine error; "|" in the text are replaced by the arguments in order.
QString errorText(int number, const QStringList& args = {});

[[noreturn]] void raise(int number, const QStringList& args = {});

} // namespace fo::dao
