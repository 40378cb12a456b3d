// The payment record class over a real company database: writes, links, unpaid marking,
// deletion, refusals and failures, each followed by the amount rules.
#include "receivables/ClsReg.h"
#include "receivables/ClsEch.h"

#include "ReceivablesFixture.h"
#include "core/data/DatabaseTransactions.h"
#include "business/BusinessHelpers.h"
#include "business/RecordList.h"
#include "business/RecordWindow.h"
#include "receivables/ReceivablesRules.h"
#include "platform/vb/RuntimeError.h"

#include <QMap>
#include <tuple>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;
using fotest::EuroPosting;
using fotest::PerThirdPartyPosting;
using fotest::ScopedPosting;

namespace {

// The fixture gives each test a fresh temporary directory and a receivables database inside it, so
// no test sees another's rows or postings. opening holds the sum of every due date the test
// created through dueDate, and rules() hands it to the database's invariant check. Tests compare
// that check with an empty string, so a broken rule prints its own text.
class ClsRegTest : public ::testing::Test {
protected:
    // Declared before data because members are built in declaration order and data's initializer
    // reads dir.path(); moved below data, it would not yet exist when data is built. QTemporaryDir
    // removes the directory and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    // Starts at the default Currency, which the tests compare against as zero, and only grows
    // through dueDate. Due dates added straight through data.addDueDate, as in the cash desk
    // currency test, are not counted here.
    Currency opening;

    // Adds the amount to opening before creating the row, so rules() knows every due date made
    // this way. Example: dueDate("60") then dueDate("40") leave opening at 100. The returned
    // number is the due date's key, later passed to MajLien and data.settled. Every due date made
    // here belongs to customer CLI1, and refdoc defaults to "F1".
    qint32 dueDate(const char* amount, const QString& refdoc = QStringLiteral("F1"))
    {
        const Currency a = cur(amount);
        opening += a;
        return data.addDueDate(QStringLiteral("CLI1"), a, refdoc);
    }

    // A new customer payment by transfer, written.
    // A customer's transfer of 25, messages off, not yet written.
    bool fillTransfer(ClsReg& reg)
    {
        // Messages go off first, so a refusal during the later write lands in Erreur and Meserreur
        // rather than data.messages; a caller that wants shown messages turns them back on after
        // this returns.
        reg.SetMessage(false);
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        // Number 0 asks for a new payment, and the keys give only the type of third party, here a
        // customer. A false Init is passed up, so the caller's ASSERT_TRUE stops the test before
        // any setter runs on an unprepared object.
        if (!reg.Init(0, keys))
            return false;
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        // The cashing date falls one day after the payment date. ChecksBeforeWriting shows a
        // transfer cashed earlier than it was paid is refused, so this order keeps the prepared
        // transfer writable.
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur("25"));
        return true;
    }

    // Every test writes its transfer through the shared writeTransfer helper. The returned number
    // is the new NumRgl, and tests that need a stored payment assert it is not 0. Passing "F"
    // makes a supplier payment, which the third-party move cases use.
    qint32 newPayment(ClsReg& reg, const char* amount, const char* typeTiers = "C")
    {
        return fotest::writeTransfer(reg, cur(amount), typeTiers);
    }

    // Empty when the database's amount rules hold for the present rows, given the total of due
    // dates created. Otherwise the text names the broken rule, and gtest prints it on the failed
    // comparison.
    QString rules() { return data.invariants(opening); }
};

} // namespace

// A 100 transfer against due dates of 60 and 40 follows the whole path. The write posts -100, each
// MajLien settles one due date and raises the payment's matched amount, and a final Maj with
// nothing changed writes nothing more.
TEST_F(ClsRegTest, NewPaymentIsWrittenPostedAndMatchedThroughItsLinks)
{
    const qint32 a = dueDate("60");
    const qint32 b = dueDate("40");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_NE(num, 0);
    // Payments post with a negative sign: receiving 100 moves the third party's balance from 0 to
    // -100. Links made afterwards with equal sides leave it there.
    EXPECT_EQ(data.posting.balance, cur("-100"));
    EXPECT_EQ(rules(), QString());

    // MajLien takes the due date's number, then the amount taken from the payment, then the amount
    // settled on the due date. Equal sides mean the link carries no settlement difference.
    EXPECT_TRUE(reg.MajLien(a, cur("60"), cur("60")));
    EXPECT_TRUE(reg.MajLien(b, cur("40"), cur("40")));
    EXPECT_EQ(data.settled(a), cur("60"));
    EXPECT_EQ(data.settled(b), cur("40"));
    // 60 + 40 = 100: the payment's matched amount is the sum of its links' payment sides.
    EXPECT_EQ(data.matched(num), cur("100"));
    EXPECT_EQ(rules(), QString());

    // Unchanged: nothing to write.
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten);
    // The creation is the only posting: neither link carries a difference, and the unchanged Maj
    // posts nothing.
    EXPECT_EQ(data.posting.postings, 1);
    // Depth 0 shows no call leaves a transaction open on return. A leaked begin would make every
    // later write of the test nest inside it.
    EXPECT_EQ(data.transactions->depth(), 0);
}

// Each row starts from a due date of 100 and a payment of 100, optionally linked first, then
// applies one MajLien. It checks the remaining link row, the matched and settled totals, the
// object's matched amount and how far the balance moved.
TEST_F(ClsRegTest, MajLienTableOfBeforeAndAfter)
{
    struct Case {
        const char* name;
        const char* linkBefore; // "" none, else "rgl/ech"
        const char* rgl;
        const char* ech;
        const char* linkAfter;
        const char* matchedAfter;
        const char* settledAfter;
        const char* posted; // what the balance moves: only a change of the links' difference
    };
    // The last row, traced: before, the link 30/30 has no gap. After, 30/31 settles one more on
    // the due date than the payment gives, so the gap goes from 0 to -1 and the balance moves by
    // -1. The matched amount stays 30 and the settled amount becomes 31. The third row shows that
    // two zero sides remove the link row instead of storing 0/0.
    const Case cases[] = {
        { "both zero without a link writes nothing", "", "0", "0", "", "0", "0", "0" },
        { "a new link", "", "30", "30", "30/30", "30", "30", "0" },
        { "both zero deletes the link", "30/30", "0", "0", "", "0", "0", "0" },
        { "raise both sides", "30/30", "50", "50", "50/50", "50", "50", "0" },
        { "only the due date's side", "30/30", "30", "31", "30/31", "30", "31", "-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new due date and a new payment per row keep the rows independent. Each dueDate adds
        // 100 to opening, so the single rules() call after the loop checks all five rows together.
        const qint32 ech = dueDate("100");
        ClsReg reg;
        const qint32 num = newPayment(reg, "100");
        // An empty linkBefore starts with its terminating zero, which skips the preliminary link.
        // Otherwise "30/30" is split into the payment side and the due date side, in MajLien's
        // argument order.
        if (*c.linkBefore) {
            const QStringList parts = QString::fromLatin1(c.linkBefore).split(QLatin1Char('/'));
            ASSERT_TRUE(reg.MajLien(ech, *Currency::parse(parts[0]), *Currency::parse(parts[1])));
        }
        // Taken after the preliminary link, so the comparison below measures only the MajLien
        // under test.
        const Currency balance = data.posting.balance;
        EXPECT_TRUE(reg.MajLien(ech, cur(c.rgl), cur(c.ech)));
        // Rebuilds the link as "payment side/due date side" from this payment's Lien rows, or an
        // empty string when none is left, so it compares directly with linkAfter. A removed link
        // and a 0/0 link therefore give different strings.
        const QString link
            = data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(num)) == 0
            ? QString()
            : data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumRgl = %1").arg(num)).toString()
                + QLatin1Char('/')
                + data.sum(QStringLiteral("SELECT MontantECh FROM Lien WHERE NumRgl = %1").arg(num))
                      .toString();
        EXPECT_EQ(link, QString::fromLatin1(c.linkAfter));
        EXPECT_EQ(data.matched(num), cur(c.matchedAfter));
        // The object's matched amount is checked against the same expected value as the
        // database's, so object and rows must agree after every MajLien.
        EXPECT_EQ(reg.vMtPointe(), cur(c.matchedAfter));
        EXPECT_EQ(data.settled(ech), cur(c.settledAfter));
        EXPECT_EQ(data.posting.balance - balance, cur(c.posted));
        EXPECT_EQ(data.transactions->depth(), 0);
    }
    EXPECT_EQ(rules(), QString());
}

// The changed mark is cleared before supprimeLien, so the removal must update the object's matched
// amount (100 down to 40) and the due date's settlement by itself, with no pending write. The
// later Maj, run with the mark set again, must still succeed and keep the amount rules.
TEST_F(ClsRegTest, SupprimeLienOfOneDueDateKeepsTheOthers)
{
    const qint32 a = dueDate("60");
    const qint32 b = dueDate("40");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(a, cur("60"), cur("60")));
    ASSERT_TRUE(reg.MajLien(b, cur("40"), cur("40")));

    reg.setChanged(false);
    EXPECT_TRUE(reg.supprimeLien(num, a));
    EXPECT_EQ(reg.vMtPointe(), cur("40"));
    EXPECT_EQ(data.settled(a), cur("0"));
    EXPECT_EQ(data.settled(b), cur("40"));
    reg.setChanged(true);
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten);
    EXPECT_EQ(rules(), QString());
}

