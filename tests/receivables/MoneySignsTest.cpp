// The signs, the rates and the cents of links: what a link settles keeps its direction on every
// path that writes one, and a payment in another currency or at another rate posts what the
// balance rule counts.
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include "ReceivablesFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

class MoneySignsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };

    void SetUp() override
    {
        dueDateServices() = {};
        fotest::grantEveryReservation();
    }
    void TearDown() override { dueDateServices() = {}; }

    // Pounds at 2 euros, francs suisses at 0.8 until March 2026 and 0.7 from then, the franc.
    void currencyTables()
    {
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, valeuro) VALUES ('GBP', 'Livre', 'GBP', 0, 0.5)"));
        data.db->Execute(QStringLiteral("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('GBP', #2026-01-01#, 0.5, 0)"));
        data.db->Execute(
            QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, valeuro) VALUES ('CHF', 'Franc suisse', 'CHF', 0, 0.8)"));
        data.db->Execute(QStringLiteral("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('CHF', #2026-01-01#, 0.8, 0)"));
        data.db->Execute(QStringLiteral("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('CHF', #2026-03-01#, 0.7, 0)"));
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, DateIn, valeuro) "
                                        "VALUES ('F', 'Franc', 'FF', -1, #1999-01-01#, 6.55957)"));
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, DateIn, valeuro) "
                                        "VALUES ('E', 'Euro', 'EUR', -1, #1999-01-01#, 1)"));
    }

    void clear()
    {
        for (const char* table : { "Lien", "Reglement", "Echeance" })
            data.db->Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        data.posting.balance = {};
    }
};

const QString kMatchedBeyond = QStringLiteral("Le montant du règlement ne peut pas être inférieur@au montant déjà pointé");

} // namespace

// A refund never settles an invoice below zero, nor a receipt a credit instalment above it, and a
// payment is never matched against its own sign: by a link of the spreading window, by the due
// dates chosen in the entry window, by "Régler" with its amount turned round. Refused, nothing
// is written.
TEST_F(MoneySignsTest, ALinkCarriesTheSignOfWhatItSettles)
{
    enum Path { Link, Chosen, Settle };
    struct Case {
        const char* due;
        const char* paid;
        Path path;
    };
    for (const Case& c : { Case { "100", "-10", Link }, Case { "-100", "10", Link }, Case { "-50", "50", Chosen },
             Case { "50", "-50", Chosen }, Case { "-50", "50", Settle }, Case { "50", "-50", Settle } }) {
        SCOPED_TRACE(QStringLiteral("%1 paid %2 by path %3").arg(c.due, c.paid).arg(int(c.path)).toStdString());
        clear();
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur(c.due));
        ClsEch prepared;
        ClsReg own;
        ClsReg* reg = &own;
        if (c.path == Settle) {
            fotest::MarkedRows list;
            list.ids = { ech };
            qint32 first = 0;
            ASSERT_EQ(prepared.PrepareSettlement(&list, first), QString());
            reg = prepared.payment();
            reg->setVJournal(QStringLiteral("BQ1"));
            reg->setVDateE(reg->vDateR());
            reg->setVMtDev(cur(c.paid));
        } else {
            fotest::preparePayment(own, cur(c.paid));
        }
        reg->SetMessage(false);
        if (c.path == Link) {
            ASSERT_EQ(reg->Maj(), fo::business::MajWritten) << reg->Erreur().toStdString();
            EXPECT_FALSE(reg->MajLien(ech, cur(c.paid), cur(c.paid)));
        } else {
            if (c.path == Chosen)
                reg->setChosenDueDates({ ech });
            EXPECT_EQ(reg->Maj(), fo::business::MajFailed);
            EXPECT_TRUE(reg->Meserreur().startsWith(kMatchedBeyond)) << reg->Meserreur().toStdString();
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        }
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
        EXPECT_EQ(data.settled(ech), Currency());
        EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantpointe) FROM Reglement")), Currency());
        EXPECT_EQ(data.invariants(cur(c.due)), QString());
    }

    // Both signs in one settlement: the credit instalment lowers what the invoice takes, and the
    // payment stays matched in its own direction.
    clear();
    const qint32 invoice = data.addDueDate(QStringLiteral("CLI1"), cur("150"));
    const qint32 credit = data.addDueDate(QStringLiteral("CLI1"), cur("-50"), QStringLiteral("AV1"));
    ClsReg reg;
    reg.SetMessage(false);
    fotest::preparePayment(reg, cur("100"));
    reg.setChosenDueDates({ invoice, credit });
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    EXPECT_EQ(data.matched(reg.vNumRgl()), cur("100"));
    EXPECT_EQ(data.settled(invoice), cur("150"));
    EXPECT_EQ(data.settled(credit), cur("-50"));
    EXPECT_EQ(data.invariants(cur("100")), QString());
}

