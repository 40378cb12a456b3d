// A recordset: a table walked by one of its indexes (Seek), or the rows of a query (dynaset,
// snapshot, forward-only), with the original moves, bookmarks, finds and edits.
#pragma once

#include "Connection.h"
#include "Database.h"
#include "FieldValue.h"
#include "TableDef.h"

#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace fo::dao {

class Connection;
class Stmt;

enum EditModeEnum { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

class Recordset : private DeferredRead {
public:
    // Use Database::OpenRecordset.
    Recordset(std::shared_ptr<Database> database, int type, int options);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    int Type() const { return m_type; }
    QString Name() const { return m_name; }
    bool Updatable() const;
    // Shared by the recordsets with the same fields in the same places, for as long as it lives.
    const std::shared_ptr<FieldNames>& fieldNames() const { return m_names; }

    const std::vector<Field>& Fields() const { return *m_fieldList; }
    int fieldIndex(const QString& name) const; // -1 when missing
    int fieldIndex(QLatin1String name) const;
    // Field values: raise 3265 for an unknown field, 3021 without a current record.
    vb::Variant value(const QString& field) const;
    vb::Variant value(QLatin1String field) const;
    vb::Variant value(int index) const;
    void setValue(const QString& field, const vb::Variant& value);
    void setValue(QLatin1String field, const vb::Variant& value);
    void setValue(const QString& field, vb::Variant&& value);
    void setValue(QLatin1String field, vb::Variant&& value);
    void setValue(int index, const vb::Variant& value);
    inline void setValue(int index, vb::Variant&& value); // the value moved into the edit buffer
    vb::Variant operator[](const QString& field) const { return value(field); }

    // Long binary fields, whole or in pieces.
    QByteArray bytes(const QString& field) const;
    void setBytes(const QString& field, const QByteArray& bytes);
    QByteArray GetChunk(const QString& field, qint64 offset, qint64 length) const;
    void AppendChunk(const QString& field, const QByteArray& bytes);
    qint64 FieldSize(const QString& field) const;

    bool BOF() const;
    bool isEOF() const;
    bool NoMatch() const { return m_noMatch; }

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // Move 0 reads the current record again from the file.
    void Move(long rows);

    QByteArray Bookmark() const;
    void setBookmark(const QByteArray& bookmark);
    static int CompareBookmarks(const QByteArray& a, const QByteArray& b);
    QByteArray LastModified() const;

    long AbsolutePosition() const; // -1 without a current record
    void setAbsolutePosition(long position);
    long RecordCount() const;
    // Rows this process's query recordsets have stepped through in their statements, for tests
    // and benchmarks to tell how far a read went.
    static qint64 QueryRowsStepped();

    // Table recordsets.
    QString Index() const { return m_index ? m_index->Name : QString(); }
    void setIndex(const QString& name);
    void Seek(const QString& comparison, const std::vector<vb::Variant>& keys);
    template <typename... K>
    void Seek(const QString& comparison, const K&... keys) { Seek(comparison, std::vector<vb::Variant>{vb::Variant(keys)...}); }

    // Dynasets and snapshots: criteria in the original dialect.
    void FindFirst(const QString& criteria);
    void FindLast(const QString& criteria);
    void FindNext(const QString& criteria);
    void FindPrevious(const QString& criteria);

    void Edit();
    void AddNew();
    inline void Update();
    void CancelUpdate();
    void Delete();
    int EditMode() const { return m_editMode; }

    void Requery();
    std::unique_ptr<Recordset> Clone() const;
    void Close();

    // Internal: called by Database.
    void openTable(const QString& table);
    // computedTypes: the declared types of the result's computed columns, by upper-case name.
    void openQuery(const QString& sqliteSql, const QString& name, const QHash<QString, int>& computedTypes = {},
                   const std::vector<vb::Variant>& parameters = {});
    // The statement a query recordset runs, as SQLite reads it.
    const QString& statementText() const { return m_sql; }

private:
    enum class State { Empty, BeforeFirst, Row, AfterLast, Deleted };
    enum class Kind { Table, Query };
    using OrderColumn = Database::TableReads::OrderColumn;
    struct Row {
        qint64 rowid = 0;
        qint64 version = 0;
        qint64 identity = 0; // without a key: the row's keys in its tables, when the statement carries them
        std::vector<vb::Variant> values;
        std::vector<QByteArray> blobs;
        bool deleted = false;
    };

