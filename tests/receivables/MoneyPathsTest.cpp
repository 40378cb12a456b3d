// Money on the paths the ordinary writes do not take: cash-desk differences undone, refunds,
// rates that move, due dates given to another third party, copies, automation values.
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/PostedFigures.h"
#include "receivables/RestoredBalances.h"

#include "ReceivablesFixture.h"
#include "business/BusinessHelpers.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cashDeskReceipt;
using fotest::cur;
using fotest::preparePayment;

namespace {

class MoneyPathsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    Currency opening;

    qint32 dueDate(const char* amount, const QString& code = QStringLiteral("CLI1"), const QString& refdoc = QStringLiteral("F1"))
    {
        opening += cur(amount);
        return data.addDueDate(code, cur(amount), refdoc);
    }

    Currency dueAmount(qint32 numEch)
    {
        return data.sum(QStringLiteral("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(numEch));
    }

    // Every row and posting gone: the next case starts afresh.
    void clear()
    {
        for (const char* table : { "Lien", "Reglement", "Echeance" })
            data.db->Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        data.posting.balance = {};
        opening = {};
    }

    QString rules() { return data.invariants(opening); }

    // The keys of the building trade's invoice FA1 of a customer.
    static DueDateKeys invoiceFA1()
    {
        DueDateKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.provFic = QStringLiteral("F");
        keys.typeTiers = QStringLiteral("C");
        keys.numGest = QStringLiteral("FA1");
        return keys;
    }
};

} // namespace

// The cash desk's difference raises the invoice it settles; whatever takes the receipt's link away
// (its deletion, its amount set to 0, its unpaid mark, its link taken off alone) takes that raise
// back with it, also when the receipt pays short within the tolerance, so that its link carries a
// difference of its own besides the raise.
TEST_F(MoneyPathsTest, ACashDeskDifferenceGoesWithTheReceiptsLink)
{
    enum Undo { Deleted, ZeroAmount, Unpaid, Unlinked };
    for (const bool paidShort : { false, true })
    for (const Undo undo : { Deleted, ZeroAmount, Unpaid, Unlinked }) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(paidShort ? "paid short" : "paid in part").arg(int(undo)).toStdString());
        clear();
        data.prefs[QStringLiteral("POINTOLE")] = paidShort ? QStringLiteral("2") : QString();
        data.prefs[QStringLiteral("ECARTYPE")] = paidShort ? QStringLiteral("P") : QString();
        const qint32 ech = dueDate("100");
        ClsReg reg;
        cashDeskReceipt(reg, "C", "98", "2");
        ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
        const qint32 num = reg.vNumRgl();
        ASSERT_EQ(dueAmount(ech), cur("102")) << "the difference raised the invoice";
        ASSERT_EQ(data.settled(ech), paidShort ? cur("102") : cur("100"));
        ASSERT_EQ(rules(), QString());

        ClsReg back;
        switch (undo) {
        case Deleted:
            ASSERT_TRUE(back.Supprime(num)) << back.Erreur().toStdString();
            break;
        case ZeroAmount:
            ASSERT_TRUE(back.Init(num));
            back.setVMtDev(Currency());
            ASSERT_TRUE(back.Ecrit()) << back.Erreur().toStdString();
            break;
        case Unpaid:
            ASSERT_TRUE(back.Init(num));
            back.SetMessage(false);
            back.setException(QStringLiteral("*"));
            back.setVFlImpaye(true);
            ASSERT_EQ(back.Maj(), fo::business::MajWritten) << back.Erreur().toStdString();
            break;
        case Unlinked:
            ASSERT_TRUE(back.Init(num));
            ASSERT_TRUE(back.MajLien(ech, Currency(), Currency())) << back.Erreur().toStdString();
            break;
        }
        EXPECT_EQ(dueAmount(ech), cur("100"));
        EXPECT_EQ(data.settled(ech), Currency());
        // The receipt still stands unmatched when only its link went.
        EXPECT_EQ(opening + data.posting.balance, undo == Unlinked ? cur("2") : cur("100"));
        EXPECT_EQ(rules(), QString());
        if (undo == Unlinked) {
            ClsReg gone;
            ASSERT_TRUE(gone.Supprime(num)) << gone.Erreur().toStdString();
            EXPECT_EQ(dueAmount(ech), cur("100"));
            EXPECT_EQ(opening + data.posting.balance, cur("100"));
        }
    }
}

// A receipt of the cash desk settling two invoices raised the first by its difference: changing
// the link to the other leaves that raise where it is; changing the first link takes it back.
TEST_F(MoneyPathsTest, ACashDeskRaiseGoesOnlyWithTheLinkThatMadeIt)
{
    const qint32 first = dueDate("100");
    const qint32 other = dueDate("50");
    ClsReg reg;
    cashDeskReceipt(reg, "C", "150", "2");
    ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
    const qint32 num = reg.vNumRgl();
    ASSERT_EQ(dueAmount(first), cur("102"));
    ASSERT_EQ(data.settled(other), cur("50"));

    ClsReg change;
    ASSERT_TRUE(change.Init(num));
    ASSERT_TRUE(change.MajLien(other, cur("40"), cur("40"))) << change.Erreur().toStdString();
    EXPECT_EQ(dueAmount(first), cur("102"));
    EXPECT_EQ(data.settled(first), cur("102"));
    EXPECT_EQ(data.settled(other), cur("40"));
    EXPECT_EQ(rules(), QString());

    ClsReg again;
    ASSERT_TRUE(again.Init(num));
    ASSERT_TRUE(again.MajLien(first, cur("100"), cur("100"))) << again.Erreur().toStdString();
    EXPECT_EQ(dueAmount(first), cur("100"));
    EXPECT_EQ(data.settled(first), cur("100"));
    EXPECT_EQ(rules(), QString());
}

namespace {

using MarkedForSettlement = fotest::MarkedRows;

// The due dates' services a settlement asks for, answered without windows.
class MoneySettlingTest : public MoneyPathsTest {
protected:
    void SetUp() override
    {
        dueDateServices() = {};
        fotest::grantEveryReservation();
    }
    void TearDown() override
    {
        dueDateServices() = {};
        receivablesServices().convertAmount = nullptr;
    }

    // The payment "Régler" prepares for the marked due dates, its amount possibly lowered, written.
    qint32 settle(MarkedForSettlement& list, const char* paid = nullptr)
    {
        ClsEch ech;
        qint32 first = 0;
        EXPECT_EQ(ech.PrepareSettlement(&list, first), QString());
        if (!ech.payment())
            return 0;
        ClsReg& reg = *ech.payment();
        reg.SetMessage(false);
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateE(reg.vDateR());
        proposed = reg.vMtDev();
        if (paid)
            reg.setVMtDev(cur(paid));
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }
    Currency proposed;

