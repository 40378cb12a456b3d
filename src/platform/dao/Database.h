// An open database file: its catalogue (tables, fields, indexes, relations, properties), SQL
// execution and recordsets.
#pragma once

#include "TableDef.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {

class Connection;
class OpenLock;
struct SpeedIndex;
class DialectSchema;
class Recordset;
class Workspace;

enum RecordsetTypeEnum { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4, dbOpenForwardOnly = 8 };
using RecordsetType = RecordsetTypeEnum;

// Recordset and Execute options.
constexpr int dbDenyWrite = 1;
constexpr int dbDenyRead = 2;
constexpr int dbReadOnly = 4;
constexpr int dbAppendOnly = 8;
constexpr int dbSQLPassThrough = 64;
constexpr int dbFailOnError = 128;
constexpr int dbForwardOnly = 256;
constexpr int dbSeeChanges = 512;

// Who a property belongs to: the database, a table, a field or an index.
struct PropertyOwner {
    QString table;
    QString field;
    QString index;
    static PropertyOwner database() { return {}; }
    static PropertyOwner ofTable(const QString& t) { return {t, {}, {}}; }
    static PropertyOwner ofField(const QString& t, const QString& f) { return {t, f, {}}; }
    static PropertyOwner ofIndex(const QString& t, const QString& i) { return {t, {}, i}; }
    QString key() const;
};

// Where a table's rows are: the schema alias and table name inside the workspace connection.
struct SqlTable {
    QString schema;
    QString table;
    QString qualified() const; // "db1"."Echeance"
};

// The field each name asked of a list of fields gave (-1: none), found by the recordset's rules
// once per name: names are mostly literals asked again and again.
class FieldNames {
public:
    static constexpr int kUnknown = -2;
    int find(const QString& name) const { return find(name, hashOf(QStringView(name))); }
    int find(QLatin1String name) const { return find(name, hashOf(name)); }
    void add(const QString& name, int index);

private:
    struct Slot {
        QString name;
        size_t hash = 0;
        int index = kUnknown; // kUnknown: free
    };
    std::vector<Slot> m_slots; // open addressing, a power of two
    size_t m_used = 0;
    // The same for a name in either form: its UTF-16 code units.
    static size_t hashOf(QStringView s);
    static size_t hashOf(QLatin1String s);
    template <typename S>
    int find(const S& name, size_t hash) const
    {
        if (m_slots.empty())
            return kUnknown;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (s.index == kUnknown)
                return kUnknown;
            if (s.hash == hash && s.name == name)
                return s.index;
        }
    }
};

class Database : public std::enable_shared_from_this<Database> {
public:
    Database(Workspace& workspace, QString path, QString alias, bool exclusive, bool readOnly,
             std::unique_ptr<OpenLock> lock);
    ~Database();

    const QString& Name() const { return m_path; }
    const QString& schema() const { return m_alias; }
    bool isReadOnly() const { return m_readOnly; }
    bool isExclusive() const { return m_exclusive; }
    bool isOpen() const { return m_open; }
    Workspace& workspace() { return m_workspace; }
    Connection& connection();

    // Table definitions. tableDef raises 3265 for an unknown name.
    QStringList tableNames();
    bool tableExists(QString name);
    const TableDef& tableDef(QString name);
    void refresh(); // reread the catalogue (another station may have changed it)
    // The structure changes take their arguments by value: a caller's name or definition may be
    // one of the catalogue's own, which they read again from the file.
    // Raises 3010 when the table exists.
    void appendTableDef(TableDef table);
    void deleteTableDef(QString name);
    void appendField(QString table, Field field);
    void deleteField(QString table, QString field);
    // Gives a field a new definition (size, type, flags; same name) and, when position >= 0, a
    // new place, by rebuilding the table in one step: rows, properties, indexes, counters and
    // relations kept. A value that does not fit the new definition undoes the whole change.
    void rebuildField(QString table, QString field, Field replacement, int position = -1);
    void appendIndex(QString table, Index index);
    void deleteIndex(QString table, QString index);

    std::vector<Relation> relations();
    void appendRelation(const Relation& relation);
    void deleteRelation(QString name);

    // User-defined properties. property raises 3270 when missing; appendProperty 3367 when it
    // exists; setProperty creates nothing (3270).
    std::vector<Property> properties(const PropertyOwner& owner);
    Property property(const PropertyOwner& owner, const QString& name);
    std::optional<Property> findProperty(const PropertyOwner& owner, const QString& name);
    void appendProperty(const PropertyOwner& owner, const Property& property);
    void setProperty(const PropertyOwner& owner, const QString& name, const vb::Variant& value);
    void deleteProperty(const PropertyOwner& owner, const QString& name);