    Connection& connection() const;
    void requireCurrent() const;
    void requireUpdatable() const;
    int requireField(const QString& name) const;
    int requireField(QLatin1String name) const;
    int findField(const QString& name) const; // by the rules, without the names already asked
    void loadRow(const class Stmt& stmt, Row& row, int firstColumn) const;

    // Table kind.
    // A table recordset reads its first row only when a row is asked for: opened to be sought
    // or added to, it reads nothing. What the open would have found is found then.
    enum class Pending { None, First, AfterMiss };
    void resolve() const { if (m_pending != Pending::None) const_cast<Recordset*>(this)->resolvePending(); }
    void resolvePending();
    void dropPending();
    void readNow() override;
    void forgetDeferred();
    void setOrder();
    bool fetchOrdered(const QString& predicate, const std::vector<vb::Variant>& binds, bool reverse);
    bool fetchRow(class Stmt stmt); // the statement's first row becomes the current record
    void stampCurrent(); // the current row has just been read from the file
    bool holdsTableLock(const Connection& c) const; // the write lock of the file of its table
    QString positionPredicate(const std::vector<vb::Variant>& key, int keyCount, bool after, bool inclusive,
                              bool withRowid, std::vector<vb::Variant>& binds) const;
    std::vector<vb::Variant> currentKey() const;
    bool fetchByRowid(qint64 rowid, Row& row) const;
    // True when every value of the row is what reading it back from the file would give.
    bool readsBackAsWritten(const Row& row) const;
    // After an addition under the write lock: keeps the row as written when only the table's
    // counter triggers wrote since; a move to it reads back only what they set and what the
    // insert left out.
    void keepAdded(Connection& c, qint64 rowid, const Connection::WriteStamp& before, qint64 changesBefore,
                   const Connection::WriteStamp& after);
    bool readBackAdded();

    // Query kind.
    void fetchUpTo(qint64 index) const;
    void fetchAll() const;
    void executeQuery(qint64 limit, bool restart) const;
    void deferRest(); // the rows left are read before the connection writes anything
    void identifyRows(sqlite3_stmt* statement);
    void readCounterHighs() const;
    bool addedSinceOpened(sqlite3_stmt* statement) const;

    void describeColumns(const class Stmt& stmt);
    void positionAt(qint64 index);
    QSet<qint64> matchingRows(const QString& criteria);
    void find(const QString& criteria, bool forward, bool fromEnd);

