// Definitions of tables, fields, indexes, relations and properties, as the original object model.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {

// Field type codes of the original engine.
enum DataType {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

// Field attributes.
constexpr int dbFixedField = 1;
constexpr int dbVariableField = 2;
constexpr int dbAutoIncrField = 16;
constexpr int dbUpdatableField = 32;

// Relation attributes.
constexpr int dbRelationUnique = 1;
constexpr int dbRelationDontEnforce = 2;
constexpr int dbRelationUpdateCascade = 256;
constexpr int dbRelationDeleteCascade = 4096;

QString typeName(int type); // "Long", "Text", ...
int typeFromName(const QString& name); // 0 when unknown

struct Property {
    QString Name;
    int Type = dbText;
    vb::Variant Value;
};

// Finds a property by name (case-insensitive) or returns nullptr.
const Property* findProperty(const std::vector<Property>& properties, const QString& name);

struct Field {
    QString Name;
    int Type = dbText;
    int Size = 0; // characters for Text; 0 = the type's own size
    int Attributes = 0;
    bool Required = false;
    bool AllowZeroLength = false;
    QString DefaultValue; // a literal in the original dialect: 0, "C", -1
    int OrdinalPosition = 0;
    QString SourceTable; // columns of queries: where the value comes from
    QString SourceField;
    std::vector<Property> Properties;

    Field() = default;
    Field(QString name, int type, int size = 0) : Name(std::move(name)), Type(type), Size(size) {}
    bool isCounter() const { return (Attributes & dbAutoIncrField) != 0; }
    int effectiveSize() const; // as the original reports Size
};

struct IndexField {
    QString Name;
    bool Descending = false;
};

struct Index {
    QString Name;
    std::vector<IndexField> Fields;
    bool Primary = false;
    bool Unique = false;
    bool IgnoreNulls = false;
    bool Required = false;
    std::vector<Property> Properties;

    // "A;-B" as the original's Fields text ("+A;-B" accepted).
    static std::vector<IndexField> parseFields(const QString& text);
    QString fieldsText() const;
};

struct TableDef {
    QString Name;
    QString Connect; // ";DATABASE=path" for an attached table
    QString SourceTableName;
    std::vector<Field> Fields;
    std::vector<Index> Indexes;
    std::vector<Property> Properties;

    const Field* field(const QString& name) const;
    Field* field(const QString& name);
    int fieldIndex(const QString& name) const; // -1 when missing
    const Index* index(const QString& name) const;
    bool isAttached() const { return !Connect.isEmpty(); }
};

struct RelationField {
    QString Name; // in the primary table
    QString ForeignName;
};

struct Relation {
    QString Name;
    QString Table;
    QString ForeignTable;
    std::vector<RelationField> Fields;
    int Attributes = 0;
};

} // namespace fo::dao
