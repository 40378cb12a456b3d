// SQL of the original dialect on a database: translation, action statements and recordsets.
#include "Connection.h"
#include "DaoError.h"
#include "Database.h"
#include "Recordset.h"
#include "SqlShape.h"

#include <QRegularExpression>

namespace fo::dao {

QString Database::prepareDialect(const QString& jetSql)
{
    auto it = m_dialectCache.constFind(jetSql);
    if (it != m_dialectCache.constEnd())
        return *it;
    QString sql = jetSql.trimmed();
    if (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    sql = qualifyTables(
        sql, m_alias, [this](const QString& name) { return findTable(name) != nullptr && !findTable(name)->isAttached(); },
        [this](const QString& name) {
            QStringList cols;
            for (const Field& f : tableDef(name).Fields)
                cols << f.Name;
            return cols;
        });
    if (m_dialectCache.size() > 1000)
        m_dialectCache.clear();
    m_dialectCache.insert(jetSql, sql);
    return sql;
}

QString Database::translateCondition(const QString& criteria, const QString&)
{
    return QLatin1Char('(') + criteria + QLatin1Char(')');
}

void Database::Execute(const QString& sql, int)
{
    if (m_readOnly)
        raise(err::NotUpdatable);
    const QString translated = prepareDialect(sql);
    Stmt s = connection().prepare(translated, LockContext::Write);
    while (s.step()) {
    }
    m_recordsAffected = connection().changes();
}

namespace {
bool looksLikeSql(const QString& source)
{
    static const QRegularExpression sqlStart(QStringLiteral("^\\s*(SELECT|PARAMETERS|TRANSFORM|WITH)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return sqlStart.match(source).hasMatch();
}
} // namespace

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& source, int type, int options)
{
    if (!m_open)
        raise(3420);
    if (!looksLikeSql(source)) {
        const TableDef& table = tableDef(source); // 3265 for an unknown name, as the original 3078
        if (type == 0)
            type = table.isAttached() ? dbOpenDynaset : dbOpenTable;
        auto rs = std::make_unique<Recordset>(shared_from_this(), type, options);
        if (type == dbOpenTable)
            rs->openTable(table.Name);
        else
            rs->openQuery(QStringLiteral("SELECT * FROM %1").arg(sqlTable(table.Name).qualified()), table.Name);
        return rs;
    }
    if (type == 0)
        type = dbOpenDynaset;
    if (type == dbOpenTable)
        raise(err::InvalidArgument);
    auto rs = std::make_unique<Recordset>(shared_from_this(), type, options);
    rs->openQuery(prepareDialect(source), source);
    return rs;
}

std::unique_ptr<Recordset> Database::OpenReadOnlyQuery(const QString& sql)
{
    if (!looksLikeSql(sql))
        raise(err::SyntaxError, {sql});
    const QString translated = prepareDialect(sql);
    // One statement only: anything after it is refused rather than run.
    auto rs = std::make_unique<Recordset>(shared_from_this(), dbOpenSnapshot, dbReadOnly);
    if (!connection().isSingleReadOnly(translated))
        raise(err::SyntaxError, {sql});
    rs->openQuery(translated, sql);
    return rs;
}

} // namespace fo::dao
