// A schema and an in-memory SQLite fixture shaped like the company tables the statements use.
#pragma once

#include "platform/dao/jet/JetSchema.h"

#include <QHash>
#include <QStringList>

struct sqlite3;

namespace fotest {

class TestSchema : public fo::jet::JetSchema {
public:
    TestSchema();
    bool tableExists(const QString& table) const override { return m_tables.contains(table.toUpper()); }
    int columnType(const QString& table, const QString& column) const override
    {
        return m_tables.value(table.toUpper()).value(column.toUpper(), 0);
    }
    quint64 generation() const override { return m_generation; }
    void setType(const QString& table, const QString& column, int type)
    {
        m_tables[table.toUpper()][column.toUpper()] = type;
        ++m_generation;
    }
    void addTable(const QString& name, const QList<QPair<QString, int>>& columns);
    // CREATE TABLE statements of the fixture, with the storage of docs/database.md.
    QStringList createStatements() const { return m_creates; }

private:
    QHash<QString, QHash<QString, int>> m_tables;
    QStringList m_creates;
    quint64 m_generation = 1;
};

// Opens an in-memory database with the JET functions registered and the fixture tables created.
sqlite3* openFixture(const TestSchema& schema);

} // namespace fotest
