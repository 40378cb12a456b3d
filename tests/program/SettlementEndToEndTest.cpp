// Settling from the running program on the demo company: "&Régler" on due dates marked in their
// list, and the refunded credit note the spreading window makes of an overpayment.
#include "RunningProgram.h"

#include "business/RecordServices.h"
#include "core/stations/StationTransactions.h"
#include "grid/ui/ScrollWidget.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/FrmRglPEch.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using fo::receivables::ClsReg;
using fo::receivables::FrmRglMaj;
using fo::receivables::FrmRglPEch;
using fo::vb::Currency;
using fo::vb::Variant;

// Named: the unity build puts this file beside others with helpers of the same names.
namespace settlement_e2e {

// Returns the first visible loaded window of type W, in the order loadedWindows gives them, or
// null. The tests poll it both to wait for a window and to drive one from a timer.
template <typename W> W* settlementWindow()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* f = qobject_cast<W*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Parses Latin-1 text into a Currency and dereferences the result without checking it, so only
// amounts that parse, such as "100" or "-30", may be passed.
Currency money(const char* text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// Queues f on context's event loop instead of calling it at once, so a click runs after the timer
// slot has returned. If context is deleted before the event is handled, the call is dropped.
template <typename F> void settleLater(QObject* context, F f)
{
    QMetaObject::invokeMethod(context, f, Qt::QueuedConnection);
}

// Adds the due-date fixtures and the "&Régler" driver to the running program. Each scenario runs
// inside run(), while the main window is working.
class SettlementEndToEndTest : public fotest::RunningProgram {
protected:
    // A due date of the customer of another, with its own document, amount and account.
    static qint32 dueDateLike(fo::dao::Database& db, qint32 model, const QString& doc, const char* amount,
        const QString& code, const QString& compte)
    {
        // Snapshot of the model due date whose party, application, file, mode, currency, dates and
        // label the new row copies.
        auto from = db.OpenRecordset(QString("SELECT * FROM Echeance WHERE NumEch = %1").arg(model), fo::dao::dbOpenSnapshot);
        auto rs = db.OpenRecordset("Echeance", fo::dao::dbOpenTable);
        rs->AddNew();
        for (const char* field : { "TypeTiers", "Provapp", "provFic", "ModeP", "CodeDevise", "DateP", "DateE", "Libelle" })
            rs->setValue(QLatin1String(field), from->value(QLatin1String(field)));
        rs->setValue("Code", Variant(code));
        rs->setValue("Compte", Variant(compte));
        rs->setValue("NumGest", Variant(doc));
        rs->setValue("Refdoc", Variant(doc));
        // Instalment 1, with no interest and nothing settled yet, so what the new due date owes
        // equals MontantDev: 100 for "100", -30 for "-30".
        rs->setValue("Numero", Variant(1));
        rs->setValue("MontantDev", Variant(money(amount)));
        rs->setValue("MontantInteret", Variant(Currency()));
        rs->setValue("montantRglDev", Variant(Currency()));
        rs->Update();
        // Moving to the row just added is what lets its generated NumEch be read and returned as
        // the key to mark in the list.
        rs->setBookmark(rs->LastModified());
        return rs->value("NumEch").toLong();
    }

    // Opens the customers' due-date list, marks the due dates in that order and presses
    // "&Régler"; the payment window that opens is validated as it comes. Its title, empty when
    // none opened.
    QString settleMarked(fo::app::frmMenu& menu, const std::vector<qint32>& marked)
    {
        // The list shows before it is filled: wait up to 200 event passes for the window, then up
        // to 50 more for its query to be set.
        menu.RunItem("Ech", 0);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200 && !(list = settlementWindow<fo::lists::frmQELListe>()); ++i)
            QApplication::processEvents();
        for (int i = 0; list && i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        if (!list) {
            ADD_FAILURE() << "no list";
            return {};
        }
        // Positions are found first and marked in a second pass. Each search starts again from the
        // first row and stops at EOF or after 1000 rows.
        std::vector<int> positions;
        for (qint32 numEch : marked) {
            list->MoveFirst();
            bool found = false;
            for (int i = 0; i < 1000 && !found; ++i) {
                const Variant id = list->GetID();
                found = !id.isNull() && !id.isEmpty() && id.toLong() == numEch;
                if (!found && list->isEOF())
                    break;
                if (!found)
                    list->MoveNext();
            }
            EXPECT_TRUE(found) << numEch;
            positions.push_back(int(list->absolutePosition()));
        }
        // Each recorded position is made current and then selected; NbrSelect must then count one
        // mark per due date.
        for (int p : positions) {
            list->setAbsolutePosition(p);
            list->Selectionne(false);
        }
        EXPECT_EQ(list->NbrSelect(), int(marked.size()));
        QString title;
        bool validated = false;
        // Polls every 20 ms while pressButton blocks in its own loop. A spreading window means the
        // due dates were not settled directly: it is reported and cancelled with button 0. The
        // first payment window has its title kept and is made active before it is validated with
        // button 1. Any payment window still showing after that is cancelled with button 0, so the
        // scenario cannot hang.
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto* spread = settlementWindow<FrmRglPEch>()) {
                ADD_FAILURE() << "the payment did not settle what was marked: spreading offered";
                settleLater(spread, [spread] { spread->Bouton_Click(0); });
                return;
            }
            auto* entry = settlementWindow<FrmRglMaj>();
            if (!entry)
                return;
            if (!validated) {
                validated = true;
                title = entry->windowTitle();
                settleLater(entry, [entry] {
                    QApplication::setActiveWindow(entry);
                    entry->Bouton_Click(1);
                });
            } else {
                settleLater(entry, [entry] { entry->Bouton_Click(0); });
            }
        });
        driver.start();
        // Runs "&Régler" on the marked rows, then waits up to 200 × 10 ms for the payment window
        // to go.
        list->pressButton(8);
        for (int i = 0; i < 200 && settlementWindow<FrmRglMaj>(); ++i)
            QTest::qWait(10);
        driver.stop();
        // Closed so that the next settleMarked, or the next test, does not find this list through
        // settlementWindow.
        list->close();
        return title;
    }
};

