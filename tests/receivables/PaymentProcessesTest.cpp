// Stations as real processes writing payments and links on the same due dates: nothing lost,
// totals exact, and a station killed in the middle of a write leaves nothing half-written.
#include "ReceivablesFixture.h"
#include "receivables/ClsReg.h"
#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// The third parties' balance kept in a table of the same database, so that it shares the
// payment's transaction as the linked application's balance must.
class TablePosting final : public LinkedBalancePosting {
public:
    // The database the balance row is written through; payerChild points it at the same connection
    // its payments use.
    std::shared_ptr<fo::dao::Database> db;
    // Milliseconds to sleep once the balance row is written. At 0 there is no pause and no
    // "inside" line.
    int pauseMs = 0;

    // Adds the entry's amount to Solde of the one row with Id 1, found through the primary index
    // "Id" that SetUp creates. If that row's update is not WriteOk, the caller gets false and the
    // sleep is skipped.
    bool AddToLinkedBalance(const LinkedBalanceEntry& entry) override
    {
        auto rs = db->OpenRecordset(QStringLiteral("SoldeTest"), fo::dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Id"));
        rs->Seek(QStringLiteral("="), Variant(qint32(1)));
        rs->Edit();
        rs->setValue(
            QStringLiteral("Solde"), Variant(rs->value(QStringLiteral("Solde")).toCurrency() + entry.amount));
        if (fo::core::UpdateRecord(*rs, true) != fo::core::WriteOk)
            return false;
        if (pauseMs) {
            // This line tells the parent that the row is changed and the process now sleeps inside
            // the write. It is flushed at once because stdout into a pipe is buffered and the
            // parent waits on readyRead.
            std::fputs("inside\n", stdout);
            std::fflush(stdout);
            ::usleep(useconds_t(pauseMs) * 1000);
        }
        return true;
    }
};

// Child: args folder, count, first due date, pause (ms) inside each posting.
int payerChild(const QStringList& args)
{
    fotest::ReceivablesDatabase data(args.at(0), false, true);
    TablePosting posting;
    posting.db = data.db;
    posting.pauseMs = args.value(3).toInt();
    // Stays installed for the whole loop. It is removed before the normal return because posting
    // lives in this function's frame.
    setLinkedBalancePosting(&posting);
    const int count = args.at(1).toInt();
    const qint32 first = args.at(2).toInt();
    for (int i = 0; i < count; ++i) {
        ClsReg reg;
        reg.SetMessage(false);
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        // Exit codes 10, 11 and 12 tell the parent which step failed: Init, the payment write or a
        // link.
        if (!reg.Init(0, keys))
            return 10;
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        // Each payment is 3 units, one unit for each of the three links below. A station of n
        // payments therefore settles 3n units, which check() counts on.
        reg.setVMtDev(Currency::fromUnits(3));
        if (reg.Maj() != fo::business::MajWritten)
            return 11;
        // Spread over the three due dates, each station starting on another one.
        for (int k = 0; k < 3; ++k) {
            // Worked: with first = 40, payment i = 1 links 41, 42, then 40. This needs SetUp's
            // three due dates to carry consecutive numbers starting at first.
            if (!reg.MajLien(first + (i + k) % 3, Currency::fromUnits(1), Currency::fromUnits(1)))
                return 12;
        }
    }
    setLinkedBalancePosting(nullptr);
    return 0;
}
// Registers payerChild under the name "payer" that the tests pass to childArguments.
FO_CHILD_MAIN(payer, payerChild);

class PaymentProcessesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Number of the first due date SetUp adds. It is handed to every child as its third argument.
    qint32 first = 0;