    // Francs suisses converted at the rate the test holds, whatever the date.
    static void francsSuissesAt(const double& rate)
    {
        receivablesServices().convertAmount = [&rate](Currency a, fo::vb::Date, const QString& from, const QString& to) {
            if (from == to)
                return a;
            return Currency::fromDouble(
                std::round((from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate) * 100) / 100);
        };
    }
};

} // namespace

// A refund, like a receipt, never matches more than its amount: lowered below what its links hold
// it is refused with the receipt's text; a link beyond it is refused; "Régler" lowered settles
// only what it pays.
TEST_F(MoneySettlingTest, APaymentMatchesNoMoreThanItsAmountInEitherDirection)
{
    for (const int sign : { 1, -1 }) {
        SCOPED_TRACE(sign);
        const auto amount = [sign](const char* a) { return sign > 0 ? cur(a) : -cur(a); };
        clear();
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), amount("30"));
        opening += amount("30");

        // Lowered in the entry window below what is matched.
        ClsReg reg;
        preparePayment(reg, amount("30"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(ech, amount("30"), amount("30")));
        reg.setVMtDev(amount("20"));
        EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
        ASSERT_FALSE(data.messages.isEmpty());
        EXPECT_TRUE(data.messages.last().startsWith(
            QStringLiteral("!#Le montant du règlement ne peut pas être inférieur@au montant déjà pointé")))
            << data.messages.last().toStdString();
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement")), amount("30"));

        // A link beyond the amount, as the spreading window writes it.
        ClsReg small;
        small.SetMessage(false);
        preparePayment(small, amount("20"));
        ASSERT_EQ(small.Maj(), fo::business::MajWritten) << small.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(ech, {}, {}));
        EXPECT_FALSE(small.MajLien(ech, amount("30"), amount("30")));
        EXPECT_EQ(data.matched(small.vNumRgl()), Currency());
        EXPECT_EQ(data.settled(ech), Currency());

        // "Régler" with the amount lowered.
        MarkedForSettlement list;
        list.ids = { ech };
        const qint32 num = settle(list, sign > 0 ? "20" : "-20");
        EXPECT_EQ(proposed, amount("30"));
        EXPECT_EQ(data.matched(num), amount("20"));
        EXPECT_EQ(data.settled(ech), amount("20"));
        EXPECT_EQ(rules(), QString());
    }
}

// Marked due dates in another currency are proposed and linked at one rate, the payment's date:
// each is settled in full, whatever the rate was at their own dates.
TEST_F(MoneySettlingTest, RateThatMovedSettlesEachMarkedForeignDueDateInFull)
{
    // Francs suisses per euro: 0.8 until June 2026, 0.7 after.
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        const double rate = date < fo::vb::DateSerial(2026, 6, 1) ? 0.8 : 0.7;
        return Currency::fromDouble(from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate);
    };
    MarkedForSettlement list;
    for (const char* doc : { "F1", "F2" }) {
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QLatin1String(doc), QStringLiteral("CHF"));
        list.ids.push_back(ech);
    }
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #2026-02-10#"));
    const qint32 num = settle(list);
    EXPECT_EQ(proposed, cur("285.72"));
    for (const qint32 ech : list.ids)
        EXPECT_EQ(data.settled(ech), cur("100")) << ech;
    EXPECT_EQ(data.matched(num), proposed);
}

// A bill due date written or deleted without the balance update: its automatic payment follows
// the due date's choice and posts nothing either; with the update both post and cancel out.
TEST_F(MoneySettlingTest, AnAutomaticPaymentPostsAsItsDueDateDoes)
{
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    data.prefs[QStringLiteral("BQUECL")] = QStringLiteral("BQ1");
    for (const bool majDuTiers : { false, true }) {
        SCOPED_TRACE(majDuTiers);
        ClsEch ech;
        DueDateKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.provFic = QStringLiteral("F");
        keys.typeTiers = QStringLiteral("C");
        keys.numGest = majDuTiers ? QStringLiteral("FA2") : QStringLiteral("FA1");
        ASSERT_TRUE(ech.Init(0, keys));
        ech.setVCode(QStringLiteral("CLI1"));
        ech.setVRefDoc(keys.numGest.value());
        ech.setVModeP(QStringLiteral("L"));
        ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
        ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
        ech.setVMtDev(cur("100"));
        ASSERT_TRUE(ech.Ecrit(majDuTiers)) << ech.Erreur().toStdString();
        const qint32 num = ech.vNumEch();
        ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(num)), 1);
        EXPECT_EQ(data.posting.balance, Currency()) << "nothing is open";
        ClsEch del;
        ASSERT_TRUE(del.Supprime(num, {}, false, majDuTiers, false)) << del.Erreur().toStdString();
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        EXPECT_EQ(data.posting.balance, Currency());
        EXPECT_EQ(data.invariants({}), QString());
    }
}

// Another station gives a due date to another customer while this one's payment waits ("Régler"
// prepared, a link about to be written): the link is refused from the stored rows, nothing is
// written and neither balance moves.
TEST_F(MoneySettlingTest, ALinkNeverJoinsTwoThirdParties)
{
    const qint32 ech = dueDate("100");
    MarkedForSettlement list;
    list.ids = { ech };
    ClsEch prepared;
    qint32 first = 0;
    ASSERT_EQ(prepared.PrepareSettlement(&list, first), QString());
    ClsReg& reg = *prepared.payment();
    reg.SetMessage(false);
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateE(reg.vDateR());
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'CLI2' WHERE NumEch = %1").arg(ech));
    EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
    EXPECT_EQ(reg.Meserreur(), OtherThirdPartyRefusal());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(data.posting.balance, Currency());

    // The link of a written payment, as the spreading window and the supplier runs write it.
    for (const char* set : { "Code = 'CLI2'", "TypeTiers = 'F', Code = 'CLI1'", "TypeTiers = 'C', Compte = '411CLI2'" }) {
        SCOPED_TRACE(set);
        data.db->Execute(QStringLiteral("UPDATE Echeance SET %1 WHERE NumEch = %2").arg(QLatin1String(set)).arg(ech));
        ClsReg paid;
        paid.SetMessage(false);
        preparePayment(paid, cur("100"));
        paid.setVCompte(QStringLiteral("411CLI1"));
        ASSERT_EQ(paid.Maj(), fo::business::MajWritten) << paid.Erreur().toStdString();
        EXPECT_FALSE(paid.MajLien(ech, cur("100"), cur("100")));
        EXPECT_EQ(paid.Meserreur(), OtherThirdPartyRefusal());
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
        EXPECT_EQ(data.settled(ech), Currency());
        EXPECT_EQ(data.matched(paid.vNumRgl()), Currency());
    }
    // Its own customer's again: linked.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'CLI1', Compte = '411CLI1' WHERE NumEch = %1").arg(ech));
    ClsReg paid;
    paid.SetMessage(false);
    ASSERT_TRUE(paid.Init(data.count(QStringLiteral("SELECT Max(NumRgl) FROM Reglement"))));
    EXPECT_TRUE(paid.MajLien(ech, cur("100"), cur("100"))) << paid.Erreur().toStdString();
}