// Due dates of 60 and 41 are settled 60/60 and 40/41 with difference type "E": the payment of 100
// plus the difference of 1 puts the balance at -101. Marking the payment unpaid must give back all
// 101 at once and clear both settlements and every link. Later writes, and the deletion, must post
// nothing further.
TEST_F(ClsRegTest, MarkingUnpaidGivesBackTheWholeAmountOnceWithItsDifference)
{
    const qint32 a = dueDate("60");
    const qint32 b = dueDate("41");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(a, cur("60"), cur("60")));
    ASSERT_TRUE(reg.MajLien(b, cur("40"), cur("41")));
    reg.setVTypeEcart(QStringLiteral("E"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.posting.balance, cur("-101"));
    EXPECT_EQ(rules(), QString());

    ClsReg unpaid;
    ASSERT_TRUE(unpaid.Init(num));
    // On a freshly read object, differenceEffect reports the difference its links carry: 40 given
    // against 41 settled gives -1.
    EXPECT_EQ(unpaid.differenceEffect(), cur("-1"));
    // On this first attempt no exception letter is set, and the write is refused.
    unpaid.setVFlImpaye(true);
    // Without its letter the unpaid payment is refused as such.
    EXPECT_EQ(unpaid.Maj(), fo::business::MajFailed);
    // After the refusal, the flag and the changed mark are set again along with the letter. The
    // retry therefore does not depend on what the refused write left on the object.
    unpaid.setException(QStringLiteral("i"));
    unpaid.setVFlImpaye(true);
    unpaid.setChanged(true);
    ASSERT_EQ(unpaid.Maj(), fo::business::MajWritten) << unpaid.Erreur().toStdString();
    // The balance goes from -101 back to 0: the amount and its difference return together.
    EXPECT_EQ(data.posting.balance, cur("0"));
    EXPECT_EQ(data.settled(a), cur("0"));
    EXPECT_EQ(data.settled(b), cur("0"));
    // No link row is left anywhere in the database.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(rules(), QString());

    // Later writes of the unpaid payment and its deletion post nothing more.
    unpaid.setVNote(QStringLiteral("retour banque"));
    // A note change on a payment already marked unpaid is written without any posting.
    ASSERT_EQ(unpaid.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.posting.balance, cur("0"));
    // The deletion removes the row. The amount was already given back by the unpaid marking, so
    // the balance stays at 0.
    EXPECT_TRUE(unpaid.Supprime(num));
    EXPECT_EQ(data.posting.balance, cur("0"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_EQ(rules(), QString());
}

// The transferred flag is forced by SQL with the value 1, not the -1 the class itself writes.
// Marking the payment unpaid asks a question, and the queued answer 1 accepts it. The stored row
// then shows the unpaid flag set, the transfer flag cleared and fltransfertannexe set.
TEST_F(ClsRegTest, MarkingATransferredPaymentUnpaidSendsItsReversal)
{
    ClsReg reg;
    const qint32 num = newPayment(reg, "50");
    data.db->Execute(QStringLiteral("UPDATE Reglement SET FlTransfert = 1 WHERE NumRgl = %1").arg(num));
    ClsReg unpaid;
    ASSERT_TRUE(unpaid.Init(num));
    EXPECT_TRUE(unpaid.vFlTransfert()) << "a yes/no field written 1 reads as yes";
    unpaid.setException(QStringLiteral("I"));
    unpaid.setVFlImpaye(true);
    data.answers << 1; // "Ce règlement est transféré en comptabilité." -> Oui
    ASSERT_EQ(unpaid.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE fltransfertannexe = -1 AND "
                                        "FlTransfert = 0 AND FlImpaye = -1")),
        1);
}

// Three links (30, 30, and 40 of a 50 due date) are removed by a deletion made through a second
// object that only knows the number. The deletion therefore cannot rely on anything the first
// object holds.
TEST_F(ClsRegTest, DeletionRemovesEveryLinkAndGivesTheAmountBack)
{
    const qint32 a = dueDate("30");
    const qint32 b = dueDate("30");
    const qint32 c = dueDate("50");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(a, cur("30"), cur("30")));
    ASSERT_TRUE(reg.MajLien(b, cur("30"), cur("30")));
    ASSERT_TRUE(reg.MajLien(c, cur("40"), cur("40")));
    ASSERT_EQ(rules(), QString());

    ClsReg other;
    EXPECT_TRUE(other.Supprime(num));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    // c had 40 of its 50 settled; after the deletion nothing of it is settled.
    EXPECT_EQ(data.settled(c), cur("0"));
    EXPECT_EQ(data.posting.balance, cur("0"));
    EXPECT_EQ(rules(), QString());
}

// Setting an existing, linked payment's amount to 0 turns Maj into a deletion: the row and its
// link go, and Maj still reports MajWritten.
TEST_F(ClsRegTest, AmountSetToZeroDeletesThePaymentWithItsLinks)
{
    const qint32 a = dueDate("80");
    ClsReg reg;
    const qint32 num = newPayment(reg, "80");
    ASSERT_TRUE(reg.MajLien(a, cur("80"), cur("80")));
    reg.setVMtDev(Currency());
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(num)), 0);
    EXPECT_EQ(rules(), QString());
}

// "Régler" on a due date the list still showed open: the payment prepared for what it owes comes
// at 0 and was never stored; its validation writes nothing and says why.
TEST_F(ClsRegTest, AZeroPaymentOfADueDateIsRefusedWithItsReason)
{
    // Messages stay on here, so the refusal goes to data.messages in the "!#text|title" form of
    // shown messages. The expected list holds exactly one entry, so no other message may be shown
    // along the way.
    const qint32 a = dueDate("80");
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    ASSERT_TRUE(reg.InitEch(a));
    reg.setSettlementMode();
    reg.setChosenDueDates({ a });
    // DateE takes DateR's value, which the date check accepts, so the zero amount is the only
    // cause left for the refusal.
    reg.setVDateE(reg.vDateR());
    reg.setVMtDev(Currency());
    EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
    EXPECT_EQ(data.messages,
        QStringList({ QStringLiteral("!#Le montant du règlement est nul :@aucun règlement n'est enregistré.|Mise à jour") }));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    // Nothing is settled and no transaction stays open: the refusal leaves the database as it was.
    EXPECT_EQ(data.settled(a), Currency());
    EXPECT_EQ(data.transactions->depth(), 0);
}

// This cash desk receipt is a payment of 20 with a difference of 2 of type "A", written through
// Ecrit. It gets one pseudo link whose due date side is 20 + 2 = 22. MajLienCaisse on a receipt
// already linked adds nothing, and a deletion from another object removes the pseudo link together
// with the row.
TEST_F(ClsRegTest, CashDeskPaymentLosesItsPseudoLinkWithTheRest)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK12");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("E"));
    reg.setVJournal(QStringLiteral("CA1"));
    reg.setVMtDev(cur("20"));
    reg.setVTypeEcart(QStringLiteral("A"));
    reg.setVMontantEcart(cur("2"));
    ASSERT_TRUE(reg.Ecrit());
    const qint32 num = reg.vNumRgl();
    // NumEch -1 identifies the pseudo link, and exactly one such row must belong to the receipt.
    EXPECT_EQ(
        data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = -1 AND NumRgl = %1").arg(num)),
        1);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantECh FROM Lien WHERE NumRgl = %1").arg(num)), cur("22"));
    // Already linked: left as it is.
    reg.MajLienCaisse();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 1);

    ClsReg other;
    EXPECT_TRUE(other.Supprime(num));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(data.posting.balance, Currency()) << "what the receipt took, its deletion gives back";
}

// A payment remitted by SQL (Numremise 7) is refused by Supprime, with a message naming the
// remittance number. The exception letter "*" then lets the same object delete it. A transferred
// payment with the SUPRGL preference at "N" cannot be deleted, so even the zero amount that asks
// for its deletion makes Maj fail. The row, the balance and the transactions are left as they
// were.
TEST_F(ClsRegTest, RemittedOrTransferredPaymentsAreNotDeletedUnchecked)
{
    ClsReg reg;
    const qint32 remitted = newPayment(reg, "10");
    data.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 7 WHERE NumRgl = %1").arg(remitted));
    ClsReg a;
    EXPECT_FALSE(a.Supprime(remitted));
    // last(): the refusal must be the most recent message shown.
    EXPECT_EQ(data.messages.last(),
        QStringLiteral("!#Ce règlement a fait l'objet d'une remise en banque (N°7)|Supprimer"));
    a.setException(QStringLiteral("*"));
    EXPECT_TRUE(a.Supprime(remitted));

    ClsReg r2;
    const qint32 transferred = newPayment(r2, "10");
    data.db->Execute(
        QStringLiteral("UPDATE Reglement SET FlTransfert = -1 WHERE NumRgl = %1").arg(transferred));
    // data.prefs is read by the code under test, and the fixture builds a new data object for each
    // test.
    data.prefs[QStringLiteral("SUPRGL")] = QStringLiteral("N");
    ClsReg b;
    ASSERT_TRUE(b.Init(transferred));
    b.setVMtDev(Currency());
    // Changing a transferred payment first asks for a confirmation, and answering 1 accepts it.
    // The refusal checked next therefore comes from the deletion, not from that question.
    data.answers << 1; // confirms the change of a transferred payment
    // The deletion that the zero amount asks for is refused: the write is refused too.
    EXPECT_EQ(b.Maj(), fo::business::MajFailed);
    EXPECT_EQ(
        data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(transferred)), 1);
    EXPECT_EQ(data.posting.balance, cur("-10"));
    EXPECT_EQ(data.transactions->depth(), 0);
}

