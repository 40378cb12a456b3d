// The database layer's hot paths beside the same work done directly through SQLite.
#include "platform/dao/Database.h"
#include "platform/dao/DialectSchema.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetSqlFunctions.h"

#include "BenchMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <sqlite3.h>

using namespace fo::dao;
using fo::vb::Variant;

namespace {

// FO_BENCH_ROWS makes the table smaller, for a run under callgrind.
const int kRows = qEnvironmentVariableIsSet("FO_BENCH_ROWS") ? qEnvironmentVariableIntValue("FO_BENCH_ROWS") : 1000000;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Workspace> ws;
    std::shared_ptr<Database> db;
    sqlite3* direct = nullptr;

    Fixture()
    {
        const QString path = dir.filePath("Vestrel.mdb");
        auto s = StructureReader::readFile(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../data/structure/Vestrel.struct");
        ws = std::make_unique<Workspace>();
        {
            Structure only = *s;
            only.relations.clear();
            std::erase_if(only.tables, [](const TableDef& t) { return t.Name != "Echeance"; });
            db = StructureBuilder::create(*ws, path, only);
        }
        ws->BeginTrans();
        auto rs = db->OpenRecordset("Echeance", dbOpenTable);
        std::mt19937 rng(7);
        for (int i = 0; i < kRows; ++i) {
            rs->AddNew();
            rs->setValue("TypeTiers", Variant(i % 3 ? "C" : "F"));
            rs->setValue("Code", Variant(QStringLiteral("T%1").arg(rng() % 5000)));
            rs->setValue("provFic", Variant("F"));
            rs->setValue("NumGest", Variant(QStringLiteral("G%1").arg(i / 4)));
            rs->setValue("Numero", Variant(int16_t(i % 4 + 1)));
            rs->setValue("MontantDev", Variant(fo::vb::Currency::fromRaw(int64_t(rng() % 10000000))));
            rs->Update();
        }
        ws->CommitTrans();
        sqlite3_open_v2(QFile::encodeName(path).constData(), &direct, SQLITE_OPEN_READWRITE, nullptr);
        fo::jet::JetSqlFunctions::registerAll(direct);
    }
    ~Fixture() { sqlite3_close_v2(direct); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Seek_Dao(benchmark::State& state)
{
    auto rs = fixture().db->OpenRecordset("Echeance", dbOpenTable);
    rs->setIndex("Typecode");
    std::mt19937 rng(1);
    for (auto _ : state) {
        rs->Seek("=", QStringLiteral("C"), QStringLiteral("T%1").arg(rng() % 5000));
        if (!rs->NoMatch())
            benchmark::DoNotOptimize(rs->value("MontantDev"));
    }
}

void BM_Seek_Direct(benchmark::State& state)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(fixture().direct,
                       "SELECT rowid, * FROM Echeance WHERE TypeTiers = ?1 AND Code = ?2 ORDER BY TypeTiers, Code, rowid LIMIT 1",
                       -1, &s, nullptr);
    std::mt19937 rng(1);
    for (auto _ : state) {
        const QByteArray code = QStringLiteral("T%1").arg(rng() % 5000).toUtf8();
        sqlite3_bind_text(s, 1, "C", 1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) {
            // Read the row the way the recordset does: every column.
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(s, c));
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// The first fifty rows of a dynaset, every field read. The sorted query orders a third of the
// table by hand (a sort SQLite does the same on both sides); the indexed one walks an index, so
// its figure is the layer's own cost.
const char* const kSortedQuery = "SELECT * FROM Echeance WHERE TypeTiers = 'F' ORDER BY NumEch";
const char* const kIndexedQuery = "SELECT * FROM Echeance WHERE TypeTiers = 'F' ORDER BY TypeTiers, provFic, NumGest, Numero";

void dynasetDao(benchmark::State& state, const char* query)
{
    for (auto _ : state) {
        auto rs = fixture().db->OpenRecordset(QString::fromUtf8(query), dbOpenDynaset);
        for (int i = 0; i < 50 && !rs->isEOF(); ++i) {
            for (int c = 0; c < int(rs->Fields().size()); ++c)
                benchmark::DoNotOptimize(rs->value(c));
            if (i < 49)
                rs->MoveNext();
        }
    }
}

bool sortsRows(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).constData(), -1, &s, nullptr);
    bool sorts = false;
    while (sqlite3_step(s) == SQLITE_ROW)
        sorts = sorts || QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))).contains("TEMP B-TREE");
    sqlite3_finalize(s);
    return sorts;
}

