// Preparation of stored SELECT statements with every check that they cannot write.
#include "ReadOnlyQuery.h"

#include <sqlite3.h>

namespace fo::jet {

namespace {

JetSqlError notReadOnly(const QString& detail)
{
    return JetSqlError { jeterr::NotReadOnly,
        QStringLiteral("Seules les requêtes de type SELECT sont acceptées.") + (detail.isEmpty() ? QString() : u' ' + detail),
        QString(), 0 };
}

} // namespace

sqlite3_stmt* ReadOnlyQuery::prepare(sqlite3* db, JetSqlTranslator& translator, const QString& jetSql, JetSqlError* error,
    std::shared_ptr<const JetTranslation>* translation)
{
    JetSqlError err;
    auto t = translator.translateReadOnly(jetSql, &err);
    if (!t) {
        if (error)
            *error = err;
        return nullptr;
    }
    QByteArray sql = t->sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK) {
        if (error)
            *error = JetSqlError { jeterr::SyntaxError, QString::fromUtf8(sqlite3_errmsg(db)), QString(), -1 };
        return nullptr;
    }
    // The translator emits one statement; SQLite confirms it holds nothing else and writes nothing.
    QByteArray rest = tail ? QByteArray(tail).trimmed() : QByteArray();
    if (!rest.isEmpty() || !sqlite3_stmt_readonly(stmt)) {
        sqlite3_finalize(stmt);
        if (error)
            *error = notReadOnly({});
        return nullptr;
    }
    if (translation)
        *translation = t;
    if (error)
        *error = {};
    return stmt;
}

} // namespace fo::jet
