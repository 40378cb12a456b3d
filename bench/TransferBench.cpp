// The accounting transfer on many payments: the preparation, the writing of the file beside the
// same bytes written by this process and flushed, and the whole run with its marks.
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "transfer/EntryPreparation.h"
#include "transfer/TransferFiles.h"
#include "transfer/TransferWriter.h"

#include "BenchMain.h"
#include "SameBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <unistd.h>

using namespace fo::transfer;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// Builds a company file with five tables, in which each payment gets one Lien row. It is made once
// per payment count through company(), or fresh in BM_WholeTransfer.
struct Company {
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    QString folder;

    explicit Company(int payments)
    {
        // The folder ends with a slash, so file names are appended directly.
        folder = dir.path() + QLatin1Char('/');
        // The structure is found from this source file's own folder; only the base and business
        // files are read, and s is dereferenced.
        const QString root = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../data/structure/");
        auto s = fo::dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" });
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien", "Journaux", "Remise" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        db = fo::dao::StructureBuilder::create(ws, folder + QStringLiteral("Vestrel.mdb"), lean);
        ws.BeginTrans();
        auto rs = db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        auto links = db->OpenRecordset(QStringLiteral("Lien"), fo::dao::dbOpenTable);
        // Modes and journals cycle together: i % 5 == 3 always picks mode E and journal CA. Every
        // seventh payment, from i = 0, is of type F; codes run from T0 to T499.
        static const char* modes[] = { "V", "B", "C", "E", "P" };
        for (int i = 0; i < payments; ++i) {
            rs->AddNew();
            rs->setValue(QStringLiteral("TypeTiers"), Variant(i % 7 == 0 ? "F" : "C"));
            rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("T%1").arg(i % 500)));
            rs->setValue(QStringLiteral("ModeP"), Variant(modes[i % 5]));
            rs->setValue(QStringLiteral("Journal"), Variant(i % 5 == 3 ? "CA" : "BQ"));
            // The same unit count, from 100 to 999, goes into MontantDev, montantpointe and both
            // Lien amounts.
            rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromUnits(100 + i % 900)));
            rs->setValue(QStringLiteral("montantpointe"), Variant(Currency::fromUnits(100 + i % 900)));
            // Months 1 to 12 and days 1 to 28, all in 2026, for example i = 13 gives 14 February,
            // so every payment falls inside wholeYear().
            rs->setValue(QStringLiteral("DateR"), Variant(fo::vb::DateSerial(2026, 1 + i % 12, 1 + i % 28)));
            rs->setValue(QStringLiteral("DateE"), Variant(fo::vb::DateSerial(2026, 1 + i % 12, 1 + i % 28)));
            rs->setValue(QStringLiteral("Refdoc"), Variant(QStringLiteral("FA%1").arg(i)));
            rs->setValue(QStringLiteral("Libelle"), Variant("Règlement"));
            rs->setValue(QStringLiteral("CodeDevise"), Variant("E"));
            rs->Update();
            links->AddNew();
            // Link i carries i + 1 as both NumRgl and NumEch.
            links->setValue(QStringLiteral("NumRgl"), Variant(qint32(i + 1)));
            links->setValue(QStringLiteral("NumEch"), Variant(qint32(i + 1)));
            links->setValue(QStringLiteral("MontantRgl"), Variant(Currency::fromUnits(100 + i % 900)));
            links->setValue(QStringLiteral("MontantECh"), Variant(Currency::fromUnits(100 + i % 900)));
            links->Update();
        }
        // A single commit for every payment and link.
        ws.CommitTrans();
    }

    TransferEnvironment environment()
    {
        TransferEnvironment env;
        env.database = db;
        // Always found. The account is 401 for type F and 411 otherwise, followed by the code
        // without its first character padded to six digits, for example F/T42 gives 401000042.
        env.findThirdParty = [](const QString&, const QString& type, const QString& code, const QString&) {
            return ThirdPartyFound { true, (type == QLatin1String("F") ? QStringLiteral("401") : QStringLiteral("411"))
                    + code.mid(1).rightJustified(6, QLatin1Char('0')),
                QStringLiteral("Tiers ") + code, code };
        };
        // Always found: CA maps to 530000000, and any other code to 512000000.
        env.findJournal = [](const QString& code) {
            return JournalFound { true, code == QLatin1String("CA") ? QStringLiteral("530000000") : QStringLiteral("512000000"),
                code, false };
        };
        env.companyFolder = folder;
        return env;
    }
};

// From 1 January to 31 December 2026, which covers every date the company is given.
TransferCriteria wholeYear()
{
    TransferCriteria c;
    c.dateFrom = Variant(fo::vb::DateSerial(2026, 1, 1));
    c.dateTo = Variant(fo::vb::DateSerial(2026, 12, 31));
    return c;
}

// Caches one company per payment count until the program ends. operator[] inserts a null entry
// that is then filled, and the reference stays valid because map nodes do not move.
Company& company(int payments)
{
    static std::map<int, std::unique_ptr<Company>> companies;
    auto& c = companies[payments];
    if (!c)
        c = std::make_unique<Company>(payments);
    return *c;
}

