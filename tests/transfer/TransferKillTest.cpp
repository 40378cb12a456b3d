// A station killed at each stage of writing the accounting files, as a real process: started
// again, it transfers what is left, and the files hold every entry once, none lost.
#include "transfer/TransferWriter.h"

#include "TransferFixture.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;

namespace transfer_kill {

TransferCriteria wholeMonth()
{
    TransferCriteria c;
    c.dateFrom = fo::vb::Variant(day(1));
    c.dateTo = fo::vb::Variant(day(31));
    return c;
}

// Every file of the folder the accounting package reads, in name order.
QByteArray killedAccountingFiles(const QString& folder)
{
    QByteArray all;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += name.toLatin1() + ':' + f.readAll();
    }
    return all;
}

// args: company folder, the stage to stop at ("" for none). Prepares and writes as a station
// does; at the stage, says so and waits to be killed. Exit: the error's low byte.
int killedMain(const QStringList& args)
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
        const QString stop = args.value(1);
        env.writingStage = [&](const QString& stage) {
            if (stage != stop)
                return;
            QFile(data.folder + QStringLiteral("stopped")).open(QIODevice::WriteOnly);
            for (;;)
                QThread::sleep(1);
        };
        const TransferParameters parameters = ReadTransferParameters(env);
        const TransferCriteria criteria = wholeMonth();
        const TransferOutcome outcome = WriteTransferFiles(env, parameters, PrepareAccountingEntries(env, parameters, criteria), true);
        if (outcome.error != 0)
            std::fprintf(stderr, "%s\n", qPrintable(TransferFailureText(outcome)));
        return outcome.error % 256;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
}

} // namespace transfer_kill

FO_CHILD_MAIN(transfer_killed, transfer_kill::killedMain);

namespace transfer_kill {

// The journal's file already holds two records and a broken tail of an older program.
void earlierRecords(const QString& folder)
{
    QFile f(folder + QStringLiteral("ECRBQ.DAT"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(2 * DatRecordLength, 'x') + QByteArray("partial"));
}

class TransferKillTest : public ::testing::TestWithParam<const char*> { };

TEST_P(TransferKillTest, AStationKilledWhileWritingLeavesEveryEntryOnceAfterTheNextRun)
{
    const QString stage = QLatin1String(GetParam());
    QTemporaryDir dir;
    {
        fotest::TransferDatabase data(dir.path());
        data.fillCompany();
    }
    earlierRecords(dir.path() + QLatin1Char('/'));
    const QByteArray before = killedAccountingFiles(dir.path());
    // What one run alone writes, on a copy of the company.
    QByteArray single;
    {
        QTemporaryDir copyDir;
        QFile::copy(dir.filePath(QStringLiteral("Vestrel.mdb")), copyDir.filePath(QStringLiteral("Vestrel.mdb")));
        fotest::TransferDatabase copy(copyDir.path(), false);
        copy.companyPreferences();
        earlierRecords(copy.folder);
        TransferEnvironment env = copy.environment();
        const TransferParameters p = ReadTransferParameters(env);
        ASSERT_EQ(WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, wholeMonth()), true).error, 0);
        single = killedAccountingFiles(copy.folder);
    }
    ASSERT_NE(single, before);

    QProcess killed;
    killed.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_killed"), { dir.path(), stage }));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(dir.filePath(QStringLiteral("stopped"))) && t.elapsed() < 120000 && killed.state() != QProcess::NotRunning)
        QThread::msleep(5);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("stopped")))) << killed.readAllStandardError().toStdString();
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(30000));
    // The moment matters: renamed, the files already hold the records whose marks are lost.
    const bool renamed = stage == QLatin1String("files renamed") || stage == QLatin1String("marks committed");
    EXPECT_EQ(killedAccountingFiles(dir.path()), renamed ? single : before);

    QProcess again;
    again.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_killed"), { dir.path(), QString() }));
    ASSERT_TRUE(again.waitForFinished(120000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    EXPECT_EQ(killedAccountingFiles(dir.path()), single) << "an entry written twice or lost";
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*~"), TransferJournalName }).isEmpty());

    // Every payment is marked: a third run finds nothing.
    fotest::TransferDatabase data(dir.path(), false);
    data.companyPreferences();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0")), 0);
    TransferEnvironment env = data.environment();
    const TransferParameters p = ReadTransferParameters(env);
    EXPECT_TRUE(WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, wholeMonth()), true).nothingToWrite);
    EXPECT_EQ(killedAccountingFiles(dir.path()), single);
}

INSTANTIATE_TEST_SUITE_P(Stages, TransferKillTest,
    ::testing::Values("files written", "journal written", "files renamed", "marks committed"),
    [](const ::testing::TestParamInfo<const char*>& info) { return QString::fromLatin1(info.param).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString(); });

} // namespace
