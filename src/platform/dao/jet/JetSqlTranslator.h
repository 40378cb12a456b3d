// Translates the Jet SQL dialect into SQLite SQL, typed by the schema of the database it runs on.
#pragma once

#include "JetSchema.h"
#include "JetToken.h"
#include "JetTranslation.h"

#include <QHash>
#include <memory>

namespace fo::jet {

class JetSqlTranslator {
public:
    explicit JetSqlTranslator(const JetSchema* schema) : m_schema(schema) { }

    // The translation of a statement, from the cache when the schema has not changed since;
    // null with error filled when the statement cannot be translated.
    std::shared_ptr<const JetTranslation> translate(const QString& jetSql, JetSqlError* error = nullptr);

    // Same, for SQL that a user stores (views, criteria): exactly one SELECT, nothing else.
    std::shared_ptr<const JetTranslation> translateReadOnly(const QString& jetSql, JetSqlError* error = nullptr);

    // A condition alone (the criteria of FindFirst or Filter) over the fields of table; the
    // translation's sql is the SQLite condition, its parameters as for a statement.
    std::shared_ptr<const JetTranslation> translateCondition(
        const QString& criteria, const QString& table, JetSqlError* error = nullptr);

    // Without cache; schema may be null (no typing, every table accepted).
    static std::shared_ptr<const JetTranslation> translateOnce(
        const QString& jetSql, const JetSchema* schema, JetSqlError* error = nullptr);
    static std::shared_ptr<const JetTranslation> translateConditionOnce(
        const QString& criteria, const QString& table, const JetSchema* schema, JetSqlError* error = nullptr);

    void clearCache() { m_cache.clear(); }

private:
    struct CacheEntry {
        quint64 generation = 0;
        std::shared_ptr<const JetTranslation> translation;
        JetSqlError error;
    };
    const JetSchema* m_schema;
    QHash<QString, CacheEntry> m_cache;
};

} // namespace fo::jet
