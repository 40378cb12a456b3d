// Every SQL text the program builds translates; those on fixture tables also prepare in SQLite.
#include "platform/dao/jet/JetSqlTranslator.h"

#include "TestSchema.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fo::jet;

namespace {

// One statement of corpus.sql with its header fields: line is the 1-based line of its "-- id:"
// header, used in the trace, and a non-empty outOfScope means the statement is expected to fail
// translation.
struct CorpusEntry {
    QString id;
    QStringList tables;
    QString outOfScope;
    QString sql;
    int line = 0;
};

// Parses corpus.sql line by line: an "-- id:" header starts a new entry, "-- tables:" and "--
// out-of-scope:" fill it, and non-blank lines after an id become its SQL. An unreadable file gives
// an empty vector, which the size check in the test then fails.
std::vector<CorpusEntry> readCorpus()
{
    std::vector<CorpusEntry> entries;
    QFile f(QStringLiteral(FO_TEST_DATA_DIR "/corpus.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    CorpusEntry current;
    QStringList sql;
    // Pushes the entry only if it has an id, so text before the first header is dropped. It then
    // resets both the entry and the collected lines.
    auto flush = [&] {
        if (!current.id.isEmpty()) {
            current.sql = sql.join(u'\n').trimmed();
            entries.push_back(current);
        }
        current = CorpusEntry();
        sql.clear();
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        // Dropping a trailing CR makes a CRLF file read like an LF one.
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (l.startsWith(QLatin1StringView("-- id:"))) {
            flush();
            // mid(6) skips the six characters of "-- id:". The 10 and 16 below do the same for
            // their own prefixes.
            current.id = l.mid(6).trimmed();
            current.line = i + 1;
        } else if (l.startsWith(QLatin1StringView("-- tables:"))) {
            for (const QString& t : l.mid(10).split(u',', Qt::SkipEmptyParts))
                current.tables << t.trimmed();
        } else if (l.startsWith(QLatin1StringView("-- out-of-scope:"))) {
            current.outOfScope = l.mid(16).trimmed();
        } else if (l.startsWith(QLatin1StringView("--"))) {
            // This generic comment test must stay after the three header tests, or every header
            // would be skipped as a plain comment.
            continue;
        } else if (!current.id.isEmpty() && !l.trimmed().isEmpty()) {
            sql << l;
        }
    }
    // The last entry has no following header to flush it.
    flush();
    return entries;
}

} // namespace

TEST(JetCorpus, EveryStatementTranslates)
{
    const auto entries = readCorpus();
    ASSERT_GT(entries.size(), 100u);
    fotest::TestSchema schema;
    sqlite3* db = fotest::openFixture(schema);
    QSet<QString> ids;
    int prepared = 0;
    for (const CorpusEntry& e : entries) {
        SCOPED_TRACE(QStringLiteral("corpus.sql:%1 %2").arg(e.line).arg(e.id).toStdString());
        EXPECT_FALSE(ids.contains(e.id)) << "duplicate id";
        ids.insert(e.id);
        EXPECT_FALSE(e.tables.isEmpty());
        EXPECT_FALSE(e.sql.isEmpty());
        JetSqlError err;
        // The first translation has no schema, so every in-scope entry must translate untyped.
        auto t = JetSqlTranslator::translateOnce(e.sql, nullptr, &err);
        if (!e.outOfScope.isEmpty()) {
            EXPECT_FALSE(t) << "marked out of scope but translates: " << e.outOfScope.toStdString();
            continue;
        }
        ASSERT_TRUE(t) << err.message.toStdString() << "\n" << e.sql.toStdString();

        // Only statements whose listed tables all exist in the fixture, and that are not DDL, are
        // prepared in SQLite.
        bool onFixture = std::all_of(e.tables.begin(), e.tables.end(), [&](const QString& table) { return schema.tableExists(table); });
        if (!onFixture || t->kind == JetTranslation::Kind::Ddl)
            continue;
        // Typed by the fixture's schema, the text must be one SQLite accepts.
        auto typed = JetSqlTranslator::translateOnce(e.sql, &schema, &err);
        ASSERT_TRUE(typed) << err.message.toStdString();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        QByteArray utf8 = typed->sql.toUtf8();
        int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, &tail);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db) << "\n" << utf8.constData();
        // tail points just past the first statement. Nothing but white space may follow it, so the
        // translation must be exactly one statement.
        EXPECT_TRUE(tail == nullptr || QByteArray(tail).trimmed().isEmpty());
        sqlite3_finalize(st);
        ++prepared;
    }
    // Keeps the SQLite check from passing with hardly any statement prepared.
    EXPECT_GT(prepared, 50);
    sqlite3_close(db);
}
