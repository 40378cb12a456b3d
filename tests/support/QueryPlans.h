// The statements a piece of code runs, and the lines of their plans that read a ledger table
// whole: what makes a lookup of one third party, document or remittance slower as the company
// grows.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <set>
#include <sqlite3.h>

namespace fotest {

// The statements run on the connection while it lives (or until stop), each once.
class StatementTrace {
public:
    explicit StatementTrace(sqlite3* db) : m_db(db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &callback, this); }
    ~StatementTrace() { stop(); }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    void stop()
    {
        if (m_db)
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
        m_db = nullptr;
    }

    QStringList order;

private:
    static int callback(unsigned, void* self, void*, void* x)
    {
        auto* t = static_cast<StatementTrace*>(self);
        const QString sql = QString::fromUtf8(static_cast<const char*>(x));
        if (sql.startsWith(QLatin1String("--"))) // a trigger's statements are not traced apart
            return 0;
        if (t->m_seen.insert(sql).second)
            t->order << sql;
        return 0;
    }

    sqlite3* m_db;
    std::set<QString> m_seen;
};

// The plan's lines that read Echeance, Reglement or Lien whole: a scan, or a search narrowed to
// a kind of third party only. A table recordset's first row by rowid reads one row.
inline QStringList WholeLedgerReads(sqlite3* db, const QString& sql)
{
    if (sql.endsWith(QLatin1String("ORDER BY rowid LIMIT 1")))
        return {};
    QStringList out;
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &plan, nullptr) != SQLITE_OK)
        return { QStringLiteral("unprepared: ") + QString::fromUtf8(sqlite3_errmsg(db)) };
    static const QRegularExpression ledger(
        QStringLiteral("\\b(Echeance|Reglement|Lien)\\b"), QRegularExpression::CaseInsensitiveOption);
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        if (ledger.match(detail).hasMatch()
            && (detail.startsWith(QLatin1String("SCAN")) || detail.endsWith(QLatin1String("(TypeTiers=?)"))))
            out << detail;
    }
    sqlite3_finalize(plan);
    return out;
}

// Runs the statement straight on the connection: the error, empty when it ran.
inline QString Exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    const QString text = QString::fromUtf8(error ? error : "") + QStringLiteral("\n  in ") + sql;
    sqlite3_free(error);
    return text;
}

// Adds count copies of the model row (by its key) in one statement, the listed columns computed
// from i (1 to count): a large company in a moment, its rows shaped by the program's writes.
inline QString AddCopies(sqlite3* db, const char* table, const char* key, qint64 model, int count,
    const QStringList& columns, const QStringList& values)
{
    QStringList rest;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (QStringLiteral("PRAGMA table_info(") + QLatin1String(table) + QLatin1Char(')')).toUtf8().constData(),
        -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        if (!columns.contains(name, Qt::CaseInsensitive) && name.compare(QLatin1String(key), Qt::CaseInsensitive) != 0)
            rest << QLatin1Char('"') + name + QLatin1Char('"');
    }
    sqlite3_finalize(s);
    QStringList fromModel = rest;
    fromModel.replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("m."));
    return Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
            + QString::number(count) + QStringLiteral(") INSERT INTO ") + QLatin1String(table) + QStringLiteral(" (")
            + (QStringList(columns) + rest).join(QLatin1Char(',')) + QStringLiteral(") SELECT ")
            + (QStringList(values) + fromModel).join(QLatin1Char(',')) + QStringLiteral(" FROM n, ") + QLatin1String(table)
            + QStringLiteral(" AS m WHERE m.") + QLatin1String(key) + QStringLiteral(" = ") + QString::number(model));
}

} // namespace fotest
