// The one rule of a customer's balance: what the payment postings move and what the free reports
// compute agree, whatever path a payment takes (created, flagged, unflagged, deleted).
#include "receivables/ClsReg.h"
#include "receivables/PaymentNavigation.h"
#include "receivables/Spreading.h"

#include "ReceivablesFixture.h"
#include "business/BusinessHelpers.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/TableDef.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

class PaymentBalanceRuleTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are built in declaration order, so `dir` exists before `data` uses its path, and
    // `perParty` exists before `scoped` takes it together with `data.posting`.
    fotest::ReceivablesDatabase data { dir.path(), true };
    fotest::PerThirdPartyPosting perParty;
    fotest::ScopedPosting scoped { perParty, data.posting };
    // Rises by each `dueDate()` amount and goes back to zero, or down by 20, wherever a test
    // deletes due dates, so that `balance()` keeps counting only the rows still in the table.
    Currency opening;

    // Adds a due date for CLI1 and returns its NumEch. The amount goes into `opening` first,
    // because adding a due date does not post it.
    qint32 dueDate(const char* amount)
    {
        opening += cur(amount);
        const qint32 num = data.addDueDate(QStringLiteral("CLI1"), cur(amount));
        // Tags the new due date with the linked application 'G', the same one `prepare()` gives
        // its payments.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G' WHERE NumEch = %1").arg(num));
        return num;
    }

    // Every balance posted, those back at 0 left out.
    QMap<QString, Currency> balances() const
    {
        QMap<QString, Currency> all;
        // Keys are party and currency, as "CLI1/E" (see the lookup in the create-then-delete
        // test). Skipping zeros lets two snapshots compare equal when a party went back to 0,
        // rather than failing on a leftover zero entry.
        for (auto it = perParty.balances.cbegin(); it != perParty.balances.cend(); ++it)
            if (!it.value().isZero())
                all.insert(it.key(), it.value());
        return all;
    }

    // Posted balance of the customer: its due dates (added without posting) and the postings.
    Currency balance() const { return opening + perParty.of(QStringLiteral("CLI1")); }

    // A customer payment of the linked application "G" by transfer, not yet written.
    static void prepare(ClsReg& reg, const char* amount)
    {
        // An ASSERT failing inside this void helper returns only from `prepare()`, not from the
        // test that called it.
        PaymentKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCodeDev(QStringLiteral("E"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur(amount));
    }

    // Each test compares this with `balance()` after every step: the balance that the rule
    // computes must equal the one the postings moved.
    Currency openByTheRule() { return data.openByTheBalanceRule(); }
};

// One step of a path: a new payment, or a change of the last one; the balance expected after it.
struct BalanceStep {
    enum Kind { NewOrdinary, NewDownPayment, ToDownPayment, ToOrdinary, ToUnpaid, Delete } kind;
    // Decimal text turned into a `Currency` by `cur()`.
    const char* balanceAfter;
};

} // namespace