    void SetUp() override
    {
        // Runs before any child starts. It creates the company, a one-row SoldeTest table (Id 1,
        // Solde 3000) and three due dates of 1000 for CLI1.
        fotest::ReceivablesDatabase data(dir.path(), true);
        fo::dao::TableDef t;
        t.Name = QStringLiteral("SoldeTest");
        t.Fields = { fo::dao::Field(QStringLiteral("Id"), fo::dao::dbLong),
            fo::dao::Field(QStringLiteral("Solde"), fo::dao::dbCurrency) };
        fo::dao::Index pk;
        pk.Name = QStringLiteral("Id");
        pk.Fields = fo::dao::Index::parseFields(QStringLiteral("Id"));
        pk.Primary = pk.Unique = true;
        t.Indexes.push_back(pk);
        data.db->appendTableDef(t);
        auto rs = data.db->OpenRecordset(QStringLiteral("SoldeTest"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Id"), Variant(qint32(1)));
        rs->setValue(QStringLiteral("Solde"), Variant(Currency::fromUnits(3000)));
        rs->Update();
        first = data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(1000));
        data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(1000));
        data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(1000));
    }

    // Returns an empty string when every rule holds, otherwise the broken ones appended. The rules
    // are: the fixture's invariants over the SoldeTest balance, one Reglement per payment, three
    // Lien rows per payment and 3 units settled per payment. Worked: for 48 payments it expects
    // 48, 144 and 144.
    QString check(long expectedPayments)
    {
        fotest::ReceivablesDatabase data(dir.path(), false);
        const Currency balance = data.sum(QStringLiteral("SELECT Solde FROM SoldeTest"));
        QString broken = data.invariants(balance);
        if (data.count(QStringLiteral("SELECT Count(*) FROM Reglement")) != expectedPayments)
            broken += QStringLiteral(" payments: %1")
                          .arg(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")));
        if (data.count(QStringLiteral("SELECT Count(*) FROM Lien")) != expectedPayments * 3)
            broken
                += QStringLiteral(" links: %1").arg(data.count(QStringLiteral("SELECT Count(*) FROM Lien")));
        if (data.sum(QStringLiteral("SELECT Sum(montantRglDev) FROM Echeance"))
            != Currency::fromUnits(3 * expectedPayments))
            broken += QStringLiteral(" settled: ")
                + data.sum(QStringLiteral("SELECT Sum(montantRglDev) FROM Echeance")).toString();
        return broken;
    }
};

} // namespace

TEST_F(PaymentProcessesTest, FourStationsPayTheSameDueDates)
{
    // Four processes of 12 payments each run at the same time over the same three due dates.
    const int perStation = 12;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("payer"),
                { dir.path(), QString::number(perStation), QString::number(first), QStringLiteral("0") }));
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        // ASSERT, so a station that hangs stops the test before check() reads a database still
        // being written.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // A failing child's error output is printed with the exit code, which names the failed
        // step.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    EXPECT_EQ(check(4 * perStation), QString());
}

TEST_F(PaymentProcessesTest, StationKilledInsideAWriteLeavesNoHalfWrittenPayment)
{
    // A single payment with a 20000 ms pause inside the posting: long enough to be killed while
    // sleeping.
    QProcess victim;
    victim.start(fotest::selfExecutable(),
        fotest::childArguments(QStringLiteral("payer"),
            { dir.path(), QStringLiteral("1"), QString::number(first), QStringLiteral("20000") }));
    // Reading "inside" proves the child is asleep after its balance row changed, before its write
    // ended.
    ASSERT_TRUE(victim.waitForReadyRead(60000));
    ASSERT_EQ(victim.readLine().trimmed(), QByteArray("inside"));
    // On Unix kill ends the child at once, with no chance to finish or undo its own work.
    victim.kill();
    ASSERT_TRUE(victim.waitForFinished(10000));

    // Another station goes on at once: the killed one's locks went with it.
    QProcess other;
    // Started only after the victim is gone. Two payments must be written with no wait on the
    // victim's locks.
    other.start(fotest::selfExecutable(),
        fotest::childArguments(QStringLiteral("payer"),
            { dir.path(), QStringLiteral("2"), QString::number(first), QStringLiteral("0") }));
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // Only the other station's rows may remain: 2 payments, 6 links and 6 units settled. The
    // invariants are checked against the SoldeTest balance as it stands after the kill.
    EXPECT_EQ(check(2), QString());
}
