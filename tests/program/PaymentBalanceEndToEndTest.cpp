// The customer's balance in the master application when payments that settle nothing (a down
// payment, a cash receipt of the cash desk) are written as the linked programs write them, then
// deleted from the payments list of the running program.
#include "RunningProgram.h"

#include "business/RecordServices.h"
#include "core/ui/WindowHost.h"
#include "lists/ui/frmQELListe.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"

#include <QApplication>

using fo::receivables::ClsReg;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

class PaymentBalanceEndToEndTest : public fotest::RunningProgram {
protected:
    static Currency balance(const char* code)
    {
        return amount(*master(), QString("SELECT Solde FROM Client WHERE Code = '%1'").arg(code));
    }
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

    // The demo's last day of payments, wherever the demo's history falls.
    static Variant lastPaymentDay() { return scalar(*company(), "SELECT Max(DateR) FROM Reglement"); }

    // A payment from Dupont as a linked program gives it, written by Ecrit.
    static qint32 written(const QString& provApp, const QString& provFic, const QString& modeP, bool downPayment)
    {
        ClsReg reg;
        fo::receivables::PaymentKeys keys;
        keys.typeTiers = "C";
        keys.provApp = provApp;
        keys.provFic = provFic;
        keys.numGest = "TK" + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVCode("DUPONT");
        reg.setVCompte("411DUPON");
        reg.setVModeP(modeP);
        reg.setVJournal("BQ1");
        reg.setVCodeDev("E");
        reg.setVDateR(lastPaymentDay());
        reg.setVDateE(lastPaymentDay());
        reg.setVMtDev(*Currency::parse(QString("20")));
        reg.setVFlAcompte(downPayment);
        // The letter a linked program gives to write a down payment.
        if (downPayment)
            reg.setException("A");
        EXPECT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }

    static fo::lists::frmQELListe* openPaymentList(fo::app::frmMenu& menu)
    {
        menu.RunItem("regl", 0);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200 && !list; ++i) {
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* l = qobject_cast<fo::lists::frmQELListe*>(w); l && l->isVisible())
                    list = l;
            if (!list)
                QApplication::processEvents();
        }
        for (int i = 0; list && i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        return list;
    }

    // Deletes a payment with the list's button, the confirmation answered yes.
    void deleteFromList(fo::lists::frmQELListe& list, qint32 numRgl)
    {
        list.MajListe();
        // Sought row by row over the list's whole count, wherever its date sorts it.
        bool found = false;
        const long total = list.NbrTotal();
        for (long position = 0; position < total && !found; ++position) {
            list.setAbsolutePosition(position);
            const Variant id = list.GetID();
            found = !id.isNull() && !id.isEmpty() && id.toLong() == numRgl;
        }
        ASSERT_TRUE(found) << numRgl;
        answer = [](QWidget* w) { return fo::forms::ModalAnswer::caption("Oui").apply(w); };
        list.pressButton(4);
        answer = nullptr;
    }
};

TEST_F(PaymentBalanceEndToEndTest, ADownPaymentLeavesTheBalanceAsTheOpenDueDatesHaveIt)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        ASSERT_TRUE(master());
        const Currency before = balance("DUPONT");
        const QString kept = balances();
        // Nothing settled: the due dates stay open, and so does the balance.
        const qint32 down = written("E", "F", "V", true);
        ASSERT_GT(down, 0);
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(down)), 0);
        EXPECT_EQ(balance("DUPONT"), before);
        // An ordinary payment made a down payment gives its amount back; made ordinary, takes it again.
        const qint32 ordinary = written("E", "F", "V", false);
        EXPECT_EQ(balance("DUPONT"), before - Currency::fromUnits(20));
        for (const bool flag : { true, false }) {
            ClsReg reg;
            ASSERT_TRUE(reg.Init(ordinary));
            reg.setException("A");
            reg.setVFlAcompte(flag);
            ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
            EXPECT_EQ(balance("DUPONT"), flag ? before : before - Currency::fromUnits(20));
        }
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        deleteFromList(*list, down);
        deleteFromList(*list, ordinary);
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl IN (%1, %2)").arg(down).arg(ordinary)), 0);
        EXPECT_EQ(balances(), kept);
        list->close();
    });
}

TEST_F(PaymentBalanceEndToEndTest, ACashReceiptOfTheCashDeskCreatedThenDeletedLeavesEveryBalanceAsItWas)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        ASSERT_TRUE(master());
        const QString kept = balances();
        const qint32 receipt = written("S", "X", "E", false);
        ASSERT_GT(receipt, 0);
        EXPECT_EQ(balances(), kept);
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        deleteFromList(*list, receipt);
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(receipt)), 0)
            << shown.join("\n").toStdString();
        EXPECT_EQ(balances(), kept);
        list->close();
    });
}

} // namespace