// The due date is 100. An ordinary payment of 20 brings the balance to 80. Each change to a down
// payment, and each deletion, must bring it back to 100.
TEST_F(PaymentBalanceRuleTest, ADownPaymentMovesNoBalanceWhateverItsPath)
{
    struct Path {
        const char* name;
        std::vector<BalanceStep> steps;
    };
    // Its links go at its write: the due date stays open, and the balance is what is open.
    const Path paths[] = {
        { "created as a down payment", { { BalanceStep::NewDownPayment, "100" } } },
        { "created then deleted", { { BalanceStep::NewDownPayment, "100" }, { BalanceStep::Delete, "100" } } },
        { "ordinary turned into a down payment and back",
            { { BalanceStep::NewOrdinary, "80" }, { BalanceStep::ToDownPayment, "100" }, { BalanceStep::ToOrdinary, "80" },
                { BalanceStep::Delete, "100" } } },
        { "down payment made ordinary then deleted",
            { { BalanceStep::NewDownPayment, "100" }, { BalanceStep::ToOrdinary, "80" }, { BalanceStep::Delete, "100" } } },
        { "down payment marked unpaid, then back",
            { { BalanceStep::NewDownPayment, "100" }, { BalanceStep::ToUnpaid, "100" }, { BalanceStep::ToOrdinary, "80" },
                { BalanceStep::Delete, "100" } } },
        { "ordinary turned into a down payment, deleted",
            { { BalanceStep::NewOrdinary, "80" }, { BalanceStep::ToDownPayment, "100" }, { BalanceStep::Delete, "100" } } },
    };
    // Every path starts from empty link, payment and due-date tables, cleared postings and a zero
    // `opening`, so no path sees rows left by another.
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        perParty.balances.clear();
        opening = {};
        // One due date of 100, so every path starts at a balance of 100.
        const qint32 ech = dueDate("100");
        // The POINT preference is set to "A" for the path and removed once its steps are done.
        data.prefs[QStringLiteral("POINT")] = QStringLiteral("A");
        qint32 num = 0;
        int i = 0;
        for (const BalanceStep& step : path.steps) {
            SCOPED_TRACE(i++);
            // A fresh `ClsReg` for each step. The change steps reload the row by `num`, so each
            // one sees what the step before wrote.
            ClsReg reg;
            reg.SetMessage(false);
            if (step.kind == BalanceStep::NewOrdinary || step.kind == BalanceStep::NewDownPayment) {
                prepare(reg, "20");
                reg.setVFlAcompte(step.kind == BalanceStep::NewDownPayment);
                reg.setException(QStringLiteral("A"));
                ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
                // Kept for the steps that follow: the change and Delete steps of the path act on
                // this number.
                num = reg.vNumRgl();
            } else if (step.kind == BalanceStep::Delete) {
                ASSERT_TRUE(reg.Supprime(num)) << reg.Erreur().toStdString();
            } else {
                ASSERT_TRUE(reg.Init(num));
                reg.setException(QStringLiteral("*"));
                // `ToUnpaid` sets only the unpaid flag and leaves the down-payment flag as it was.
                // The other changes clear unpaid first. So in "marked unpaid, then back", the
                // `ToOrdinary` step yields an ordinary payment again and a balance of 80.
                if (step.kind == BalanceStep::ToUnpaid) {
                    reg.setVFlImpaye(true);
                } else {
                    reg.setVFlImpaye(false);
                    reg.setVFlAcompte(step.kind == BalanceStep::ToDownPayment);
                }
                reg.setChanged(true);
                ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            }
            EXPECT_EQ(balance(), cur(step.balanceAfter));
            // The same figure must come from three places: the expected value, the balance rule,
            // and the fixture's invariants, whose empty text means none was broken.
            EXPECT_EQ(balance(), openByTheRule());
            EXPECT_EQ(data.invariants(opening + perParty.of(QStringLiteral("CLI1"))), QString());
        }
        // Every listed path ends at 100, so each asks the due date to have nothing settled. A path
        // ending at 80 would instead ask that something stays settled.
        EXPECT_EQ(data.settled(ech) == Currency(), path.steps.back().balanceAfter == QLatin1String("100"));
        data.prefs.remove(QStringLiteral("POINT"));
    }
}

