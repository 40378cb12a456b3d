// A restore over the open demo company takes away a payment made after the backup: the customer's
// balance in the master application is given it back. The restore killed after each of its file
// operations in turn, the company opened again: the balances agree with the company's data, the
// difference posted once, never twice.
#include "../automation/AutomationFixture.h"
#include "DemoStation.h"

#include "admin/backup/BackupEngine.h"
#include "admin/ui/FrmSauveResto2.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ThirdPartyBalancePosting.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"

#include <QDir>
#include <QProcess>
#include <cstdio>

namespace {

// Opens DEMO as a linked program does: the repairs of every opening first.
bool openDemo(const QString& data, fo::automation::ClsZodUzu& z, const QString& company = "DEMO")
{
    return fotest::OpenAsLinkedProgram(z, data, company, "POSTE1");
}

// The master application's posting, its first one thrown out (the master locked, a full disk).
class PostingFailingOnce final : public fo::receivables::LinkedBalancePosting {
public:
    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry& entry) override
    {
        if (!m_failed) {
            m_failed = true;
            throw fo::vb::RuntimeError(3026, "Espace disque insuffisant.");
        }
        return m_posting.AddToLinkedBalance(entry);
    }

private:
    fo::receivables::ThirdPartyBalancePosting m_posting;
    bool m_failed = false;
};

// Child: "pay", "restore", "open" or "open-failing-then-pay", the data folder, the backups' folder.
int restoreBalancesChild(const QStringList& args)
{
    fotest::ServeDemoToLinkedPrograms(args.at(1));
    static PostingFailingOnce failingOnce;
    if (args.at(0) == "open-failing-then-pay")
        fo::receivables::setLinkedBalancePosting(&failingOnce);
    fo::automation::ClsZodUzu z;
    if (!openDemo(args.at(1), z, args.at(0) == "open-DEMO3" ? "DEMO3" : "DEMO"))
        return 2;
    if (args.at(0) == "pay" || args.at(0) == "open-failing-then-pay") {
        const QString refused = fotest::PayDupontByTransfer(3);
        if (!refused.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(refused));
        return refused.isEmpty() ? 0 : 4;
    }
    if (args.at(0) == "restore") {
        // The window's own environment, its questions answered "Oui".
        fo::admin::BackupEnvironment env = fo::admin::programBackupEnvironment();
        env.ask = [](const QString&, const QString&, const QString&) { return 1; };
        fo::admin::BackupEngine engine(env);
        engine.setTypeSR("2");
        fotest::armKillPoints();
        engine.StandardRestore(args.at(2), true);
        fotest::reportKillPoints();
        return engine.restoredFolder().isEmpty() ? 5 : 0;
    }
    if (args.at(0) == "restore-as-DEMO3") {
        // The open company's backup restored as a new company beside it, as the window's "new
        // folder" answer does.
        fo::admin::BackupEnvironment env = fo::admin::programBackupEnvironment();
        env.ask = [](const QString&, const QString&, const QString&) { return 1; };
        QDir().mkpath(args.at(1) + "DEMO3");
        return fo::admin::BackupEngine(env).GetZip(args.at(2) + "/DEMO.zip", args.at(1) + "DEMO3/") == 0 ? 0 : 6;
    }
    return 0;
}

} // namespace

FO_CHILD_MAIN(restore_balances, restoreBalancesChild);