// The third party's balance refused for want of room on the disk: the payment says the disk is
// full and that nothing was written, not a failure of the third party.
TEST_F(ClsRegTest, APostingRefusedForAFullDiskSaysSo)
{
    // Each case makes the posting refuse and, while it runs, records a refused write with the
    // case's engine number. With 3026 the error must start with the full-disk text; with 3260 it
    // must start with the third party's update error. Nothing may be stored in either case. Both
    // hooks are reset at the end of the iteration, so the next case starts from a working posting.
    const struct {
        int number;
        const char* start;
    } cases[] = {
        {3026, "Le disque est plein : le règlement n'a pas été enregistré, rien n'a été écrit."},
        {3260, "Erreur sur mise à jour du tiers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        data.posting.refuse = true;
        // The lambda captures c by reference and runs only during this iteration's write, before
        // the reset below.
        data.posting.during = [&] { fo::core::lastRefusedWrite() = {c.number, QStringLiteral("refusé")}; };
        ClsReg reg;
        ASSERT_TRUE(fillTransfer(reg));
        EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
        EXPECT_TRUE(reg.Erreur().startsWith(QString::fromUtf8(c.start))) << reg.Erreur().toStdString();
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        data.posting.refuse = false;
        data.posting.during = nullptr;
    }
}

// A payment of 60, fully linked, is marked unpaid, which removes its links before posting. The
// posting either throws ("raised") or refuses, and in both cases the whole write must be undone:
// the due date settled again, no unpaid flag stored, no transaction left at either level. The
// object must also keep the database's matched amount and its pending changes, so the later retry
// writes without losing the links.
TEST_F(ClsRegTest, ErrorOrRefusalOfThePostingUndoesTheWholeWrite)
{
    const qint32 a = dueDate("60");
    ClsReg reg;
    const qint32 num = newPayment(reg, "60");
    ASSERT_TRUE(reg.MajLien(a, cur("60"), cur("60")));

    for (bool raise : { true, false }) {
        SCOPED_TRACE(raise ? "raised" : "refused");
        data.posting.raise = raise;
        data.posting.refuse = !raise;
        ClsReg r;
        // With messages off, the failure text stays in Meserreur, which the test requires to be
        // non-empty.
        r.SetMessage(false);
        ASSERT_TRUE(r.Init(num));
        r.setException(QStringLiteral("I"));
        r.setVFlImpaye(true);
        EXPECT_EQ(r.Maj(), fo::business::MajFailed);
        EXPECT_FALSE(r.Meserreur().isEmpty());
        EXPECT_EQ(data.settled(a), cur("60")) << "the links removed before the posting come back";
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlImpaye <> 0")), 0);
        EXPECT_EQ(data.transactions->depth(), 0);
        EXPECT_EQ(data.ws.transactionLevel(), 0);
        // The object holds what the database holds: a later write does not lose the links.
        EXPECT_EQ(r.vMtPointe(), cur("60"));
        EXPECT_TRUE(r.changed()) << "the changes stay pending for a second try";
        r.setVNote(QStringLiteral("après l'échec"));
        // Both faults are cleared and the unpaid marking dropped, so the retry is an ordinary note
        // change.
        data.posting.raise = data.posting.refuse = false;
        r.setException(QString());
        r.setVFlImpaye(false);
        ASSERT_EQ(r.Maj(), fo::business::MajWritten) << r.Erreur().toStdString();
        EXPECT_EQ(data.settled(a), cur("60"));
        EXPECT_EQ(rules(), QString());
    }
}

namespace {

// The engine refuses every commit as a full disk, or a file cut or replaced while open, does;
// begin and rollback go to the real database.
class RefusedCommits final : public fo::core::DatabaseTransactions {
public:
    // begin and rollback pass through to the wrapped real object, while commit returns the stored
    // refusal every time. m_real is a reference, so the wrapped object must outlive the wrapper.
    // Here the wrapper lives for one loop iteration, and the wrapped engine is reached through the
    // fixture's data.
    RefusedCommits(fo::core::DatabaseTransactions& real, fo::core::EngineOutcome refusal)
        : m_real(real)
        , m_refusal(std::move(refusal))
    {
    }
    fo::core::EngineOutcome begin() override { return m_real.begin(); }
    fo::core::EngineOutcome commit() override { return m_refusal; }
    fo::core::EngineOutcome rollback() override { return m_real.rollback(); }

private:
    fo::core::DatabaseTransactions& m_real;
    // Returned unchanged by every commit, so each write in an iteration meets the same number and
    // text.
    fo::core::EngineOutcome m_refusal;
};

} // namespace

// With messages off, a payment the engine refuses to commit carries the reason in its error
// text; nothing of it is stored.
// The currency rules refuse the payment before anything is written: with messages off the
// reason is still in the error text.
TEST_F(ClsRegTest, APaymentTheCurrencyRulesRefuseLeavesItsReasonInTheErrorText)
{
    // A due date of 60 exists before the refusal, and rules() at the end checks that the refused
    // payment changed none of the amount rules.
    dueDate("60");
    // checkEuroLaw is swapped for one that records a helper message and refuses. The original is
    // kept and put back straight after Maj, before any check.
    auto& services = receivablesServices();
    const auto kept = services.checkEuroLaw;
    // The replacement stores its reason in lastHelperMessage, in the "!#" form of a shown message.
    // With messages off, the words must still appear in Erreur.
    services.checkEuroLaw = [](const QString& code, const Variant& date) {
        fo::business::lastHelperMessage() = QStringLiteral("!#La devise ") + code + QStringLiteral(" n'existe pas.");
        return false;
    };
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVMtDev(cur("25"));
    // The status is captured before the restore, so the hook is back in place before any
    // expectation runs.
    const int status = reg.Maj();
    services.checkEuroLaw = kept;
    EXPECT_EQ(status, fo::business::MajFailed);
    EXPECT_FALSE(reg.Erreur().isEmpty());
    EXPECT_TRUE(reg.Erreur().contains(QStringLiteral("n'existe pas"))) << reg.Erreur().toStdString();
    EXPECT_EQ(rules(), QString());
}

// For each engine refusal, a station transaction layer built on RefusedCommits is installed
// through recordServices().transactions, so every commit fails with that number. Four writes go
// through it: a new payment, a new due date, a link change and a deletion. Each must fail with the
// expected error text, and nothing of any of them may remain.
TEST_F(ClsRegTest, ACommitTheEngineRefusesLeavesItsReasonInTheErrorText)
{
    const qint32 a = dueDate("60");
    ClsReg stored;
    const qint32 num = newPayment(stored, "60");
    ASSERT_TRUE(stored.MajLien(a, cur("60"), cur("60")));
    const struct {
        int number;
        const char* engineText;
        const char* error;
    } cases[] = {
        {3026, "database or disk is full",
            "ClsReg (ClasseMaj)\r\rErreur :3026\rVotre disque ou votre répertoire est saturé.@Libérez de la place sur votre disque."},
        {3043, "disk I/O error", "ClsReg (ClasseMaj)\r\rErreur :3043\rProblème de lecture ou d'écriture."},
        {3022, "", "Les données ont été mises à jour par une autre tâche."},
    };
    // The 3022 text has no class or method part, so the replace calls below leave it as it is. The
    // 3026 and 3043 texts carry "ClsReg (ClasseMaj)", which each write's expected text swaps for
    // its own class or method name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // The wrapper refers to the fixture's engine, and the station layer refers to the wrapper.
        // Both are locals of this iteration.
        RefusedCommits refusing(*data.engine, {c.number, QString::fromUtf8(c.engineText)});
        fo::core::StationTransactions transactions(*data.taskFile, refusing, data.waiting.waiter);
        // The hook captures this iteration's local transactions by reference. data.install() runs
        // at the bottom of the loop, while that local still exists.
        fo::business::recordServices().transactions = [&] { return &transactions; };

        ClsReg reg;
        reg.SetMessage(false);
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur("25"));
        EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
        // The error text for a new payment starts with "ClsReg (ClasseMaj)", then the engine
        // number and its reason.
        EXPECT_EQ(reg.Erreur(), QString::fromUtf8(c.error));

        // A due date, through the same write path.
        ClsEch ech;
        ech.SetMessage(false);
        DueDateKeys dueKeys;
        dueKeys.provApp = QStringLiteral("G");
        dueKeys.provFic = QStringLiteral("F");
        dueKeys.typeTiers = QStringLiteral("C");
        dueKeys.numGest = QStringLiteral("FA9");
        ASSERT_TRUE(ech.Init(0, dueKeys));
        ech.setVCode(QStringLiteral("CLI1"));
        ech.setVRefDoc(QStringLiteral("FA9"));
        ech.setVModeP(QStringLiteral("C"));
        ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
        ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
        ech.setVMtDev(cur("30"));
        EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
        // The same text with ClsEch in place of ClsReg: a due date's refused commit is reported
        // along the same path.
        EXPECT_EQ(ech.Erreur(), QString(c.error).replace("ClsReg", "ClsEch"));
        // The only due date is the one made before the loop; the refused one left no row.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 1);

        // A link's change refused alike, the payment's own amounts unchanged.
        ClsReg linking;
        linking.SetMessage(false);
        ASSERT_TRUE(linking.Init(num));
        // 60/58 would open a difference. With the commit refused, the link stays as it was,
        // settled 60.
        EXPECT_FALSE(linking.MajLien(a, cur("60"), cur("58")));
        EXPECT_EQ(linking.Erreur(), QString(c.error).replace("ClasseMaj", "MajLien"));

        // A deletion refused alike.
        ClsReg deleting;
        deleting.SetMessage(false);
        // Supprime runs on a fresh object that knows only the number. Its refusal keeps the
        // payment and its links.
        EXPECT_FALSE(deleting.Supprime(num));
        EXPECT_EQ(deleting.Erreur(), QString(c.error).replace("ClasseMaj", "Supprime"));

        // The iteration's own layer and the workspace level must both be back at zero after four
        // refused commits.
        EXPECT_EQ(transactions.depth(), 0);
        EXPECT_EQ(data.ws.transactionLevel(), 0);
        // The one payment is the one made before the loop, and it is still fully settled.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
        EXPECT_EQ(data.settled(a), cur("60"));
        data.install();
    }
}