// Pounds at 2 euros paying a due date in francs or in Swiss francs: the balance posted is the
// rule's to the cent (the due date at its date's rate, the payment at its own, each link's two
// sides each at theirs), whether the payment settles the due date in full or in part.
TEST_F(MoneySignsTest, APaymentInAnotherForeignCurrencyPostsTheBalanceRule)
{
    currencyTables();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const auto euros = [](const char* amount, const QString& devise, fo::vb::Date date) {
        return receivablesServices().ConvertAmount(cur(amount), date, devise, QStringLiteral("E"), 2);
    };
    const fo::vb::Date dueOn = fo::vb::DateSerial(2026, 2, 10);
    const fo::vb::Date paidOn = fo::vb::DateSerial(2026, 3, 1);
    struct Case {
        const char* due;
        const char* devise;
        const char* paid;
    };
    for (const Case& c : { Case { "110", "F", "49.99" }, Case { "100.01", "F", "12.34" }, Case { "49.99", "F", "49.99" },
             Case { "12.34", "CHF", "49.99" }, Case { "49.99", "CHF", "12.34" }, Case { "104", "CHF", "100.01" } }) {
        SCOPED_TRACE(QStringLiteral("%1 %2 paid %3 GBP").arg(c.due, c.devise, c.paid).toStdString());
        clear();
        inEuro.balance = {};
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur(c.due), QStringLiteral("F1"), QLatin1String(c.devise));
        ClsReg reg;
        reg.SetMessage(false);
        fotest::preparePayment(reg, cur(c.paid));
        reg.setVCodeDev(QStringLiteral("GBP"));
        reg.setChosenDueDates({ ech });
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        auto link = data.db->OpenRecordset(QStringLiteral("SELECT MontantRgl, MontantECh FROM Lien"), fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(link->isEOF());
        const QByteArray rgl = link->value(0).toCurrency().toString().replace(QLatin1Char(','), QLatin1Char('.')).toLatin1();
        const QByteArray settledEch = link->value(1).toCurrency().toString().replace(QLatin1Char(','), QLatin1Char('.')).toLatin1();
        const Currency rule = euros(c.due, QLatin1String(c.devise), dueOn) - euros(c.paid, QStringLiteral("GBP"), paidOn)
            - (euros(settledEch.constData(), QLatin1String(c.devise), dueOn) - euros(rgl.constData(), QStringLiteral("GBP"), paidOn));
        EXPECT_EQ(euros(c.due, QLatin1String(c.devise), dueOn) + inEuro.balance, rule);
        ClsReg del;
        ASSERT_TRUE(del.Supprime(reg.vNumRgl())) << del.Erreur().toStdString();
        EXPECT_EQ(inEuro.balance, Currency());
    }
}

// A due date in francs suisses paid in full at another rate, then given other dates by its window:
// its link counts its side at the due date's new rate, so that nothing is open on the balance
// before or after, and the payment's deletion leaves the whole due date owed at its new rate.
TEST_F(MoneySignsTest, ASettledForeignDueDateGivenOtherDatesKeepsTheBalanceRule)
{
    currencyTables();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const auto euros = [](fo::vb::Date date) {
        return receivablesServices().ConvertAmount(cur("49.99"), date, QStringLiteral("CHF"), QStringLiteral("E"), 2);
    };
    const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("49.99"), QStringLiteral("F1"), QStringLiteral("CHF"));
    data.db->Execute(
        QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = 'F1', Numero = 1 WHERE NumEch = %1").arg(ech));
    const Currency opening = euros(fo::vb::DateSerial(2026, 1, 10));
    ClsReg reg;
    reg.SetMessage(false);
    fotest::preparePayment(reg, cur("49.99"));
    reg.setVCodeDev(QStringLiteral("CHF"));
    reg.setChosenDueDates({ ech });
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    EXPECT_EQ(opening + inEuro.balance, Currency());

    ClsEch due;
    due.SetMessage(false);
    ASSERT_TRUE(due.Init(ech, {}, false));
    due.setVDateP(Variant(fo::vb::DateSerial(2026, 4, 2)));
    due.setVDateE(Variant(fo::vb::DateSerial(2026, 5, 3)));
    ASSERT_EQ(due.Maj(), fo::business::MajWritten) << due.Meserreur().toStdString();
    EXPECT_EQ(opening + inEuro.balance, Currency());

    ClsReg del;
    ASSERT_TRUE(del.Supprime(reg.vNumRgl())) << del.Erreur().toStdString();
    EXPECT_EQ(opening + inEuro.balance, euros(fo::vb::DateSerial(2026, 5, 3)));
}

