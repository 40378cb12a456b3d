// Every statement of the dialect corpus whose tables the reference structures hold is prepared
// against databases built from those structures.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace daotest {

namespace {

// One statement of the corpus: its id, the tables it needs, whether it is marked out of scope, and
// its text.
struct Entry {
    QString id;
    QStringList tables;
    bool outOfScope = false;
    QString sql;
};

// A file that cannot be opened gives no entries, and the test then skips.
std::vector<Entry> readCorpus(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<Entry> out;
    Entry cur;
    // Keeps the current entry only when it has both an id and some text, then starts a blank one.
    auto flush = [&] {
        if (!cur.id.isEmpty() && !cur.sql.trimmed().isEmpty())
            out.push_back(cur);
        cur = Entry{};
    };
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith("-- id:")) {
            flush();
            // mid(6) skips "-- id:" and mid(10) skips "-- tables:", their lengths. Tables may be
            // separated by blanks, commas or both.
            cur.id = line.mid(6).trimmed();
        } else if (line.startsWith("-- tables:")) {
            cur.tables = line.mid(10).split(QRegularExpression("[ ,]+"), Qt::SkipEmptyParts);
        } else if (line.startsWith("-- out-of-scope")) {
            cur.outOfScope = true;
        } else if (line.startsWith("--")) {
            continue;
        } else if (line.trimmed().isEmpty()) {
            // A blank line ends an entry only once text has begun. Text after that blank without a
            // new id is dropped, since flush clears the id.
            if (!cur.sql.trimmed().isEmpty())
                flush();
        } else if (!cur.id.isEmpty()) {
            cur.sql += line + '\n';
        }
    }
    // The last entry may not be followed by a blank line.
    flush();
    return out;
}

} // namespace

TEST(CorpusTest, StatementsPrepareAgainstTheReferenceStructures)
{
    const QString corpus = QStringLiteral(FO_SOURCE_DIR "/tests/platform/dao/jet/data/corpus.sql");
    const std::vector<Entry> entries = readCorpus(corpus);
    if (entries.empty())
        GTEST_SKIP() << "no corpus";
    QTemporaryDir dir;
    Workspace ws;
    const QDir structures(QStringLiteral(FO_SOURCE_DIR "/data/structure"));
    std::vector<std::shared_ptr<Database>> databases;
    for (const QString& file : structures.entryList({"*.struct"}, QDir::Files)) {
        const QString name = file.section('.', 0, 0);
        QStringList files{structures.filePath(file)};
        for (const QString& fragment : QDir(structures.filePath("fragments")).entryList({name + "-*.struct"}, QDir::Files))
            files << structures.filePath("fragments/" + fragment);
        QString error;
        auto s = StructureReader::readFiles(files, &error);
        ASSERT_TRUE(s) << error.toStdString();
        databases.push_back(StructureBuilder::create(ws, dir.filePath(name + ".mdb"), *s));
    }
    int prepared = 0;
    QStringList failures;
    for (const Entry& e : entries) {
        if (e.outOfScope || e.tables.isEmpty())
            continue;
        std::shared_ptr<Database> home;
        // Every database is tried, and the last one holding all the named tables is kept.
        for (const auto& db : databases) {
            bool all = true;
            for (const QString& t : e.tables)
                all = all && db->tableExists(t);
            if (all)
                home = db;
        }
        if (!home)
            continue; // tables of a linked application's database
        try {
            // prepareDialect turns the statement into SQL. An empty result is counted without
            // being prepared.
            const QString sql = home->prepareDialect(e.sql);
            if (!sql.isEmpty())
                home->connection().prepare(sql, LockContext::Write);
            ++prepared;
        } catch (const fo::vb::RuntimeError& err) {
            // Declared parameters are the caller's to supply; an undeclared name is a field the
            // structures lack.
            if (err.number() == fo::dao::err::TooFewParameters && e.sql.trimmed().startsWith("PARAMETERS", Qt::CaseInsensitive)) {
                ++prepared;
                continue;
            }
            failures << e.id + ": " + err.description();
        }
    }
    // The count goes into gtest's report, so a run shows how many statements were checked.
    RecordProperty("prepared", prepared);
    EXPECT_GT(prepared, 0);
    // All failures are joined into one message, and an empty string means there were none.
    EXPECT_EQ(failures.join('\n'), QString());
}

} // namespace daotest