void dynasetDirect(benchmark::State& state, const char* query, bool mustWalkIndex)
{
    const QByteArray plain = QByteArray(query).replace("SELECT *", "SELECT rowid, *");
    const bool sorts = sortsRows(fixture().direct, plain);
    if (mustWalkIndex && sorts) {
        state.SkipWithError("the indexed query sorts");
        return;
    }
    state.SetLabel(sorts ? "sorts its rows" : "walks an index");
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(fixture().direct, plain.constData(), -1, &s, nullptr);
        for (int i = 0; i < 50 && sqlite3_step(s) == SQLITE_ROW; ++i)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(s, c));
        sqlite3_finalize(s);
    }
}

void BM_Dynaset50_Dao(benchmark::State& state) { dynasetDao(state, kSortedQuery); }
void BM_Dynaset50_Direct(benchmark::State& state) { dynasetDirect(state, kSortedQuery, false); }
void BM_Dynaset50Indexed_Dao(benchmark::State& state) { dynasetDao(state, kIndexedQuery); }
void BM_Dynaset50Indexed_Direct(benchmark::State& state) { dynasetDirect(state, kIndexedQuery, true); }

// A snapshot of a thousand rows read to its end: the layer reads it in batches, running the
// statement again for each (no read lock held between moves), and knows the rows read by the
// due date's key where the statement carries it, by their values where not.
const char* const kCopyByKey = "SELECT NumEch, Code, MontantDev FROM Echeance WHERE NumEch <= 1000 ORDER BY Code";
const char* const kCopyByValues = "SELECT Code, MontantDev FROM Echeance WHERE NumEch <= 1000 ORDER BY Code";

void copyDao(benchmark::State& state, const char* query)
{
    for (auto _ : state) {
        auto rs = fixture().db->OpenRecordset(QString::fromUtf8(query), dbOpenSnapshot);
        int rows = 0;
        for (; !rs->isEOF(); rs->MoveNext(), ++rows)
            for (int c = 0; c < int(rs->Fields().size()); ++c)
                benchmark::DoNotOptimize(rs->value(c));
        if (rows != 1000)
            state.SkipWithError("not a thousand rows");
    }
}

void copyDirect(benchmark::State& state, const char* query)
{
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(fixture().direct, query, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(s, c));
        sqlite3_finalize(s);
    }
}

void BM_Snapshot1000ByKey_Dao(benchmark::State& state) { copyDao(state, kCopyByKey); }
void BM_Snapshot1000ByKey_Direct(benchmark::State& state) { copyDirect(state, kCopyByKey); }
void BM_Snapshot1000ByValues_Dao(benchmark::State& state) { copyDao(state, kCopyByValues); }
void BM_Snapshot1000ByValues_Direct(benchmark::State& state) { copyDirect(state, kCopyByValues); }

void BM_CachedTranslation(benchmark::State& state)
{
    const QString sql = QStringLiteral("SELECT Echeance.* From Echeance WHERE Echeance.typetiers =  'C' AND "
                                       "(echeance.montantDev + Echeance.MontantInteret -Echeance.montantRgldev)  <> 0 "
                                       "AND Echeance.Code='T12' ORDER BY REFDOC,DATEE");
    fixture().db->prepareDialect(sql);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().db->prepareDialect(sql));
}

// Both sides insert into the same table (made by the layer, with its row-version column), in
// one transaction, through a connection opened the same way; making the file is not timed.
const int kInserted = fo_bench::sized(100000);

std::shared_ptr<Database> createLien(Workspace& ws, const QString& path)
{
    auto db = ws.CreateDatabase(path);
    TableDef t;
    t.Name = "Lien";
    t.Fields = {Field("NumRgl", dbLong), Field("NumEch", dbLong), Field("MontantRgl", dbCurrency), Field("MontantECh", dbCurrency)};
    db->appendTableDef(t);
    return db;
}

void insertDao(Workspace& ws, Database& db)
{
    ws.BeginTrans();
    auto rs = db.OpenRecordset("Lien", dbOpenTable);
    for (int i = 0; i < kInserted; ++i) {
        rs->AddNew();
        rs->setValue(0, Variant(int32_t(i)));
        rs->setValue(1, Variant(int32_t(i * 2)));
        rs->setValue(2, Variant(fo::vb::Currency::fromRaw(i * 100)));
        rs->setValue(3, Variant(fo::vb::Currency::fromRaw(i * 100)));
        rs->Update();
    }
    ws.CommitTrans();
}