// A second MajLien asks 60 of a 50 due date and is refused by the due date's write. The payment's
// own write in the same call is undone with it, so the object, the Lien rows and the due date all
// keep 50.
TEST_F(ClsRegTest, FailedLinkUpdateLeavesObjectAndDatabaseAsTheyWere)
{
    const qint32 a = dueDate("50");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(a, cur("50"), cur("50")));
    // More than the due date asks: its write is refused, the payment's is undone with it.
    EXPECT_FALSE(reg.MajLien(a, cur("60"), cur("60")));
    EXPECT_EQ(reg.vMtPointe(), cur("50"));
    EXPECT_EQ(data.matched(num), cur("50"));
    EXPECT_EQ(data.settled(a), cur("50"));
    EXPECT_EQ(data.transactions->depth(), 0);
    EXPECT_EQ(rules(), QString());
}

// Each row is a fresh customer payment of 12 dated the 10th; rows differ only by mode, refund
// flags and cashing day. Messages are on, so refusals go to data.messages, which is cleared per
// row, and only the first message is compared. A transfer cashed on the 5th is refused, while a
// bank card with the same dates is written.
TEST_F(ClsRegTest, ChecksBeforeWriting)
{
    struct Case {
        const char* name;
        const char* mode;
        bool refund;
        int dayE; // DateE in March 2026, DateR being the 10th
        const char* expected; // "" accepted
    };
    const Case cases[] = {
        { "transfer cashed before it was paid", "V", false, 5,
            "!#La date d'encaissement doit être postérieure@ou égale à la date du règlement.|Mise à jour" },
        { "bank card cashed before: accepted", "B", false, 5, "" },
        { "refund by bill", "T", true, 12,
            "!#Un remboursement ne peut être gére avec ce mode de paiement (T).|Mise à jour" },
        { "ordinary cheque", "C", false, 12, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.messages.clear();
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QString::fromLatin1(c.mode));
        reg.setVJournal(QStringLiteral("BQ1"));
        // The refund row sets the credit note flag and the refunded flag together, and mode T is
        // then refused for it.
        reg.setVFlAvoir(c.refund);
        reg.setVFlRembourse(c.refund);
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 10)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, c.dayE)));
        reg.setVMtDev(cur("12"));
        const int result = reg.Maj();
        if (*c.expected) {
            EXPECT_EQ(result, fo::business::MajFailed);
            EXPECT_EQ(data.messages.value(0), QString::fromUtf8(c.expected));
        } else {
            EXPECT_EQ(result, fo::business::MajWritten)
                << data.messages.join(QLatin1Char('\n')).toStdString();
        }
    }

    // A new payment with only a mode set: Maj fails, and Meserreur names every missing item in one
    // sentence (third party, bank or cash desk, amount).
    ClsReg empty;
    empty.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(empty.Init(0, keys));
    empty.setVModeP(QStringLiteral("V"));
    EXPECT_EQ(empty.Maj(), fo::business::MajFailed);
    EXPECT_EQ(empty.Meserreur(),
        QStringLiteral(
            "Veuillez renseigner le code du tiers, le code de la banque (de la caisse), le montant."));
}

// Yes/no columns are stored as -1 for yes and 0 for no: setting FlAvoir stores -1 and leaves
// FlAcompte at 0. A flpurge forced to 1 by SQL still reads as yes, and the next write stores it as
// -1.
TEST_F(ClsRegTest, YesNoFieldsHoldMinusOneOrZero)
{
    ClsReg reg;
    const qint32 num = newPayment(reg, "5");
    ClsReg r;
    ASSERT_TRUE(r.Init(num));
    r.setVFlAvoir(true);
    ASSERT_EQ(r.Maj(), fo::business::MajWritten);
    EXPECT_EQ(
        data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir = -1 AND FlAcompte = 0")), 1);
    // The UPDATE has no WHERE clause; this test holds only the one payment.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET flpurge = 1"));
    ASSERT_TRUE(r.Init(num));
    EXPECT_TRUE(r.vFlPurge());
    r.setVNote(QStringLiteral("x"));
    ASSERT_EQ(r.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE flpurge = -1")), 1);
}

// InitEch fills the new payment from due date a: amount 75, document FA77 and a label. It also
// sets a as the target. Changing the amount to 70 makes targetDueDate return 0.
TEST_F(ClsRegTest, PaymentPreparedFromADueDate)
{
    const qint32 a = dueDate("75", QStringLiteral("FA77"));
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    ASSERT_TRUE(reg.InitEch(a));
    EXPECT_EQ(reg.targetDueDate(), a);
    EXPECT_EQ(reg.vMtDev(), cur("75"));
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("FA77"));
    EXPECT_EQ(reg.vLibelle(), QStringLiteral("Rglt - Facture"));
    reg.setVMtDev(cur("70"));
    EXPECT_EQ(reg.targetDueDate(), 0);
}

// The automation gives amounts with four decimals: the payment keeps what the entry window would.
TEST_F(ClsRegTest, AnAmountWithMoreDecimalsIsKeptAsTheEntryWindowRoundsIt)
{
    // Given amounts are kept to two decimals, rounding halves upward: 10,005 gives 10,01 and
    // 12,3456 gives 12,35, while 0,3333 and 0,3334 both give 0,33. The object's amount and the
    // stored column must agree.
    const struct {
        const char* given;
        const char* kept;
    } cases[] = { { "10,005", "10,01" }, { "0,3333", "0,33" }, { "0,3334", "0,33" }, { "12,3456", "12,35" },
        { "99,99", "99,99" } };
    for (const auto& c : cases) {
        ClsReg reg;
        // Each iteration writes a new payment and every row stays in the table, so the query
        // selects this one by its number.
        const qint32 n = newPayment(reg, c.given);
        EXPECT_EQ(reg.vMtDev(), cur(c.kept)) << c.given;
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(n)), cur(c.kept))
            << c.given;
    }
}

// SQL makes the stored payment both a down payment and refunded. Without an exception letter,
// CauseNonModifOk gives the down payment text, and exception "*" empties it. CauseNonPointageOk
// gives the refunded credit note text, and under "B" it gives the down payment text instead. Each
// cause is read with the letter set at the moment of the call.
TEST_F(ClsRegTest, CausesOfRefusal)
{
    ClsReg reg;
    const qint32 num = newPayment(reg, "5");
    data.db->Execute(
        QStringLiteral("UPDATE Reglement SET FlAcompte = -1, flrembourse = -1 WHERE NumRgl = %1").arg(num));
    ASSERT_TRUE(reg.Init(num));
    EXPECT_EQ(reg.CauseNonModifOk(), QStringLiteral("Ce règlement est un acompte."));
    EXPECT_EQ(reg.CauseNonPointageOk(),
        QStringLiteral("Ce règlement est un avoir remboursé.@Vous ne pouvez pas pointer votre échéancier "
                       "avec son montant."));
    reg.setException(QStringLiteral("*"));
    EXPECT_EQ(reg.CauseNonModifOk(), QString());
    reg.setException(QStringLiteral("B"));
    EXPECT_EQ(reg.CauseNonPointageOk(),
        QStringLiteral("Ce règlement est un acompte.@Vous ne pouvez pas le modifier."));
}

TEST_F(ClsRegTest, AutomationClientsGetTheDefaultJournalOrTheirOwnMessage)
{
    data.automation = true;
    for (bool withPreference : { true, false }) {
        SCOPED_TRACE(withPreference ? "preference set" : "no journal anywhere");
        data.prefs[QStringLiteral("BQUECV")] = withPreference ? QStringLiteral("BQ7") : QString();
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QString());
        reg.setVMtDev(cur("9"));
        const bool written = reg.Ecrit();
        EXPECT_EQ(written, withPreference);
        if (withPreference) {
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE Journal = 'BQ7'")), 1);
        } else {
            EXPECT_EQ(reg.Meserreur(),
                QStringLiteral(
                    "Le règlement ne peut être enregistré car aucun journal@de banque n'a été défini. Pour "
                    "cela rendez vous dans@les préférences du fondral (Banques, Caisses)."));
        }
    }
    EXPECT_TRUE(data.messages.isEmpty());
}

namespace {

// Records what the record class asks of a window: the object handed over, each display mode, and
// whether the window is still loaded. close marks it unloaded, as a user closing it would.
class PaymentWindow final : public fo::business::RecordWindow {
public:
    fo::business::RecordClass* record = nullptr;
    QList<int> modes;
    bool loaded = true;
    void SetCls(fo::business::RecordClass* r) override { record = r; }
    void AfficheDonnees(int mode) override { modes << mode; }
    bool isLoaded() const override { return loaded; }
    void close() override { loaded = false; }
};

} // namespace

// Every request for the window FrmRglMaj returns the one PaymentWindow, and the yield hook acts as
// the user whenever Affiche waits. indexBouton -1 means no button has been chosen yet. The hook
// enters a supplier payment and presses 1 when it is written, twice, then presses 0. Affiche must
// show the window three times in mode 1, close it, and leave two supplier payments in the table.
TEST_F(ClsRegTest, EntryWindowTakesPaymentsOneAfterTheOther)
{
    auto window = std::make_shared<PaymentWindow>();
    fo::business::recordServices().windows[QStringLiteral("FrmRglMaj")] = [&](QObject*) { return window; };
    int entered = 0;
    fo::business::recordServices().yield = [&] {
        auto* reg = static_cast<ClsReg*>(window->record);
        if (!reg || reg->indexBouton() != -1)
            return;
        // On the third wait, two payments are already entered, so button 0 ends the entry.
        if (entered == 2) {
            reg->setIndexBouton(0);
            return;
        }
        ++entered;
        // Each new entry keeps the supplier type given in the keys before Affiche.
        EXPECT_EQ(reg->VTypeTiers(), QStringLiteral("F"));
        // The codes FOU1 and FOU2 keep the two entries apart.
        reg->setVCode(QStringLiteral("FOU%1").arg(entered));
        reg->setVModeP(QStringLiteral("C"));
        reg->setVMtDev(cur("10"));
        // A written payment presses 1 for the next entry; a failed write would press 0 and stop.
        reg->setIndexBouton(reg->Maj() == fo::business::MajWritten ? 1 : 0);
    };
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("F");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.Affiche(nullptr);
    EXPECT_EQ(window->modes, (QList<int> { 1, 1, 1 }));
    EXPECT_FALSE(window->loaded);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE TypeTiers = 'F'")), 2);
}