// An instalment and a credit instalment of one customer marked together: the payment of their
// total settles each for what it owes, the credit one for its negative amount.
TEST_F(SettlementEndToEndTest, RegleSettlesAnInstalmentAndACreditInstalmentEachForWhatItOwes)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        // POINT is set for the scenario and restored after settling, because the suite's demo
        // folder is shared by its later tests.
        const QString keptPoint = fo::business::recordServices().GetPref("POINT");
        fo::business::recordServices().PutPref("POINT", "M");
        // Lowest-numbered DUPONT due date, used as the model; its account is reused, so both new
        // due dates share party and account.
        const qint32 model = scalar(*db, "SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'").toLong();
        ASSERT_NE(model, 0);
        const QString compte = scalar(*db, QString("SELECT Compte FROM Echeance WHERE NumEch = %1").arg(model)).toString();
        const qint32 instalment = dueDateLike(*db, model, "REG100", "100", "DUPONT", compte);
        const qint32 credit = dueDateLike(*db, model, "AVO30", "-30", "DUPONT", compte);
        const qint32 lastBefore = scalar(*db, "SELECT Max(NumRgl) FROM Reglement").toLong();

        // 100 and -30 marked together. The single payment must be 70 (100 - 30), and its link rows
        // must carry 100 and -30 respectively.
        EXPECT_EQ(settleMarked(menu, { instalment, credit }), "Echéance client [Régler]");
        fo::business::recordServices().PutPref("POINT", keptPoint);

        ASSERT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl > %1").arg(lastBefore)), 1)
            << shown.join("\n").toStdString();
        const qint32 fresh = scalar(*db, "SELECT Max(NumRgl) FROM Reglement").toLong();
        EXPECT_EQ(amount(*db, QString("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(fresh)), money("70"));
        EXPECT_EQ(amount(*db, QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(fresh)), money("70"));
        for (const auto& [numEch, owed] : { std::pair { instalment, "100" }, std::pair { credit, "-30" } }) {
            EXPECT_EQ(amount(*db, QString("SELECT MontantRgl FROM Lien WHERE NumRgl = %1 AND NumEch = %2").arg(fresh).arg(numEch)),
                money(owed))
                << owed;
            EXPECT_EQ(amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), money(owed))
                << owed;
        }
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(fresh)), 2);
        // A depth of 0 shows the settlement left no transaction open.
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
    });
}

