// The accounting transfer on many payments: the preparation, the writing of the file beside `dd`
// writing the same bytes, and the whole run with its marks.
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "transfer/EntryPreparation.h"
#include "transfer/TransferFiles.h"
#include "transfer/TransferWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <unistd.h>

using namespace fo::transfer;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

struct Company {
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    QString folder;

    explicit Company(int payments)
    {
        folder = dir.path() + QLatin1Char('/');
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
        static const char* modes[] = { "V", "B", "C", "E", "P" };
        for (int i = 0; i < payments; ++i) {
            rs->AddNew();
            rs->setValue(QStringLiteral("TypeTiers"), Variant(i % 7 == 0 ? "F" : "C"));
            rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("T%1").arg(i % 500)));
            rs->setValue(QStringLiteral("ModeP"), Variant(modes[i % 5]));
            rs->setValue(QStringLiteral("Journal"), Variant(i % 5 == 3 ? "CA" : "BQ"));
            rs->setValue(QStringLiteral("MontantDev"), Variant(Currency::fromUnits(100 + i % 900)));
            rs->setValue(QStringLiteral("montantpointe"), Variant(Currency::fromUnits(100 + i % 900)));
            rs->setValue(QStringLiteral("DateR"), Variant(fo::vb::DateSerial(2026, 1 + i % 12, 1 + i % 28)));
            rs->setValue(QStringLiteral("DateE"), Variant(fo::vb::DateSerial(2026, 1 + i % 12, 1 + i % 28)));
            rs->setValue(QStringLiteral("Refdoc"), Variant(QStringLiteral("FA%1").arg(i)));
            rs->setValue(QStringLiteral("Libelle"), Variant("Règlement"));
            rs->setValue(QStringLiteral("CodeDevise"), Variant("E"));
            rs->Update();
            links->AddNew();
            links->setValue(QStringLiteral("NumRgl"), Variant(qint32(i + 1)));
            links->setValue(QStringLiteral("NumEch"), Variant(qint32(i + 1)));
            links->setValue(QStringLiteral("MontantRgl"), Variant(Currency::fromUnits(100 + i % 900)));
            links->setValue(QStringLiteral("MontantECh"), Variant(Currency::fromUnits(100 + i % 900)));
            links->Update();
        }
        ws.CommitTrans();
    }

    TransferEnvironment environment()
    {
        TransferEnvironment env;
        env.database = db;
        env.findThirdParty = [](const QString&, const QString& type, const QString& code, const QString&) {
            return ThirdPartyFound { true, (type == QLatin1String("F") ? QStringLiteral("401") : QStringLiteral("411"))
                    + code.mid(1).rightJustified(6, QLatin1Char('0')),
                QStringLiteral("Tiers ") + code, code };
        };
        env.findJournal = [](const QString& code) {
            return JournalFound { true, code == QLatin1String("CA") ? QStringLiteral("530000000") : QStringLiteral("512000000"),
                code, false };
        };
        env.companyFolder = folder;
        return env;
    }
};

TransferCriteria wholeYear()
{
    TransferCriteria c;
    c.dateFrom = Variant(fo::vb::DateSerial(2026, 1, 1));
    c.dateTo = Variant(fo::vb::DateSerial(2026, 12, 31));
    return c;
}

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
    Company& c = company(int(state.range(0)));
    const TransferEnvironment env = c.environment();
    const TransferParameters p = ReadTransferParameters(env);
    for (auto _ : state) {
        PreparationResult r = PrepareAccountingEntries(env, p, wholeYear());
        benchmark::DoNotOptimize(r.lines.data());
        state.counters["lines"] = double(r.lines.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Prepare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

// The file of prepared entries: the records built and written, then flushed to the medium as the
// transfer does before it puts its files in place.
void BM_WriteDatFile(benchmark::State& state)
{
    Company& c = company(int(state.range(0)));
    const TransferEnvironment env = c.environment();
    EntryLines lines = PrepareAccountingEntries(env, ReadTransferParameters(env), wholeYear()).lines;
    SortJournalDatePiece(lines);
    const QString path = c.folder + QStringLiteral("bench.dat");
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        StreamDatFiles(lines, false, [&](const QString&) -> QIODevice* { return &out; }, [](const WrittenRecord&) {});
        out.flush();
        if (::fsync(out.handle()) != 0)
            state.SkipWithError("fsync failed");
        bytes = out.size();
        out.close();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteDatFile)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// dd copying the bytes BM_WriteDatFile wrote and flushing them (conv=fsync), like with like: the
// figure the writer is held to.
void BM_DdSameBytes(benchmark::State& state)
{
    Company& c = company(int(state.range(0)));
    const QString source = c.folder + QStringLiteral("bench.dat");
    if (!QFile::exists(source)) {
        state.SkipWithError("run BM_WriteDatFile first");
        return;
    }
    for (auto _ : state) {
        QProcess dd;
        dd.start(QStringLiteral("dd"), { QStringLiteral("if=") + source, QStringLiteral("of=") + c.folder + QStringLiteral("dd.dat"),
                                           QStringLiteral("bs=1M"), QStringLiteral("conv=fsync"), QStringLiteral("status=none") });
        dd.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}
BENCHMARK(BM_DdSameBytes)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run: preparation, files and marks, on a fresh company each time.
void BM_WholeTransfer(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Company c(int(state.range(0)));
        const TransferEnvironment env = c.environment();
        state.ResumeTiming();
        const TransferParameters p = ReadTransferParameters(env);
        const PreparationResult r = PrepareAccountingEntries(env, p, wholeYear());
        const TransferOutcome o = WriteTransferFiles(env, p, r, true);
        if (o.error != 0)
            state.SkipWithError(o.text.toStdString().c_str());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WholeTransfer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