// A settled due date read in copy mode and written on another invoice starts with nothing settled:
// it has no link, and it is open for its whole amount.
TEST_F(MoneySettlingTest, ACopiedDueDateStartsWithNothingSettled)
{
    const qint32 ech = dueDate("100");
    data.db->Execute(
        QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = 'FA1', Numero = 1 WHERE NumEch = %1").arg(ech));
    ClsReg reg;
    preparePayment(reg, cur("100"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    ASSERT_TRUE(reg.MajLien(ech, cur("100"), cur("100")));

    ClsEch copy;
    copy.SetMessage(false);
    DueDateKeys keys = invoiceFA1();
    keys.numero = 1;
    keys.flagInit = fo::business::RecordClass::ModeCopy;
    ASSERT_TRUE(copy.Init(0, keys, false));
    EXPECT_EQ(copy.vMtRglDev(), Currency());
    copy.setVNumGest(QStringLiteral("FA2"));
    copy.setVRefDoc(QStringLiteral("FA2"));
    copy.setVNumero(0);
    ASSERT_TRUE(copy.Ecrit()) << copy.Erreur().toStdString();
    EXPECT_NE(copy.vNumEch(), ech);
    EXPECT_EQ(data.settled(copy.vNumEch()), Currency());
    EXPECT_EQ(data.settled(ech), cur("100"));
    EXPECT_EQ(rules(), QString());
}

// A down payment for an open due date's reference settles nothing, even with the automatic
// matching on, written by its window or as a receipt of the cash desk: no link, the due date's
// settled amount stays 0.
TEST_F(MoneyPathsTest, ANewDownPaymentIsNeverMatched)
{
    for (const bool cashDesk : { false, true }) {
        // The cash desk's receipts are matched after their write, whatever the preference says.
        data.prefs[QStringLiteral("POINT")] = cashDesk ? QString() : QStringLiteral("A");
        for (const bool downPayment : { true, false }) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(cashDesk ? "cash desk" : "window", downPayment ? "down payment" : "ordinary").toStdString());
            clear();
            const qint32 ech = dueDate("100");
            ClsReg reg;
            reg.SetMessage(false);
            if (cashDesk) {
                cashDeskReceipt(reg, "C", "100", "0");
                reg.setVTypeEcart({});
            } else {
                preparePayment(reg, cur("100"));
                reg.setVRefDoc(QStringLiteral("F1"));
            }
            reg.setVFlAcompte(downPayment);
            reg.setException(QStringLiteral("A"));
            if (cashDesk)
                ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
            else
                ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            // The ordinary payment shows the same due date is matched automatically.
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(reg.vNumRgl())), downPayment ? 0 : 1);
            EXPECT_EQ(data.settled(ech), downPayment ? Currency() : cur("100"));
            EXPECT_EQ(rules(), QString());
        }
    }
}

// A due date in francs suisses paid in full at a rate that moved since its own date: nothing is
// open, and the euro balance is 0 (the exchange difference is not the customer's), whichever
// currency pays it; the payment's deletion gives its whole effect back.
TEST_F(MoneySettlingTest, AForeignDueDatePaidAtAnotherRateLeavesNoBalance)
{
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        const double rate = date < fo::vb::DateSerial(2026, 6, 1) ? 0.8 : 0.7;
        return Currency::fromDouble(std::round((from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate) * 100) / 100);
    };
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    struct Case {
        const char* devise;
        const char* amount;
    };
    for (const Case& c : { Case { "CHF", "100" }, Case { "E", "142.86" } }) {
        SCOPED_TRACE(c.devise);
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
        const Currency owed = cur("125"); // at its own date's rate
        inEuro.balance = {};
        ClsReg reg;
        reg.SetMessage(false);
        preparePayment(reg, cur(c.amount));
        reg.setVCodeDev(QLatin1String(c.devise));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 7, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 7, 1)));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(ech, cur(c.amount), cur("100"))) << reg.Erreur().toStdString();
        EXPECT_EQ(owed + inEuro.balance, Currency());
        ClsReg del;
        ASSERT_TRUE(del.Supprime(reg.vNumRgl())) << del.Erreur().toStdString();
        EXPECT_EQ(owed + inEuro.balance, owed);
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
    }
}

