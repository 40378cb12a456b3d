// A customer payment entered in the running program on the demo company: the payment, its link
// and the customer's balance in the master application move together, or not at all.
#include "RunningProgram.h"

#include "business/RecordTransaction.h"
#include "business/RecordServices.h"
#include "core/stations/StationTransactions.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"

#include "support/FileSizeLimit.h"

using fo::receivables::ClsReg;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

class PaymentEndToEndTest : public fotest::RunningProgram {
protected:
    // Every due date's settled amount is the sum of its links, every payment's matched amount
    // the sum of its own; "" when they hold, else what broke.
    static QString linkRules(fo::dao::Database& db)
    {
        QStringList broken;
        auto due = db.OpenRecordset("SELECT NumEch, montantRglDev, "
                                    "(SELECT Sum(MontantECh) FROM Lien WHERE Lien.NumEch = Echeance.NumEch) "
                                    "FROM Echeance",
            fo::dao::dbOpenSnapshot);
        for (; !due->isEOF(); due->MoveNext()) {
            const Currency links = due->value(2).isNull() ? Currency() : due->value(2).toCurrency();
            if (due->value(1).toCurrency() != links)
                broken << QString("due %1: %2 vs %3").arg(due->value(0).toLong()).arg(due->value(1).toCurrency().toString(), links.toString());
        }
        auto pay = db.OpenRecordset("SELECT NumRgl, montantpointe, "
                                    "(SELECT Sum(MontantRgl) FROM Lien WHERE Lien.NumRgl = Reglement.NumRgl) "
                                    "FROM Reglement WHERE flProvCaisse = 0",
            fo::dao::dbOpenSnapshot);
        for (; !pay->isEOF(); pay->MoveNext()) {
            const Currency links = pay->value(2).isNull() ? Currency() : pay->value(2).toCurrency();
            if (pay->value(1).toCurrency() != links)
                broken << QString("payment %1: %2 vs %3").arg(pay->value(0).toLong()).arg(pay->value(1).toCurrency().toString(), links.toString());
        }
        return broken.join("; ");
    }

    static Currency balance(const char* code)
    {
        return amount(*master(), QString("SELECT Solde FROM Client WHERE Code = '%1'").arg(code));
    }
    // Every third party's balance, to show that a failed write moved none.
    static QString balances()
    {
        QStringList all;
        for (const char* table : { "Client", "Fournisseur" }) {
            auto rs = master()->OpenRecordset(QString("SELECT Code, Solde FROM %1 ORDER BY Code").arg(table), fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                all << rs->value(0).toString() + "=" + rs->value(1).toCurrency().toString();
        }
        return all.join(",");
    }

    // A new transfer from a demo customer, as the payment window fills it.
    static void fill(ClsReg& reg, const QString& code, const QString& account, Currency value)
    {
        fo::receivables::PaymentKeys keys;
        keys.typeTiers = "C";
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVProvApp("E");
        reg.setVCode(code);
        reg.setVCompte(account);
        reg.setVModeP("V");
        reg.setVJournal("BQ1");
        reg.setVCodeDev("E");
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 11, 20)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 11, 23)));
        reg.setVLibelle("Virement reçu");
        reg.setVMtDev(value);
    }
};

TEST_F(PaymentEndToEndTest, APaymentMatchedToADueDateMovesTheCustomersBalanceInTheMaster)
{
    run([&](fo::app::frmMenu&) {
        auto db = company();
        ASSERT_TRUE(db);
        ASSERT_TRUE(master()) << "the demo's master application is open with the company";
        ASSERT_EQ(linkRules(*db), "") << "the demo keeps the amount rules";
        const long payments = count(*db, "SELECT Count(*) FROM Reglement");
        const Currency before = balance("DUPONT");
        // The oldest due date Dupont has not settled in full.
        auto open = db->OpenRecordset("SELECT NumEch, MontantDev - montantRglDev FROM Echeance WHERE TypeTiers = 'C' "
                                      "AND Code = 'DUPONT' AND montantRglDev < MontantDev ORDER BY NumEch",
            fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(open->isEOF());
        const qint32 numEch = open->value(0).toLong();
        const Currency rest = open->value(1).toCurrency();
        open.reset();
        const Currency settledBefore = amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch));

        ClsReg reg;
        fill(reg, "DUPONT", "411DUPON", rest);
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        const qint32 numRgl = reg.vNumRgl();
        ASSERT_GT(numRgl, 0);
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement"), payments + 1);
        EXPECT_EQ(amount(*db, QString("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(numRgl)), rest);
        EXPECT_EQ(balance("DUPONT"), before - rest);

        ASSERT_TRUE(reg.MajLien(numEch, rest, rest)) << reg.Erreur().toStdString();
        EXPECT_EQ(amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), settledBefore + rest);
        EXPECT_EQ(amount(*db, QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(numRgl)), rest);
        EXPECT_EQ(linkRules(*db), "");
        // Matching changes no balance: the payment's amount was posted once.
        EXPECT_EQ(balance("DUPONT"), before - rest);
        auto* station = fo::business::recordServices().Transactions();
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(station->depth(), 0);
    });
}

TEST_F(PaymentEndToEndTest, AFailedOrUndonePaymentLeavesThePaymentsAndTheBalancesAsTheyWere)
{
    run([&](fo::app::frmMenu&) {
        auto db = company();
        ASSERT_TRUE(db);
        ASSERT_TRUE(master());
        const long payments = count(*db, "SELECT Count(*) FROM Reglement");
        const QString kept = balances();
        const Currency value = *Currency::parse(QString("1500.25"));

        // Refused before anything is written: the bank key of the payer's details is wrong.
        {
            ClsReg reg;
            fill(reg, "MARTIN", "411MARTI", value);
            reg.SetMessage(false);
            for (int i = 1; i <= 4; ++i)
                reg.setVRib(i, QStringList { "", "30002", "00450", "00001234567", "32" }[i]);
            EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
            EXPECT_TRUE(reg.Erreur().contains("la clef n'est pas correcte")) << reg.Erreur().toStdString();
        }
        // A customer the master does not know: the row is written, then undone with the posting.
        {
            ClsReg reg;
            fill(reg, "INCONNU", "411INCON", value);
            reg.SetMessage(false);
            EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
            EXPECT_EQ(reg.Erreur(), "Erreur sur mise à jour du tiers");
        }
        // The disk full (here a file size the process may not pass) while the payment and its
        // balance are written: the user is told the disk is full, and nothing is written.
        {
            ClsReg reg;
            fill(reg, "MARTIN", "411MARTI", value);
            reg.SetMessage(false);
            fotest::ScopedFileSizeLimit limit(1024);
            ASSERT_TRUE(limit.ok());
            const auto outcome = reg.Maj();
            limit.release();
            EXPECT_EQ(outcome, fo::business::MajFailed);
            EXPECT_TRUE(reg.Erreur().contains("Erreur :3026")) << reg.Erreur().toStdString();
            EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement"), payments);
            EXPECT_EQ(balances(), kept);
        }
        // Written and posted inside a larger transaction that is then abandoned: both go.
        {
            fo::business::RecordTransaction outer(fo::business::recordServices().Transactions());
            ASSERT_TRUE(outer.begun());
            ClsReg reg;
            fill(reg, "MARTIN", "411MARTI", value);
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement"), payments + 1);
            EXPECT_NE(balances(), kept);
        }
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement"), payments);
        EXPECT_EQ(balances(), kept);
        EXPECT_EQ(linkRules(*db), "");
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
    });
}

} // namespace