    // SQL in the original dialect. Execute runs an action statement; RecordsAffected is its count.
    void Execute(const QString& sql, int options = 0);
    // An UPDATE, INSERT or DELETE whose parameters take these values, in their order: translated
    // and prepared once whatever the values.
    void Execute(const QString& sql, const std::vector<vb::Variant>& parameters, int options = 0);
    int RecordsAffected() const { return m_recordsAffected; }
    // A table name or a SELECT; type 0 is a table recordset for a local table, else a dynaset.
    std::unique_ptr<Recordset> OpenRecordset(QString source, int type = 0, int options = 0);
    // A SELECT whose parameters (declared or not) take these values, in their order: its
    // translation and prepared statement serve again whatever the values.
    std::unique_ptr<Recordset> OpenRecordset(const QString& sql, const std::vector<vb::Variant>& parameters, int type,
                                             int options = 0);
    // One SELECT, nothing else: for SQL a user stored (saved views, criteria).
    std::unique_ptr<Recordset> OpenReadOnlyQuery(const QString& sql);

    // The SQLite text of a statement of the original dialect (cached); raises the translator's
    // error, and 3061 when the statement needs parameters.
    QString prepareDialect(const QString& jetSql);
    quint64 generation() const { return m_generation; }
    // A criteria text of the original dialect (FindFirst, filters) as a SQLite condition; the
    // table, when given, types its fields.
    QString translateCondition(const QString& criteria, const QString& table);

    // Where a table's rows live (attached tables resolved); raises 3078 for an unknown table.
    SqlTable sqlTable(QString name);
    // What the table recordsets of one table share, made once until the catalogue or the
    // connection's statements change: their reading statements, the fields' parsed defaults,
    // the texts of their inserts by the fields written.
    struct TableReads {
        QString select; // SELECT rowid, version, fields FROM table
        QString first; // the first row by rowid
        QByteArray schemaName, tableName; // for the connection's write stamps
        QHash<QString, int> fieldIndexes; // by the names as defined
        std::shared_ptr<FieldNames> names = std::make_shared<FieldNames>();
        // Seek statements by order and key shape, built once for the table's recordsets.
        struct SeekText {
            QString sql;
            std::vector<int> keyOfBind;
            bool reverse = false;
        };
        QHash<QString, QHash<int, SeekText>> seeks;
        // The orders of the table's indexes, by index name, as the catalogue of that generation
        // defined them.
        struct OrderColumn {
            QString name;
            int field; // index in fields
            bool descending;
        };
        struct Order {
            quint64 generation = 0;
            std::vector<OrderColumn> columns;
            QString key;
        };
        QHash<QString, Order> orders;
        std::shared_ptr<const std::vector<Field>> fields;
        bool defaultsReady = false;
        std::vector<vb::Variant> defaults;
        std::vector<char> defaultDirty;
        QHash<QByteArray, QString> insertSql;
        QHash<QByteArray, QString> readBackSql; // by the same masks as insertSql
        QHash<QByteArray, QString> updateSql;
    };
    std::shared_ptr<TableReads> tableReads(const SqlTable& where, const std::vector<Field>& fields);
    // A query's columns as its recordsets describe them, kept by the statement's text for the
    // prepared statement they were read from, while neither it nor a catalogue changed.
    struct QueryColumns {
        const void* statement = nullptr;
        int reprepared = 0;
        quint64 connectionGeneration = 0;
        quint64 catalogues = 0;
        QString baseSchema, baseTable;
        QHash<QString, int> computedTypes;
        std::vector<Field> fields; // computed columns not yet typed by a first row
        std::vector<QString> baseNames;
        std::vector<int> columnOf;
        std::vector<int> readType;
        std::shared_ptr<FieldNames> names;
        // Without a base table: the columns holding the rows' keys in their tables, and the
        // counters among them.
        struct Counter {
            int column;
            QString schema, table, field;
            bool alsoOuter; // its table joined by an outer join too (the same table twice)
        };
        std::vector<int> keyColumns;
        std::vector<Counter> counters;
    };
    QHash<QString, QueryColumns>& queryColumns() { return m_queryColumns; }
    // Column type of a table's field (0 when unknown): for the dialect translator.
    int columnType(const QString& table, const QString& field);

