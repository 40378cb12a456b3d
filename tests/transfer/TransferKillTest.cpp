// A station killed at each stage of writing the accounting files, as a real process: started
// again, it transfers what is left, and the files hold every entry once, none lost.
#include "transfer/TransferWriter.h"

#include "TransferFixture.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"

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
        const PreparationResult prepared = PrepareAccountingEntries(env, parameters, wholeMonth());
        // "kill points": the writing counted from its start, for the kill points.
        const bool counted = stop == QLatin1String("kill points");
        if (counted)
            fotest::armKillPoints();
        const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
        if (counted)
            fotest::reportKillPoints();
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

// A company with its payments to transfer and the earlier records, and what one run alone writes
// into it (on a copy).
QByteArray companyAndSingleRun(const QString& folder)
{
    {
        fotest::TransferDatabase data(folder);
        data.fillCompany();
    }
    earlierRecords(folder + QLatin1Char('/'));
    QTemporaryDir copyDir;
    QFile::copy(QDir(folder).filePath(QStringLiteral("Vestrel.mdb")), copyDir.filePath(QStringLiteral("Vestrel.mdb")));
    fotest::TransferDatabase copy(copyDir.path(), false);
    copy.companyPreferences();
    earlierRecords(copy.folder);
    TransferEnvironment env = copy.environment();
    const TransferParameters p = ReadTransferParameters(env);
    EXPECT_EQ(WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, wholeMonth()), true).error, 0);
    return killedAccountingFiles(copy.folder);
}

// Starts a station that stops at the stage and kills it there.
void killTransferAt(const QString& folder, const QString& stage)
{
    QProcess killed;
    killed.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_killed"), { folder, stage }));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(QDir(folder).filePath(QStringLiteral("stopped"))) && t.elapsed() < 120000
        && killed.state() != QProcess::NotRunning)
        QThread::msleep(5);
    ASSERT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("stopped")))) << killed.readAllStandardError().toStdString();
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(30000));
    QFile::remove(QDir(folder).filePath(QStringLiteral("stopped")));
}

// Killed once its files are in place and before its marks commit; the accounting package then
// imports and removes the files: those the dead run created as much as one that existed before.
// Nothing proves the package did not take the dead run's records, so the next run writes none
// again and says why, wherever the files were.
TEST(TransferKilledRunTest, FilesTakenByThePackageAfterAKilledRunStopTheNextRun)
{
    for (const bool earlierFileTaken : { false, true }) {
        SCOPED_TRACE(earlierFileTaken ? "a file that existed before taken too" : "the new files taken");
        QTemporaryDir dir;
        const QByteArray single = companyAndSingleRun(dir.path());
        const QStringList before = QDir(dir.path()).entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files);
        killTransferAt(dir.path(), QStringLiteral("files renamed"));
        const QStringList placed = QDir(dir.path()).entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files);
        ASSERT_GT(placed.size(), before.size()) << "the run creates files of its own";
        for (const QString& name : placed)
            if (earlierFileTaken || !before.contains(name))
                QFile::remove(dir.filePath(name));
        const QByteArray left = killedAccountingFiles(dir.path());

        fotest::TransferDatabase data(dir.path(), false);
        data.companyPreferences();
        TransferEnvironment env = data.environment();
        const TransferParameters p = ReadTransferParameters(env);
        const TransferOutcome again = WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, wholeMonth()), true);
        EXPECT_EQ(again.error, InterruptedTransferError) << again.text.toStdString();
        EXPECT_TRUE(again.text.contains(QStringLiteral("Vérifiez si la comptabilité les a reprises"))) << again.text.toStdString();
        EXPECT_EQ(killedAccountingFiles(dir.path()), left) << "entries written again";
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0")), 0);
    }
}

// Killed after each file operation of the writing in turn (the engine's among them), then the
// company opened again: the files hold the earlier records alone or the whole run, and the whole
// run exactly when its payments are marked; the next run leaves every entry once.
TEST(TransferKilledRunTest, KilledAtEveryFileOperationTheOpeningLeavesTheFilesWithTheirMarks)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    QTemporaryDir model;
    const QByteArray single = companyAndSingleRun(model.path());
    const QByteArray before = killedAccountingFiles(model.path());
    const auto copyOfModel = [&](const QString& to) {
        for (const QString& name : QDir(model.path()).entryList(QDir::Files))
            if (name == QLatin1String("Vestrel.mdb") || name.startsWith(QLatin1String("ECR")))
                QFile::copy(QDir(model.path()).filePath(name), QDir(to).filePath(name));
    };
    // Cut back, the journal's file loses the broken tail an older program left, as a run does.
    QByteArray cutBack;
    {
        QTemporaryDir cut;
        copyOfModel(cut.path());
        QFile::resize(cut.filePath(QStringLiteral("ECRBQ.DAT")), 2 * DatRecordLength);
        cutBack = killedAccountingFiles(cut.path());
    }
    QTemporaryDir whole;
    copyOfModel(whole.path());
    const fotest::KillPointRun full = fotest::runKilledAt(QStringLiteral("transfer_killed"), { whole.path(), QStringLiteral("kill points") }, 0);
    ASSERT_FALSE(full.killed);
    ASSERT_EQ(full.exitCode, 0) << full.errors.toStdString();
    ASSERT_EQ(killedAccountingFiles(whole.path()), single);
    const std::vector<long> points = fotest::killPointsToRun("transfer", full.kinds);
    for (const long k : points) {
        SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
        QTemporaryDir dir;
        copyOfModel(dir.path());
        const fotest::KillPointRun run = fotest::runKilledAt(QStringLiteral("transfer_killed"), { dir.path(), QStringLiteral("kill points") }, k);
        ASSERT_TRUE(run.killed) << run.errors.toStdString();
        fotest::TransferDatabase data(dir.path(), false);
        data.companyPreferences();
        TransferEnvironment env = data.environment();
        const TransferParameters p = ReadTransferParameters(env);
        ASSERT_EQ(RecoverInterruptedTransfer(env, p).error, 0);
        const QByteArray opened = killedAccountingFiles(dir.path());
        const int unmarked = data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0"));
        EXPECT_TRUE(opened == before || opened == cutBack || opened == single) << "a file holding part of a run";
        EXPECT_EQ(opened == single, unmarked == 0) << "files and marks disagree";
        const TransferOutcome next = WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, wholeMonth()), true);
        EXPECT_EQ(next.error, 0) << next.text.toStdString();
        EXPECT_EQ(killedAccountingFiles(dir.path()), single) << "an entry written twice or lost";
        EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*~"), TransferJournalName }).isEmpty());
    }
}

class TransferKillTest : public ::testing::TestWithParam<const char*> { };

TEST_P(TransferKillTest, AStationKilledWhileWritingLeavesEveryEntryOnceAfterTheNextRun)
{
    const QString stage = QLatin1String(GetParam());
    QTemporaryDir dir;
    const QByteArray single = companyAndSingleRun(dir.path());
    const QByteArray before = killedAccountingFiles(dir.path());
    ASSERT_NE(single, before);
    killTransferAt(dir.path(), stage);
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