TEST_F(PaymentBalanceRuleTest, CreatingThenDeletingAnyPaymentLeavesEveryBalanceAsItWas)
{
    struct Case {
        const char* name;
        const char* provApp;
        const char* provFic;
        const char* modeP;
        const char* typeEcart;
        const char* ecart; // the cash desk's difference, given with the receipt
        bool avoir, rembourse, acompte, impaye;
        bool automation; // written and deleted as the cash desk does (Ecrit)
        const char* posted; // what its creation moved
    };
    // Cash-desk cash receipts (application "S", file "X", mode "E") move nothing unless both a
    // difference type and a non-zero difference are given. Refunded credit notes, down payments
    // and unpaid payments net to 0 as well.
    const Case cases[] = {
        { "ordinary", "G", "", "V", "", "0", false, false, false, false, false, "-20" },
        { "ordinary through the automation", "G", "", "V", "", "0", false, false, false, false, true, "-20" },
        { "cash-desk cash receipt", "S", "X", "E", "", "0", false, false, false, false, true, "0" },
        { "cash-desk cash receipt, a difference type, no difference", "S", "X", "E", "A", "0", false, false,
            false, false, true, "0" },
        { "cash-desk cash receipt with a difference", "S", "X", "E", "A", "2", false, false, false, false, true,
            "-20" },
        { "cash-desk cash receipt, a difference but no type", "S", "X", "E", "", "2", false, false, false, false,
            true, "0" },
        { "cash-desk cash receipt written by the window", "S", "X", "E", "", "0", false, false, false, false,
            false, "0" },
        { "cash-desk ordinary payment", "S", "Z", "E", "", "0", false, false, false, false, true, "-20" },
        { "credit note", "G", "", "V", "", "0", true, false, false, false, false, "-20" },
        { "refunded credit note", "G", "", "V", "", "0", true, true, false, false, false, "0" },
        { "down payment", "G", "", "V", "", "0", false, false, true, false, false, "0" },
        { "unpaid", "G", "", "V", "", "0", false, false, false, true, false, "0" },
    };
    // Each case runs twice: once removed through `Supprime`, once rewritten with an amount of 0
    // through `Ecrit`.
    for (const bool deleteByZero : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, deleted by %2")
                             .arg(QLatin1String(c.name), deleteByZero ? "an amount of 0" : "Supprime")
                             .toStdString());
            // Taken before the due date is added; since the due date is not posted, it does not
            // change this map.
            const QMap<QString, Currency> before = balances();
            const qint32 ech = dueDate("20");
            ClsReg reg;
            PaymentKeys keys;
            keys.provApp = QLatin1String(c.provApp);
            keys.provFic = QLatin1String(c.provFic);
            keys.typeTiers = QStringLiteral("C");
            // A management number built from the due date's number, as "TK" followed by it, so
            // each case gets its own.
            keys.numGest = QStringLiteral("TK%1").arg(ech);
            ASSERT_TRUE(reg.Init(0, keys));
            reg.setVCode(QStringLiteral("CLI1"));
            reg.setVModeP(QLatin1String(c.modeP));
            reg.setVJournal(QStringLiteral("BQ1"));
            reg.setVCodeDev(QStringLiteral("E"));
            reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
            reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
            reg.setVMtDev(cur("20"));
            reg.setVTypeEcart(QLatin1String(c.typeEcart));
            reg.setVMontantEcart(cur(c.ecart));
            reg.setVFlAvoir(c.avoir);
            reg.setVFlRembourse(c.rembourse);
            reg.setVFlAcompte(c.acompte);
            reg.setException(QStringLiteral("A"));
            // The automation path goes through `Ecrit`, which returns a bool. The window path goes
            // through `Maj`, which returns a write status.
            if (c.automation)
                ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
            else
                ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            const qint32 num = reg.vNumRgl();
            ASSERT_NE(num, 0);
            // Unpaid cases are first written as ordinary payments and then rewritten with the
            // unpaid flag on the same object. Their posted "0" is therefore the net of both
            // writes.
            if (c.impaye) {
                reg.setException(QStringLiteral("*"));
                reg.setVFlImpaye(true);
                ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
            }
            // Only the posting movement is compared: the CLI1 total now, minus what "CLI1/E" held
            // before the case.
            EXPECT_EQ(perParty.of(QStringLiteral("CLI1")) - before.value(QStringLiteral("CLI1/E")), cur(c.posted));
            EXPECT_EQ(balance(), openByTheRule());

            ClsReg del;
            if (deleteByZero) {
                ASSERT_TRUE(del.Init(num));
                del.setException(QStringLiteral("*"));
                // A zero amount written through `Ecrit` must act as a deletion. The checks below
                // ask that the payment row and its links are gone either way.
                del.setVMtDev(Currency());
                ASSERT_TRUE(del.Ecrit()) << del.Erreur().toStdString();
            } else {
                ASSERT_TRUE(del.Supprime(num)) << del.Erreur().toStdString();
            }
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(num)), 0);
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(num)), 0);
            // The whole map must equal the snapshot, so no party may keep a non-zero remainder.
            EXPECT_EQ(balances(), before);
            EXPECT_EQ(balance(), openByTheRule());
            // The due date is removed and `opening` lowered by its 20, so the next case starts
            // from the same balance.
            data.db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(ech));
            opening -= cur("20");
        }
    }
}