    std::shared_ptr<Database> m_database;
    int m_type;
    int m_options;
    Kind m_kind = Kind::Table;
    QString m_name;
    std::shared_ptr<const std::vector<Field>> m_fieldList = std::make_shared<const std::vector<Field>>();
    const std::vector<Field>& fields() const { return *m_fieldList; }
    std::shared_ptr<std::vector<Field>> m_queryFields; // a query's own fields, typed as rows come
    std::shared_ptr<FieldNames> m_names; // shared by the recordsets of the same fields
    State m_state = State::Empty;
    bool m_noMatch = false;
    int m_editMode = dbEditNone;
    Row m_current;
    // When the current row was last read under its file's write lock: an edit in the same state
    // needs no fresh read.
    qint64 m_stampedRowid = 0;
    Connection::WriteStamp m_stamp;
    Connection::TableWritesPlace m_writesPlace; // of its table, for its stamps
    bool m_stamped = false;
    Pending m_pending = Pending::None;
    // The rows added while the first read is put off: not there when the table was opened. Most
    // often one run of rowids, each one past the last: kept as its ends, the others one by one.
    struct AddedRows {
        qint64 runFirst = 0;
        qint64 runLast = -1; // before runFirst: no run
        std::vector<qint64> others;
        void add(qint64 rowid)
        {
            if (runLast >= runFirst && rowid == runLast + 1 && runLast != std::numeric_limits<qint64>::max()) [[likely]]
                ++runLast;
            else
                addApart(rowid);
        }
        void addApart(qint64 rowid); // the first of a run, or one apart from it
        bool has(qint64 rowid) const
        {
            return (rowid >= runFirst && rowid <= runLast) || std::find(others.begin(), others.end(), rowid) != others.end();
        }
        bool empty() const { return runLast < runFirst && others.empty(); }
        void clear()
        {
            runFirst = 0;
            runLast = -1;
            others.clear();
        }
    };
    AddedRows m_addedWhilePending;
    Connection* m_deferredOn = nullptr; // told to read before it writes anything else
    std::weak_ptr<int> m_deferredAlive;
    Row m_edit; // the buffer of Edit and AddNew
    std::vector<char> m_dirty; // bytes, not bits: copied and tested once per field and record
    // AddNew's usual case puts no default in place: its marks start clear, the setters mark what
    // they put, and the fields left unmarked take their defaults and marks before the buffer is
    // read or written by anything else (payDefaults). The setters overwrite most defaults.
    bool m_defaultsOwed = false;
    void payDefaults() const
    {
        if (m_defaultsOwed) [[unlikely]]
            const_cast<Recordset*>(this)->putOwedDefaults();
    }
    void putOwedDefaults();
    qint64 m_lastModified = 0;
    bool m_hasLastModified = false;

    // Table kind.
    SqlTable m_table;
    std::unique_ptr<dao::Index> m_index;
    std::vector<OrderColumn> m_order;
    // The order's columns and directions: what a seek's text depends on, whatever the index's name.
    QString m_orderKey;
    QString m_selectSql; // SELECT rowid, version, fields FROM table
    // Seek's statements by comparison, key count and Null keys: built and prepared once, kept
    // across calls (reset after each, so no read lock stays).
    struct SeekPlan {
        std::vector<int> keyOfBind; // the key bound at each placeholder
        bool reverse = false;
        quint64 generation = 0;
        std::shared_ptr<class Stmt> stmt;
    };
    QHash<int, SeekPlan> m_seekPlans;
    SeekPlan& seekPlan(int op, const std::vector<vb::Variant>& key);
    QString orderedSql(const QString& predicate, bool reverse) const;

