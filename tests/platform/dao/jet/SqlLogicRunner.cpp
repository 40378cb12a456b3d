// Reader and runner of the translation case files.
#include "SqlLogicRunner.h"

#include "TestSchema.h"

#include "platform/dao/jet/JetSqlTranslator.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>

namespace fotest {

namespace {

// `line` is the 1-based line number of the record's header; `expected` holds the rendered rows
// that follow "----".
struct Record {
    QString kind;
    QString id;
    QStringList options;
    QStringList params;
    QString sql;
    QStringList expected;
    int line = 0;
};

// A file that cannot be opened yields no records and therefore zero cases. Trailing `\r` is
// removed from each line so CRLF files parse the same way as LF files.
QList<Record> readRecords(const QString& path)
{
    QList<Record> records;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    for (int i = 0; i < lines.size(); ++i) {
        // `#` starts a comment only on a line between records. Inside a body, a line starting with
        // `#` is part of the SQL or the expected rows.
        if (lines[i].trimmed().isEmpty() || lines[i].startsWith(u'#'))
            continue;
        Record r;
        r.line = i + 1;
        QStringList head = lines[i].split(u' ', Qt::SkipEmptyParts);
        r.kind = head.value(0);
        r.id = head.value(1);
        r.options = head.mid(2);
        // For "statement ok foo", the id is the third word and the options start after it.
        if (r.kind == u"statement" && r.id == u"ok") {
            r.id = head.value(2);
            r.options = head.mid(3);
        }
        // This steps past the header. The body loop leaves `i` on the blank line, and the outer
        // `++i` then skips that line.
        ++i;
        QStringList sql;
        bool inRows = false;
        // The body ends only at a truly empty line. "? " lines count as parameters only before the
        // first SQL line. After the first "----", every line, including another "----", is an
        // expected row.
        for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
            if (!inRows && lines[i] == u"----") {
                inRows = true;
            } else if (inRows) {
                r.expected << lines[i];
            } else if (lines[i].startsWith(QLatin1StringView("? ")) && sql.isEmpty()) {
                r.params << lines[i].mid(2);
            } else {
                sql << lines[i];
            }
        }
        r.sql = sql.join(u'\n');
        records << r;
    }
    return records;
}

// Parameters are bound positionally from 1. NULL binds SQL NULL. Integer parsing is tried before
// real parsing, so "42" binds an int64 and "1E3" binds a real. Anything else binds as text with
// one pair of surrounding single quotes removed, so "'42'" binds the text 42.
void bindParams(sqlite3_stmt* stmt, const QStringList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QString& p = params[i];
        bool isInt = false, isReal = false;
        qint64 iv = p.toLongLong(&isInt);
        double dv = p.toDouble(&isReal);
        if (p == u"NULL")
            sqlite3_bind_null(stmt, i + 1);
        else if (isInt)
            sqlite3_bind_int64(stmt, i + 1, iv);
        else if (isReal)
            sqlite3_bind_double(stmt, i + 1, dv);
        else {
            QString s = p;
            // The size check keeps a lone `'` from being treated as both the opening and closing
            // quote.
            if (s.startsWith(u'\'') && s.endsWith(u'\'') && s.size() >= 2)
                s = s.mid(1, s.size() - 2);
            QByteArray u = s.toUtf8();
            sqlite3_bind_text(stmt, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
    }
}

} // namespace

// Reals are written with 15 significant digits, so 0.1+0.2 renders as "0.3" rather than with its
// binary tail. Text and blob values both fall to the default branch and are read as UTF-8 text.
QString renderValue(sqlite3*, void* stmtPtr, int column)
{
    auto* stmt = static_cast<sqlite3_stmt*>(stmtPtr);
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return QStringLiteral("NULL");
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: {
        double d = sqlite3_column_double(stmt, column);
        return QString::number(d, 'g', 15);
    }
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    }
}

// Records are processed in order with one translator, so its cache is shared across the whole
// file. A duplicate id is reported, but the record still runs.
LogicResult runLogicFile(const QString& path, sqlite3* db, TestSchema& schema)
{
    LogicResult result;
    const QString file = QFileInfo(path).fileName();
    fo::jet::JetSqlTranslator translator(&schema);
    QSet<QString> ids;
    for (const Record& r : readRecords(path)) {
        ++result.cases;
        // Each failure is recorded as "file:line [id]: what".
        auto fail = [&](const QString& what) { result.failures << QStringLiteral("%1:%2 [%3]: %4").arg(file).arg(r.line).arg(r.id, what); };
        if (ids.contains(r.id))
            fail(QStringLiteral("duplicate id"));
        ids.insert(r.id);
        fo::jet::JetSqlError err;
        auto t = translator.translate(r.sql, &err);
        QString runError;
        // This keeps the translator's error number; -1 later marks an SQLite failure at prepare or
        // step.
        int errorNumber = err.number;
        QStringList rows;
        // A DDL translation is never executed. It fails a statement or query record, but satisfies
        // an error record whose expected number is 0.
        if (t && t->kind == fo::jet::JetTranslation::Kind::Ddl) {
            runError = QStringLiteral("DDL is not run here");
        } else if (t) {
            sqlite3_stmt* stmt = nullptr;
            QByteArray sql = t->sql.toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
                runError = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" in ") + t->sql;
                errorNumber = -1;
            } else {
                bindParams(stmt, r.params);
                int rc;
                // Every row is read, and its rendered columns are joined with " | " to match the
                // file format.
                while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                    QStringList cols;
                    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                        cols << renderValue(db, stmt, c);
                    rows << cols.join(QStringLiteral(" | "));
                }
                // Any step result other than SQLITE_DONE is a runtime error.
                if (rc != SQLITE_DONE) {
                    runError = QString::fromUtf8(sqlite3_errmsg(db));
                    errorNumber = -1;
                }
                sqlite3_finalize(stmt);
            }
        } else {
            runError = err.message;
        }
        // An expected number of 0, or none at all, accepts any failure; otherwise the numbers must
        // match. SQLite failures carry -1, so they match only "error id -1".
        if (r.kind == u"error") {
            int expectedNumber = r.options.value(0).toInt();
            if (!errorNumber && runError.isEmpty())
                fail(QStringLiteral("expected error %1, got success: %2").arg(expectedNumber).arg(t ? t->sql : QString()));
            else if (expectedNumber && errorNumber != expectedNumber)
                fail(QStringLiteral("expected error %1, got %2: %3").arg(expectedNumber).arg(errorNumber).arg(runError));
            continue;
        }
        if (!runError.isEmpty()) {
            fail(runError);
            continue;
        }
        if (r.kind == u"query") {
            QStringList expected = r.expected;
            // `rowsort` sorts whole rendered lines as strings, so "10 | a" sorts before "9 | b".
            if (r.options.contains(QStringLiteral("rowsort"))) {
                std::sort(rows.begin(), rows.end());
                std::sort(expected.begin(), expected.end());
            }
            if (rows != expected)
                fail(QStringLiteral("\n  sql: %1\n  expected:\n    %2\n  got:\n    %3")
                         .arg(t->sql, expected.join(QStringLiteral("\n    ")), rows.join(QStringLiteral("\n    "))));
        } else if (r.kind != u"statement") {
            fail(QStringLiteral("unknown record kind ") + r.kind);
        }
    }
    // `cases` counts every record read, including duplicates and failed records.
    return result;
}

} // namespace fotest