// There is no due date here, so `opening` is 0 and the balance is the postings alone.
TEST_F(PaymentBalanceRuleTest, APaymentOfTheCashDeskMadeACashReceiptAndBackPostsBothWays)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK9");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("C"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVMtDev(cur("20"));
    ASSERT_TRUE(reg.Ecrit());
    const qint32 num = reg.vNumRgl();
    EXPECT_EQ(balance(), cur("-20")) << "a cheque counts";
    // Each step through the cash desk's own write: the balance follows the row written.
    for (const char* mode : { "E", "C", "E" }) {
        SCOPED_TRACE(mode);
        ClsReg change;
        ASSERT_TRUE(change.Init(num));
        change.setVModeP(QLatin1String(mode));
        ASSERT_TRUE(change.Ecrit()) << change.Erreur().toStdString();
        EXPECT_EQ(balance(), cur(mode == QLatin1String("E") ? "0" : "-20"));
        EXPECT_EQ(balance(), openByTheRule());
    }
    ClsReg del;
    // Deleted while it is in mode "E", so the expected balance stays 0.
    ASSERT_TRUE(del.Supprime(num));
    EXPECT_EQ(balance(), Currency());
}

namespace {

// The linked application "G" with the customer, as the free reports read it.
class FreeReportBalanceTest : public PaymentBalanceRuleTest {
protected:
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> linked;

    // Creates Gestion.mdb in the temporary directory. It holds a Client table (Code of size 8 as
    // its primary unique key, Devise of size 3) with CLI1 in currency 'E', and is installed as the
    // linked application G's database for `reported()` to read.
    void SetUp() override
    {
        linked = ws.CreateDatabase(QDir(dir.path()).filePath(QStringLiteral("Gestion.mdb")));
        fo::dao::TableDef client;
        client.Name = QStringLiteral("Client");
        fo::dao::Field code;
        code.Name = QStringLiteral("Code");
        code.Size = 8;
        fo::dao::Field devise;
        devise.Name = QStringLiteral("Devise");
        devise.Size = 3;
        client.Fields = { code, devise };
        fo::dao::Index key;
        key.Name = QStringLiteral("Code");
        key.Fields = { { QStringLiteral("Code"), false } };
        key.Primary = key.Unique = true;
        client.Indexes = { key };
        linked->appendTableDef(client);
        linked->Execute(QStringLiteral("INSERT INTO Client (Code, Devise) VALUES ('CLI1', 'E')"));
        fo::link::linkedAppState().DbAppG = linked;
    }
    // Clears the shared linked-application state, so no later test finds a database from this
    // fixture's temporary directory.
    void TearDown() override { fo::link::linkedAppState().DbAppG.reset(); }

    // A throw here escapes the test body, and gtest reports it as a failure.
    Currency reported() { return fo::business::CustomerBalanceOrThrow(QStringLiteral("CLI1"), QStringLiteral("G")); }