void insertDirect(sqlite3* db)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (?, ?, ?, ?)", -1, &s, nullptr);
    for (int i = 0; i < kInserted; ++i) {
        sqlite3_bind_int(s, 1, i);
        sqlite3_bind_int(s, 2, i * 2);
        sqlite3_bind_double(s, 3, i / 100.0);
        sqlite3_bind_double(s, 4, i / 100.0);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The direct side's file, made by the layer as the other side's, then opened by SQLite alone.
sqlite3* openDirect(const QString& path)
{
    {
        Workspace ws;
        createLien(ws, path);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return db;
}

// The process's first pass pays for what any later one finds ready (SQLite's code and the heap
// paged in, the library's symbols bound): untimed, one pass of each side before either is timed,
// so that neither side's figure carries it, whichever runs first.
void warmUpInserts()
{
    static const bool done = [] {
        // One side's pass would change the other's heap: glibc sets its threshold for mapped
        // blocks by the largest one freed and trims the heap's top by it, so what one side freed
        // decides how many pages the other faults in at each pass. Fixed before either runs.
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_TOP_PAD, 32 << 20);
        {
            QTemporaryDir dir;
            Workspace ws;
            auto db = createLien(ws, dir.filePath("Bench.mdb"));
            insertDao(ws, *db);
        }
        QTemporaryDir dir;
        sqlite3* db = openDirect(dir.filePath("Bench.mdb"));
        insertDirect(db);
        sqlite3_close_v2(db);
        return true;
    }();
    (void)done;
}

void BM_Insert100k_Dao(benchmark::State& state)
{
    warmUpInserts();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QTemporaryDir dir;
            Workspace ws;
            auto db = createLien(ws, dir.filePath("Bench.mdb"));
            state.ResumeTiming();
            insertDao(ws, *db);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_Insert100k_Direct(benchmark::State& state)
{
    warmUpInserts();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QTemporaryDir dir;
            sqlite3* db = openDirect(dir.filePath("Bench.mdb"));
            state.ResumeTiming();
            insertDirect(db);
            state.PauseTiming();
            sqlite3_close_v2(db);
        }
        state.ResumeTiming();
    }
}

// The direct loop through the layer's own connection, inside its transaction (the file attached,
// its file layer, savepoint and write hook, its heap): what the layer's conditions cost SQLite
// alone, apart from the layer's code.
void BM_Insert100k_DirectOnLayerConnection(benchmark::State& state)
{
    warmUpInserts();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QTemporaryDir dir;
            Workspace ws;
            auto db = createLien(ws, dir.filePath("Bench.mdb"));
            sqlite3* h = db->connection().handle();
            const QByteArray insert = "INSERT INTO " + db->schema().toUtf8() + ".Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (?, ?, ?, ?)";
            state.ResumeTiming();
            ws.BeginTrans();
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(h, insert.constData(), -1, &s, nullptr);
            for (int i = 0; i < kInserted; ++i) {
                sqlite3_bind_int(s, 1, i);
                sqlite3_bind_int(s, 2, i * 2);
                sqlite3_bind_double(s, 3, i / 100.0);
                sqlite3_bind_double(s, 4, i / 100.0);
                sqlite3_step(s);
                sqlite3_reset(s);
            }
            sqlite3_finalize(s);
            ws.CommitTrans();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Seek_Dao);
BENCHMARK(BM_Seek_Direct);
BENCHMARK(BM_Dynaset50_Dao);
BENCHMARK(BM_Dynaset50_Direct);
BENCHMARK(BM_Dynaset50Indexed_Dao);
BENCHMARK(BM_Dynaset50Indexed_Direct);
BENCHMARK(BM_Snapshot1000ByKey_Dao);
BENCHMARK(BM_Snapshot1000ByKey_Direct);
BENCHMARK(BM_Snapshot1000ByValues_Dao);
BENCHMARK(BM_Snapshot1000ByValues_Direct);
BENCHMARK(BM_CachedTranslation);
BENCHMARK(BM_Insert100k_Dao)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert100k_Direct)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert100k_DirectOnLayerConnection)->Unit(benchmark::kMillisecond)->Iterations(3);
int main(int argc, char** argv)
{
    return fo_bench::run(argc, argv, [] { fixture(); });
}