// The payment "&Régler" makes, of one due date or of several, carries the customer's bank details
// as the linked application holds them, as one typed through "&Créer" does: an LCR remitted from
// it needs them.
TEST_F(SettlementEndToEndTest, RegleTakesTheCustomersBankDetails)
{
    // The program runs twice, with one due date and then two. Documents are named RIB10, then
    // RIB20 and RIB21, so the rows added in the two runs stay distinct.
    for (int dueDates : { 1, 2 }) {
        SCOPED_TRACE(dueDates);
        run([&](fo::app::frmMenu& menu) {
            auto db = company();
            const qint32 model = scalar(*db, "SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'MARTIN'").toLong();
            ASSERT_NE(model, 0);
            const QString compte = scalar(*db, QString("SELECT Compte FROM Echeance WHERE NumEch = %1").arg(model)).toString();
            std::vector<qint32> marked;
            for (int i = 0; i < dueDates; ++i)
                marked.push_back(dueDateLike(*db, model, QString("RIB%1%2").arg(dueDates).arg(i), "120", "MARTIN", compte));
            const qint32 lastBefore = scalar(*db, "SELECT Max(NumRgl) FROM Reglement").toLong();

            EXPECT_FALSE(settleMarked(menu, marked).isEmpty());

            // Max over an empty set gives null, read as 0, which the assertion below rejects when
            // no payment was made.
            const qint32 fresh = scalar(*db, QString("SELECT Max(NumRgl) FROM Reglement WHERE NumRgl > %1").arg(lastBefore)).toLong();
            ASSERT_NE(fresh, 0) << shown.join("\n").toStdString();
            // The five bank fields are compared in order (CodeBanque to Rib1, and so on up to
            // Domiciliation to Domi), trimmed. A non-empty bank code is required so that two empty
            // values cannot pass as equal.
            auto party = master()->OpenRecordset("SELECT CodeBanque, Guichet, CompteBanque, CleRib, Domiciliation FROM Client WHERE Code = 'MARTIN'", fo::dao::dbOpenSnapshot);
            auto payment = db->OpenRecordset(QString("SELECT Rib1, Rib2, Rib3, Rib4, Domi FROM Reglement WHERE NumRgl = %1").arg(fresh), fo::dao::dbOpenSnapshot);
            ASSERT_FALSE(party->isEOF());
            EXPECT_FALSE(party->value(0).toString().isEmpty());
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(payment->value(i).toString().trimmed(), party->value(i).toString().trimmed()) << i;
        });
    }
}

// Two customers whose due dates carry no account: "&Régler" refuses them, no payment is made and
// neither due date is settled.
TEST_F(SettlementEndToEndTest, RegleRefusesDueDatesOfTwoCustomersWithoutAccount)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        const qint32 model = scalar(*db, "SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'").toLong();
        ASSERT_NE(model, 0);
        // Alphabetically first customer other than DUPONT, so the two due dates belong to
        // different parties.
        const QString other = scalar(*db, "SELECT Min(Code) FROM Echeance WHERE TypeTiers = 'C' AND Code <> 'DUPONT'").toString();
        ASSERT_FALSE(other.isEmpty());
        // Both due dates are given an empty account.
        const qint32 mine = dueDateLike(*db, model, "SANS1", "100", "DUPONT", "");
        const qint32 theirs = dueDateLike(*db, model, "SANS2", "40", other, "");
        const qint32 lastBefore = scalar(*db, "SELECT Max(NumRgl) FROM Reglement").toLong();

        // An empty title means no payment window opened; the refusal shows up only in the recorded
        // messages.
        EXPECT_EQ(settleMarked(menu, { mine, theirs }), QString());

        EXPECT_TRUE(shown.join("\n").contains("Règlement automatique impossible : \nLes échéances sélectionnées ne \nconcernent pas toutes le "
                                            "même tiers."))
            << shown.join("\n").toStdString();
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl > %1").arg(lastBefore)), 0);
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Lien WHERE NumEch = %1 OR NumEch = %2").arg(mine).arg(theirs)), 0);
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
    });
}