    // A cheque of 102 paying an invoice of 100, its 2 over refunded ("Trop perçu") in the
    // spreading window.
    void refundedCheque(qint32& num)
    {
        data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("5");
        data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("P");
        dueDate("100");
        ClsReg reg;
        prepare(reg, "102");
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        num = reg.vNumRgl();
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        ASSERT_TRUE(s.EnterRow(0));
        AmountEntry e;
        e.typed = cur("102");
        e.stateOnEntry = s.row(0).etat;
        ASSERT_TRUE(s.AmountLeft(0, e));
        // The answer 1 is queued before `TypeLeft`, so a question raised there gets it.
        data.answers << 1;
        ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    }
};

} // namespace

// The due dates a and b add up to 151. Each step below states the balance that follows from it.
TEST_F(FreeReportBalanceTest, TheFreeReportsBalanceIsThePostedOne)
{
    const qint32 a = dueDate("100");
    const qint32 b = dueDate("51");
    ASSERT_EQ(reported(), balance());
    std::vector<qint32> payments;
    auto write = [&](const char* amount, auto&& set) {
        ClsReg reg;
        prepare(reg, amount);
        reg.setException(QStringLiteral("*"));
        set(reg);
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        payments.push_back(reg.vNumRgl());
        return reg.vNumRgl();
    };
    // An ASSERT failing in this lambda returns only from the lambda, and the test goes on.
    auto change = [&](qint32 num, auto&& set) {
        ClsReg reg;
        ASSERT_TRUE(reg.Init(num));
        reg.setException(QStringLiteral("*"));
        set(reg);
        reg.setChanged(true);
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    };
    struct Check {
        const char* name;
        std::function<void()> act;
        const char* balanceAfter;
    };
    // Set by the first check and reused by later ones, so the checks must run in table order.
    qint32 ordinary = 0;
    qint32 spread = 0;
    // Worked values: 151 - 20 = 131. The down payment keeps 131. Flagging the ordinary payment as
    // a down payment gives 151, and flagging it back gives 131. Marking it unpaid gives 151. The
    // credit note of 10 gives 141. The refunded and the unpaid credit notes keep 141. The 50 with
    // a discount settling b (51) gives 141 - 51 = 90. The 100 settling a gives -10.
    const Check checks[] = {
        { "an ordinary payment", [&] { ordinary = write("20", [](ClsReg&) {}); }, "131" },
        { "a down payment", [&] { write("15", [](ClsReg& r) { r.setVFlAcompte(true); }); }, "131" },
        { "the ordinary one made a down payment", [&] { change(ordinary, [](ClsReg& r) { r.setVFlAcompte(true); }); },
            "151" },
        { "and back", [&] { change(ordinary, [](ClsReg& r) { r.setVFlAcompte(false); }); }, "131" },
        { "marked unpaid", [&] { change(ordinary, [](ClsReg& r) { r.setVFlImpaye(true); }); }, "151" },
        { "a credit note", [&] { write("10", [](ClsReg& r) { r.setVFlAvoir(true); }); }, "141" },
        { "a refunded credit note", [&] {
             write("7", [](ClsReg& r) {
                 r.setVFlAvoir(true);
                 r.setVFlRembourse(true);
             });
         },
            "141" },
        { "an unpaid credit note", [&] {
             const qint32 n = write("4", [](ClsReg& r) { r.setVFlAvoir(true); });
             change(n, [](ClsReg& r) { r.setVFlImpaye(true); });
         },
            "141" },
        { "a payment settling with a discount", [&] {
             spread = write("50", [](ClsReg&) {});
             ClsReg reg;
             ASSERT_TRUE(reg.Init(spread));
             reg.setVTypeEcart(QStringLiteral("E"));
             // Settles b, 51, with 50 from this payment, with a gap type of "E". The expected 90
             // counts the 1 of difference as gone as well.
             ASSERT_TRUE(reg.MajLien(b, cur("50"), cur("51")));
         },
            "90" },
        { "the first due date settled by hand", [&] {
             ClsReg reg;
             prepare(reg, "100");
             ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
             ASSERT_TRUE(reg.MajLien(a, cur("100"), cur("100")));
         },
            "-10" },
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(balance(), cur(c.balanceAfter));
        EXPECT_EQ(reported(), balance());
        EXPECT_EQ(balance(), openByTheRule());
    }
}