// A record in francs suisses written at 0.8 (125 EUR), the rate of its date corrected to 0.7, then
// deleted, or changed and deleted, by each path: the euro balance comes back exactly, since
// each step gives back what the one before posted.
TEST_F(MoneySettlingTest, ARateCorrectedAfterAWriteLeavesNoEuroOnTheBalance)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    enum Path { Window, Automation, Changed, Copied };
    for (const bool payment : { true, false }) {
        for (const Path path : { Window, Automation, Changed, Copied }) {
            SCOPED_TRACE(QStringLiteral("%1, path %2").arg(payment ? "payment" : "due date").arg(int(path)).toStdString());
            clear();
            inEuro.balance = {};
            rate = 0.8;
            qint32 num = 0;
            if (payment) {
                ClsReg reg;
                reg.SetMessage(false);
                preparePayment(reg, cur("100"));
                reg.setVCodeDev(QStringLiteral("CHF"));
                if (path == Automation)
                    ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
                else
                    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
                num = reg.vNumRgl();
            } else {
                ClsEch ech;
                ech.SetMessage(false);
                DueDateKeys keys = invoiceFA1();
                ASSERT_TRUE(ech.Init(0, keys));
                ech.setVCode(QStringLiteral("CLI1"));
                ech.setVRefDoc(QStringLiteral("FA1"));
                ech.setVModeP(QStringLiteral("C"));
                ech.setVCodeDev(QStringLiteral("CHF"));
                ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
                ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
                ech.setVMtDev(cur("100"));
                if (path == Automation)
                    ASSERT_TRUE(ech.Ecrit()) << ech.Erreur().toStdString();
                else
                    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
                num = ech.vNumEch();
            }
            ASSERT_EQ(inEuro.balance, payment ? cur("-125") : cur("125"));
            rate = 0.7;
            if (path == Changed || path == Copied) {
                // Changed, or copied onto another document and the first deleted: each posts
                // what it counts at today's rate and takes back what was posted.
                if (payment) {
                    ClsReg reg;
                    reg.SetMessage(false);
                    ASSERT_TRUE(reg.Init(num));
                    reg.setVMtDev(cur("50"));
                    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
                } else {
                    ClsEch ech;
                    ech.SetMessage(false);
                    DueDateKeys keys;
                    if (path == Copied) {
                        keys = invoiceFA1();
                        keys.numero = 1;
                        keys.flagInit = fo::business::RecordClass::ModeCopy;
                    }
                    ASSERT_TRUE(ech.Init(path == Copied ? 0 : num, keys, false));
                    if (path == Copied) {
                        ech.setVNumGest(QStringLiteral("FA2"));
                        ech.setVRefDoc(QStringLiteral("FA2"));
                        ech.setVNumero(0);
                    }
                    ech.setVMtDev(cur("50"));
                    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
                    if (path == Copied) {
                        const qint32 copy = ech.vNumEch();
                        ASSERT_NE(copy, num);
                        ClsEch del;
                        ASSERT_TRUE(del.Supprime(copy)) << del.Erreur().toStdString();
                    }
                }
            }
            rate = 0.75;
            if (payment) {
                ClsReg del;
                del.SetMessage(false);
                ASSERT_TRUE(del.Supprime(num)) << del.Erreur().toStdString();
            } else {
                ClsEch del;
                del.SetMessage(false);
                ASSERT_TRUE(del.Supprime(num)) << del.Erreur().toStdString();
            }
            EXPECT_EQ(inEuro.balance, Currency());
        }
    }
}

// A file made before the balance figures were kept: written there, it takes the column once with
// the figure each row's write posted at its date's rate; a rate corrected later changes nothing.
TEST_F(MoneySettlingTest, AnOlderFileTakesThePostedFiguresOnce)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    for (const char* table : { "Echeance", "Reglement" })
        data.db->deleteField(QLatin1String(table), QStringLiteral("MontantSolde"));
    data.db->deleteField(QStringLiteral("Lien"), QStringLiteral("MontantHausse"));
    data.db->deleteField(QStringLiteral("Reglement"), QStringLiteral("MontantTropPercu"));
    const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
    ClsReg reg;
    reg.SetMessage(false);
    preparePayment(reg, cur("100"));
    reg.setVCodeDev(QStringLiteral("CHF"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    ASSERT_EQ(inEuro.balance, cur("-125"));
    inEuro.balance = cur("125") + inEuro.balance; // the due date's, posted by its own program

    EXPECT_TRUE(fo::receivables::UpgradePostedFigures(*data.db));
    EXPECT_FALSE(fo::receivables::UpgradePostedFigures(*data.db)) << "once";
    EXPECT_TRUE(data.db->tableDef(QStringLiteral("Lien")).field(QStringLiteral("MontantHausse")));
    EXPECT_TRUE(data.db->tableDef(QStringLiteral("Reglement")).field(QStringLiteral("MontantTropPercu")));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(ech)), cur("125"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Reglement WHERE NumRgl = %1").arg(reg.vNumRgl())), cur("125"));

    rate = 0.7;
    ClsReg delReg;
    ASSERT_TRUE(delReg.Supprime(reg.vNumRgl())) << delReg.Erreur().toStdString();
    ClsEch delEch;
    ASSERT_TRUE(delEch.Supprime(ech)) << delEch.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, Currency());
}

// A receipt of the cash desk settling a due date in francs first, then one in euros: its
// difference raises the first, and its deletion or its first link changed takes exactly that raise
// back, leaving due dates and the euro balance as they were.
TEST_F(MoneySettlingTest, ACashDeskRaiseOnADueDateInAnotherCurrencyGoesBackWithItsLink)
{
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        return Currency::fromDouble(std::round((from == QLatin1String("F") ? a.toDouble() / 6.55957 : a.toDouble() * 6.55957) * 100) / 100);
    };
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const auto dues = [&] {
        QStringList rows;
        for (auto rs = data.db->OpenRecordset(QStringLiteral("SELECT NumEch, MontantDev, montantRglDev FROM Echeance ORDER BY NumEch"),
                 fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext())
            rows << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toCurrency().toString() + QLatin1Char('|')
                    + rs->value(2).toCurrency().toString();
        return rows.join(QLatin1Char(','));
    };
    for (const bool deleted : { true, false }) {
        SCOPED_TRACE(deleted ? "deleted" : "first link changed");
        clear();
        inEuro.balance = {};
        const qint32 franc = data.addDueDate(QStringLiteral("CLI1"), cur("378"), QStringLiteral("F1"), QStringLiteral("F"));
        const qint32 eur = dueDate("100");
        const QString before = dues();
        ClsReg reg;
        cashDeskReceipt(reg, "C", "150", "2");
        ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
        ASSERT_NE(data.settled(franc), Currency()) << "the receipt settles the due date in francs";
        ASSERT_NE(data.settled(eur), Currency());
        // The 2 euros raise it by what they are worth in francs.
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(franc)), cur("391.12"));
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantHausse FROM Lien WHERE NumEch = %1").arg(franc)), cur("13.12"));
        ClsReg back;
        if (deleted) {
            ASSERT_TRUE(back.Supprime(reg.vNumRgl())) << back.Erreur().toStdString();
        } else {
            ASSERT_TRUE(back.Init(reg.vNumRgl()));
            ASSERT_TRUE(back.MajLien(franc, Currency(), Currency())) << back.Erreur().toStdString();
            ASSERT_TRUE(back.MajLien(eur, Currency(), Currency())) << back.Erreur().toStdString();
            ClsReg gone;
            ASSERT_TRUE(gone.Supprime(reg.vNumRgl())) << gone.Erreur().toStdString();
        }
        EXPECT_EQ(dues(), before);
        EXPECT_EQ(inEuro.balance, Currency());
    }
}

// A restore's balances noted before the swap and posted afterwards: a due date and a payment in
// francs suisses posted at 0.8, the rate corrected to 0.7 before the same data come back, post
// nothing, since each counts what its write posted on either side.
TEST_F(MoneySettlingTest, ARestoreNotedAfterARateCorrectionPostsWhatTheRowsPosted)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
    KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), ech, cur("125"));
    ClsReg reg;
    reg.SetMessage(false);
    preparePayment(reg, cur("60"));
    reg.setVCodeDev(QStringLiteral("CHF"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    ASSERT_EQ(inEuro.balance, cur("-75"));
    const PostedBalances replaced = ReadPostedBalances();
    rate = 0.7;
    NotePendingBalances(QDir(dir.path()).filePath(QStringLiteral("Vestrel.mdb")), replaced);
    const std::optional<QStringList> refused = PostPendingBalances();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isEmpty()) << refused->join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(inEuro.balance, cur("-75"));
}

