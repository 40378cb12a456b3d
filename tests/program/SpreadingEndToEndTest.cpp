// Spreading a payment in the running program on the demo company: from the payment window's
// matching button to the spreading window, the amount given to one due date written as a link,
// then that due date opened in its own window, locked and showing the payment.
#include "RunningProgram.h"

#include "business/RecordServices.h"
#include "core/stations/StationTransactions.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmEchMaj.h"
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/FrmRglPEch.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

using fo::receivables::ClsEch;
using fo::receivables::ClsReg;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// Returns the first visible window of type W among the loaded windows, or null when there is none.
// The timers below poll it on every tick, so a loaded but hidden window of that type is skipped.
template <typename W> W* shownWindow()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* f = qobject_cast<W*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

class SpreadingEndToEndTest : public fotest::RunningProgram { };

TEST_F(SpreadingEndToEndTest, APaymentSpreadFromItsWindowSettlesTheDueDateShownLockedInItsOwnWindow)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        // Picks DUPONT's lowest-numbered due date with nothing settled yet. The second column is
        // what is still owed: amount plus interest minus what is settled. The payment is written
        // for exactly that amount, so the spreading can settle the due date whole.
        auto open = db->OpenRecordset("SELECT NumEch, MontantDev + MontantInteret - montantRglDev FROM Echeance WHERE "
                                      "TypeTiers = 'C' AND Code = 'DUPONT' AND montantRglDev = 0 ORDER BY NumEch",
            fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(open->isEOF());
        const qint32 numEch = open->value(0).toLong();
        const Currency rest = open->value(1).toCurrency();
        open.reset();

        qint32 numRgl = 0;
        {
            // Init with 0 starts a new payment. Maj must report MajWritten, and only then does
            // vNumRgl give the number used to reopen the payment in its window below.
            ClsReg reg;
            fo::receivables::PaymentKeys keys;
            keys.typeTiers = "C";
            ASSERT_TRUE(reg.Init(0, keys));
            reg.setVProvApp("E");
            reg.setVCode("DUPONT");
            reg.setVCompte("411DUPON");
            reg.setVModeP("V");
            reg.setVJournal("BQ1");
            reg.setVCodeDev("E");
            reg.setVDateR(Variant(demoDay(-24)));
            reg.setVMtDev(rest);
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            numRgl = reg.vNumRgl();
        }

        // The payment window, its matching button, the spreading window.
        int step = 0;
        // Records how many rows the spreading offered. It is checked afterwards to be at least
        // one.
        int rows = 0;
        // The driver works on the event loop while Affiche below blocks. step goes from 0 to 1
        // when the matching button is queued, from 1 to 2 when the spreading is filled, and from 2
        // to 3 when the payment window is closed, so each action runs once.
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // The spreading is looked for first because the payment window stays visible under it.
            // The check on step 1 keeps a spreading that is still shown from being filled twice.
            if (auto* spread = shownWindow<fo::receivables::FrmRglPEch>(); spread && step == 1) {
                ++step;
                fo::receivables::SpreadingSession* s = spread->session();
                rows = s->rowCount();
                int line = 0;
                for (int i = 0; i < s->rowCount(); ++i)
                    if (s->row(i).numEch == numEch)
                        line = i + 1;
                if (line == 0) {
                    ADD_FAILURE() << "due date not offered";
                    // Closing the spreading keeps the run from hanging. step is already 2, so the
                    // payment window is then closed on a later tick and Affiche returns.
                    spread->Bouton_Click(0);
                    return;
                }
                fo::grid::Scroll& grid = spread->grid()->scroll();
                grid.MoveCellule(line, "MTPointe");
                // The amount left is offered; Enter takes it.
                QTest::keyClick(spread->grid()->input(), Qt::Key_Return);
                // Enter comes first so that the offered amount is in the cell before F2 is
                // pressed.
                QTest::keyClick(spread->grid()->input(), Qt::Key_F2);
                return;
            }
            auto* entry = shownWindow<fo::receivables::FrmRglMaj>();
            if (!entry)
                return;
            if (step == 0) {
                ++step;
                // Clicked once this tick is over: the spreading window waits inside the click.
                QMetaObject::invokeMethod(entry->Bouton[2], "click", Qt::QueuedConnection);
            } else if (step == 2) {
                ++step;
                // Queued like the click, so the close runs after this tick ends. Closing the
                // payment window is what lets Affiche return.
                QMetaObject::invokeMethod(entry, [entry] { entry->Bouton_Click(0); }, Qt::QueuedConnection);
            }
        });
        driver.start();
        {
            ClsReg reg;
            ASSERT_TRUE(reg.Init(numRgl));
            // Blocks while the window is open. Every user action happens in the driver's ticks
            // meanwhile.
            reg.Affiche(&menu);
        }
        driver.stop();
        // step is 3 only if all three actions ran in order.
        EXPECT_EQ(step, 3);
        EXPECT_GE(rows, 1);
        // The whole rest must appear three times: in the one link, in the due date's settled
        // amount, and in the payment's matched amount.
        EXPECT_EQ(amount(*db, QString("SELECT MontantECh FROM Lien WHERE NumRgl = %1 AND NumEch = %2").arg(numRgl).arg(numEch)),
            rest);
        EXPECT_EQ(amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), rest);
        EXPECT_EQ(amount(*db, QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(numRgl)), rest);

        // The due date in its window: locked, its payment listed.
        bool locked = false;
        bool modeEnabled = true;
        int payments = 0;
        QTimer second;
        second.setInterval(20);
        QObject::connect(&second, &QTimer::timeout, [&] {
            auto* w = shownWindow<fo::receivables::FrmEchMaj>();
            if (!w)
                return;
            // Stopped on first sight of the window, so the edit below is queued only once.
            second.stop();
            // The lock, the disabled amount field and the payment rows are read before the edit
            // changes the window.
            locked = w->IVerrou->isVisible();
            modeEnabled = w->Saisie[fo::receivables::ech::Montant]->isEnabled();
            payments = w->paymentRows();
            // Its text changed and validated: written, then recorded in the user's history.
            QMetaObject::invokeMethod(
                w,
                [w] {
                    QApplication::setActiveWindow(w);
                    auto* field = w->Saisie[fo::receivables::ech::Libelle];
                    field->setFocus();
                    field->selectAll();
                    QTest::keyClicks(field, "Facture payee");
                    w->Bouton_Click(1);
                },
                Qt::QueuedConnection);
        });
        second.start();
        {
            ClsEch ech;
            ASSERT_TRUE(ech.Init(numEch));
            ech.Affiche(&menu);
        }
        second.stop();
        EXPECT_TRUE(locked);
        EXPECT_FALSE(modeEnabled);
        EXPECT_GE(payments, 1);
        EXPECT_EQ(scalar(*db, QString("SELECT Libelle FROM Echeance WHERE NumEch = %1").arg(numEch)).toString(),
            "Facture payee");
        // The history row is checked only when a user is set, since its count is expected only
        // then.
        if (!fo::core::programState().currentUser.isEmpty()) {
            EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM HUtil WHERE Action = 'Modification échéance N° %1'").arg(numEch)), 1);
        }
        // Neither window may leave a transaction open.
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
    });
}

} // namespace