namespace {

class RowList final : public fo::business::RecordList {
public:
    qint32 id = 0;
    // When no row is current (id 0), GetID returns a null variant.
    Variant GetID() override { return id ? Variant(id) : Variant::null(); }
};

} // namespace

// Two payments are stored, and the object shows the first. While Affiche waits, the hook closes
// the window and moves the list to the second row through FromQELListe. Since the window is no
// longer loaded, nothing more is displayed and the object keeps the first payment's number.
TEST_F(ClsRegTest, AnotherRowOfTheListLeavesAClosedEntryWindowAlone)
{
    ClsReg first;
    const qint32 shown = newPayment(first, "10");
    ClsReg second;
    const qint32 other = newPayment(second, "20");
    auto window = std::make_shared<PaymentWindow>();
    fo::business::recordServices().windows[QStringLiteral("FrmRglMaj")] = [&](QObject*) { return window; };
    RowList list;
    list.id = other;
    ClsReg reg;
    ASSERT_TRUE(reg.Init(shown));
    // The user closes the window and the list moves on before the wait sees it.
    fo::business::recordServices().yield = [&] {
        window->loaded = false;
        reg.FromQELListe(&list, QStringLiteral("LRGLC"), -1);
    };
    reg.Affiche(nullptr);
    EXPECT_EQ(window->modes.size(), 1);
    EXPECT_EQ(reg.vNumRgl(), shown);
}

TEST_F(ClsRegTest, FoundByDocumentAndDefaultsOfANewPayment)
{
    // With these three preferences set, the new customer payment takes mode E and journal CA1.
    // GetPrefModePJou for "C" returns the same pair.
    data.prefs[QStringLiteral("MODEPC")] = QStringLiteral("E");
    data.prefs[QStringLiteral("BQUECE")] = QStringLiteral("CA1");
    data.prefs[QStringLiteral("CAISSEP")] = QStringLiteral("CA1");
    ClsReg reg;
    PaymentKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA100");
    ASSERT_TRUE(reg.Init(0, keys));
    // Init with number 0 leaves the object in ModeNew.
    EXPECT_EQ(reg.FlagInit(), ClsReg::ModeNew);
    EXPECT_EQ(reg.vModeP(), QStringLiteral("E"));
    EXPECT_EQ(reg.vJournal(), QStringLiteral("CA1"));
    // With no date given, the cashing date equals the payment date.
    EXPECT_EQ(reg.vDateE(), reg.vDateR());
    // JournauxDefinis reads false here, even though a journal was filled in from the preferences.
    EXPECT_FALSE(reg.JournauxDefinis());
    QString mode, journal;
    reg.GetPrefModePJou(QStringLiteral("C"), mode, journal);
    EXPECT_EQ(mode + journal, QStringLiteral("ECA1"));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVMtDev(cur("15"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten);

    ClsReg found;
    // Existe looks the payment up by application, file, type of third party and document. Called
    // with true, the found object afterwards holds the payment's number, amount and vHsplace. A
    // document without a payment, FA101, is not found.
    EXPECT_TRUE(found.Existe(
        QStringLiteral("G"), QStringLiteral("F"), QStringLiteral("C"), QStringLiteral("FA100"), true));
    EXPECT_EQ(found.numberOfOrigin(), reg.vNumRgl());
    EXPECT_EQ(found.vMtDev(), cur("15"));
    EXPECT_EQ(found.vHsplace(), QStringLiteral("S"));
    EXPECT_FALSE(
        found.Existe(QStringLiteral("G"), QStringLiteral("F"), QStringLiteral("C"), QStringLiteral("FA101")));
}

// Four extra columns are appended to Reglement (text, double, date and long), each with a
// Supplement property set to true, and vRubSupMax counts them as 4. Values are given as strings in
// the order the fields were added. The text, double and date values read back as given, and the
// long one comes back empty.
TEST_F(ClsRegTest, UserDefinedFieldsOfAPayment)
{
    for (auto [name, type] :
        { std::pair { "Banquier", fo::dao::dbText }, std::pair { "Frais", fo::dao::dbDouble },
            std::pair { "Relance", fo::dao::dbDate }, std::pair { "Compteur", fo::dao::dbLong } }) {
        fo::dao::Field f(QLatin1String(name), type, type == fo::dao::dbText ? 20 : 0);
        f.Properties.push_back({ QStringLiteral("Supplement"), fo::dao::dbBoolean, Variant(true) });
        data.db->appendField(QStringLiteral("Reglement"), f);
    }
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    ASSERT_EQ(reg.vRubSupMax(), 4);
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("C"));
    reg.setVMtDev(cur("7"));
    reg.setVRubSup(0, Variant("M. Martin"));
    reg.setVRubSup(1, Variant("2,5"));
    reg.setVRubSup(2, Variant("15/05/26"));
    reg.setVRubSup(3, Variant("9"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
    ClsReg back;
    ASSERT_TRUE(back.Init(reg.vNumRgl()));
    EXPECT_EQ(back.vRubSup(0), QStringLiteral("M. Martin"));
    EXPECT_EQ(back.vRubSup(1), QStringLiteral("2,5"));
    EXPECT_EQ(back.vRubSup(2), QStringLiteral("15/05/26"));
    EXPECT_EQ(back.vRubSup(3), QString()) << "fields of other types are not written by payments";
}

// Each kind of payment is created, optionally marked unpaid, measured against the balance at its
// start, then deleted by another object; the deletion must restore that balance exactly. Ordinary
// payments and credit notes post their 50. Down payments, refunded credit notes and unpaid
// payments end with nothing posted.
TEST_F(ClsRegTest, CreatingThenDeletingAnyKindOfPaymentLeavesTheBalanceAsItWas)
{
    struct Case {
        const char* name;
        bool acompte, avoir, rembourse, impaye;
        const char* posted; // by the creation (and the unpaid marking)
    };
    // A down payment settles nothing (its due dates stay open), a refunded credit note was paid
    // back and an unpaid payment given back: none of them counts.
    const Case cases[] = {
        { "ordinary", false, false, false, false, "-50" },
        { "down payment", true, false, false, false, "0" },
        { "credit note", false, true, false, false, "-50" },
        { "refunded credit note", false, true, true, false, "0" },
        { "unpaid", false, false, false, true, "0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Currency start = data.posting.balance;
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur("50"));
        reg.setVFlAcompte(c.acompte);
        reg.setVFlAvoir(c.avoir);
        reg.setVFlRembourse(c.rembourse);
        // Exception "A" is set for every creation in the table; the unpaid marking switches to
        // "*".
        reg.setException(QStringLiteral("A"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        if (c.impaye) {
            reg.setException(QStringLiteral("*"));
            reg.setVFlImpaye(true);
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
        }
        EXPECT_EQ(data.posting.balance - start, cur(c.posted));
        EXPECT_EQ(rules(), QString());
        ClsReg del;
        ASSERT_TRUE(del.Supprime(reg.vNumRgl())) << del.Erreur().toStdString();
        EXPECT_EQ(data.posting.balance, start);
    }
    // Marking an existing credit note refunded and back moves the balance there and back.
    ClsReg note;
    // The last part flips the refunded flag on a stored payment of 30: setting it takes the
    // balance from -30 to 0, and clearing it takes it back to -30.
    const qint32 num = newPayment(note, "30");
    ASSERT_TRUE(note.Init(num));
    note.setVFlRembourse(true);
    ASSERT_EQ(note.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.posting.balance, Currency());
    note.setVFlRembourse(false);
    ASSERT_EQ(note.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.posting.balance, cur("-30"));
    EXPECT_EQ(rules(), QString());
}

// A payment of 204 meets due dates of 102 and 106 with difference type P. The links 100/102 and
// 104/106 each settle 2 more than they take from the payment, so the balance is -204 - 2 - 2 =
// -208. Changing b's link to 104/105 cuts its gap to 1, and the balance returns to -207. The
// deletion gives back the 204 plus the remaining gaps of 2 and 1, ending at 0.
TEST_F(ClsRegTest, EverySettlementDifferenceReachesTheBalanceOnce)
{
    const qint32 a = dueDate("102");
    const qint32 b = dueDate("106");
    ClsReg reg;
    const qint32 num = newPayment(reg, "204");
    ASSERT_NE(num, 0);
    // Two due dates settled for 2 less each: a gain of 2 on each.
    reg.setVTypeEcart(QStringLiteral("P"));
    ASSERT_TRUE(reg.MajLien(a, cur("100"), cur("102")));
    ASSERT_TRUE(reg.MajLien(b, cur("104"), cur("106")));
    EXPECT_EQ(data.posting.balance, cur("-208"));
    EXPECT_EQ(rules(), QString());
    // Lowering one difference gives back exactly its part.
    ASSERT_TRUE(reg.MajLien(b, cur("104"), cur("105")));
    EXPECT_EQ(data.posting.balance, cur("-207"));
    EXPECT_EQ(rules(), QString());
    ClsReg del;
    ASSERT_TRUE(del.Supprime(num));
    EXPECT_EQ(data.posting.balance, Currency());
    EXPECT_EQ(rules(), QString());
}

// The first payment for document FA7 carries a cheque, and SQL then marks every payment remitted
// and transferred. A second object with the same document keys, asked for in ModeNew, must start
// empty: no remittance, no transfer, no cheque, no amount. Its write adds a second row, and the
// first row keeps its remittance.
TEST_F(ClsRegTest, ANewPaymentOfADocumentStartsClean)
{
    // A first payment of the document, remitted, transferred, with its cheque.
    ClsReg first;
    PaymentKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA7");
    ASSERT_TRUE(first.Init(0, keys));
    first.setVCode(QStringLiteral("CLI1"));
    first.setVModeP(QStringLiteral("C"));
    first.setVCheque(QStringLiteral("1234567"));
    first.setVMtDev(cur("40"));
    ASSERT_EQ(first.Maj(), fo::business::MajWritten) << first.Erreur().toStdString();
    data.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 7, FlTransfert = -1"));

    // A second one, asked for as a creation: nothing of the first comes with it.
    ClsReg second;
    second.SetMessage(false);
    // Messages go off and the automatic flag is set before Init, so the new object is prepared
    // with both already in place.
    second.setVFlRegAuto(true);
    keys.flagInit = ClsReg::ModeNew;
    ASSERT_TRUE(second.Init(0, keys));
    EXPECT_EQ(second.vNumRemise(), 0);
    EXPECT_FALSE(second.vFlTransfert());
    EXPECT_EQ(second.vCheque(), QString());
    EXPECT_EQ(second.vMtDev(), Currency());
    second.setVCode(QStringLiteral("CLI1"));
    second.setVModeP(QStringLiteral("C"));
    second.setVMtDev(cur("60"));
    ASSERT_EQ(second.Maj(), fo::business::MajWritten) << second.Meserreur().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 2);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE Numremise = 0 AND FlTransfert = 0 "
                                        "AND Cheque = '' AND MontantDev = 60")),
        1);
    // Only the first payment, 40, is still remitted.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE Numremise = 7")), cur("40"));
}