// A cheque of 102 pays an invoice of 100, the 2 over are refunded ("Trop perçu"), the cheque
// bounces: the customer owes the invoice and the 2 paid back to him. The refund note stays, and
// neither it (from a screen read before the bounce) nor the bounced cheque can then be changed so
// that this is lost, whatever path writes.
TEST_F(FreeReportBalanceTest, ABouncedChequeWhoseOverpaymentWasRefundedOwesItsWholeAmount)
{
    struct Attempt {
        const char* name;
        bool onNote;
        std::function<bool(ClsReg&)> act; // on the row read before the bounce
    };
    // Anything but `MajFailed` counts as written, so an attempt fails only when `Maj` refuses.
    const auto written = [](ClsReg& r) {
        r.setChanged(true);
        return r.Maj() != fo::business::MajFailed;
    };
    const Attempt attempts[] = {
        { "the note deleted", true, [](ClsReg& r) { return r.Supprime(); } },
        { "the note deleted from the list", true, [](ClsReg& r) { return r.Supprime(r.vNumRgl(), {}, true); } },
        { "the note set to 0 by the automation", true, [](ClsReg& r) {
             r.setVMtDev(Currency());
             return r.Ecrit();
         } },
        { "the note's amount changed", true, [&](ClsReg& r) {
             r.setVMtDev(cur("1"));
             return written(r);
         } },
        { "the note given to another customer", true, [&](ClsReg& r) {
             r.setVCode(QStringLiteral("CLI2"));
             return written(r);
         } },
        { "the note made a payment", true, [&](ClsReg& r) {
             r.setVFlAvoir(false);
             r.setVFlRembourse(false);
             return written(r);
         } },
        { "the note marked unpaid", true, [&](ClsReg& r) {
             r.setVFlImpaye(true);
             return written(r);
         } },
        { "the cheque deleted", false, [](ClsReg& r) { return r.Supprime(); } },
        { "the cheque's bounce taken back", false, [&](ClsReg& r) {
             r.setVFlImpaye(false);
             return written(r);
         } },
        { "the cheque given to another customer", false, [&](ClsReg& r) {
             r.setVCode(QStringLiteral("CLI2"));
             return written(r);
         } },
        // Its notes are found by its document: moved alone, the note would be left unguarded.
        { "the cheque moved to another document", false, [&](ClsReg& r) {
             r.setVRefDoc(QStringLiteral("F9"));
             return written(r);
         } },
    };
    // Eleven attempts, each run with the bounce written by the window or by the automation, and
    // with the note transferred or not.
    for (const bool automation : { false, true }) {
        for (const bool transferred : { false, true }) {
            for (const Attempt& attempt : attempts) {
                SCOPED_TRACE(QStringLiteral("%1, bounced by %2%3")
                                 .arg(QLatin1String(attempt.name), automation ? "the automation" : "the window",
                                     transferred ? ", note transferred" : "")
                                 .toStdString());
                data.db->Execute(QStringLiteral("DELETE FROM Lien"));
                data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
                data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
                perParty.balances.clear();
                opening = {};
                qint32 num = 0;
                refundedCheque(num);
                // `count()` serves here to read the single NumRgl this query returns, which is the
                // refund note's number.
                const QString notes = QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0");
                const qint32 note = data.count(notes);
                ASSERT_NE(note, 0);
                // A due date of 100 paid by 102, with 2 refunded, leaves the balance at 0.
                ASSERT_EQ(balance(), Currency());
                if (transferred)
                    data.db->Execute(QStringLiteral("UPDATE Reglement SET FlTransfert = -1 WHERE NumRgl = %1").arg(note));
                // The note read before the bounce, as another station's screen (the cheque's
                // screen read before would be refused for that alone).
                ClsReg stale;
                stale.SetMessage(false);
                const auto read = [&] {
                    ASSERT_TRUE(stale.Init(attempt.onNote ? note : num));
                    stale.setException(QStringLiteral("*"));
                };
                // Attempts on the note read it before the bounce. Attempts on the cheque read it
                // after the bounce (below).
                if (attempt.onNote)
                    read();

                ClsReg unpaid;
                ASSERT_TRUE(unpaid.Init(num));
                unpaid.setException(QStringLiteral("*"));
                unpaid.setVFlImpaye(true);
                unpaid.setChanged(true);
                if (automation)
                    ASSERT_TRUE(unpaid.Ecrit()) << unpaid.Erreur().toStdString();
                else
                    ASSERT_EQ(unpaid.Maj(), fo::business::MajWritten) << unpaid.Erreur().toStdString();
                // 100 for the invoice plus the 2 refunded.
                EXPECT_EQ(balance(), cur("102"));
                EXPECT_EQ(reported(), balance());
                EXPECT_EQ(openByTheRule(), balance());
                EXPECT_EQ(ClsReg().storedEffectOf(num).amount, cur("-2")) << "what a restore's note keeps";
                // The query returns the number of the one due date left, which must then have
                // nothing settled.
                EXPECT_EQ(data.settled(data.count(QStringLiteral("SELECT NumEch FROM Echeance"))), Currency());

                if (!attempt.onNote)
                    read();
                data.messages.clear();
                // Every attempt must be refused, with a message naming 'Trop perçu' either in the
                // fixture's messages or in the row's own error.
                EXPECT_FALSE(attempt.act(stale));
                EXPECT_TRUE(data.messages.join(QLatin1Char('\n')).contains(QStringLiteral("'Trop perçu'"))
                    || stale.Meserreur().contains(QStringLiteral("'Trop perçu'")))
                    << data.messages.join(QLatin1Char('\n')).toStdString() << stale.Meserreur().toStdString();
                // Everything must be as it was right after the bounce: the note kept with 2, one
                // unpaid row for CLI1, a balance of 102, and no transaction left open.
                EXPECT_EQ(data.count(notes), note);
                EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(note)), cur("2"));
                EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlImpaye <> 0 AND Code = 'CLI1'")), 1);
                EXPECT_EQ(balance(), cur("102"));
                EXPECT_EQ(reported(), balance());
                EXPECT_EQ(openByTheRule(), balance());
                EXPECT_EQ(data.transactions->depth(), 0);
            }
        }
    }
}