// Invoice 100, a payment of 60 linked to it and a refund of -30 spread onto it (a negative payment
// or a credit note): the payment deleted, marked "Impayé" (a bounced cheque), given to another
// customer, or the invoice deleted with its links, each takes its links off together and gives
// back exactly their amounts, the refund's link staying (the customer owes 130). Once a payment of
// 70 settles the invoice again, the refund deleted or marked unpaid leaves 130 settled. Each is
// accepted, and the totals equal their links.
TEST_F(MoneySignsTest, APaymentAndARefundOnOneInvoiceNeverLockEachOther)
{
    enum Action { DeletePayment, UnpaidPayment, MovePayment, DeleteInvoice, DeleteRefund, UnpaidRefund, UnlinkPayment,
        UnlinkRefund };
    static const char* const names[] = { "payment deleted", "payment unpaid", "payment moved", "invoice deleted",
        "refund deleted", "refund unpaid", "payment's link taken off", "refund's link taken off" };
    struct Expected {
        Action action;
        const char* settled; // on the invoice afterwards; nullptr: the invoice is gone
    };
    const auto write = [&](const char* amount, bool creditNote, qint32 ech, ClsReg& reg) {
        reg.SetMessage(false);
        fotest::preparePayment(reg, cur(amount));
        reg.setVFlAvoir(creditNote);
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        ASSERT_TRUE(reg.MajLien(ech, cur(amount), cur(amount))) << reg.Erreur().toStdString();
    };
    for (const bool creditNote : { false, true }) {
        for (const Expected& e : { Expected { DeletePayment, "-30" }, Expected { UnpaidPayment, "-30" },
                 Expected { MovePayment, "-30" }, Expected { DeleteInvoice, nullptr }, Expected { DeleteRefund, "130" },
                 Expected { UnpaidRefund, "130" }, Expected { UnlinkPayment, "-30" }, Expected { UnlinkRefund, "130" } }) {
            SCOPED_TRACE(std::string(creditNote ? "credit note: " : "negative payment: ") + names[e.action]);
            clear();
            const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
            ClsReg payment, refund, again;
            write("60", false, ech, payment);
            write("-30", creditNote, ech, refund);
            ASSERT_EQ(data.settled(ech), cur("30"));
            const bool onRefund = e.action == DeleteRefund || e.action == UnpaidRefund || e.action == UnlinkRefund;
            if (onRefund) {
                write("70", false, ech, again);
                ASSERT_EQ(data.settled(ech), cur("100"));
            }
            const qint32 target = onRefund ? refund.vNumRgl() : payment.vNumRgl();
            bool done = false;
            QString why;
            if (e.action == UnlinkPayment || e.action == UnlinkRefund) {
                // The spreading window's row set to nothing.
                ClsReg unlinked;
                unlinked.SetMessage(false);
                ASSERT_TRUE(unlinked.Init(target));
                done = unlinked.MajLien(ech, Currency(), Currency());
                why = unlinked.Erreur() + unlinked.Meserreur();
            } else if (e.action == DeletePayment || e.action == DeleteRefund) {
                ClsReg del;
                del.SetMessage(false);
                done = del.Supprime(target);
                why = del.Erreur() + del.Meserreur();
            } else if (e.action == UnpaidPayment || e.action == UnpaidRefund) {
                ClsReg unpaid;
                unpaid.SetMessage(false);
                ASSERT_TRUE(unpaid.Init(target));
                unpaid.setException(QStringLiteral("*"));
                unpaid.setVFlImpaye(true);
                unpaid.setChanged(true);
                done = unpaid.Maj() == fo::business::MajWritten;
                why = unpaid.Erreur() + unpaid.Meserreur();
            } else if (e.action == MovePayment) {
                ClsReg moved;
                moved.SetMessage(false);
                ASSERT_TRUE(moved.Init(target));
                moved.setVCode(QStringLiteral("CLI2"));
                moved.setChanged(true);
                done = moved.Maj() == fo::business::MajWritten;
                why = moved.Erreur() + moved.Meserreur();
            } else {
                ClsEch del;
                del.SetMessage(false);
                done = del.Supprime(ech, {}, false, true, false);
                why = del.Erreur() + del.Meserreur();
            }
            EXPECT_TRUE(done) << why.toStdString();
            if (e.settled) {
                EXPECT_EQ(data.settled(ech), cur(e.settled));
                EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(target)), 0);
            } else {
                EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 0);
                EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
            }
            EXPECT_EQ(data.invariants(cur("100")), QString()) << "the invoice, written outside";
        }
    }
    // Beyond the invoice, a link is refused, and says why.
    clear();
    const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
    ClsReg whole, beyond;
    write("100", false, ech, whole);
    beyond.SetMessage(false);
    fotest::preparePayment(beyond, cur("10"));
    ASSERT_EQ(beyond.Maj(), fo::business::MajWritten) << beyond.Erreur().toStdString();
    EXPECT_FALSE(beyond.MajLien(ech, cur("10"), cur("10")));
    EXPECT_NE(beyond.Meserreur(), QString());
    EXPECT_EQ(data.settled(ech), cur("100"));
}