// A payment and a due date in francs suisses posted at 0.8, the rate corrected to 0.7, then given
// to another customer: the first gets back exactly what it was posted, the second takes the new
// figure, and the deletion gives that back.
TEST_F(MoneySettlingTest, ARecordMovedAfterARateCorrectionGivesTheFirstCustomerWhatItPosted)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    struct EuroPerCustomer final : LinkedBalancePosting {
        QMap<QString, Currency> balances;
        bool AddToLinkedBalance(const LinkedBalanceEntry& entry) override
        {
            balances[entry.code] += receivablesServices().ConvertAmount(entry.amount, entry.date, entry.codeDevise, QStringLiteral("E"), 2);
            return true;
        }
    } inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    for (const bool payment : { true, false }) {
        SCOPED_TRACE(payment ? "payment" : "due date");
        clear();
        inEuro.balances.clear();
        rate = 0.8;
        qint32 num = 0;
        if (payment) {
            ClsReg reg;
            reg.SetMessage(false);
            preparePayment(reg, cur("100"));
            reg.setVCodeDev(QStringLiteral("CHF"));
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            num = reg.vNumRgl();
        } else {
            ClsEch ech;
            ech.SetMessage(false);
            fotest::prepareDueDate(ech, "100");
            ech.setVCodeDev(QStringLiteral("CHF"));
            ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Meserreur().toStdString();
            num = ech.vNumEch();
        }
        const Currency posted = payment ? cur("-125") : cur("125");
        ASSERT_EQ(inEuro.balances.value(QStringLiteral("CLI1")), posted);
        rate = 0.7;
        if (payment) {
            ClsReg moved;
            moved.SetMessage(false);
            ASSERT_TRUE(moved.Init(num));
            moved.setVCode(QStringLiteral("CLI2"));
            ASSERT_EQ(moved.Maj(), fo::business::MajWritten) << moved.Erreur().toStdString();
        } else {
            ClsEch moved;
            moved.SetMessage(false);
            ASSERT_TRUE(moved.Init(num, {}, false));
            moved.setVCode(QStringLiteral("CLI2"));
            ASSERT_EQ(moved.Maj(), fo::business::MajWritten) << moved.Meserreur().toStdString();
        }
        EXPECT_EQ(inEuro.balances.value(QStringLiteral("CLI1")), Currency());
        EXPECT_EQ(inEuro.balances.value(QStringLiteral("CLI2")), payment ? cur("-142.86") : cur("142.86"));
        rate = 0.75;
        if (payment) {
            ClsReg del;
            ASSERT_TRUE(del.Supprime(num)) << del.Erreur().toStdString();
        } else {
            ClsEch del;
            ASSERT_TRUE(del.Supprime(num)) << del.Erreur().toStdString();
        }
        EXPECT_EQ(inEuro.balances.value(QStringLiteral("CLI2")), Currency());
    }
}