// A document given another number moves its bounced cheque and the refund note the bounce kept
// together: the move goes through, and the note stays guarded in its new document.
TEST_F(FreeReportBalanceTest, ABouncedChequeMovesWithItsDocumentAndItsKeptNote)
{
    qint32 num = 0;
    refundedCheque(num);
    // There is no WHERE clause, so every payment row (the cheque and its note) moves to file 'F'
    // and document FA1.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET provFic = 'F', NumGest = 'FA1', Refdoc = 'FA1'"));
    fotest::markUnpaid(num);
    ASSERT_EQ(balance(), cur("102"));

    ClsReg reg;
    ASSERT_TRUE(BasculeVersAutrePiece(reg, QStringLiteral("G"), QStringLiteral("CLI1"), QStringLiteral("C"), QStringLiteral("F"),
        QStringLiteral("A"), QStringLiteral("FA1"), QStringLiteral("AV9")));
    // Both rows, the cheque and the kept note, must have moved to AV9.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumGest = 'AV9' AND Refdoc = 'AV9'")), 2);
    const qint32 note = data.count(QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0"));
    ClsReg gone;
    gone.SetMessage(false);
    // The note must stay guarded in its new document, so deleting it is refused.
    EXPECT_FALSE(gone.Supprime(note));
    EXPECT_EQ(balance(), cur("102"));
    EXPECT_EQ(openByTheRule(), balance());
}
