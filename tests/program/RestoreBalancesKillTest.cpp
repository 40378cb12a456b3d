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
#include <functional>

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
    const auto killAt = [&](long k) {
        QDir(noted).removeRecursively();
        QDir().mkpath(noted);
        fotest::copyFolderTree(r.dir.path(), noted);
        fotest::runKilledAt("restore_balances", { "restore", noted + "/data/", noted + "/backups" }, k);
        try {
            return demoState(r.data());
        } catch (...) {
            return DemoState { -1, {}, false }; // killed while the company's file was away
        }
    };
    // The backup's data is in place from the swap on: the first point that shows it, found by
    // halving, then the points after it in turn until the postings are noted; the last point
    // noted, found by halving again (the note is gone from the postings' commit on).
    const long points = long(full.kinds.size());
    const auto firstWhere = [](long from, long to, const std::function<bool(long)>& holds) {
        while (from < to) {
            const long k = from + (to - from) / 2;
            if (holds(k))
                to = k;
            else
                from = k + 1;
        }
        return from;
    };
    const long swapped = firstWhere(1, points, [&](long k) { return killAt(k).payments == r.saved.payments; });
    for (long k = swapped; k <= points && k < swapped + 40; ++k)
        if (killAt(k).noted) {
            const long lastNoted = firstWhere(k + 1, points + 1, [&](long p) { return p > points || !killAt(p).noted; }) - 1;
            if (killAt(lastNoted).noted) { // the folder left as that point leaves it
                std::printf("postings noted from operation %ld to %ld of %ld\n", k, lastNoted, points);
                return;
            }
            break;
        }
    // Otherwise coarse steps from the end: the noted stretch, from the swap to the postings'
    // commit, spans several operations.
    for (const long step : { 4L, 1L })
        for (long k = long(full.kinds.size()); k > 0; k -= step)
            if (killAt(k).noted) {
                std::printf("postings noted at operation %ld of %ld\n", k, points);
                return;
            }
    FAIL() << "no point leaves the postings noted";
}

} // namespace

// The kill points are shared among this many tests, each a process of the suite of its own: run
// side by side, the hundred and forty restores killed and reopened took minutes on a busy machine.
constexpr int kKillShards = 8;

// The demo backed up, a payment made after, and a whole restore of the backup: made once a
// process, each shard copies the folder.
struct RestoreModel {
    QTemporaryDir model, whole;
    DemoState saved, paid;
    fotest::KillPointRun full;
    std::vector<long> points;
};

class RestoreBalancesKillPointsTest : public ::testing::TestWithParam<int> {
protected:
    static RestoreModel* s_model;

    static void SetUpTestSuite()
    {
        if (!fotest::killPointsAvailable())
            return;
        s_model = new RestoreModel;
        RestoreModel& m = *s_model;
        const QString data = m.model.path() + "/data/";
        if (!fo::admin::DemoData::write(FO_SOURCE_DIR, data).isEmpty())
            return;
        backupDemo(data, m.model.path() + "/backups");
        m.saved = demoState(data);
        if (runChild("pay", m.model.path()) != 0)
            return;
        m.paid = demoState(data);
        fotest::copyFolderTree(m.model.path(), m.whole.path());
        m.full = fotest::runKilledAt(
            "restore_balances", { "restore", m.whole.filePath("data/"), m.whole.filePath("backups") }, 0);
        m.points = fotest::killPointsToRun("restore with its balance postings", m.full.kinds, 6, 4, 80);
    }
    static void TearDownTestSuite()
    {
        delete s_model;
        s_model = nullptr;
    }
};

RestoreModel* RestoreBalancesKillPointsTest::s_model = nullptr;

TEST_P(RestoreBalancesKillPointsTest, KilledAtEveryFileOperationTheReopenedCompanyPostsTheRestoreOnce)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    const RestoreModel& m = *s_model;
    ASSERT_TRUE(QFile::exists(m.model.path() + "/backups/DEMO.zip"));
    const DemoState& saved = m.saved;
    const DemoState& paid = m.paid;
    ASSERT_EQ(paid.payments, saved.payments + 1);
    ASSERT_NE(paid.balances, saved.balances);
    ASSERT_FALSE(m.full.killed) << m.full.errors.toStdString();
    ASSERT_EQ(m.full.exitCode, 0) << m.full.errors.toStdString();
    const DemoState restored = demoState(m.whole.filePath("data/"));
    EXPECT_EQ(restored.payments, saved.payments);
    EXPECT_EQ(restored.balances, saved.balances) << "the balances keep the payment the restore took away";
    EXPECT_FALSE(restored.noted);

    // This shard's points: every kShards-th, so that the shards together kill at each once.
    std::vector<long> mine;
    for (size_t i = size_t(GetParam()); i < m.points.size(); i += kKillShards)
        mine.push_back(m.points[i]);
    std::printf("shard %d of %d: killed at %zu of the %zu points\n", GetParam() + 1, kKillShards, mine.size(), m.points.size());
    ASSERT_FALSE(mine.empty());
    for (const long k : mine) {
        SCOPED_TRACE(fotest::killPointTrace(m.full.kinds, k));
        QTemporaryDir dir;
        fotest::copyFolderTree(m.model.path(), dir.path());
        const fotest::KillPointRun killed
            = fotest::runKilledAt("restore_balances", { "restore", dir.filePath("data/"), dir.filePath("backups") }, k);
        ASSERT_TRUE(killed.killed) << killed.errors.toStdString();
        ASSERT_EQ(runChild("open", dir.path()), 0) << "the company opens again";
        const DemoState reopened = demoState(dir.filePath("data/"));
        EXPECT_FALSE(reopened.noted);
        EXPECT_EQ(reopened.balances, reopened.payments == saved.payments ? saved.balances : paid.balances)
            << reopened.payments << " payments";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RestoreBalancesKillPointsTest, ::testing::Range(0, kKillShards));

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