// A cheque of 130 EUR pays an invoice of 100 CHF at 0.8 (125 EUR), the 5 EUR over are refunded
// ("Trop perçu"), then the rate of that date is corrected before the cheque bounces: the note
// still paid out 5 EUR, so the bounce keeps them owed and the note can no longer be deleted.
TEST_F(MoneySettlingTest, ABounceKeepsItsRefundAfterARateCorrection)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    for (const double corrected : { 0.8, 0.79 }) {
        SCOPED_TRACE(corrected);
        clear();
        rate = 0.8;
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
        ClsReg reg;
        reg.SetMessage(false);
        preparePayment(reg, cur("130"));
        reg.setVRefDoc(QStringLiteral("F1"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(ech, cur("130"), cur("100"))) << reg.Erreur().toStdString();
        const qint32 num = reg.vNumRgl();
        // Refunded as the spreading window's "Trop perçu" writes it.
        data.db->Execute(QStringLiteral("UPDATE Reglement SET typeecart = 'T' WHERE NumRgl = %1").arg(num));
        data.db->Execute(QStringLiteral(
            "INSERT INTO Reglement (TypeTiers, Provapp, Code, Refdoc, NumGest, Journal, FlAvoir, flrembourse, ModeP, "
            "CodeDevise, Libelle, DateA, DateE, DateR, MontantDev, montantpointe) VALUES ('C', 'G', 'CLI1', 'F1', 'F1', "
            "'BQ1', -1, -1, 'C', 'E', 'Trop perçu F1', #2026-03-02#, #2026-03-02#, #2026-03-02#, 5, 5)"));
        const qint32 note = data.count(QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlAvoir <> 0"));
        ASSERT_NE(note, 0);
        rate = corrected;

        fotest::markUnpaid(num);
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantTropPercu FROM Reglement WHERE NumRgl = %1").arg(num)), cur("5"));
        ClsReg gone;
        gone.SetMessage(false);
        EXPECT_FALSE(gone.Supprime(note));
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0")), 1);
    }
}

// A link that settles a due date for nothing of its payment (payment side 0, due side 3) is a link
// like any other: beyond what the due date still owes it is refused, never taken for a link taken
// off whose give-back goes unchecked.
TEST_F(MoneySettlingTest, ALinkPayingNothingOfItsPaymentIsCheckedAgainstTheDueDate)
{
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
    inEuro.balance = cur("100");
    ClsReg full;
    full.SetMessage(false);
    preparePayment(full, cur("100"));
    ASSERT_EQ(full.Maj(), fo::business::MajWritten) << full.Erreur().toStdString();
    ASSERT_TRUE(full.MajLien(ech, cur("100"), cur("100"))) << full.Erreur().toStdString();
    ClsReg other;
    other.SetMessage(false);
    preparePayment(other, cur("10"));
    ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Erreur().toStdString();
    const Currency balance = inEuro.balance;
    EXPECT_FALSE(other.MajLien(ech, Currency(), cur("3")));
    EXPECT_FALSE(other.Erreur().isEmpty() && other.Meserreur().isEmpty()) << "said, never silent";
    EXPECT_EQ(data.settled(ech), cur("100"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(other.vNumRgl())), 0);
    EXPECT_EQ(inEuro.balance, balance);
}

// A cheque of 105 paying 100 with its 5 over refunded ("Trop perçu"), then bounced: the refund
// note is kept, and its refusal names who still owes the refund, the customer or the supplier.
TEST_F(MoneySettlingTest, AKeptRefundNoteNamesWhoOwesIt)
{
    for (const char* typeTiers : { "C", "F" }) {
        SCOPED_TRACE(typeTiers);
        clear();
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
        ClsReg reg;
        reg.SetMessage(false);
        preparePayment(reg, cur("105"));
        reg.setVRefDoc(QStringLiteral("F1"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(ech, cur("105"), cur("100"))) << reg.Erreur().toStdString();
        const qint32 num = reg.vNumRgl();
        data.db->Execute(QStringLiteral("UPDATE Reglement SET typeecart = 'T' WHERE NumRgl = %1").arg(num));
        data.db->Execute(QStringLiteral(
            "INSERT INTO Reglement (TypeTiers, Provapp, Code, Refdoc, NumGest, Journal, FlAvoir, flrembourse, ModeP, "
            "CodeDevise, Libelle, DateA, DateE, DateR, MontantDev, montantpointe) VALUES ('C', 'G', 'CLI1', 'F1', 'F1', "
            "'BQ1', -1, -1, 'C', 'E', 'Trop perçu F1', #2026-03-02#, #2026-03-02#, #2026-03-02#, 5, 5)"));
        data.db->Execute(QStringLiteral("UPDATE Reglement SET TypeTiers = '%1'").arg(QLatin1String(typeTiers)));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = '%1'").arg(QLatin1String(typeTiers)));
        const qint32 note = data.count(QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlAvoir <> 0"));
        fotest::markUnpaid(num);
        ClsReg gone;
        gone.SetMessage(false);
        PaymentKeys keys;
        keys.typeTiers = QLatin1String(typeTiers);
        ASSERT_TRUE(gone.Init(note, keys)) << gone.Erreur().toStdString();
        EXPECT_FALSE(gone.Supprime());
        const QString owes = QStringLiteral("reste dû par le ")
            + (typeTiers == QByteArray("F") ? QStringLiteral("fournisseur") : QStringLiteral("client"));
        const QString said = gone.Meserreur();
        EXPECT_TRUE(said.contains(owes)) << said.toStdString();
    }
}

namespace {

// Francs suisses per euro: 0.8 until March 2026, 0.7 from April.
void francsSuissesMovingInApril()
{
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        const double rate = date < fo::vb::DateSerial(2026, 4, 1) ? 0.8 : 0.7;
        return Currency::fromDouble(
            std::round((from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate) * 100) / 100);
    };
}

// A due date of CHF 100 on the invoice's keys, dated 10 January and due on dueOn, written.
qint32 writeSwissDueDate(DueDateKeys keys, fo::vb::Date dueOn)
{
    ClsEch ech;
    EXPECT_TRUE(ech.Init(0, keys));
    ech.SetMessage(false);
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVRefDoc(QStringLiteral("FA1"));
    ech.setVModeP(QStringLiteral("C"));
    ech.setVCodeDev(QStringLiteral("CHF"));
    ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
    ech.setVDateE(Variant(dueOn));
    ech.setVMtDev(cur("100"));
    EXPECT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    return ech.vNumEch();
}

} // namespace

// A due date of CHF 100 dated 10 January (0.8) and due 10 April (0.7) counts 142.86 EUR, the
// figure of its due day; paid in full on its due day, in francs suisses or in euros, its third
// party owes nothing, customer and supplier alike. Moving only its due day across the change
// moves its count with it (125 back, 142.86 taken), and the full payment on the new day again
// leaves nothing; the payment's deletion gives back exactly what it took.
TEST_F(MoneySettlingTest, AForeignDueDatePaidInFullOnItsDueDayLeavesNothing)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    struct Case {
        const char* typeTiers;
        bool dueDayMoved;
        const char* devise;
        const char* paid;
    };
    const fo::vb::Date april10 = fo::vb::DateSerial(2026, 4, 10);
    for (const Case& c : { Case { "C", false, "CHF", "100" }, Case { "C", false, "E", "142.86" }, Case { "F", false, "CHF", "100" },
             Case { "C", true, "CHF", "100" }, Case { "F", true, "CHF", "100" }, Case { "F", true, "E", "142.86" } }) {
        SCOPED_TRACE(std::string(c.typeTiers) + (c.dueDayMoved ? " due day moved " : " ") + c.devise);
        clear();
        inEuro.balance = {};
        DueDateKeys keys = invoiceFA1();
        keys.typeTiers = QLatin1String(c.typeTiers);
        const qint32 num = writeSwissDueDate(keys, c.dueDayMoved ? fo::vb::DateSerial(2026, 1, 31) : april10);
        ASSERT_NE(num, 0);
        if (c.dueDayMoved) {
            EXPECT_EQ(inEuro.balance, cur("125"));
            ClsEch moved;
            ASSERT_TRUE(moved.Init(num));
            moved.SetMessage(false);
            moved.setVDateE(Variant(april10));
            moved.setChanged(true);
            ASSERT_EQ(moved.Maj(), fo::business::MajWritten) << moved.Erreur().toStdString();
        }
        EXPECT_EQ(inEuro.balance, cur("142.86"));
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(num)), cur("142.86"));

        ClsReg reg;
        reg.SetMessage(false);
        PaymentKeys pkeys;
        pkeys.typeTiers = QLatin1String(c.typeTiers);
        ASSERT_TRUE(reg.Init(0, pkeys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCodeDev(QLatin1String(c.devise));
        reg.setVDateR(Variant(april10));
        reg.setVDateE(Variant(april10));
        reg.setVMtDev(cur(c.paid));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(num, cur(c.paid), cur("100"))) << reg.Erreur().toStdString();
        EXPECT_EQ(data.settled(num), cur("100"));
        EXPECT_EQ(inEuro.balance, Currency()) << "settled in full";
        ClsReg del;
        del.SetMessage(false);
        ASSERT_TRUE(del.Supprime(reg.vNumRgl())) << del.Erreur().toStdString();
        EXPECT_EQ(inEuro.balance, cur("142.86"));
    }
}