// A payment of 100 is fully matched. A second object, read afterwards, gets its matched amount
// forced to 0, as an object read before the links were made would hold. Lowering its amount to 30
// is refused, and the message shows 100,00, the amount matched in the database rather than on the
// object. Raising the amount to 120 from the same object is written, and the matched amount stays
// at the links' 100.
TEST_F(ClsRegTest, AnAmountBelowWhatIsMatchedIsRefused)
{
    const qint32 a = dueDate("100");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(a, cur("100"), cur("100")));
    // Another station's object, read before the spreading, lowers the amount.
    ClsReg stale;
    stale.SetMessage(false);
    ASSERT_TRUE(stale.Init(num));
    stale.setVMtPointe(Currency());
    stale.setVMtDev(cur("30"));
    EXPECT_EQ(stale.Maj(), fo::business::MajFailed);
    EXPECT_EQ(stale.Meserreur(),
        QStringLiteral("Le montant du règlement ne peut pas être inférieur@au montant déjà pointé (100,00)."));
    EXPECT_EQ(data.matched(num), cur("100"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement")), cur("100"));
    // Any other change keeps the matched amount the links hold.
    stale.setVMtDev(cur("120"));
    EXPECT_EQ(stale.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.matched(num), cur("100"));
    EXPECT_EQ(rules(), QString());
}

// A due date is never settled beyond what it asks, a credit note's (a negative amount) included.
TEST_F(ClsRegTest, ALinkBeyondTheDueDateIsRefusedWhateverItsSign)
{
    // Each case links a due date of 100 or -100 with one link whose two sides are equal. The link
    // is written only where it stays within the due date on the side of its sign. 150 of 100 and
    // -150 of -100 are refused, while -100 of -100 and -60 of -100 are written. A refused link
    // leaves nothing settled, nothing matched and no open transaction.
    struct Case {
        const char* due;
        const char* payment;
        const char* link;
        bool written;
    };
    const Case cases[] = {
        { "100", "150", "150", false },
        { "100", "100", "100", true },
        { "-100", "-150", "-150", false },
        { "-100", "-100", "-100", true },
        { "-100", "-60", "-60", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.due) + " settled by " + c.link);
        // The document reference is built from opening before this due date's amount is added to
        // it.
        const qint32 ech = dueDate(c.due, QStringLiteral("AV%1").arg(opening.toString()));
        ClsReg reg;
        reg.SetMessage(false);
        const qint32 num = newPayment(reg, c.payment);
        ASSERT_NE(num, 0);
        EXPECT_EQ(reg.MajLien(ech, cur(c.link), cur(c.link)), c.written);
        EXPECT_EQ(data.settled(ech), c.written ? cur(c.link) : Currency());
        EXPECT_EQ(data.matched(num), c.written ? cur(c.link) : Currency());
        EXPECT_EQ(data.transactions->depth(), 0);
    }
    EXPECT_EQ(rules(), QString());
}

// A due date lowered below what its links settle (a credit note through its own check, an invoice
// in older data) gives its links back; only a change that takes it further past is refused.
TEST_F(ClsRegTest, ADueDateLoweredBelowItsSettledAmountGivesItsLinksBack)
{
    // Each run builds a due date of 100, or -100 for a credit note, settled 60 + 40 by two
    // payments. ClsEch refuses to lower it to 50, so SQL lowers it directly, leaving it settled
    // beyond its amount. Moving the first link down to 30 gives 70, still past 50 but nearer, and
    // is accepted. Removing the second link's 40 gives 30. Raising the first link to 80 would
    // settle 80 against 50 and is refused.
    for (const bool creditNote : { true, false }) {
        SCOPED_TRACE(creditNote ? "credit note" : "invoice");
        const QString sign = creditNote ? QStringLiteral("-") : QString();
        // amount puts the sign in front of every value, so one body serves both the credit note
        // and the invoice.
        const auto amount = [&](const char* a) { return cur((sign + QLatin1String(a)).toLatin1().constData()); };
        const QString doc = creditNote ? QStringLiteral("AV1") : QStringLiteral("FX1");
        const qint32 ech = dueDate((sign + QStringLiteral("100")).toLatin1().constData(), doc);
        ClsReg first;
        first.SetMessage(false);
        const qint32 firstNum = newPayment(first, (sign + QStringLiteral("60")).toLatin1().constData());
        ClsReg second;
        second.SetMessage(false);
        const qint32 secondNum = newPayment(second, (sign + QStringLiteral("40")).toLatin1().constData());
        ASSERT_TRUE(first.MajLien(ech, amount("60"), amount("60")));
        ASSERT_TRUE(second.MajLien(ech, amount("40"), amount("40")));
        // Its own write refuses to take it below what it settles, whatever its sign: older data.
        ClsEch lowered;
        ASSERT_TRUE(lowered.Init(ech));
        lowered.SetMessage(false);
        lowered.setVMtDev(amount("50"));
        EXPECT_EQ(lowered.Maj(), fo::business::MajFailed);
        // Writes the lowered amount straight into Echeance, around ClsEch's own check. The settled
        // total must still read 100 afterwards.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantDev = %1 WHERE NumEch = %2").arg(sign + "50").arg(ech));
        ASSERT_EQ(data.settled(ech), amount("100"));

        // A smaller link: settled 70, still past 50 but nearer to it.
        EXPECT_TRUE(first.MajLien(ech, amount("30"), amount("30")));
        EXPECT_EQ(data.settled(ech), amount("70"));
        EXPECT_EQ(data.matched(firstNum), amount("30"));
        // A removal: settled 30.
        second.setChanged(false);
        EXPECT_TRUE(second.supprimeLien(secondNum, ech));
        EXPECT_EQ(data.settled(ech), amount("30"));
        // Going further past what it asks is still refused.
        EXPECT_FALSE(first.MajLien(ech, amount("80"), amount("80")));
        EXPECT_EQ(data.settled(ech), amount("30"));
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

// PerThirdPartyPosting keeps one balance per "code/currency" key while it is installed for this
// test. Conversion returns the amount unchanged, so a change of currency keeps the figures. After
// each edit, the payment's whole present amount sits, negated, under its present key, and every
// other key holds 0; the deletion zeroes them all. A payment matched with a CLI1 due date, moved
// to CLI2 and lowered to 30, loses its link. The due date is open again, CLI1 is back at 0 and
// CLI2 stands at -30.
TEST_F(ClsRegTest, AChangedThirdPartyOrCurrencyMovesTheAmountBetweenTheirBalances)
{
    PerThirdPartyPosting perThirdParty;
    ScopedPosting installed(perThirdParty, data.posting);
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date, const QString&, const QString&) { return a; };
    ClsReg reg;
    const qint32 num = newPayment(reg, "50");
    ASSERT_EQ(perThirdParty.balances.value(QStringLiteral("CLI1/E")), cur("-50"));

    struct Change {
        const char* what;
        const char* code;
        const char* devise;
        const char* amount;
    };
    const Change changes[] = {
        { "another customer", "CLI2", "E", "50" },
        { "another customer and amount", "CLI1", "E", "70" },
        { "another currency", "CLI1", "USD", "70" },
        { "both", "CLI2", "E", "20" },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ClsReg edit;
        ASSERT_TRUE(edit.Init(num));
        edit.setVCode(QLatin1String(c.code));
        edit.setVCodeDev(QLatin1String(c.devise));
        edit.setVMtDev(cur(c.amount));
        ASSERT_EQ(edit.Maj(), fo::business::MajWritten) << edit.Erreur().toStdString();
        // Only the payment's present third party and currency carry its amount.
        const QString key = QLatin1String(c.code) + QLatin1Char('/') + QLatin1String(c.devise);
        // The loop covers every key touched so far, so an amount left behind under an earlier
        // third party or currency fails the check.
        for (auto it = perThirdParty.balances.cbegin(); it != perThirdParty.balances.cend(); ++it)
            EXPECT_EQ(it.value(), it.key() == key ? -cur(c.amount) : Currency()) << it.key().toStdString();
    }
    ClsReg del;
    ASSERT_TRUE(del.Supprime(num));
    for (auto it = perThirdParty.balances.cbegin(); it != perThirdParty.balances.cend(); ++it)
        EXPECT_EQ(it.value(), Currency()) << it.key().toStdString();

    // A matched payment moved to another customer gives the first one's due date back.
    const qint32 due = dueDate("40");
    ClsReg matched;
    const qint32 other = newPayment(matched, "40");
    ASSERT_TRUE(matched.MajLien(due, cur("40"), cur("40")));
    ClsReg edit;
    ASSERT_TRUE(edit.Init(other));
    edit.setVCode(QStringLiteral("CLI2"));
    edit.setVMtDev(cur("30"));
    ASSERT_EQ(edit.Maj(), fo::business::MajWritten) << edit.Erreur().toStdString();
    EXPECT_EQ(data.settled(due), Currency());
    EXPECT_EQ(data.matched(other), Currency());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(perThirdParty.balances.value(QStringLiteral("CLI1/E")), Currency());
    EXPECT_EQ(perThirdParty.balances.value(QStringLiteral("CLI2/E")), cur("-30"));
    receivablesServices().convertAmount = nullptr;
}

TEST_F(ClsRegTest, ADifferenceAddedWithoutChangingThePaymentSideStillReachesTheBalance)
{
    // A due date of 102 partly paid with 100, then settled ("Solder") with the same 100: the
    // gain of 2 is recorded on the link and the due date only.
    const qint32 a = dueDate("102");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(a, cur("100"), cur("100")));
    EXPECT_EQ(rules(), QString());
    reg.setVTypeEcart(QStringLiteral("P"));
    // After 100/100, this call keeps the payment side at 100 and raises the due date side to 102
    // with type P. The gap of 2 alone moves the balance from -100 to -102.
    ASSERT_TRUE(reg.MajLien(a, cur("100"), cur("102")));
    EXPECT_EQ(data.posting.balance, cur("-102"));
    EXPECT_EQ(rules(), QString());
    // The spreading window's closing write posts nothing more.
    ASSERT_NE(reg.Maj(false, false), fo::business::MajFailed);
    EXPECT_EQ(rules(), QString());
    ClsReg del;
    ASSERT_TRUE(del.Supprime(num));
    EXPECT_EQ(data.posting.balance, Currency());
    EXPECT_EQ(rules(), QString());
}