// A payment of its due date plus 2, spread from its window with the difference typed "Trop
// perçu": a refunded credit note of 2 is added, and the customer's refund of 50 for the same
// invoice, remitted and transferred, and another customer's refund stay as they were.
TEST_F(SettlementEndToEndTest, TheOverpaymentCreditNoteLeavesOtherRefundsAlone)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        // First unsettled DUPONT due date and what it still owes: amount plus interest minus
        // settled.
        auto open = db->OpenRecordset("SELECT NumEch, MontantDev + MontantInteret - montantRglDev FROM Echeance WHERE "
                                      "TypeTiers = 'C' AND Code = 'DUPONT' AND montantRglDev = 0 ORDER BY NumEch",
            fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(open->isEOF());
        const qint32 numEch = open->value(0).toLong();
        const Currency rest = open->value(1).toCurrency();
        open.reset();
        // Overpaid by 2: an owed amount of 100 gives a payment of 102.
        const Currency paid = rest + money("2");

        qint32 numRgl = 0;
        QString provFic;
        {
            // The payment is written through ClsReg, dated 24 days before the demo's last payment.
            // Maj must report it written, and its number and provFic are read back for the refunds
            // and the reopening below.
            ClsReg reg;
            fo::receivables::PaymentKeys keys;
            keys.typeTiers = "C";
            ASSERT_TRUE(reg.Init(0, keys));
            reg.setVProvApp("E");
            reg.setVCode("DUPONT");
            reg.setVCompte("411DUPON");
            reg.setVRefDoc("TP59");
            reg.setVModeP("V");
            reg.setVJournal("BQ1");
            reg.setVCodeDev("E");
            reg.setVLibelle("Virement");
            reg.setVDateR(Variant(demoDay(-24)));
            reg.setVMtDev(paid);
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            numRgl = reg.vNumRgl();
            provFic = reg.vProvFic();
        }
        // The refunds already there.
        for (const auto& [code, compte, remise] : { std::tuple { "DUPONT", "411DUPON", 9 }, std::tuple { "MARTIN", "411MARTI", 0 } }) {
            auto rs = db->OpenRecordset("Reglement", fo::dao::dbOpenTable);
            rs->AddNew();
            rs->setValue("TypeTiers", Variant("C"));
            rs->setValue("Provapp", Variant("E"));
            rs->setValue("provFic", Variant(provFic));
            rs->setValue("Code", Variant(QString(code)));
            rs->setValue("Compte", Variant(QString(compte)));
            rs->setValue("NumGest", Variant("TP59"));
            rs->setValue("Refdoc", Variant("TP59"));
            rs->setValue("ModeP", Variant("C"));
            rs->setValue("Journal", Variant("BQ1"));
            rs->setValue("CodeDevise", Variant("E"));
            rs->setValue("Libelle", Variant("Remboursement"));
            rs->setValue("DateR", Variant(demoDay(-74)));
            rs->setValue("MontantDev", Variant(money("50")));
            rs->setValue("montantpointe", Variant(money("50")));
            rs->setValue("Numremise", Variant(remise));
            rs->setValue("FlTransfert", Variant(remise != 0));
            rs->setValue("FlAvoir", Variant(true));
            rs->setValue("flrembourse", Variant(true));
            rs->Update();
        }
        // Credit-note refunds of TP59 in number order, so a row added later comes last; exactly
        // the two above must be present beforehand.
        const QString refunds = "SELECT NumRgl, Code, Compte, MontantDev, montantpointe, Numremise, FlTransfert, Libelle "
                                "FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND NumGest = 'TP59' ORDER BY NumRgl";
        // Flattens each row into its fields joined by '|', so that rows compare whole.
        auto rowsOf = [&](const QString& sql) {
            QStringList rows;
            auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext()) {
                QStringList fields;
                for (int i = 0; i < int(rs->Fields().size()); ++i)
                    fields << rs->value(i).toString();
                rows << fields.join('|');
            }
            return rows;
        };
        const QStringList before = rowsOf(refunds);
        ASSERT_EQ(before.size(), 2);

        // Only these two messages are confirmed; any other modal falls back to the fixture's
        // default handling.
        answer = [](QWidget* w) {
            // The gain of 2 beyond the tolerance, then the credit note it makes: both confirmed.
            const QString text = messageText(w);
            return (text.contains("Vous devez confirmer ce dépassement") || text.contains("Vous allez générer un avoir remboursé"))
                && fo::forms::ModalAnswer::caption("Confirmer").apply(w);
        };
        // Steps of the driver: 0, the payment window is seen and its button 2 is clicked (queued);
        // 1, the spreading window is filled in; 2, the payment window is back and is validated;
        // after that, each tick counts up, and past 100 (about 2 s) the test fails and cancels.
        int step = 0;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto* spread = settlementWindow<FrmRglPEch>(); spread && step == 1) {
                ++step;
                fo::receivables::SpreadingSession* s = spread->session();
                int line = 0;
                // Grid lines are counted from 1, so line stays 0 only when the due date is not
                // offered.
                for (int i = 0; i < s->rowCount(); ++i)
                    if (s->row(i).numEch == numEch)
                        line = i + 1;
                if (line == 0) {
                    ADD_FAILURE() << "due date not offered";
                    spread->Bouton_Click(0);
                    return;
                }
                fo::grid::Scroll& grid = spread->grid()->scroll();
                // The whole payment on the due date: a gain of 2.
                grid.MoveCellule(line, "MTPointe");
                // The amount is typed with two decimals and a comma separator: 102.5 becomes
                // "102,50".
                spread->grid()->input()->setText(QString::number(paid.toDouble(), 'f', 2).replace('.', ','));
                QTest::keyClick(spread->grid()->input(), Qt::Key_Return);
                // The difference type is set to "T", then the amount cell is selected again so
                // that F2 reaches the grid's input.
                grid.MoveCellule(line, "TYPECART");
                grid.setDonnee("TYPECART", Variant("T"));
                grid.MoveCellule(line, "MTPointe");
                QTest::keyClick(spread->grid()->input(), Qt::Key_F2);
                return;
            }
            auto* entry = settlementWindow<FrmRglMaj>();
            if (!entry)
                return;
            if (step == 0) {
                ++step;
                QMetaObject::invokeMethod(entry->Bouton[2], "click", Qt::QueuedConnection);
            } else if (step == 2) {
                ++step;
                settleLater(entry, [entry] {
                    QApplication::setActiveWindow(entry);
                    entry->Bouton_Click(1);
                });
            } else if (step > 2 && ++step > 100) {
                ADD_FAILURE() << "still open: " << shown.join("\n").toStdString();
                settleLater(entry, [entry] { entry->Bouton_Click(0); });
                driver.stop();
            }
        });
        driver.start();
        {
            // Affiche opens the payment window and returns only once it is closed; the driver
            // works meanwhile.
            ClsReg reg;
            ASSERT_TRUE(reg.Init(numRgl));
            reg.Affiche(&menu);
        }
        driver.stop();
        answer = nullptr;
        EXPECT_GE(step, 3);
        // The due date is settled for exactly what it owed, not for the amount paid; the surplus
        // of 2 goes to the credit note.
        EXPECT_EQ(amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), rest);
        EXPECT_EQ(scalar(*db, QString("SELECT typeecart FROM Reglement WHERE NumRgl = %1").arg(numRgl)).toString(), "T");

        const QStringList after = rowsOf(refunds);
        ASSERT_EQ(after.size(), 3) << after.join("\n").toStdString() << "\n" << shown.join("\n").toStdString();
        // The existing refunds are unchanged in every selected field, including remittance and
        // transfer.
        EXPECT_EQ(after.mid(0, 2), before);
        // The new note: DUPONT, 2, neither remitted nor transferred, labelled "Trop perçu "
        // followed by the payment's label.
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND NumGest = 'TP59' "
                             "AND Code = 'DUPONT' AND Compte = '411DUPON' AND MontantDev = 2 AND montantpointe = 2 "
                             "AND Numremise = 0 AND FlTransfert = 0 AND Libelle = 'Trop perçu Virement'"),
            1);
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
    });
}

} // namespace settlement_e2e
