// The catalogue of a database as the SQL dialect translator sees it, with the translator itself.
#pragma once

#include "Database.h"

#include "platform/dao/jet/JetSqlTranslator.h"

namespace fo::dao {

class DialectSchema : public jet::JetSchema {
public:
    explicit DialectSchema(Database& db) : m_db(db), m_translator(this) {}
    bool tableExists(const QString& table) const override { return m_db.tableExists(table); }
    int columnType(const QString& table, const QString& column) const override { return m_db.columnType(table, column); }
    quint64 generation() const override { return m_db.generation(); }
    bool hasRowVersion(const QString& table) const override
    {
        return m_db.tableExists(table) && !m_db.tableDef(table).isAttached();
    }
    jet::JetSqlTranslator& translator() { return m_translator; }

private:
    Database& m_db;
    jet::JetSqlTranslator m_translator;
};

} // namespace fo::dao