// A company written when due dates were posted at their document's date: a CHF 100 due date of
// 10 January paid in full on its due day (10 April) left -17.86 EUR. Its opening brings it to the
// due day's figure once (142.86 kept, 17.86 posted): the account owes nothing, a second opening
// posts nothing, and deleting the payment then the due date leaves the balance exactly at zero.
TEST_F(MoneySettlingTest, AnOlderFileTakesItsDueDatesAtTheirDueDayOnce)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const qint32 num = writeSwissDueDate(invoiceFA1(), fo::vb::DateSerial(2026, 4, 10));
    ASSERT_NE(num, 0);
    ClsReg reg;
    reg.SetMessage(false);
    preparePayment(reg, cur("100"));
    reg.setVCodeDev(QStringLiteral("CHF"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 4, 10)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 4, 10)));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    ASSERT_TRUE(reg.MajLien(num, cur("100"), cur("100"))) << reg.Erreur().toStdString();
    // As the earlier release left it: the due date posted and kept at 0.8.
    data.db->deleteField(QStringLiteral("Echeance"), PostedFigureDateColumn());
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantSolde = 125"));
    inEuro.balance = cur("-17.86");

    EXPECT_TRUE(UpgradePostedFigures(*data.db));
    EXPECT_EQ(inEuro.balance, Currency());
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(num)), cur("142.86"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde = #2026-04-10#")), 1);
    EXPECT_FALSE(UpgradePostedFigures(*data.db)) << "once";
    EXPECT_EQ(inEuro.balance, Currency());

    ClsReg delReg;
    delReg.SetMessage(false);
    ASSERT_TRUE(delReg.Supprime(reg.vNumRgl())) << delReg.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, cur("142.86"));
    ClsEch delEch;
    delEch.SetMessage(false);
    ASSERT_TRUE(delEch.Supprime(num)) << delEch.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, Currency());
}

// A due date of CHF 100 with CHF 10 of interest counts 137.50 EUR at 0.8, and keeps that figure:
// the rate corrected to 0.7, its deletion gives back exactly the 137.50 its write took.
TEST_F(MoneySettlingTest, ADueDateKeepsItsInterestInItsPostedFigure)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    ClsEch ech;
    fotest::prepareDueDate(ech, "100");
    ech.SetMessage(false);
    ech.setVCodeDev(QStringLiteral("CHF"));
    ech.setVMtIDev(cur("10"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, cur("137.5"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(ech.vNumEch())), cur("137.5"));
    rate = 0.7;
    ClsEch del;
    del.SetMessage(false);
    ASSERT_TRUE(del.Supprime(ech.vNumEch())) << del.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, Currency());
}

// A payment of CHF 100 posted at 0.8 (125 EUR), lowered to CHF 80 by a write that posts nothing
// (its linked application posts the 25 itself): its figure moves by what the write would have
// posted, to 100 EUR. The rate corrected to 0.7, its deletion gives back those 100 exactly.
TEST_F(MoneySettlingTest, AWriteThatPostsNothingMovesTheFigureByWhatItChanged)
{
    double rate = 0.8;
    francsSuissesAt(rate);
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    ClsReg reg;
    reg.SetMessage(false);
    preparePayment(reg, cur("100"));
    reg.setVCodeDev(QStringLiteral("CHF"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    ASSERT_EQ(inEuro.balance, cur("-125"));
    const QString figure = QStringLiteral("SELECT MontantSolde FROM Reglement WHERE NumRgl = %1").arg(reg.vNumRgl());
    ASSERT_EQ(data.sum(figure), cur("125"));
    ClsReg lowered;
    lowered.SetMessage(false);
    ASSERT_TRUE(lowered.Init(reg.vNumRgl()));
    lowered.setVMtDev(cur("80"));
    ASSERT_EQ(lowered.Maj(false, false), fo::business::MajWritten) << lowered.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, cur("-125")) << "nothing posted";
    EXPECT_EQ(data.sum(figure), cur("100"));
    inEuro.balance += cur("25"); // posted by its own program
    rate = 0.7;
    ClsReg del;
    del.SetMessage(false);
    ASSERT_TRUE(del.Supprime(reg.vNumRgl())) << del.Erreur().toStdString();
    EXPECT_EQ(inEuro.balance, Currency());
}

// A company of the earlier release reorganised before it is opened: its due dates got the date
// column, empty, beside the figures taken at their document's date. Its opening moves them to
// their due day all the same, once (CHF 100 due 10 April: 17.86 posted).
TEST_F(MoneySettlingTest, AReorganisedOlderFileTakesItsDueDatesAtTheirDueDayOnce)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const qint32 num = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
    const qint32 euros = data.addDueDate(QStringLiteral("CLI1"), cur("50"), QStringLiteral("F2"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantSolde = 125, DateE = #2026-04-10# WHERE NumEch = %1").arg(num));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantSolde = 50 WHERE NumEch = %1").arg(euros));
    EXPECT_TRUE(UpgradePostedFigures(*data.db));
    EXPECT_EQ(inEuro.balance, cur("17.86"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(num)), cur("142.86"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde IS NULL")), 0);
    EXPECT_FALSE(UpgradePostedFigures(*data.db)) << "once";
    EXPECT_EQ(inEuro.balance, cur("17.86"));
}

// The same upgrade at a company's size: every due date without its date, past the reads' batches,
// takes it in one opening, and the next one has nothing left to do.
TEST_F(MoneySettlingTest, AnOlderFileOfManyDueDatesIsUpgradedInOneOpening)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    for (const int n : { 200, 1000, 100000 }) {
        SCOPED_TRACE(n);
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        if (data.db->tableDef(QStringLiteral("Echeance")).field(PostedFigureDateColumn()))
            data.db->deleteField(QStringLiteral("Echeance"), PostedFigureDateColumn());
        const qint32 first = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantSolde = 125, DateE = #2026-04-10#"));
        // Doubled until past n, then cut to n.
        while (data.count(QStringLiteral("SELECT Count(*) FROM Echeance")) < n)
            data.db->Execute(QStringLiteral(
                "INSERT INTO Echeance (TypeTiers, Code, Compte, Provapp, Refdoc, CodeDevise, MontantDev, MontantInteret, "
                "montantRglDev, DateE, DateP, MontantSolde) SELECT TypeTiers, Code, Compte, Provapp, Refdoc, CodeDevise, "
                "MontantDev, MontantInteret, montantRglDev, DateE, DateP, MontantSolde FROM Echeance"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch >= %1").arg(first + n));
        ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), n);
        inEuro.balance = Currency();
        EXPECT_TRUE(UpgradePostedFigures(*data.db));
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE DateSolde IS NULL")), 0);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE MontantSolde = 142.86")), n);
        EXPECT_EQ(inEuro.balance, cur("17.86") * int64_t(n));
        EXPECT_FALSE(UpgradePostedFigures(*data.db)) << "once";
    }
}

