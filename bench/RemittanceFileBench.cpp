// A bank file of 100,000 bills written through the remittance's layout and output, beside the
// same bytes copied to a file by dd.
#include "remittance/BankFileLayouts.h"
#include "remittance/BankFileOutput.h"

#include "platform/vb/DateTime.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace fo::remittance;

namespace {

constexpr int kBills = 100000;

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

void BM_WriteLcrFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCR.BNQ"));
    bills(); // the lines are made before the clock starts
    for (auto _ : state) {
        QFile::remove(path); // the name is given only to a file that does not hold it yet
        auto layout = MakeBankFileLayout(BankFileKind::CfonbBills, parameters());
        BankFileOutput out(path, dir.filePath(QStringLiteral("LCR.BNQ.XXXXXX")));
        out.open();
        layout->appendHeader(out.pending());
        for (const RemittanceLine& l : bills()) {
            layout->appendDetail(l, out.pending());
            out.written();
        }
        layout->appendTotal(out.pending());
        if (!out.finish() || !out.place())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * (kBills + 2) * 160);
}
BENCHMARK(BM_WriteLcrFile)->Unit(benchmark::kMillisecond);

// dd as it is, and with conv=fsync. The remittance flushes its file to the medium before it
// commits (BankFileOutput), as the second does: the goal is set against it.
void BM_DdSameBytes(benchmark::State& state)
{
    const bool sync = state.range(0) != 0;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bnq"));
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray((kBills + 2) * 160, 'x'));
    }
    const QString target = dir.filePath(QStringLiteral("LCR.BNQ"));
    for (auto _ : state) {
        QStringList args { QStringLiteral("if=") + source, QStringLiteral("of=") + target, QStringLiteral("bs=1M"),
            QStringLiteral("status=none") };
        if (sync)
            args << QStringLiteral("conv=fsync");
        QProcess dd;
        dd.start(QStringLiteral("dd"), args);
        dd.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * (kBills + 2) * 160);
}
BENCHMARK(BM_DdSameBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
