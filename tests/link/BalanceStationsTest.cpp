// Two stations posting to one third party's balance at the same time lose nothing.
#include "LinkFixture.h"

#include "link/LockRetry.h"
#include "link/ThirdParties.h"

#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/vb/RuntimeError.h"
#include "support/ChildProcess.h"

#include <QProcess>

using namespace fo::link;
using fo::vb::Currency;

namespace {

constexpr int Postings = 30;

// Child: posts 1,00 to customer DUP Postings times, each in a station transaction of its own as
// a payment write would; exit other than 0 when a posting failed.
int postBalanceChild(const QStringList& args)
{
    fo::core::BoundedStationWaiter waiter;
    fo::core::dataAccessSettings().waiter = &waiter;
    fo::core::TaskFile tasks(args.at(1), waiter);
    if (!tasks.OpenTaskFile().ok() || !tasks.InitTache())
        return 4;
    fo::core::WorkspaceTransactions engine(linktest::workspace());
    fo::core::StationTransactions transactions(tasks, engine, waiter);
    LinkedAppState& state = linkedAppState();
    // Both children open the same master at about the same moment, so the open goes through
    // RetryWhileLocked instead of failing on the first attempt that finds the file held by the
    // other child.
    state.DbAppE = RetryWhileLocked([&] { return fo::core::OpenDatabase(args.at(0)); });
    state.CodeAppMaitre = "OSTRAL";
    companySettings().apply("Société", "E", 2);
    // Each posting is its own begin, add and commit, so the two children's commits interleave;
    // exit codes 1, 2 and 3 tell the parent which step failed.
    for (int i = 0; i < Postings; ++i) {
        if (transactions.BeginTransaction() != fo::core::StatusOk)
            return 3;
        DescTiers map;
        // The third-party record is read again inside each transaction, after BeginTransaction, so
        // every posting starts from what the other child has already committed.
        ReadThirdPartyRecord("E", "C", map);
        Currency amount = Currency::fromUnits(1);
        if (!AddToLinkedBalance("C", "E", "DUP", "", map, amount, fo::vb::Variant(), "E")) {
            transactions.RollbackTransaction();
            return 1;
        }
        if (transactions.CommitTransaction(true) != fo::core::StatusOk) {
            transactions.RollbackTransaction();
            return 2;
        }
    }
    // The database is closed and the station slot released before a 0 exit, so each child leaves
    // its slot in the task file free.
    fo::core::CloseDatabase(state.DbAppE);
    tasks.ReleaseStationSlot();
    return 0;
}
// Registers the child under the name "postBalance", the same name the test passes to
// childArguments.
FO_CHILD_MAIN(postBalance, postBalanceChild);

class BalanceStationsTest : public linktest::LinkFixture { };

TEST_F(BalanceStationsTest, TwoStationsPostingToOneBalanceLoseNothing)
{
    const QString path = makeLinked("OSTRAL.MDB", "ostral");
    {
        auto master = fo::core::OpenDatabase(path);
        // Starting balance of 10 units; the final check adds both children's postings to it.
        master->Execute("INSERT INTO Client (Code, Nom, Solde) VALUES ('DUP', 'Dupont', 10)");
        master->Close();
    }
    QProcess a, b;
    // Both children are started before either is waited for, so their postings run at the same
    // time.
    a.start(fotest::selfExecutable(), fotest::childArguments("postBalance", { path, data }));
    b.start(fotest::selfExecutable(), fotest::childArguments("postBalance", { path, data }));
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    auto master = open(path);
    auto rs = master->OpenRecordset("SELECT Solde FROM Client WHERE Code = 'DUP'", fo::dao::dbOpenSnapshot);
    // With Postings at 30 the balance must reach 10 + 2 × 30 = 70 units; any posting lost to the
    // other child's write leaves it lower.
    EXPECT_EQ(rs->value(0).toCurrency(), Currency::fromUnits(10 + 2 * Postings));
}

} // namespace