// A file whose due dates were posted at their document's date, one of them with interest: CHF 100
// + 10 dated 10 January (137.50 at 0.8), due 10 April (157.14 at 0.7). Its opening moves its
// amount and its interest: 19.64 posted, 157.14 kept.
TEST_F(MoneySettlingTest, AnOlderFileMovesTheInterestToTheDueDayToo)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    data.db->deleteField(QStringLiteral("Echeance"), PostedFigureDateColumn());
    const qint32 num = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = 10, MontantSolde = 137.5, DateE = #2026-04-10#"));
    EXPECT_TRUE(UpgradePostedFigures(*data.db));
    EXPECT_EQ(inEuro.balance, cur("19.64"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(num)), cur("157.14"));
}

// A backup made before any figure was kept, restored over a company that holds nothing: its
// CHF 100 due date of 10 January, due 10 April, was posted at its document's date then (125 EUR).
// The restore takes that, and the next opening moves it to its due day's 142.86 once: never both.
TEST_F(MoneySettlingTest, AnOlderBackupRestoredIsMovedToItsDueDayOnce)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const PostedBalances replaced;
    data.db->deleteField(QStringLiteral("Echeance"), PostedFigureDateColumn());
    for (const char* table : { "Echeance", "Reglement" })
        data.db->deleteField(QLatin1String(table), PostedFigureColumn());
    const qint32 num = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #2026-04-10# WHERE NumEch = %1").arg(num));
    EXPECT_EQ(PostRestoredBalances(replaced, ReadPostedBalances()), QStringList());
    EXPECT_EQ(inEuro.balance, cur("125")) << "as the backup's program posted it";
    EXPECT_TRUE(UpgradePostedFigures(*data.db));
    EXPECT_EQ(inEuro.balance, cur("142.86"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1").arg(num)), cur("142.86"));
}

// A file made before the figures were kept, its due dates with interest: each takes its amount and
// its interest at its rate (CHF 100 + 10 at 0.8: 137.50; 50 + 5 euros: 55).
TEST_F(MoneySettlingTest, AnOlderFileTakesTheInterestInItsFigures)
{
    const double rate = 0.8;
    francsSuissesAt(rate);
    for (const char* table : { "Echeance", "Reglement" })
        data.db->deleteField(QLatin1String(table), PostedFigureColumn());
    const qint32 chf = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
    const qint32 eur = data.addDueDate(QStringLiteral("CLI1"), cur("50"), QStringLiteral("F2"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = MontantDev / 10"));
    EXPECT_TRUE(UpgradePostedFigures(*data.db));
    const QString figure = QStringLiteral("SELECT MontantSolde FROM Echeance WHERE NumEch = %1");
    EXPECT_EQ(data.sum(figure.arg(chf)), cur("137.5"));
    EXPECT_EQ(data.sum(figure.arg(eur)), cur("55"));
}

// A bill of exchange in francs suisses dated 10 January and due 10 April, paid by its own payment
// dated at its document: nothing is open, for a customer and a supplier, after its due day moved
// back before the rate change too, and its deletion leaves nothing.
TEST_F(MoneySettlingTest, ABillPaidByItsOwnPaymentAcrossTheRateChangeLeavesNothing)
{
    francsSuissesMovingInApril();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    for (const char* typeTiers : { "C", "F" }) {
        SCOPED_TRACE(typeTiers);
        clear();
        inEuro.balance = {};
        data.prefs[QStringLiteral("BQUE") + QLatin1String(typeTiers) + QStringLiteral("L")] = QStringLiteral("BQ1");
        ClsEch ech;
        DueDateKeys keys = invoiceFA1();
        keys.typeTiers = QLatin1String(typeTiers);
        ASSERT_TRUE(ech.Init(0, keys));
        ech.SetMessage(false);
        ech.setVCode(QStringLiteral("CLI1"));
        ech.setVRefDoc(QStringLiteral("FA1"));
        ech.setVModeP(QStringLiteral("L"));
        ech.setVCodeDev(QStringLiteral("CHF"));
        ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
        ech.setVDateE(Variant(fo::vb::DateSerial(2026, 4, 10)));
        ech.setVMtDev(cur("100"));
        ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
        const qint32 num = ech.vNumEch();
        ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(num)), 1);
        EXPECT_EQ(inEuro.balance, Currency()) << "nothing is open";
        ClsEch moved;
        moved.SetMessage(false);
        ASSERT_TRUE(moved.Init(num));
        moved.setVDateE(Variant(fo::vb::DateSerial(2026, 1, 31)));
        moved.setChanged(true);
        ASSERT_EQ(moved.Maj(), fo::business::MajWritten) << moved.Meserreur().toStdString();
        EXPECT_EQ(inEuro.balance, Currency()) << "nothing is open after the move";
        ClsEch del;
        del.SetMessage(false);
        ASSERT_TRUE(del.Supprime(num, {}, false, true, false)) << del.Erreur().toStdString();
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        EXPECT_EQ(inEuro.balance, Currency());
    }
}

// A payment of 70 settling a 100 invoice and a 30 credit note: the invoice deleted with its
// settlement (as the automation may, or the lists do) never leaves the payment matched beyond its
// amount or against its sign.
TEST_F(MoneyPathsTest, ADeletedDueDateNeverLeavesItsPaymentMatchedBeyondItsAmount)
{
    for (const bool creditNoteGoes : { false, true }) {
        SCOPED_TRACE(creditNoteGoes ? "the credit note deleted" : "the invoice deleted");
        clear();
        const qint32 invoice = dueDate("100");
        const qint32 credit = dueDate("-30", QStringLiteral("CLI1"), QStringLiteral("AV1"));
        ClsReg reg;
        reg.SetMessage(false);
        preparePayment(reg, cur("70"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        // Both links at once, as the spreading writes them.
        data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (%1, %2, 100, 100)")
                             .arg(reg.vNumRgl())
                             .arg(invoice));
        data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (%1, %2, -30, -30)")
                             .arg(reg.vNumRgl())
                             .arg(credit));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = MontantDev"));
        data.db->Execute(QStringLiteral("UPDATE Reglement SET montantpointe = 70"));
        ASSERT_EQ(rules(), QString());
        ClsEch del;
        del.SetMessage(false);
        const bool deleted = del.Supprime(creditNoteGoes ? credit : invoice, {}, false, true, false);
        const Currency matched = data.matched(reg.vNumRgl());
        EXPECT_TRUE(matched >= Currency() && matched <= cur("70")) << "matched " << matched.toString().toStdString()
                                                                   << (deleted ? ", deleted" : ", refused: ")
                                                                   << del.Meserreur().toStdString();
        if (!deleted)
            EXPECT_FALSE(del.Meserreur().isEmpty()) << "a refusal says why";
        EXPECT_EQ(rules(), QString());
    }
}