void BM_Prepare(benchmark::State& state)
{
    Company& c = company(fo_bench::sized(state.range(0)));
    const TransferEnvironment env = c.environment();
    // Parameters are read once, outside the timed loop.
    const TransferParameters p = ReadTransferParameters(env);
    for (auto _ : state) {
        PreparationResult r = PrepareAccountingEntries(env, p, wholeYear());
        benchmark::DoNotOptimize(r.lines.data());
        // Overwritten each iteration; the value reported is the last one.
        state.counters["lines"] = double(r.lines.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Prepare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

// The prepared entries of a company, sorted as the files take them, made before any clock starts.
const EntryLines& preparedLines(int payments)
{
    // Lines are sorted before they are cached, so every write receives them in file order. Later
    // calls return the same cached entry.
    static std::map<int, EntryLines> made;
    auto found = made.find(payments);
    if (found == made.end()) {
        Company& c = company(payments);
        const TransferEnvironment env = c.environment();
        EntryLines lines = PrepareAccountingEntries(env, ReadTransferParameters(env), wholeYear()).lines;
        SortJournalDatePiece(lines);
        found = made.emplace(payments, std::move(lines)).first;
    }
    return found->second;
}

// The file of prepared entries: the records built and written, then flushed to the medium as the
// transfer does before it puts its files in place.
bool writeDatFile(const EntryLines& lines, const QString& path)
{
    // Truncate makes each write start from an empty file.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Every file name StreamDatFiles asks for goes to the same device, and the record callback
    // does nothing.
    StreamDatFiles(lines, false, [&](const QString&) -> QIODevice* { return &out; }, [](const WrittenRecord&) {});
    // fsync runs only after a successful flush, and either one failing returns false.
    return out.flush() && ::fsync(out.handle()) == 0;
}

// Writes the reference bytes once through writeDatFile, reads them back and removes the file. If
// writing or reading fails, an empty array is cached and returned on every later call.
const QByteArray& datBytes(int payments)
{
    static std::map<int, QByteArray> made;
    auto found = made.find(payments);
    if (found == made.end()) {
        const QString path = company(payments).folder + QStringLiteral("bytes.dat");
        QByteArray bytes;
        if (writeDatFile(preparedLines(payments), path)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        QFile::remove(path);
        found = made.emplace(payments, bytes).first;
    }
    return found->second;
}

void BM_WriteDatFile(benchmark::State& state)
{
    Company& c = company(fo_bench::sized(state.range(0)));
    const EntryLines& lines = preparedLines(fo_bench::sized(state.range(0)));
    const QString path = c.folder + QStringLiteral("bench.dat");
    for (auto _ : state)
        if (!writeDatFile(lines, path))
            state.SkipWithError("write failed");
    // Bytes are counted from the cached reference rather than from the file just written.
    state.SetBytesProcessed(state.iterations() * datBytes(fo_bench::sized(state.range(0))).size());
}
BENCHMARK(BM_WriteDatFile)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes in one write, flushed: the figure the writer is held to.
void BM_SameBytesFlushed(benchmark::State& state)
{
    const QByteArray& bytes = datBytes(fo_bench::sized(state.range(0)));
    const QString path = company(fo_bench::sized(state.range(0))).folder + QStringLiteral("same.dat");
    for (auto _ : state)
        if (!fo_bench::writeSameBytes(path, bytes, false))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SameBytesFlushed)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both alternated in one benchmark: the ratio the goal is set on.
void BM_WriterAgainstSameBytes(benchmark::State& state)
{
    // sized() is applied the same way as in main, so the cache keys match the ones main filled.
    const int payments = fo_bench::sized(state.range(0));
    const QString folder = company(payments).folder;
    fo_bench::alternate(
        state, [&] { return writeDatFile(preparedLines(payments), folder + QStringLiteral("bench.dat")); },
        [&] { return fo_bench::writeSameBytes(folder + QStringLiteral("same.dat"), datBytes(payments), false); });
}
BENCHMARK(BM_WriterAgainstSameBytes)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The whole run: preparation, files and marks, on a fresh company each time.
void BM_WholeTransfer(benchmark::State& state)
{
    // The company is built while timing is paused, but it is destroyed at the end of the loop
    // body, after ResumeTiming, so removing its folder is part of the measured time.
    for (auto _ : state) {
        state.PauseTiming();
        Company c(fo_bench::sized(state.range(0)));
        const TransferEnvironment env = c.environment();
        state.ResumeTiming();
        const TransferParameters p = ReadTransferParameters(env);
        const PreparationResult r = PrepareAccountingEntries(env, p, wholeYear());
        // A non-zero error skips the run with the outcome's text.
        const TransferOutcome o = WriteTransferFiles(env, p, r, true);
        if (o.error != 0)
            state.SkipWithError(o.text.toStdString().c_str());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WholeTransfer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    // Builds both companies and the reference bytes before any benchmark runs, with the same
    // sized() counts the benchmarks use, so their caches are already filled.
    return fo_bench::run(argc, argv, [] {
        for (int payments : { 10000, 100000 })
            company(fo_bench::sized(payments));
        datBytes(fo_bench::sized(100000));
    });
}