    // Query kind.
    QString m_sql;
    std::vector<vb::Variant> m_parameters; // values of the query's ?1, ?2 ...
    void bindParameters(class Stmt& stmt) const;
    SqlTable m_base; // empty schema: not updatable
    std::vector<int> m_baseColumn; // query column -> field of the base table (-1: computed)
    std::vector<QString> m_baseNames;
    std::vector<int> m_columnOf; // visible field -> result column
    std::vector<int> m_readType; // type used to read each visible field (0: as stored)
    QHash<QString, int> m_computedTypes;
    mutable qint64 m_reached = 0;
    mutable std::vector<Row> m_rows;
    mutable bool m_complete = false;
    // Without a key: the values of the first row left unread, where the next read starts.
    mutable qint64 m_nextValues = 0;
    mutable bool m_nextKnown = false;
    // Without a key, the columns holding each table's own key of the row (its rowid, or a field
    // alone in a unique index): rows already read are known by them while no two rows share them.
    mutable std::vector<int> m_identityColumns;
    // Counter columns among them, with the highest counter of their table when first read.
    struct CounterHigh {
        int column;
        qint64 high;
        int table; // counters of one table share it
        bool alsoOuter;
    };
    mutable std::vector<CounterHigh> m_counterHighs;
    std::vector<Database::QueryColumns::Counter> m_keyCounters;
    // With a key: where the last read stopped, and what the connection's files were then. Read
    // again with nothing changed since, the statement skips the rows read in the engine.
    struct ResumePoint {
        bool valid = false;
        qint64 stepped = 0; // rows the statement gave
        qint64 lastRowid = 0; // the last of them
        qint64 changes = 0; // the connection's own writes
        quint64 generation = 0, touches = 0;
        std::vector<unsigned> versions; // each file's data version, other stations' commits
        QSet<qint64> ahead; // rows given, not met again before the position: gone or past it
    };
    mutable ResumePoint m_resume;
    mutable int m_resumable = -1; // whether the statement takes an offset after it (-1: not asked)
    void noteResumePoint(const class Stmt& stmt, qint64 stepped, qint64 lastRowid, QSet<qint64> ahead) const;
    bool resumeKeyed(qint64 limit) const;
    qint64 m_position = -1;
    QHash<QString, QSet<qint64>> m_findCache;
    QHash<QByteArray, QString> m_insertSql;
    std::shared_ptr<Database::TableReads> m_shared; // table recordsets: shared with the others of the table
    std::vector<vb::Variant> m_defaults;
    std::vector<char> m_defaultDirty;
    // Additions in a row write the same fields: their INSERT stays prepared between them.
    std::unique_ptr<Stmt> m_insertStmt;
    std::vector<size_t> m_insertStmtWritten;
    quint64 m_insertStmtGeneration = 0;
    std::vector<size_t> m_written;
    // What Update checks and writes, worked out once for a table's fields rather than at every
    // row: the fields whose values have a check (Yes/No, required, text), the counters, and the
    // marks the written fields were last worked out from.
    const std::vector<Field>* m_planFields = nullptr;
    std::vector<size_t> m_checked;
    std::vector<size_t> m_counters;
    bool m_anyBinary = false;
    bool m_bytesPut = false; // bytes put into a field by name, binary or not: cleared at each addition
    std::vector<char> m_writtenDirty;
    bool m_writtenIsInsert = false; // m_written is what the prepared INSERT writes
    void planWrites();
    void checkValues(); // Yes/No Null made False, then the required and zero-length refusals
    void readyDefaults(); // parsed once per recordset, once per table for table recordsets
    // The setter's other cases, out of the line of code its callers run for each field.
    [[gnu::cold]] void setValueApart(int index, const vb::Variant& value);
    // A usual addition to a table, from the checks to the row kept, in one run of code; false,
    // having done nothing, for any other: Update's general path.
    bool addTableRow();
    void updateApart(); // every other update
    void prepareInsert(Connection& c); // the INSERT of the fields in m_written
    QByteArray m_insertMask; // the fields the prepared INSERT writes, '1' for each
    // The added row's version, counters and fields left out by the INSERT.
    std::unique_ptr<Stmt> m_readBackStmt;
    std::vector<size_t> m_readBack;
    // The last row added, kept as written while nothing else wrote its table: going to it reads
    // nothing.
    Row m_added;
    bool m_addedKept = false;
    Connection::WriteStamp m_addedStamp;
};

// The usual addition called straight from the caller's line of code: no call through a function
// of its own, whose entry and return would be two more lines of code at every row.
inline void Recordset::Update()
{
    if (!addTableRow())
        updateApart();
}

// Called for every field of every row added: the usual case, a value of the field's own kind in
// an addition or into a field other than a counter, moved into its slot where it is called.
inline void Recordset::setValue(int index, vb::Variant&& v)
{
    // While editing, the marks have a slot for each field.
    if (m_kind == Kind::Table && m_editMode != dbEditNone && size_t(index) < m_dirty.size()) [[likely]] {
        const Field& f = fields().data()[index];
        if (storedAsIs(f.Type, v.type()) && (m_editMode == dbEditAdd || !f.isCounter())) [[likely]] {
            // Marked first: the value's string, emptied by the move, is then known empty where
            // the caller ends it, and no release is left in the caller's code.
            m_dirty.data()[index] = true;
            v.moveInto(m_edit.values.data()[index]);
            return;
        }
    }
    setValueApart(index, v);
}

} // namespace fo::dao