    // True when the file holds this declared speed index (SpeedIndexes.h) as declared; read again
    // once another station changed the file's schema.
    bool hasSpeedIndex(const QString& table, const QString& name);
    // Creates the declared speed indexes of a table (of every table when empty) that the file
    // lacks, when it can: a lock, a read-only file or a missing field leave it without them. On a
    // large table this takes seconds under the write lock, without progress: the reorganisation
    // calls it, and a table made or rebuilt gets its own at once.
    void ensureSpeedIndexes(const QString& table = {});
    // The declared speed indexes the file lacks and could take (none when opened read-only).
    std::vector<SpeedIndex> missingSpeedIndexes();
    enum class SpeedBuild { NothingMissing, Built, Interrupted, Refused };
    // Builds those missing on a connection of its own in another thread, so that the caller can
    // show its progress and stay live: progress(permille) is called on this thread every few
    // hundredths of a second and interrupts the build by returning false. An interrupted index is
    // left unmade, the ones finished before it stay; a lock held elsewhere refuses at once.
    SpeedBuild buildMissingSpeedIndexes(const std::function<bool(int permille)>& progress = {});

    // Integrity check of the file: empty when sound, else SQLite's findings.
    QStringList checkIntegrity();

    void Close();

private:
    friend class Workspace;
    void ensureCatalogue(bool created = false);
    void loadCatalogue();
    void reloadIfUndone();
    TableDef* findTable(const QString& name);
    const TableDef* ownTableAsStored(const QString& table);
    void createTableObjects(const TableDef& table);
    void createIndexObject(const QString& table, const Index& index);
    void createRelationTriggers(const Relation& relation);
    void dropRelationTriggers(const QString& name);
    void writeProperties(const PropertyOwner& owner, const std::vector<Property>& properties);
    void requireWritable();
    void dropSpeedIndexes(const QString& table);
    void loadSpeedIndexes();
    QString speedIndexDefinition(const SpeedIndex& index);
    qint64 schemaVersion();
    std::shared_ptr<Database> linkedDatabase(const QString& connect);
    QString cat(const char* table) const; // qualified catalogue table

    Workspace& m_workspace;
    QString m_path;
    QString m_alias;
    bool m_exclusive;
    bool m_readOnly;
    bool m_open = true;
    bool m_loaded = false;
    // Read while this station's own writes were uncommitted: the transaction it was read in, whose
    // rollback may undo what it shows.
    bool m_loadedUncommitted = false;
    quint64 m_loadedInTransaction = 0;
    std::unique_ptr<OpenLock> m_lock;
    std::vector<TableDef> m_tables;
    QSet<QString> m_speedIndexes; // SQLite names, upper-case, of those as declared
    QHash<QString, QString> m_speedIndexStatements; // every one in the file: its statement
    qint64 m_speedSchemaVersion = -1; // the file's schema version they were read at
    QString m_schemaVersionSql; // the pragma asked before each use (the alias never changes)
    // The indexes asked by table and name, with their SQLite names and the answer of the last reading.
    struct SpeedAsk {
        QString table, name, sqlName;
        quint64 loads = 0;
        bool held = false;
    };
    std::vector<SpeedAsk> m_speedAsks;
    quint64 m_speedLoads = 0; // readings of the file's speed indexes
    // When the schema version was last read or found to stand (see speedIndexesStand).
    struct SpeedTrust {
        bool valid = false;
        quint64 transaction = 0;
        quint64 touches = 0;
        unsigned dataVersion = 0;
    };
    SpeedTrust m_speedTrust;
    QByteArray m_aliasUtf8;
    bool speedIndexesStand();
    void noteSpeedIndexesStand();
    QHash<QString, std::shared_ptr<Database>> m_linked;
    struct Dialect {
        QString sql;
        int parameters = 0;
        bool action = false; // an INSERT, UPDATE or DELETE
        quint64 generation = 0;
        QHash<QString, int> computedTypes; // result columns that are no plain field, by upper-case name
    };
    QHash<QString, Dialect> m_dialectCache;
    struct TableSelect {
        quint64 generation = 0;
        quint64 connectionGeneration = 0;
        std::shared_ptr<TableReads> reads;
    };
    QHash<QString, TableSelect> m_tableSelects;
    QHash<QString, QueryColumns> m_queryColumns;
    quint64 m_generation = 1;
    std::unique_ptr<DialectSchema> m_schema;
    Dialect translate(const QString& jetSql, bool readOnly);
    void selectInto(const QString& table, const QString& selectSql, const QHash<QString, int>& computedTypes);
    int m_recordsAffected = 0;
};

// "Connect" of an attached table: ";DATABASE=path" -> path.
QString connectPath(const QString& connect);

} // namespace fo::dao