namespace {

struct DemoState {
    long payments = 0;
    QString balances;
    bool noted = false;
};

DemoState demoState(const QString& data, const QString& folder = "DEMO")
{
    fo::dao::Workspace ws;
    DemoState s;
    auto company = ws.OpenDatabase(data + folder + "/Vestrel.mdb");
    s.payments = company->OpenRecordset("SELECT Count(*) FROM Reglement", fo::dao::dbOpenSnapshot)->value(0).toLong();
    s.noted = company->tableExists("SoldesRestauration")
        && company->OpenRecordset("SELECT Count(*) FROM SoldesRestauration", fo::dao::dbOpenSnapshot)->value(0).toLong() > 0;
    auto master = ws.OpenDatabase(data + "OSTRAL/OSTRAL.MDB");
    QStringList all;
    for (const char* table : { "Client", "Fournisseur" })
        for (auto rs = master->OpenRecordset(QString("SELECT Code, Solde FROM %1 ORDER BY Code").arg(table), fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext())
            all << rs->value(0).toString() + "=" + rs->value(1).toCurrency().toString();
    s.balances = all.join(",");
    return s;
}

int runChild(const QString& mode, const QString& root, const QString& backups = "/backups")
{
    QProcess p;
    p.start(fotest::selfExecutable(), fotest::childArguments("restore_balances", { mode, root + "/data/", root + backups }));
    p.waitForFinished(300000);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// DEMO of the data folder backed up into the folder, as the window's standard method does.
void backupDemo(const QString& data, const QString& to)
{
    fo::admin::BackupEnvironment env;
    env.dataRoot = data;
    env.folderName = "DEMO";
    env.executableName = "fondral";
    env.ask = [](const QString&, const QString&, const QString&) { return 1; };
    fo::admin::BackupEngine(env).StandardBackup(to, true);
}

// The demo backed up, a payment made after, then the backup's restore killed at the last point
// that leaves its postings noted: in noted.
struct NotedRestore {
    QTemporaryDir dir, noted;
    DemoState saved, paid;
    QString data() const { return noted.path() + "/data/"; }
};

void killARestoreWithItsPostingsNoted(NotedRestore& r)
{
    const QString data = r.dir.path() + "/data/";
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
    backupDemo(data, r.dir.path() + "/backups");
    r.saved = demoState(data);
    ASSERT_EQ(runChild("pay", r.dir.path()), 0);
    r.paid = demoState(data);
    const fotest::KillPointRun full = [&] {
        QTemporaryDir whole;
        fotest::copyFolderTree(r.dir.path(), whole.path());
        return fotest::runKilledAt("restore_balances", { "restore", whole.filePath("data/"), whole.filePath("backups") }, 0);
    }();
    ASSERT_FALSE(full.killed);
    const QString noted = r.noted.path();
    // Coarse steps first: the noted stretch, from the swap to the postings' commit, spans several
    // operations.
    for (const long step : { 4L, 1L })
        for (long k = long(full.kinds.size()); k > 0; k -= step) {
            QDir(noted).removeRecursively();
            QDir().mkpath(noted);
            fotest::copyFolderTree(r.dir.path(), noted);
            fotest::runKilledAt("restore_balances", { "restore", noted + "/data/", noted + "/backups" }, k);
            if (demoState(r.data()).noted)
                return;
        }
    FAIL() << "no point leaves the postings noted";
}

} // namespace

TEST(RestoreBalancesKillTest, KilledAtEveryFileOperationTheReopenedCompanyPostsTheRestoreOnce)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    QTemporaryDir model;
    const QString data = model.path() + "/data/";
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
    backupDemo(data, model.path() + "/backups");
    ASSERT_TRUE(QFile::exists(model.path() + "/backups/DEMO.zip"));
    const DemoState saved = demoState(data);
    ASSERT_EQ(runChild("pay", model.path()), 0);
    const DemoState paid = demoState(data);
    ASSERT_EQ(paid.payments, saved.payments + 1);
    ASSERT_NE(paid.balances, saved.balances);

    const auto run = [&](const QTemporaryDir& dir, long k) {
        fotest::copyFolderTree(model.path(), dir.path());
        return fotest::runKilledAt("restore_balances", { "restore", dir.filePath("data/"), dir.filePath("backups") }, k);
    };
    QTemporaryDir whole;
    const fotest::KillPointRun full = run(whole, 0);
    ASSERT_FALSE(full.killed) << full.errors.toStdString();
    ASSERT_EQ(full.exitCode, 0) << full.errors.toStdString();
    const DemoState restored = demoState(whole.filePath("data/"));
    EXPECT_EQ(restored.payments, saved.payments);
    EXPECT_EQ(restored.balances, saved.balances) << "the balances keep the payment the restore took away";
    EXPECT_FALSE(restored.noted);
    for (const long k : fotest::killPointsToRun("restore with its balance postings", full.kinds, 6, 4, 80)) {
        SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
        QTemporaryDir dir;
        const fotest::KillPointRun killed = run(dir, k);
        ASSERT_TRUE(killed.killed) << killed.errors.toStdString();
        ASSERT_EQ(runChild("open", dir.path()), 0) << "the company opens again";
        const DemoState reopened = demoState(dir.filePath("data/"));
        EXPECT_FALSE(reopened.noted);
        EXPECT_EQ(reopened.balances, reopened.payments == saved.payments ? saved.balances : paid.balances)
            << reopened.payments << " payments";
    }
}

// A restore killed before its postings leaves them noted in the company; that company's backup
// restored as another company beside it, sharing the master application: the note is the
// replaced company's, so the new company's opening posts nothing, and the first company's own
// opening posts it once.
TEST(RestoreBalancesKillTest, ANoteCarriedByABackupIsNotPostedByTheCompanyItIsRestoredAs)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    NotedRestore r;
    ASSERT_NO_FATAL_FAILURE(killARestoreWithItsPostingsNoted(r));
    const DemoState& saved = r.saved;
    const QString root = r.noted.path();
    const DemoState killed = demoState(root + "/data/");
    backupDemo(root + "/data/", root + "/carried");
    ASSERT_TRUE(QFile::exists(root + "/carried/DEMO.zip"));
    // The restore as DEMO3 opens DEMO first: its own note is posted there, once.
    ASSERT_EQ(runChild("restore-as-DEMO3", root, "/carried"), 0);
    EXPECT_EQ(demoState(root + "/data/").balances, saved.balances);
    EXPECT_FALSE(demoState(root + "/data/", "DEMO3").noted) << "the replaced company's note came along";
    ASSERT_EQ(runChild("open-DEMO3", root), 0);
    EXPECT_EQ(demoState(root + "/data/").balances, saved.balances) << "DEMO3's opening posted DEMO's restore again";
    EXPECT_EQ(killed.payments, saved.payments);
}

// A restore killed before its postings; the next opening cannot post them (the master's posting
// throws) yet opens, and a payment is made, posted by its own write. The opening after posts the
// restore alone: the balances are what the data posts, that payment counted once.
TEST(RestoreBalancesKillTest, APaymentMadeWhileTheRestoreIsOwedIsNotCountedAgainWhenItIsPosted)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    NotedRestore r;
    ASSERT_NO_FATAL_FAILURE(killARestoreWithItsPostingsNoted(r));
    const QString root = r.noted.path();
    ASSERT_EQ(demoState(r.data()).payments, r.saved.payments);

    ASSERT_EQ(runChild("open-failing-then-pay", root), 0);
    const DemoState owed = demoState(root + "/data/");
    ASSERT_TRUE(owed.noted) << "the failed posting dropped the note";
    ASSERT_EQ(owed.payments, r.saved.payments + 1);
    ASSERT_EQ(runChild("open", root), 0);
    const DemoState posted = demoState(root + "/data/");
    EXPECT_FALSE(posted.noted);
    // The data is the backup's and one payment like the one it took away.
    EXPECT_EQ(posted.balances, r.paid.balances);
}