// A due date of CHF 100 paid 60 and refunded -60 (nothing settled, two links), then given a due
// day past the rate change: each link counts its side at the new rate, so that the balance keeps
// the rule when the payment, then the refund, is deleted on its own. Customer and supplier, the
// refund a negative payment or a credit note.
TEST_F(MoneySignsTest, ADueDateSettledBackToNothingGivenAnotherDueDayKeepsTheBalanceRule)
{
    currencyTables();
    fotest::EuroPosting inEuro;
    fotest::ScopedPosting installed(inEuro, data.posting);
    const auto euros = [](const char* amount, fo::vb::Date date) {
        return receivablesServices().ConvertAmount(cur(amount), date, QStringLiteral("CHF"), QStringLiteral("E"), 2);
    };
    const fo::vb::Date paidOn = fo::vb::DateSerial(2026, 3, 1), movedTo = fo::vb::DateSerial(2026, 5, 3);
    for (const char* typeTiers : { "C", "F" })
    for (const bool creditNote : { false, true }) {
        SCOPED_TRACE(std::string(typeTiers) + (creditNote ? " credit note" : " negative payment"));
        clear();
        inEuro.balance = {};
        const qint32 ech = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("CHF"));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = '%1', Provapp = 'G', provFic = 'F', NumGest = 'F1', "
                                        "Numero = 1 WHERE NumEch = %2")
                             .arg(QLatin1String(typeTiers))
                             .arg(ech));
        const Currency opening = euros("100", fo::vb::DateSerial(2026, 2, 10));
        ClsReg payment, refund;
        for (auto [reg, amount] : { std::pair { &payment, "60" }, std::pair { &refund, "-60" } }) {
            reg->SetMessage(false);
            PaymentKeys keys;
            keys.typeTiers = QLatin1String(typeTiers);
            ASSERT_TRUE(reg->Init(0, keys));
            reg->setVCode(QStringLiteral("CLI1"));
            reg->setVModeP(QStringLiteral("V"));
            reg->setVJournal(QStringLiteral("BQ1"));
            reg->setVDateR(Variant(paidOn));
            reg->setVDateE(Variant(paidOn));
            reg->setVMtDev(cur(amount));
            reg->setVCodeDev(QStringLiteral("CHF"));
            reg->setVFlAvoir(creditNote && reg == &refund);
            ASSERT_EQ(reg->Maj(), fo::business::MajWritten) << reg->Erreur().toStdString();
            ASSERT_TRUE(reg->MajLien(ech, cur(amount), cur(amount))) << reg->Meserreur().toStdString();
        }
        ASSERT_EQ(data.settled(ech), Currency());
        EXPECT_EQ(opening + inEuro.balance, opening) << "the payment and the refund cancel out";

        ClsEch due;
        due.SetMessage(false);
        ASSERT_TRUE(due.Init(ech, {}, false));
        due.setVDateE(Variant(movedTo));
        ASSERT_EQ(due.Maj(), fo::business::MajWritten) << due.Meserreur().toStdString();
        EXPECT_EQ(opening + inEuro.balance, euros("100", movedTo));

        // The refund alone left: -60 at its date, less its link's -60 at the due day and -60 at its date.
        ClsReg del;
        ASSERT_TRUE(del.Supprime(payment.vNumRgl())) << del.Erreur().toStdString();
        EXPECT_EQ(opening + inEuro.balance, euros("100", movedTo) + euros("60", movedTo));
        ClsReg delRefund;
        ASSERT_TRUE(delRefund.Supprime(refund.vNumRgl())) << delRefund.Erreur().toStdString();
        EXPECT_EQ(opening + inEuro.balance, euros("100", movedTo));
    }
}
