// Two workstations transfer the same company at once, as real processes: the payments are
// written by one of them only.
#include "transfer/TransferWriter.h"

#include "TransferFixture.h"
#include "core/StationTransactions.h"
#include "core/StationWaiter.h"
#include "core/TaskFile.h"
#include "core/WorkspaceTransactions.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;

namespace {

bool waitForFile(const QString& path, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// args: company folder, station name. Prepares, says so, waits for "go", then writes.
// Exit 0 written, 2 refused because the other station transferred first, else the error's low byte.
int stationMain(const QStringList& args)
{
    try {
        fotest::TransferDatabase data(args[0], false);
        data.companyPreferences();
        fo::core::BoundedStationWaiter waiter;
        fo::core::TaskFile taskFile(data.folder, waiter);
        fo::core::WorkspaceTransactions engine(data.ws);
        fo::core::StationTransactions transactions(taskFile, engine, waiter);
        TransferEnvironment env = data.environment();
        env.transactions = &transactions;
        const TransferParameters parameters = ReadTransferParameters(env);
        TransferCriteria criteria;
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
        const PreparationResult prepared = PrepareAccountingEntries(env, parameters, criteria);
        QFile(data.folder + QStringLiteral("prepared-") + args[1]).open(QIODevice::WriteOnly);
        if (!waitForFile(data.folder + QStringLiteral("go")))
            return 3;
        const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
        if (outcome.error == AlreadyTransferredError)
            return 2;
        return outcome.error % 256;
    } catch (const std::exception&) {
        return 4;
    }
}

FO_CHILD_MAIN(transfer_station, stationMain);

TEST(TransferStationsTest, TwoStationsNeverExportTheSamePayment)
{
    QTemporaryDir dir;
    QByteArray single;
    {
        fotest::TransferDatabase data(dir.path());
        data.fillCompany();
    }
    // What one station alone writes, measured on a copy of the company.
    {
        QTemporaryDir copyDir;
        QFile::copy(dir.filePath(QStringLiteral("Vestrel.mdb")), copyDir.filePath(QStringLiteral("Vestrel.mdb")));
        fotest::TransferDatabase copy(copyDir.path(), false);
        copy.companyPreferences();
        TransferEnvironment env = copy.environment();
        const TransferParameters p = ReadTransferParameters(env);
        TransferCriteria c;
        c.dateFrom = fo::vb::Variant(day(1));
        c.dateTo = fo::vb::Variant(day(31));
        ASSERT_EQ(WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, c), true).error, 0);
        QFile f(copy.folder + QStringLiteral("ECRBQ.DAT"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        single = f.readAll();
    }
    QProcess a, b;
    a.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_station"), { dir.path(), QStringLiteral("A") }));
    b.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_station"), { dir.path(), QStringLiteral("B") }));
    ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("prepared-A"))));
    ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("prepared-B"))));
    QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    const int codes[] = { a.exitCode(), b.exitCode() };
    EXPECT_EQ(std::count(std::begin(codes), std::end(codes), 0), 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(std::count(std::begin(codes), std::end(codes), 2), 1) << codes[0] << " " << codes[1];
    QFile f(dir.filePath(QStringLiteral("ECRBQ.DAT")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().size(), single.size());
    fotest::TransferDatabase data(dir.path(), false);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0")), 0);
}

} // namespace
