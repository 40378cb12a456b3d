// A restore brings back older due dates and payments: the linked application's balance is posted
// what goes from the replaced data to the restored data, so that it agrees with the restored data.
#include "receivables/RestoredBalances.h"
#include "receivables/ClsEch.h"
#include "ReceivablesFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::receivables;
using fo::vb::Variant;
using fotest::cur;

namespace {

class RestoredBalancesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };

    qint32 pay(const char* amount, qint32 dueDate = 0)
    {
        ClsReg reg;
        const qint32 number = fotest::writeTransfer(reg, cur(amount));
        if (dueDate != 0)
            EXPECT_TRUE(reg.MajLien(dueDate, cur(amount), cur(amount) + cur("2"))) << "with a settlement difference";
        return number;
    }

    void addDueDate(const char* amount, const char* document)
    {
        ClsEch ech;
        DueDateKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.provFic = QStringLiteral("F");
        keys.typeTiers = QStringLiteral("C");
        keys.numGest = QString::fromLatin1(document);
        ASSERT_TRUE(ech.Init(0, keys));
        ech.setVCode(QStringLiteral("CLI1"));
        ech.setVRefDoc(QString::fromLatin1(document));
        ech.setVModeP(QStringLiteral("C"));
        ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
        ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
        ech.setVMtDev(cur(amount));
        ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    }
};

} // namespace

TEST_F(RestoredBalancesTest, TheBalanceFollowsTheDataRestoredWhicheverWay)
{
    // What the backup held: a due date paid in part with a difference, a payment on account.
    const qint32 first = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
    data.posting.balance = data.openByTheBalanceRule();
    pay("40", first);
    const qint32 gone = pay("30");
    const PostedBalances saved = ReadPostedBalances();
    const Currency savedBalance = data.posting.balance;
    ASSERT_EQ(savedBalance, data.openByTheBalanceRule());

    // After the backup: a payment deleted, another made, a due date added, one payment's link changed.
    ClsReg deleting;
    ASSERT_TRUE(deleting.Supprime(gone));
    pay("20");
    addDueDate("55", "FA9");
    const PostedBalances today = ReadPostedBalances();
    const Currency todayBalance = data.posting.balance;
    ASSERT_EQ(todayBalance, data.openByTheBalanceRule());
    ASSERT_NE(todayBalance, savedBalance);

    // The backup restored over today's data, then today's data restored over the backup's.
    const int postings = data.posting.postings;
    EXPECT_EQ(PostRestoredBalances(today, saved), QStringList());
    EXPECT_EQ(data.posting.balance, savedBalance);
    EXPECT_EQ(PostRestoredBalances(saved, today), QStringList());
    EXPECT_EQ(data.posting.balance, todayBalance);
    EXPECT_EQ(data.posting.postings - postings, 6) << "only what differs is posted: three items each way";
    EXPECT_EQ(PostRestoredBalances(today, today), QStringList());
    EXPECT_EQ(data.posting.postings - postings, 6);
}

TEST_F(RestoredBalancesTest, ABalanceTheLinkedApplicationRefusesIsNamedWithWhatItLacks)
{
    const PostedBalances saved = ReadPostedBalances();
    pay("20");
    data.posting.refuse = true;
    const QStringList refused = PostRestoredBalances(ReadPostedBalances(), saved);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0], "Client CLI1 : 20,00 E");
}

TEST_F(RestoredBalancesTest, ACompanyThatCannotBeReadAfterTheRestoreIsNotTakenAsHavingPostedNothing)
{
    // The reopening after the swap failed: reading nothing would give back every balance.
    pay("20");
    const PostedBalances replaced = ReadPostedBalances();
    const Currency balance = data.posting.balance;
    fo::business::recordServices().database = [] { return std::shared_ptr<fo::dao::Database>(); };
    EXPECT_THROW(PostRestoredBalances(replaced, ReadPostedBalances()), std::exception);
    EXPECT_EQ(data.posting.balance, balance);
}

// A due date kept on the same balance with another amount: the backup's 100 restored over today's
// 120 posts -20, and today's restored back over it +20.
TEST_F(RestoredBalancesTest, ADueDateRestoredWithAnotherAmountPostsTheDifference)
{
    addDueDate("100", "FA1");
    const PostedBalances saved = ReadPostedBalances();
    ASSERT_EQ(data.posting.balance, cur("100"));
    ClsEch raised;
    ASSERT_TRUE(raised.Init(data.count(QStringLiteral("SELECT NumEch FROM Echeance"))));
    raised.setVMtDev(cur("120"));
    ASSERT_EQ(raised.Maj(), fo::business::MajWritten) << raised.Erreur().toStdString();
    ASSERT_EQ(data.posting.balance, cur("120"));
    const PostedBalances today = ReadPostedBalances();
    EXPECT_EQ(PostRestoredBalances(today, saved), QStringList());
    EXPECT_EQ(data.posting.balance, cur("100"));
    EXPECT_EQ(PostRestoredBalances(saved, today), QStringList());
    EXPECT_EQ(data.posting.balance, cur("120"));
}

// A restore's note posted by another station while this one waited for the lock: this one finds
// no note any more under the lock and posts nothing, the balance moved once.
TEST_F(RestoredBalancesTest, ANotePostedByAnotherStationMeanwhileIsPostedOnce)
{
    pay("20");
    const PostedBalances replaced = ReadPostedBalances();
    // The restored company holds no payment.
    data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
    ASSERT_EQ(data.posting.balance, cur("-20"));
    NotePendingBalances(QDir(dir.path()).filePath(QStringLiteral("Vestrel.mdb")), replaced);
    auto& services = fo::business::recordServices();
    const auto own = services.transactions;
    bool otherStationDone = false;
    services.transactions = [&] {
        if (!otherStationDone) {
            otherStationDone = true;
            EXPECT_TRUE(PostPendingBalances());
        }
        return own();
    };
    const std::optional<QStringList> refused = PostPendingBalances();
    services.transactions = own;
    EXPECT_TRUE(otherStationDone);
    EXPECT_FALSE(refused) << "nothing left to post";
    EXPECT_EQ(data.posting.balance, Currency()) << "the payment's 20 given back once";
}

// Another restore noted over the pending note while this station waited for the lock: what is
// posted is the note read again under the lock, never the one read first (20 then 50 owed back).
TEST_F(RestoredBalancesTest, ANoteRewrittenMeanwhileIsPostedAsReadUnderTheLock)
{
    const qint32 first = pay("20");
    pay("30");
    const PostedBalances both = ReadPostedBalances();
    PostedBalances one;
    one.payments[first] = both.payments.at(first);
    data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
    ASSERT_EQ(data.posting.balance, cur("-50"));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Vestrel.mdb"));
    NotePendingBalances(path, one);
    auto& services = fo::business::recordServices();
    const auto own = services.transactions;
    bool rewritten = false;
    services.transactions = [&] {
        if (!rewritten) {
            rewritten = true;
            NotePendingBalances(path, both);
        }
        return own();
    };
    const std::optional<QStringList> refused = PostPendingBalances();
    services.transactions = own;
    ASSERT_TRUE(rewritten);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, QStringList());
    EXPECT_EQ(data.posting.balance, Currency()) << "the 50 of the note as it stands given back";
}
