// Stations as real processes remitting overlapping selections at once: distinct numbers, every
// payment in one file only, and the files agree with the stamps.
#include "RemittanceFixture.h"
#include "remittance/RemittanceRun.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <cstdio>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace fo::remittance;
using fo::vb::Currency;

namespace {

// Child: args company folder, medium folder, first payment, last payment.
int remitterChild(const QStringList& args)
{
    fotest::RemittanceDatabase data(args.at(0), false, true);
    RemittanceRequest r;
    r.proposedNumber = 1;
    r.modeP = QStringLiteral("L");
    r.typeRem = QStringLiteral("E");
    r.bank = QStringLiteral("BQ1");
    r.currency = QStringLiteral("E");
    r.remittanceDate = fo::vb::DateSerial(2026, 3, 13);
    r.fileKind = BankFileKind::CfonbBills;
    r.file.account = QStringLiteral("1");
    r.folder = args.at(1);
    for (int n = args.at(2).toInt(); n <= args.at(3).toInt(); ++n) {
        RemittanceLine l;
        l.numRgl = n;
        l.ref = QString::number(n);
        l.rib = QStringLiteral("30002004500000123456731");
        r.lines.push_back(l);
    }
    const RemittanceOutcome out = RunRemittance(r);
    if (!out.done)
        std::fputs(out.message.toUtf8().constData(), stderr);
    return out.done ? 0 : 20;
}
FO_CHILD_MAIN(remitter, remitterChild);

TEST(RemittanceProcessesTest, StationsRemittingAtOnceNeverShareANumberOrAPayment)
{
    QTemporaryDir dir;
    {
        fotest::RemittanceDatabase data(dir.path(), true);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(data.addPayment({}), i + 1);
    }
    const int ranges[3][2] = { { 1, 12 }, { 8, 22 }, { 18, 30 } };
    std::vector<std::unique_ptr<QTemporaryDir>> media;
    std::vector<std::unique_ptr<QProcess>> children;
    for (const auto& range : ranges) {
        media.push_back(std::make_unique<QTemporaryDir>());
        auto p = std::make_unique<QProcess>();
        p->start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("remitter"),
                { dir.path(), media.back()->path(), QString::number(range[0]), QString::number(range[1]) }));
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    fotest::RemittanceDatabase data(dir.path(), false);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise")), 3);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE Numero IN (1, 2, 3)")), 3);
    std::set<qint32> inFiles;
    for (const auto& medium : media) {
        QFile f(medium->path() + QStringLiteral("/LCR.BNQ"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        ASSERT_EQ(file.size() % 160, 0);
        std::set<qint32> numbers;
        for (qsizetype r = 1; r + 1 < file.size() / 160; ++r) {
            const qint32 n = file.mid(r * 160 + 20, 10).toInt();
            EXPECT_TRUE(inFiles.insert(n).second) << "payment " << n << " in two files";
            numbers.insert(data.field(n, "NumRemise").toLong());
        }
        // The payments of one file carry one remittance number.
        EXPECT_EQ(numbers.size(), 1u);
    }
    EXPECT_EQ(inFiles.size(), 30u);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRemise = 0")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement INNER JOIN Remise ON Reglement.NumRemise = "
                                        "Remise.Numero")),
        30);
}

} // namespace