// E converts to any other currency by multiplying by 1.1, and the reverse divides by 1.1, both
// rounded half up to cents. Writing 111 USD posts 111 / 1.1 = 100.909..., rounded to 100.91 euros.
// The link 111 USD against the due date's 100 euros, with type P, brings the euro balance to
// exactly -100, the amount settled. The deletion returns it to 0.
TEST_F(ClsRegTest, AForeignPaymentsDifferenceNeverAddsTwoCurrencies)
{
    // One euro is 1,10 dollar. A euro due date of 100 is 110 dollars; 111 dollars settle it with
    // a gain of 1 dollar: the balance, kept in euros, loses what was settled, 100 euros, never
    // 111 - 11 of two currencies added.
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        // Only "E" as the source currency multiplies; any other source is divided into euros.
        return Currency::fromDouble(from == QLatin1String("E") ? a.toDouble() * 1.1 : a.toDouble() / 1.1)
            .roundHalfUp(2);
    };
    EuroPosting inEuro;
    ScopedPosting installed(inEuro, data.posting);
    const qint32 a = dueDate("100");
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCodeDev(QStringLiteral("USD"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVMtDev(cur("111"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    // 111 / 1.1 = 100.909..., kept as 100.91 euros.
    EXPECT_EQ(inEuro.balance, cur("-100.91"));
    reg.setVTypeEcart(QStringLiteral("P"));
    ASSERT_TRUE(reg.MajLien(a, cur("111"), cur("100")));
    EXPECT_EQ(inEuro.balance, cur("-100"));
    ClsReg del;
    ASSERT_TRUE(del.Supprime(reg.vNumRgl()));
    EXPECT_EQ(inEuro.balance, Currency());
    receivablesServices().convertAmount = nullptr;
}

TEST_F(ClsRegTest, AFrancPaymentChangedAgainAndAgainKeepsItsEuroBalanceToTheCent)
{
    // The linked application keeps the balance in euros and converts each posting: a payment
    // in francs must always stand at its whole amount converted, and its deletion give back
    // exactly what its postings took.
    EuroPosting inEuro;
    ScopedPosting installed(inEuro, data.posting);
    const fo::vb::Date date = fo::vb::DateSerial(2001, 3, 1);
    // The expected amount goes through the service's own conversion to two decimals, so the test
    // checks that the balance follows the whole amount, not a given rate.
    auto euros = [&](const char* francs) {
        return receivablesServices().ConvertAmount(cur(francs), date, QStringLiteral("F"), QStringLiteral("E"), 2);
    };
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCodeDev(QStringLiteral("F"));
    reg.setVDateR(Variant(date));
    reg.setVDateE(Variant(date));
    reg.setVMtDev(cur("100"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    const qint32 num = reg.vNumRgl();
    // The amounts then go up (200, 300), down (100) and up again (300). After each edit, the euro
    // balance must equal minus the conversion of the amount stored at that moment.
    ASSERT_EQ(inEuro.balance, -euros("100"));
    // 100 F are 15,24 EUR, 200 F 30,49 and 300 F 45,73: a change posted as its own conversion
    // would leave a cent each time.
    for (const char* francs : { "200", "300", "100", "300" }) {
        SCOPED_TRACE(francs);
        ClsReg edit;
        ASSERT_TRUE(edit.Init(num));
        edit.setVMtDev(cur(francs));
        ASSERT_EQ(edit.Maj(), fo::business::MajWritten) << edit.Erreur().toStdString();
        EXPECT_EQ(inEuro.balance, -euros(francs));
    }
    ClsReg del;
    ASSERT_TRUE(del.Supprime(num));
    EXPECT_EQ(inEuro.balance, Currency());
}

// The updating right of the payment's type of third party is checked by the write itself, so
// that every window, list, key and linked program that reaches it is refused alike.
TEST_F(ClsRegTest, APaymentIsWrittenOnlyWithTheUpdatingRightOfItsThirdParty)
{
    // The case names pair right 59 with customers and right 62 with suppliers. Through Maj with
    // messages on, the refusal is shown. Through Ecrit, the reason is kept in Meserreur and
    // nothing is shown. In every refused case the table's count does not change.
    const struct Case {
        const char* name;
        const char* typeTiers;
        int forbidden;
        bool throughEcrit;
        bool written;
    } cases[] = {
        { "customer without 59, entry window", "C", 59, false, false },
        { "customer without 59, linked program", "C", 59, true, false },
        { "supplier without 62, entry window", "F", 62, false, false },
        { "supplier without 62, linked program", "F", 62, true, false },
        { "customer without 62", "C", 62, false, true },
        { "supplier without 59", "F", 59, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.messages.clear();
        // c is captured by reference, and each case installs its own hook.
        fo::business::recordServices().rightGranted = [&c](int right) { return right != c.forbidden; };
        const long before = data.count(QStringLiteral("SELECT Count(*) FROM Reglement"));
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QString::fromLatin1(c.typeTiers);
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur("25"));
        // Ecrit returns a bool, and Maj's status is reduced to written or not so both paths
        // compare the same way.
        const bool written = c.throughEcrit ? reg.Ecrit() : reg.Maj() != fo::business::MajFailed;
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), before + (c.written ? 1 : 0));
        if (c.written)
            continue;
        if (c.throughEcrit) {
            EXPECT_EQ(reg.Meserreur(), QStringLiteral("Droit d'accès refusé"));
            EXPECT_TRUE(data.messages.isEmpty());
        } else {
            EXPECT_EQ(data.messages,
                QStringList { QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.|Droit d'accès") });
        }
    }

    // A stored payment is neither changed nor, by an amount of 0, deleted without the right.
    fo::business::recordServices().rightGranted = [](int) { return true; };
    ClsReg reg;
    const qint32 num = newPayment(reg, "40");
    const Currency balance = data.posting.balance;
    // Only right 59 is refused now. Neither the raise to 45 nor the 0 that would delete the stored
    // customer payment may go through, and the balance does not move.
    fo::business::recordServices().rightGranted = [](int right) { return right != 59; };
    for (const char* amount : { "45", "0" }) {
        SCOPED_TRACE(amount);
        ClsReg other;
        other.SetMessage(false);
        ASSERT_TRUE(other.Init(num));
        other.setVMtDev(cur(amount));
        EXPECT_EQ(other.Maj(), fo::business::MajFailed);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND MontantDev = 40").arg(num)), 1);
    }
    EXPECT_EQ(data.posting.balance, balance);

    // Moved from one type of third party to the other, a payment needs both types' rights.
    for (const auto& [from, to, forbidden] : { std::tuple { "F", "C", 62 }, std::tuple { "C", "F", 59 } }) {
        SCOPED_TRACE(from);
        fo::business::recordServices().rightGranted = [](int) { return true; };
        ClsReg stored;
        const qint32 moved = newPayment(stored, "30", from);
        // Going from F forbids 62, and going from C forbids 59: each time, the right of the type
        // the payment leaves is refused. Maj and Ecrit both give "Droit d'accès refusé", and the
        // row keeps its old type.
        fo::business::recordServices().rightGranted = [forbidden](int right) { return right != forbidden; };
        for (const bool throughEcrit : { false, true }) {
            ClsReg other;
            other.SetMessage(false);
            ASSERT_TRUE(other.Init(moved));
            other.setVTypeTiers(QString::fromLatin1(to));
            EXPECT_FALSE(throughEcrit ? other.Ecrit() : other.Maj() != fo::business::MajFailed);
            EXPECT_EQ(other.Meserreur(), QStringLiteral("Droit d'accès refusé"));
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND TypeTiers = '%2'")
                                     .arg(moved)
                                     .arg(QString::fromLatin1(from))),
                1);
        }
    }
}

// Deleting a payment, also by writing it with an amount of 0, asks the deletion right of its
// third party's type (61 customers, 63 suppliers), through the list's object or a linked program.
TEST_F(ClsRegTest, APaymentIsDeletedOnlyWithTheDeletionRightOfItsThirdParty)
{
    // The payment is created with the rights hook cleared; the case's forbidden right is installed
    // only for the deletion attempt. Path 0 deletes through Supprime, while paths 1 and 2 read the
    // payment and write it with an amount of 0. In the movedTo rows, the type is changed before
    // the 0, and the forbidden right is the deletion right of the type stored.
    const struct Case {
        const char* name;
        const char* typeTiers;
        int forbidden;
        int path; // 0 Supprime, 1 Ecrit with 0, 2 Maj with 0
        bool deleted;
        const char* movedTo = nullptr; // the type the object is given before its 0
    } cases[] = {
        { "customer without 61, deletion", "C", 61, 0, false },
        { "customer without 61, linked program's 0", "C", 61, 1, false },
        { "customer without 61, entry window's 0", "C", 61, 2, false },
        { "supplier without 63, deletion", "F", 63, 0, false },
        { "supplier without 63, linked program's 0", "F", 63, 1, false },
        { "customer without 63", "C", 63, 0, true },
        { "supplier without 61", "F", 61, 1, true },
        { "supplier without 63, moved to a customer by a linked program's 0", "F", 63, 1, false, "C" },
        { "customer without 61, moved to a supplier by the entry window's 0", "C", 61, 2, false, "F" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook is cleared for the creation, so the case's forbidden right cannot interfere
        // with writing the payment.
        fo::business::recordServices().rightGranted = nullptr;
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QString::fromLatin1(c.typeTiers);
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur("25"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
        const qint32 num = reg.vNumRgl();
        const Currency balance = data.posting.balance;
        fo::business::recordServices().rightGranted = [&c](int right) { return right != c.forbidden; };
        data.messages.clear();
        ClsReg other;
        bool deleted = false;
        if (c.path == 0) {
            deleted = other.Supprime(num);
        } else {
            ASSERT_TRUE(other.Init(num));
            if (c.movedTo)
                other.setVTypeTiers(QString::fromLatin1(c.movedTo));
            other.setVMtDev(Currency());
            deleted = c.path == 1 ? other.Ecrit() : other.Maj() != fo::business::MajFailed;
        }
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(num)), c.deleted ? 0 : 1);
        if (c.deleted)
            continue;
        EXPECT_EQ(data.posting.balance, balance);
        // Through Ecrit the reason is kept for Meserreur; through Supprime or Maj, with messages
        // on, it is shown once.
        if (c.path == 1)
            EXPECT_EQ(other.Meserreur(), QStringLiteral("Droit d'accès refusé"));
        else
            EXPECT_EQ(data.messages,
                QStringList { QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.|Droit d'accès") });
    }
}

// The links of a matched payment hold its amounts in its currency: another currency is refused
// under the lock, as for a due date, whatever screen or program asked for it.
TEST_F(ClsRegTest, AMatchedPaymentKeepsItsCurrency)
{
    // E converts to other currencies at 6.55957, rounded to cents, so 100 E become 655.96 F.
    // Forget resets the hook when the test's scope ends, including an early return from a failed
    // ASSERT. While the payment is matched, changing its currency to F is refused, whether the
    // amount stays 100 or becomes its conversion, and nothing moves. Once its links are removed,
    // the same change is written.
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date, const QString& from, const QString& to) {
        if (from == to)
            return a;
        return Currency::fromDouble(from == QLatin1String("E") ? a.toDouble() * 6.55957 : a.toDouble() / 6.55957)
            .roundHalfUp(2);
    };
    struct Forget {
        ~Forget() { receivablesServices().convertAmount = nullptr; }
    } forget;
    const qint32 due = dueDate("100");
    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    ASSERT_TRUE(reg.MajLien(due, cur("100"), cur("100")));
    ASSERT_EQ(rules(), QString());
    const Currency balance = data.posting.balance;
    for (const char* amount : { "100", "655.96" }) {
        SCOPED_TRACE(amount);
        ClsReg edit;
        edit.SetMessage(false);
        ASSERT_TRUE(edit.Init(num));
        edit.setVCodeDev(QStringLiteral("F"));
        edit.setVMtDev(cur(amount));
        EXPECT_EQ(edit.Maj(), fo::business::MajFailed);
        EXPECT_TRUE(edit.Meserreur().contains(QStringLiteral("devise"))) << edit.Erreur().toStdString();
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE CodeDevise = 'E' AND MontantDev = 100")), 1);
        EXPECT_EQ(data.matched(num), cur("100"));
        EXPECT_EQ(data.settled(due), cur("100"));
        EXPECT_EQ(data.posting.balance, balance);
        EXPECT_EQ(rules(), QString());
    }
    // Unmatched, it may take another currency.
    ASSERT_TRUE(reg.supprimeLien(num));
    // With no links left, the currency change to F is written and no transaction stays open.
    ClsReg edit;
    ASSERT_TRUE(edit.Init(num));
    edit.setVCodeDev(QStringLiteral("F"));
    edit.setVMtDev(cur("655.96"));
    EXPECT_EQ(edit.Maj(), fo::business::MajWritten) << edit.Erreur().toStdString();
    EXPECT_EQ(data.transactions->depth(), 0);
}

// A cash receipt of the cash desk posts nothing unless a link carries a difference. A due date in
// Francs settled exactly by Euros carries none: its link's two amounts differ only by currency.
TEST_F(ClsRegTest, ACashDeskCashReceiptSettlingAnotherCurrencyExactlyPostsNothing)
{
    // The due date is in currency F, given as the last argument. It is made without dueDate, so
    // opening does not count it. The cash receipt of 15.24 E must leave the balance where it
    // started.
    const qint32 francs = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("F"));
    const Currency start = data.posting.balance;
    ClsReg reg;
    PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK1");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVRefDoc(QStringLiteral("F1"));
    reg.setVModeP(QStringLiteral("E"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVMtDev(cur("15.24"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    EXPECT_EQ(data.posting.balance, start);
    // 100 F are 15,24 E: settled without a difference.
    ASSERT_TRUE(reg.MajLien(francs, cur("15.24"), cur("100")));
    EXPECT_EQ(data.posting.balance, start);
    // A real difference still reaches the balance: 15,24 E settling 99 F leave 1 F, 0,15 E.
    ASSERT_TRUE(reg.MajLien(francs, cur("15.24"), cur("99")));
    EXPECT_NE(data.posting.balance, start);
}

// A type of third party, payment mode or journal of no list is refused on the record itself, with
// its reason: shown when messages are on (the entry window, the list), kept for Meserreur when off
// (a linked program); nothing is written. The linked program's default journal is checked too.
TEST_F(ClsRegTest, CodesOfNoListAreRefusedWithTheirReasonAndNothingIsWritten)
{
    // checkJournal is emptied, and BQ2 is added to Journaux as a bank (flcaisse 0), so only listed
    // codes pass. Every case runs with messages off, then on. When on, the reason is shown once as
    // "!#reason|Mise à jour"; when off, it stays in Meserreur. No row is stored in either round.
    // In automation with an empty journal, the default from BQUECV, ZZK, is refused by its name.
    fo::business::recordServices().checkJournal = {};
    data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('BQ2', 'Banque deux', 0)"));
    struct Case {
        const char* name;
        const char* typeTiers;
        const char* modeP;
        const char* journal;
        bool automation;
        QString reason;
    };
    const QString typeX = QStringLiteral("Le type de tiers 'X' n'existe pas :@C (client) ou F (fournisseur).");
    const Case cases[] = {
        { "type X", "X", "V", "BQ2", false, typeX },
        { "type in lower case", "c", "V", "BQ2", false,
            QStringLiteral("Le type de tiers 'c' n'existe pas :@C (client) ou F (fournisseur).") },
        { "type of two letters", "CF", "V", "BQ2", false,
            QStringLiteral("Le type de tiers 'CF' n'existe pas :@C (client) ou F (fournisseur).") },
        { "mode Q", "C", "Q", "BQ2", false, QStringLiteral("Le mode de paiement 'Q' n'existe pas.") },
        { "mode of two letters", "C", "VC", "BQ2", false, QStringLiteral("Le mode de paiement 'VC' n'existe pas.") },
        { "journal ZZJ", "C", "V", "ZZJ", false, QStringLiteral("La banque (la caisse) 'ZZJ' n'existe pas.") },
        { "journal ZZJ by a linked program", "F", "C", "ZZJ", true,
            QStringLiteral("La banque (la caisse) 'ZZJ' n'existe pas.") },
        { "default journal of no list", "C", "V", "", true, QStringLiteral("La banque (la caisse) 'ZZK' n'existe pas.") },
    };
    data.prefs[QStringLiteral("BQUECV")] = QStringLiteral("ZZK");
    for (const bool messages : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (messages ? ", messages on" : ", messages off"));
            data.automation = c.automation;
            data.messages.clear();
            ClsReg reg;
            ASSERT_TRUE(fillTransfer(reg));
            // fillTransfer turned messages off; this line sets the mode of the current round.
            reg.SetMessage(messages);
            reg.setVTypeTiers(QString::fromLatin1(c.typeTiers));
            reg.setVModeP(QString::fromLatin1(c.modeP));
            reg.setVJournal(QString::fromLatin1(c.journal));
            EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
            if (messages)
                EXPECT_EQ(data.messages, QStringList(QStringLiteral("!#") + c.reason + QStringLiteral("|Mise à jour")));
            else
                EXPECT_EQ(reg.Meserreur(), c.reason);
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        }
    }
    // Automation is switched off, so the final write runs as an ordinary caller, and its payment
    // with listed codes and journal BQ2 posts -25.
    data.automation = false;
    // The same payment with codes of the lists is written.
    ClsReg reg;
    ASSERT_TRUE(fillTransfer(reg));
    reg.setVJournal(QStringLiteral("BQ2"));
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    EXPECT_EQ(data.posting.balance, cur("-25"));
}
