// A bank file of 100,000 bills written through the remittance's layout and output, beside the
// same bytes written by this process and flushed, file and folder, as the remittance does.
#include "remittance/BankFileLayouts.h"
#include "remittance/BankFileOutput.h"

#include "platform/vb/DateTime.h"

#include "BenchMain.h"
#include "SameBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace fo::remittance;

namespace {

const int kBills = fo_bench::sized(100000);

BankFileParameters parameters()
{
    BankFileParameters p;
    p.modeP = QStringLiteral("L");
    p.typeRem = QStringLiteral("E");
    p.remittanceDate = fo::vb::DateSerial(2026, 3, 13);
    p.currency = QStringLiteral("E");
    p.bankCode = QStringLiteral("30004");
    p.branchCode = QStringLiteral("00123");
    p.account = QStringLiteral("12345678901");
    p.issuer = QStringLiteral("123456");
    p.domiciliation = QStringLiteral("BNP Paris Opéra");
    p.companyName = QStringLiteral("Bâtiments Martin & Fils");
    return p;
}

const std::vector<RemittanceLine>& bills()
{
    static const std::vector<RemittanceLine> lines = [] {
        std::vector<RemittanceLine> v;
        v.reserve(kBills);
        for (int i = 0; i < kBills; ++i) {
            RemittanceLine l;
            l.numRgl = i + 1;
            l.ref = QString::number(i);
            l.nom = QStringLiteral("Société Générale %1").arg(i);
            l.domi = QStringLiteral("Crédit Agricole");
            l.acp = QStringLiteral("O");
            l.rib = QStringLiteral("30002004500000123456731");
            l.amount = fo::vb::Currency::fromRaw(int64_t(i) * 1234 + 10000);
            l.dateE = fo::vb::DateSerial(2026, 4, 30);
            l.dateR = fo::vb::DateSerial(2026, 3, 1);
            l.refDoc = QStringLiteral("FA%1").arg(i);
            v.push_back(l);
        }
        return v;
    }();
    return lines;
}

// The writer's whole file as it puts it in place.
bool writeLcrFile(const QString& path, const QString& temporary)
{
    QFile::remove(path); // the name is given only to a file that does not hold it yet
    auto layout = MakeBankFileLayout(BankFileKind::CfonbBills, parameters());
    BankFileOutput out(path, temporary);
    out.open();
    layout->appendHeader(out.pending());
    for (const RemittanceLine& l : bills()) {
        layout->appendDetail(l, out.pending());
        out.written();
    }
    layout->appendTotal(out.pending());
    return out.finish() && out.place();
}

// The bytes the writer puts in the file, made once before any clock starts.
const QByteArray& lcrBytes()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LCR.BNQ"));
        QByteArray all;
        if (writeLcrFile(path, dir.filePath(QStringLiteral("LCR.BNQ.XXXXXX")))) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                all = f.readAll();
        }
        return all;
    }();
    return bytes;
}

void BM_WriteLcrFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCR.BNQ"));
    for (auto _ : state)
        if (!writeLcrFile(path, dir.filePath(QStringLiteral("LCR.BNQ.XXXXXX"))))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(state.iterations() * lcrBytes().size());
}
BENCHMARK(BM_WriteLcrFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes in one write, flushed, named and the folder flushed: the figure the writer is
// held to.
void BM_SameBytesFlushed(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCR.BNQ"));
    for (auto _ : state)
        if (!fo_bench::writeSameBytes(path, lcrBytes(), true))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(state.iterations() * lcrBytes().size());
}
BENCHMARK(BM_SameBytesFlushed)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both alternated in one benchmark: the ratio the goal is set on.
void BM_WriterAgainstSameBytes(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCR.BNQ"));
    const QString reference = dir.filePath(QStringLiteral("REF.BNQ"));
    fo_bench::alternate(
        state, [&] { return writeLcrFile(path, dir.filePath(QStringLiteral("LCR.BNQ.XXXXXX"))); },
        [&] { return fo_bench::writeSameBytes(reference, lcrBytes(), true); });
}
BENCHMARK(BM_WriterAgainstSameBytes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The records alone, formatted into memory a megabyte at a time as the output gathers them: the
// writer's CPU without the file.
void BM_FormatLcrRecords(benchmark::State& state)
{
    QByteArray out;
    out.reserve((1 << 20) + 256);
    for (auto _ : state) {
        auto layout = MakeBankFileLayout(BankFileKind::CfonbBills, parameters());
        layout->appendHeader(out);
        for (const RemittanceLine& l : bills()) {
            layout->appendDetail(l, out);
            if (out.size() >= (1 << 20))
                out.truncate(0);
        }
        layout->appendTotal(out);
        benchmark::DoNotOptimize(out.data());
        out.truncate(0);
    }
}
BENCHMARK(BM_FormatLcrRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return fo_bench::run(argc, argv, [] {
        if (lcrBytes().isEmpty())
            std::fprintf(stderr, "the bank file could not be written\n");
    });
}
