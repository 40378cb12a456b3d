// The customer payment list opened from the menu of the running program, its buttons and the
// windows they open: the entry window, the spreading window and what each leaves behind.
#include "RunningProgram.h"

#include "app/preferences/ui/FrmPreference.h"
#include "business/RecordServices.h"
#include "core/stations/StationTransactions.h"
#include "grid/ui/ScrollWidget.h"
#include "lists/SqlText.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmEchMaj.h"
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/FrmRglPEch.h"

#include <QAction>
#include <QMenu>
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

using fo::receivables::ClsReg;
using fo::receivables::FrmRglMaj;
using fo::receivables::FrmRglPEch;
using fo::vb::Currency;
using fo::vb::Variant;
namespace rgl = fo::receivables::rgl;

namespace {

// Returns the first window in fo::core::loadedWindows() that casts to W and is visible, or nullptr
// when none is. Each timer driver below calls it on every tick to find out which window is on
// screen at that moment, and returns early on nullptr until the window it waits for has appeared.
template <typename W> W* shownWindow()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* f = qobject_cast<W*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Runs f once the current event is over: a button whose window waits inside its click.
template <typename F> void later(QObject* context, F f)
{
    // The functor is posted to the event loop of the context's thread rather than called here. A
    // click made inside a timer tick therefore runs only after that tick has returned. Because the
    // posted call is tied to context, Qt drops it if that object is deleted before the event is
    // delivered.
    QMetaObject::invokeMethod(context, f, Qt::QueuedConnection);
}

// Scenario helpers shared by the tests below. They read the demo company through company() and
// master() from RunningProgram, and use its count, amount, scalar and answer members, so they only
// work inside a run() callback.
class PaymentWindowsEndToEndTest : public fotest::RunningProgram {
protected:
    // Payments are matched by hand in these scenarios.
    struct ManualMatching {
        // The current POINT preference is saved before "M" is set, and the destructor puts the
        // saved value back. A scenario that leaves its lambda early through an ASSERT still
        // restores the preference, because the destructor runs when the object goes out of scope.
        ManualMatching() : kept(fo::business::recordServices().GetPref("POINT"))
        {
            fo::business::recordServices().PutPref("POINT", "M");
        }
        ~ManualMatching() { fo::business::recordServices().PutPref("POINT", kept); }
        // The POINT value found at construction, written back by the destructor.
        QString kept;
    };

    // The demo's last day of payments, wherever the demo's history falls.
    static Variant lastPaymentDay() { return scalar(*company(), "SELECT Max(DateR) FROM Reglement"); }

    // A written transfer from Dupont, nothing spread.
    static qint32 payment(Currency value)
    {
        // Builds and writes a customer transfer for DUPONT on the 411DUPON account, in the BQ1
        // journal, with nothing linked to it. Other scenarios then pick it out of the list by its
        // number.
        ClsReg reg;
        fo::receivables::PaymentKeys keys;
        keys.typeTiers = "C";
        // EXPECT is used rather than ASSERT, because gtest's ASSERT macros can only be used in
        // functions returning void, and this helper returns the payment number.
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVProvApp("E");
        reg.setVCode("DUPONT");
        reg.setVCompte("411DUPON");
        reg.setVModeP("V");
        reg.setVJournal("BQ1");
        reg.setVCodeDev("E");
        // Both dates are the latest DateR already in Reglement, so the new payment falls inside
        // the demo's own history rather than on today's date.
        reg.setVDateR(lastPaymentDay());
        reg.setVDateE(lastPaymentDay());
        reg.setVMtDev(value);
        // The returned number is whatever vNumRgl holds after Maj. Callers rely on the EXPECT here
        // to report a refused write.
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }

    // Dupont's first due date with nothing settled, and what it still owes.
    static std::pair<qint32, Currency> openDueDate()
    {
        // The amount still owed counts interest: MontantDev + MontantInteret - montantRglDev. Only
        // due dates with nothing settled yet qualify, and the lowest NumEch wins.
        auto rs = company()->OpenRecordset("SELECT NumEch, MontantDev + MontantInteret - montantRglDev FROM Echeance "
                                           "WHERE TypeTiers = 'C' AND Code = 'DUPONT' AND montantRglDev = 0 ORDER BY NumEch",
            fo::dao::dbOpenSnapshot);
        // No open due date gives {0, zero amount}. Every caller asserts that numEch is not 0
        // before going on.
        if (rs->isEOF())
            return { 0, {} };
        return { rs->value(0).toLong(), rs->value(1).toCurrency() };
    }

    // The customer payments list, opened by its menu item.
    static fo::lists::frmQELListe* openPaymentList(fo::app::frmMenu& menu)
    {
        // The menu item only starts opening the list. Up to 200 event passes wait for the list
        // window to be shown, and the function returns nullptr if it never is.
        menu.RunItem("regl", 0);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200 && !(list = shownWindow<fo::lists::frmQELListe>()); ++i)
            QApplication::processEvents();
        // A shown list may not have its query yet. Up to 50 more passes wait for GetRequete to be
        // filled, because NbrTotal and the position moves used by select work on that query.
        for (int i = 0; list && i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        return list;
    }

    // Moves the list's current row to a payment; false when the list does not hold it.
    // Sought row by row over the list's whole count, wherever its date sorts it.
    static bool select(fo::lists::frmQELListe& list, qint32 numRgl)
    {
        // A linear scan over every absolute position. On a match the current row stays on the
        // payment. When the payment is not in the list, the list is left on its last row and false
        // is returned.
        const long total = list.NbrTotal();
        for (long position = 0; position < total; ++position) {
            list.setAbsolutePosition(position);
            // Rows whose ID is null or empty are skipped, so they can never match a payment
            // number.
            const Variant id = list.GetID();
            if (!id.isNull() && !id.isEmpty() && id.toLong() == numRgl)
                return true;
        }
        return false;
    }

    // The line of a due date in the spreading window, 0 when it is not offered.
    static int lineOf(FrmRglPEch& spread, qint32 numEch)
    {
        fo::receivables::SpreadingSession* s = spread.session();
        for (int i = 0; s && i < s->rowCount(); ++i)
            if (s->row(i).numEch == numEch)
                return i + 1;
        return 0;
    }

    // The MontantRgl of the Lien row that joins this payment to this due date.
    static Currency linked(qint32 numRgl, qint32 numEch)
    {
        return amount(*company(), QString("SELECT MontantRgl FROM Lien WHERE NumRgl = %1 AND NumEch = %2").arg(numRgl).arg(numEch));
    }

    // Enabled states of QuotB items 0 and 2 to 7, seven in all; item 1 is not checked. An item the
    // menu does not have counts as disabled, so the vector always holds seven entries.
    static std::vector<bool> remittanceItems(fo::app::frmMenu& menu)
    {
        std::vector<bool> states;
        for (int i : { 0, 2, 3, 4, 5, 6, 7 })
            states.push_back(menu.menuItem("QuotB", i) && menu.menuItem("QuotB", i)->isEnabled());
        return states;
    }

    // The greyed items' hints, as their menus show them on hovering.
    static std::vector<QString> remittanceHints(fo::app::frmMenu& menu)
    {
        // Hints are read in the same item order as remittanceItems. For each item, the tooltip is
        // kept only when the item belongs to a QMenu that shows tooltips; otherwise an empty
        // string stands in. Seven empty strings therefore mean that no hint is visible.
        std::vector<QString> hints;
        for (int i : { 0, 2, 3, 4, 5, 6, 7 }) {
            QAction* item = menu.menuItem("QuotB", i);
            QMenu* holder = nullptr;
            // Only the first QMenu among the item's associated objects is kept; later menus do not
            // replace it.
            for (QObject* o : item ? item->associatedObjects() : QObjectList())
                holder = holder ? holder : qobject_cast<QMenu*>(o);
            hints.push_back(holder && holder->toolTipsVisible() ? item->toolTip() : QString());
        }
        return hints;
    }
};

// pressButton(2) opens a new-payment window and returns only once that window is done, so a 20 ms
// timer drives the window from inside that call. Steps: 0 records the menu state and queues
// closing the list; 1, once the list is gone or hidden, queues typing DUPONT and validating; 3
// queues closing the entry window. Step 2 covers the time during which the queued validation is
// still pending.
TEST_F(PaymentWindowsEndToEndTest, ClosingTheListLeavesANewPaymentWindowUsableAndItsMenuItemsComeBackAfter)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        // Counted before the list opens, so the check at the end can demand exactly one new DUPONT
        // payment.
        const long payments = count(*db, "SELECT Count(*) FROM Reglement WHERE Code = 'DUPONT'");
        const std::vector<bool> itemsBefore = remittanceItems(menu);
        // Closing deletes the list while its button's call still waits: never touched after.
        QPointer<fo::lists::frmQELListe> list = openPaymentList(menu);
        // The QPointer becomes null once the list is deleted, which the step 1 test below relies
        // on.
        ASSERT_TRUE(list);
        int step = 0;
        bool codeShown = false;
        std::vector<bool> itemsWhileOpen;
        std::vector<QString> hintsWhileOpen;
        bool usableAfterList = false;
        QString refused;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* entry = shownWindow<FrmRglMaj>();
            if (!entry)
                return;
            if (step == 0) {
                ++step;
                // A new payment is typed from its customer: the code is there at once.
                codeShown = entry->Saisie[rgl::Code]->isVisible() && entry->Saisie[rgl::Code]->isEnabled();
                itemsWhileOpen = remittanceItems(menu);
                hintsWhileOpen = remittanceHints(menu);
                // The list is closed through the event loop while its own pressButton call is
                // still on the stack below this tick.
                later(list, [list] { list->close(); });
            } else if (step == 1 && (!list || !list->isVisible())) {
                ++step;
                usableAfterList = entry->isLoaded();
                later(entry, [&, entry] {
                    QApplication::setActiveWindow(entry);
                    entry->Saisie[rgl::Code]->setFocus();
                    entry->Saisie[rgl::Code]->setText("DUPONT");
                    // Any message box raised by the validation has its text appended to refused.
                    // The final check expects refused to stay empty, meaning the write raised no
                    // message.
                    answer = [&](QWidget* w) {
                        refused += messageText(w);
                        return false;
                    };
                    entry->Bouton_Click(1);
                    // The hook is cleared so that messages raised after validation are not
                    // collected into refused.
                    answer = nullptr;
                    ++step;
                });
            } else if (step == 3) {
                ++step;
                later(entry, [entry] { entry->Bouton_Click(0); });
            }
        });
        driver.start();
        // Blocks while the driver runs; every step has either happened or failed by the time this
        // call returns.
        list->pressButton(2);
        driver.stop();
        EXPECT_GE(step, 4);
        EXPECT_TRUE(codeShown);
        EXPECT_TRUE(usableAfterList);
        // All seven remittance items are greyed while a payment is being typed, and they return to
        // their earlier states once the window is gone.
        EXPECT_EQ(itemsWhileOpen, std::vector<bool>(7, false));
        EXPECT_EQ(remittanceItems(menu), itemsBefore);
        ASSERT_EQ(hintsWhileOpen.size(), 7u);
        for (const QString& hint : hintsWhileOpen)
            EXPECT_TRUE(hint.contains("saisie d'un règlement")) << hint.toStdString();
        // Once the window has closed, no greyed item shows its hint any more.
        EXPECT_EQ(remittanceHints(menu), std::vector<QString>(7));
        // Prepared from Dupont's open due date, with an encashment date the write accepts.
        EXPECT_EQ(refused, "");
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement WHERE Code = 'DUPONT'"), payments + 1);
        // A depth of 0 means the write left no transaction open on the station.
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
    });
}

// A payment equal to what the open due date still owes is written, selected in the list, and
// spread with button 5. The driver acts once, when the spreading window first shows, so step must
// end at 1.
TEST_F(PaymentWindowsEndToEndTest, TheListsMatchingButtonSpreadsTheSelectedPaymentAndTheListShowsIt)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        auto [numEch, rest] = openDueDate();
        ASSERT_NE(numEch, 0);
        const qint32 numRgl = payment(rest);
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        ASSERT_TRUE(select(*list, numRgl));
        int step = 0;
        QString title;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* spread = shownWindow<FrmRglPEch>();
            if (!spread || step != 0)
                return;
            ++step;
            title = spread->windowTitle();
            const int line = lineOf(*spread, numEch);
            // If the due date is not offered, the window is closed so the test cannot hang; the
            // link checks below then fail instead.
            if (line == 0) {
                spread->Bouton_Click(0);
                return;
            }
            // The cursor goes to the MTPointe cell of the due date's line. The checks after
            // pressButton expect, after Return and F2, the full rest linked and the spreading
            // window closed.
            spread->grid()->scroll().MoveCellule(line, "MTPointe");
            QTest::keyClick(spread->grid()->input(), Qt::Key_Return);
            QTest::keyClick(spread->grid()->input(), Qt::Key_F2);
        });
        driver.start();
        list->pressButton(5);
        driver.stop();
        EXPECT_EQ(step, 1);
        EXPECT_TRUE(title.startsWith("Echéances à Régler, Client ")) << title.toStdString();
        // The link, the payment's matched amount and the list's row all carry the full rest, since
        // the payment was written for exactly that amount.
        EXPECT_EQ(linked(numRgl, numEch), rest);
        EXPECT_EQ(amount(*company(), QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(numRgl)), rest);
        // The list reads its row again.
        EXPECT_EQ(list->GetRcs()->value("MontantPointe").toCurrency(), rest);
        EXPECT_FALSE(shownWindow<FrmRglPEch>());
        list->close();
    });
}

// Button 3 opens the entry window on the selected payment. Steps: 0 records the title and queues a
// click on its button 2, which opens the spreading window; 1 moves the list to the other payment,
// records what the entry window and the session show, then spreads; 2, once spreading is closed,
// queues closing the entry window.
TEST_F(PaymentWindowsEndToEndTest, WhileAPaymentIsSpreadFromItsWindowTheListMovingKeepsWindowAndLinksOnThatPayment)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        auto [numEch, rest] = openDueDate();
        ASSERT_NE(numEch, 0);
        const qint32 spreadOne = payment(rest);
        // A second payment of 1000 that must keep no link and a zero matched amount throughout.
        const qint32 other = payment(*Currency::parse(QString("1000")));
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        ASSERT_TRUE(select(*list, spreadOne));
        int step = 0;
        qint32 shownAfterMove = -1;
        QString titleBefore, titleAfter;
        Currency left;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* spread = shownWindow<FrmRglPEch>();
            auto* entry = shownWindow<FrmRglMaj>();
            if (step == 0 && entry) {
                ++step;
                titleBefore = entry->windowTitle();
                // The queued click is tied to the button itself, so it is dropped if the button is
                // deleted before the click runs.
                later(entry->Bouton[2], [entry] { entry->Bouton[2]->click(); });
            } else if (step == 1 && spread) {
                ++step;
                // The user looks at another payment in the list meanwhile.
                select(*list, other);
                // -1 records that the entry window had disappeared by then. The check expects the
                // spread payment's number instead.
                shownAfterMove = entry ? entry->NumRglEnCours() : -1;
                titleAfter = entry ? entry->windowTitle() : QString();
                // Nothing has been spread yet and the payment equals the rest, so the amount left
                // must equal the rest exactly.
                left = spread->session() ? spread->session()->LeftShown() : Currency();
                const int line = lineOf(*spread, numEch);
                if (line == 0) {
                    spread->Bouton_Click(0);
                    return;
                }
                spread->grid()->scroll().MoveCellule(line, "MTPointe");
                QTest::keyClick(spread->grid()->input(), Qt::Key_Return);
                QTest::keyClick(spread->grid()->input(), Qt::Key_F2);
            } else if (step == 2 && entry && !spread) {
                ++step;
                later(entry, [entry] { entry->Bouton_Click(0); });
            }
        });
        driver.start();
        list->pressButton(3);
        driver.stop();
        EXPECT_EQ(step, 3);
        EXPECT_EQ(shownAfterMove, spreadOne);
        EXPECT_EQ(titleAfter, titleBefore);
        EXPECT_EQ(left, rest);
        EXPECT_EQ(linked(spreadOne, numEch), rest);
        // The payment the list moved to holds no link at all, which shows the spreading stayed on
        // the first payment.
        EXPECT_EQ(count(*company(), QString("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(other)), 0);
        EXPECT_EQ(amount(*company(), QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(other)), Currency());
        list->close();
    });
}

// Trace: the first tick reads Journal as enabled, sets step to 1 and queues Bouton_Click(8), which
// opens the preferences window and waits. A later tick finds that window, sets step to 2, stores
// ECHBQE = N and closes it. Bouton_Click(8) then returns, Journal is read again, step becomes 3,
// and Bouton_Click(0) closes the due-date window.
TEST_F(PaymentWindowsEndToEndTest, TheDueDateWindowReadsItsPreferencesAgainOnceTheirWindowHasClosed)
{
    run([&](fo::app::frmMenu& menu) {
        auto [numEch, rest] = openDueDate();
        ASSERT_NE(numEch, 0);
        (void)rest;
        // With ECHBQE set to O, the due-date window opens with Journal enabled; journalBefore
        // checks that.
        fo::business::recordServices().PutPref("ECHBQE", "O");
        int step = 0;
        bool journalBefore = false, journalAfter = true;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* w = shownWindow<fo::receivables::FrmEchMaj>();
            if (!w)
                return;
            if (step == 0) {
                ++step;
                journalBefore = w->Saisie[fo::receivables::ech::Journal]->isEnabled();
                later(w, [&, w] {
                    w->Bouton_Click(8);
                    journalAfter = w->Saisie[fo::receivables::ech::Journal]->isEnabled();
                    ++step;
                    w->Bouton_Click(0);
                });
            } else if (step == 1) {
                if (auto* prefs = shownWindow<fo::app::FrmPreference>()) {
                    ++step;
                    // Changed while the preferences window is open, as the user would.
                    fo::business::recordServices().PutPref("ECHBQE", "N");
                    prefs->close();
                }
            }
        });
        driver.start();
        {
            fo::receivables::ClsEch ech;
            ASSERT_TRUE(ech.Init(numEch));
            // Affiche returns only after the due-date window has closed. The block scope destroys
            // ech before the driver stops.
            ech.Affiche(&menu);
        }
        driver.stop();
        // The preference is cleared afterwards.
        fo::business::recordServices().PutPref("ECHBQE", "");
        EXPECT_EQ(step, 3);
        EXPECT_TRUE(journalBefore);
        EXPECT_FALSE(journalAfter);
    });
}

// Two presses share one driver. Button 2 opens a new payment, on which a customer code and then
// another customer's document are typed. Button 3 then opens the DUPONT payment in change mode.
// Resetting step to 0 between the presses lets the same handler act a second time.
TEST_F(PaymentWindowsEndToEndTest, AChosenDocumentShowsItsOwnCustomerAndAChangedPaymentShowsInTheList)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        auto db = company();
        // An open due date of another customer than the one typed first.
        auto rs = db->OpenRecordset("SELECT Refdoc, Code FROM Echeance WHERE TypeTiers = 'C' AND Code <> 'DUPONT' "
                                    "AND MontantDev + MontantInteret - montantRglDev <> 0 AND Refdoc <> '' ORDER BY NumEch",
            fo::dao::dbOpenSnapshot);
        // The query must find a non-DUPONT due date that still owes something and has a document
        // reference.
        ASSERT_FALSE(rs->isEOF());
        const QString document = rs->value(0).toString();
        const QString otherCode = rs->value(1).toString();
        rs.reset();
        const QString otherName = scalar(*master(), QString("SELECT Nom FROM Client WHERE Code = '%1'").arg(otherCode)).toString();
        // An empty name would make the name checks pass trivially, so it is refused here.
        ASSERT_FALSE(otherName.isEmpty());
        const qint32 numRgl = payment(*Currency::parse(QString("250")));
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        int step = 0;
        QString nameFirst, nameAfter, codeAfter;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* entry = shownWindow<FrmRglMaj>();
            if (!entry || step != 0)
                return;
            ++step;
            later(entry, [&, entry] {
                QApplication::setActiveWindow(entry);
                // The mode tells the two presses apart: change mode is the second press, any other
                // mode the first.
                if (entry->mode() != fo::receivables::PaymentModeChange) {
                    // A new payment: Dupont first, then another customer's document.
                    entry->Saisie[rgl::Code]->setFocus();
                    entry->Saisie[rgl::Code]->setText("DUPONT");
                    // Focus is moved off the field before info0 is read.
                    entry->Saisie[rgl::DateR]->setFocus();
                    nameFirst = entry->info0->text();
                    entry->Saisie[rgl::Document]->setFocus();
                    entry->Saisie[rgl::Document]->setText(document);
                    entry->Saisie[rgl::DateR]->setFocus();
                    nameAfter = entry->info0->text();
                    codeAfter = entry->Saisie[rgl::Code]->text();
                    entry->Bouton_Click(0);
                    return;
                }
                // The payment of the list changed: its new amount validated.
                entry->Saisie[rgl::Montant]->setFocus();
                // Typed with a decimal comma.
                entry->Saisie[rgl::Montant]->setText("275,00");
                entry->Bouton_Click(1);
            });
        });
        driver.start();
        list->pressButton(2);
        // These values were captured inside the first window, which has closed by the time
        // pressButton(2) returns.
        EXPECT_EQ(nameFirst, scalar(*master(), "SELECT Nom FROM Client WHERE Code = 'DUPONT'").toString());
        EXPECT_EQ(codeAfter, otherCode);
        EXPECT_EQ(nameAfter, otherName);
        // The list may have moved while the first window was open, so the payment is selected
        // again before the change.
        ASSERT_TRUE(select(*list, numRgl));
        step = 0;
        list->pressButton(3);
        driver.stop();
        EXPECT_EQ(amount(*db, QString("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(numRgl)),
            *Currency::parse(QString("275")));
        // The list shows what the window wrote, on the same row.
        EXPECT_EQ(list->GetID().toLong(), numRgl);
        // The row still under the cursor shows the amount that was just written, not the old 250.
        EXPECT_EQ(list->GetRcs()->value("MontantDev").toCurrency(), *Currency::parse(QString("275")));
        list->close();
    });
}

// With POINT set to S, validating a new payment opens its spreading window. The list is sorted
// newest first and placed on its second row. The new payment, being the highest number, then sorts
// above the current row, and the spreading must still concern the new payment.
TEST_F(PaymentWindowsEndToEndTest, ANewPaymentWrittenAboveTheListsRowIsTheOneItsWindowGoesOnWith)
{
    run([&](fo::app::frmMenu& menu) {
        // Spread by hand right after the validation.
        const QString kept = fo::business::recordServices().GetPref("POINT");
        fo::business::recordServices().PutPref("POINT", "S");
        auto db = company();
        payment(*Currency::parse(QString("10")));
        payment(*Currency::parse(QString("20")));
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        // Newest first, the user on the second row: a new payment is written above it.
        fo::lists::SqlClauses parts = fo::lists::SplitSqlClauses(fo::lists::NormaliseListSql(list->GetRequete()));
        parts.rest = "ORDER BY Reglement.NumRgl DESC";
        ASSERT_TRUE(list->SetSql(fo::lists::JoinSqlClauses(parts)));
        // MoveFirst then MoveNext put the list on the second newest payment, the 10 written above.
        list->MoveFirst();
        list->MoveNext();
        const qint32 rowBefore = list->GetID().toLong();
        int step = 0;
        qint32 spreadNumber = -1;
        // Every message raised during the scenario is answered with its Oui button.
        answer = [](QWidget* w) { return fo::forms::ModalAnswer::caption("Oui").apply(w); };
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* entry = shownWindow<FrmRglMaj>();
            auto* spread = shownWindow<FrmRglPEch>();
            if (step == 0 && entry && !spread) {
                ++step;
                later(entry, [&, entry] {
                    QApplication::setActiveWindow(entry);
                    entry->Saisie[rgl::Code]->setFocus();
                    entry->Saisie[rgl::Code]->setText("DUPONT");
                    entry->Saisie[rgl::DateR]->setFocus();
                    entry->Bouton_Click(1);
                });
            } else if (step == 1 && spread) {
                ++step;
                // 0 marks a spreading window that had no session. The check expects the number of
                // the newly written payment.
                spreadNumber = spread->session() ? spread->session()->payment().vNumRgl() : 0;
                later(spread, [spread] { spread->Bouton_Click(0); });
            } else if (step == 2 && entry && !spread) {
                ++step;
                later(entry, [entry] { entry->Bouton_Click(0); });
            }
        });
        driver.start();
        list->pressButton(2);
        driver.stop();
        answer = nullptr;
        fo::business::recordServices().PutPref("POINT", kept);
        // count returns the first column as a number, so it reads Max(NumRgl) here too.
        const qint32 written = count(*db, "SELECT Max(NumRgl) FROM Reglement");
        EXPECT_EQ(step, 3);
        EXPECT_NE(written, rowBefore);
        // The spreading is the new payment's, never the row the list showed.
        EXPECT_EQ(spreadNumber, written);
        EXPECT_EQ(list->GetID().toLong(), rowBefore);
        list->close();
    });
}

// Done once with delete (button 4) and once with unpaid (button 7). Each round writes a DUPONT
// payment of 30 as other, then deletes it or marks it unpaid from the list while a new DUPONT
// payment is typed. The new payment is validated afterwards.
TEST_F(PaymentWindowsEndToEndTest, TheListsDeleteAndUnpaidButtonsLeaveTheNewPaymentBeingTypedToItsWindow)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        // Delete, then mark unpaid, another payment of the list while a new one is typed.
        for (int button : { 4, 7 }) {
            SCOPED_TRACE(button);
            const qint32 other = payment(*Currency::parse(QString("30")));
            // Reloaded so the list holds the payment just written.
            list->MajListe();
            // other is counted here. Removing it or marking it unpaid takes 1 off, and the new
            // payment adds 1. Starting from N, the count ends at N - 1 + 1 = N.
            const long dupont = count(*db, "SELECT Count(*) FROM Reglement WHERE Code = 'DUPONT' AND FlImpaye = 0");
            int step = 0;
            answer = [](QWidget* w) { return fo::forms::ModalAnswer::caption("Oui").apply(w); };
            QTimer driver;
            driver.setInterval(20);
            QObject::connect(&driver, &QTimer::timeout, [&] {
                auto* entry = shownWindow<FrmRglMaj>();
                if (!entry || step != 0)
                    return;
                ++step;
                later(entry, [&, entry] {
                    QApplication::setActiveWindow(entry);
                    entry->Saisie[rgl::Code]->setFocus();
                    entry->Saisie[rgl::Code]->setText("DUPONT");
                    // The customer prepared the payment from an open due date; its bank given.
                    entry->Saisie[rgl::DateR]->setFocus();
                    entry->Saisie[rgl::Journal]->setFocus();
                    entry->Saisie[rgl::Journal]->setText("BQ1");
                    entry->Saisie[rgl::DateR]->setFocus();
                    // An ASSERT failing here only returns from this queued lambda, and step then
                    // stays at 1, which the EXPECT on step reports.
                    ASSERT_TRUE(select(*list, other));
                    list->pressButton(button);
                    // The list's button may have taken the active window, so the entry window is
                    // made active again before its validation.
                    QApplication::setActiveWindow(entry);
                    entry->Bouton_Click(1);
                    ++step;
                    // The entry window is closed if the validation left it open.
                    if (shownWindow<FrmRglMaj>())
                        shownWindow<FrmRglMaj>()->Bouton_Click(0);
                });
            });
            driver.start();
            list->pressButton(2);
            driver.stop();
            answer = nullptr;
            EXPECT_EQ(step, 2);
            if (button == 4)
                EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(other)), 0);
            else
                EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND FlImpaye <> 0").arg(other)), 1);
            // The new payment typed is written, as typed.
            EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement WHERE Code = 'DUPONT' AND FlImpaye = 0"), dupont);
            // A DUPONT number above other shows that the payment typed during the round was
            // written after other.
            EXPECT_GT(count(*db, "SELECT Max(NumRgl) FROM Reglement WHERE Code = 'DUPONT'"), other);
        }
        list->close();
    });
}

// Quit is requested through the menu while the spreading window opened from the list is showing.
// Once MenuQuitter returns, the test records whether spreading is still on screen. If it is, the
// test spreads and closes it so the run can end; the check then fails on openAfterQuit.
TEST_F(PaymentWindowsEndToEndTest, QuittingTheProgramWhileTheListsSpreadingIsOpenClosesItBeforeTheCompany)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        auto [numEch, rest] = openDueDate();
        ASSERT_NE(numEch, 0);
        const qint32 numRgl = payment(rest);
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        ASSERT_TRUE(select(*list, numRgl));
        int step = 0;
        bool openAfterQuit = true;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* spread = shownWindow<FrmRglPEch>();
            if (step == 0 && spread) {
                ++step;
                // Queued on the menu, so MenuQuitter runs outside the timer tick.
                later(&menu, [&] {
                    menu.MenuQuitter();
                    ++step;
                    openAfterQuit = shownWindow<FrmRglPEch>() != nullptr;
                    // Whatever is still shown, the user goes on spreading.
                    if (auto* left = shownWindow<FrmRglPEch>()) {
                        const int line = lineOf(*left, numEch);
                        if (line != 0) {
                            left->grid()->scroll().MoveCellule(line, "MTPointe");
                            QTest::keyClick(left->grid()->input(), Qt::Key_Return);
                        }
                        left->Bouton_Click(0);
                    }
                });
            }
        });
        driver.start();
        list->pressButton(5);
        driver.stop();
        EXPECT_EQ(step, 2);
        // The menu must have finished unloading by the time the list's button returns.
        EXPECT_TRUE(menu.isUnloaded());
        EXPECT_FALSE(openAfterQuit);
    });
}

// Same shape as the spreading case, for a new-payment window. The window counts as outliving the
// company only when it is still shown after the menu has unloaded.
TEST_F(PaymentWindowsEndToEndTest, QuittingTheProgramWhileANewPaymentIsTypedClosesItsWindowBeforeTheCompany)
{
    run([&](fo::app::frmMenu& menu) {
        auto* list = openPaymentList(menu);
        ASSERT_TRUE(list);
        int step = 0;
        bool openAfterQuit = true;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* entry = shownWindow<FrmRglMaj>();
            if (step == 0 && entry) {
                ++step;
                later(&menu, [&] {
                    menu.MenuQuitter();
                    ++step;
                    // A window may wait for its own closing, but never outlive the company.
                    openAfterQuit = shownWindow<FrmRglMaj>() != nullptr && menu.isUnloaded();
                    // Whatever is still shown, the user goes on typing.
                    if (auto* e = shownWindow<FrmRglMaj>()) {
                        QApplication::setActiveWindow(e);
                        e->Saisie[rgl::Code]->setFocus();
                        e->Saisie[rgl::Code]->setText("DUPONT");
                        e->Saisie[rgl::DateR]->setFocus();
                        e->Bouton_Click(1);
                        if (auto* again = shownWindow<FrmRglMaj>())
                            again->Bouton_Click(0);
                    }
                });
            }
        });
        driver.start();
        list->pressButton(2);
        driver.stop();
        EXPECT_FALSE(openAfterQuit);
    });
}

} // namespace

// POINT is set to A, and two of one customer's open due dates are marked in the due-date list;
// button 8 then settles them. Exactly one payment must be written, for the marked total and linked
// only to those two. All other payments and links, and the third open due date, must stay as they
// were.
TEST_F(PaymentWindowsEndToEndTest, SettlingMarkedDueDatesFromTheirMenuListMakesOneNewPaymentForExactlyThem)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        // Automatic matching on: the new payment must still settle only what was marked.
        const QString keptPoint = fo::business::recordServices().GetPref("POINT");
        fo::business::recordServices().PutPref("POINT", "A");
        // A customer the other scenarios leave alone, with three open due dates.
        const QString code = scalar(*db, "SELECT Code FROM Echeance WHERE TypeTiers = 'C' AND Code <> 'DUPONT' "
                                          "AND montantRglDev = 0 AND MontantDev > 20 GROUP BY Code "
                                          "HAVING Count(*) >= 3 ORDER BY Code")
                                 .toString();
        ASSERT_FALSE(code.isEmpty());
        std::vector<qint32> open;
        {
            auto rs = db->OpenRecordset(QString("SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' "
                                                "AND montantRglDev = 0 AND MontantDev > 20 ORDER BY NumEch")
                                            .arg(code),
                fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                open.push_back(rs->value(0).toLong());
        }
        ASSERT_GE(open.size(), 3u);
        // a and b are marked, and untouched is the open due date that must not move.
        const qint32 a = open[0], b = open[1], untouched = open[2];
        // An earlier payment of a's document, 10 on it.
        qint32 earlier = 0;
        {
            ClsReg reg;
            fo::receivables::PaymentKeys keys;
            keys.typeTiers = "C";
            ASSERT_TRUE(reg.Init(0, keys));
            reg.setVProvApp("E");
            reg.setVCode(code);
            reg.setVCompte(scalar(*db, QString("SELECT Compte FROM Echeance WHERE NumEch = %1").arg(a)).toString());
            reg.setVModeP("V");
            reg.setVJournal("BQ1");
            reg.setVCodeDev("E");
            reg.setVDateR(lastPaymentDay());
            reg.setVDateE(lastPaymentDay());
            // The earlier payment of 10, which is partly settled against a below.
            reg.setVMtDev(Currency::fromRaw(100000));
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            earlier = reg.vNumRgl();
        }
        {
            ClsReg reg;
            ASSERT_TRUE(reg.Init(earlier));
            // Links the earlier payment to a for the same amount on both sides, leaving a partly
            // settled.
            ASSERT_TRUE(reg.MajLien(a, Currency::fromRaw(100000), Currency::fromRaw(100000)));
        }
        auto rest = [&](qint32 numEch) {
            return amount(*db, QString("SELECT MontantDev + MontantInteret - montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch));
        };
        // Read after the partial settlement, so total is what a and b still owe with interest: the
        // amount the new payment must take.
        const Currency total = rest(a) + rest(b);
        const Currency untouchedRest = rest(untouched);
        // Each row becomes its fields joined by '|', with null or empty fields as empty text.
        // Comparing these lists before and after catches any change to any listed column.
        auto rowsOf = [&](const QString& sql) {
            QStringList rows;
            auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext()) {
                QStringList fields;
                for (int i = 0; i < int(rs->Fields().size()); ++i) {
                    const Variant v = rs->value(i);
                    fields << (v.isNull() || v.isEmpty() ? QString() : v.toString());
                }
                rows << fields.join('|');
            }
            return rows;
        };
        const QString payments = "SELECT NumRgl, MontantDev, montantpointe, Cheque, Numremise, Libelle, NumGest FROM Reglement "
                                 "ORDER BY NumRgl";
        const QString links = "SELECT NumRgl, NumEch, MontantRgl, MontantECh FROM Lien ORDER BY NumRgl, NumEch";
        const QStringList paymentsBefore = rowsOf(payments);
        const QStringList linksBefore = rowsOf(links);
        // New payments are found as those numbered above this one.
        const qint32 lastBefore = scalar(*db, "SELECT Max(NumRgl) FROM Reglement").toLong();
        const QString balanceSql = QString("SELECT Solde FROM Client WHERE Code = '%1'").arg(code);
        const Currency balanceBefore = amount(*master(), balanceSql);

        menu.RunItem("Ech", 0);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200 && !(list = shownWindow<fo::lists::frmQELListe>()); ++i)
            QApplication::processEvents();
        for (int i = 0; list && i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(list);
        // Marked as the user marks them: on their rows, found before any mark (marked rows are
        // then all the moves walk).
        std::vector<int> positions;
        // Positions are found before anything is marked, because once rows are marked the moves
        // only walk marked rows, so select could no longer reach the second one.
        for (qint32 numEch : { a, b }) {
            ASSERT_TRUE(select(*list, numEch)) << numEch;
            positions.push_back(int(list->absolutePosition()));
        }
        for (size_t i = 0; i < positions.size(); ++i) {
            list->setAbsolutePosition(positions[i]);
            // Confirms each stored position still holds the due date it was found for before it is
            // marked.
            ASSERT_EQ(list->GetID().toLong(), i == 0 ? a : b);
            list->Selectionne(false);
        }
        ASSERT_EQ(list->NbrSelect(), 2);

        int step = 0;
        bool spreadingOpened = false;
        QString title;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // A spreading window means the new payment did not take the marked total. It is
            // recorded and closed so the scenario can go on.
            if (auto* spread = shownWindow<FrmRglPEch>()) {
                // Something was left to spread: the payment did not take the marked total.
                spreadingOpened = true;
                later(spread, [spread] { spread->Bouton_Click(0); });
                return;
            }
            auto* entry = shownWindow<FrmRglMaj>();
            if (!entry)
                return;
            if (step == 0) {
                ++step;
                title = entry->windowTitle();
                later(entry, [&, entry] {
                    QApplication::setActiveWindow(entry);
                    entry->Bouton_Click(1);
                    ++step;
                });
            } else if (step > 1 && ++step > 100) {
                ADD_FAILURE() << "still open: " << shown.join("\n").toStdString();
                later(entry, [entry] { entry->Bouton_Click(0); });
                driver.stop();
            }
        });
        driver.start();
        list->pressButton(8);
        // Waits up to 200 pauses of 10 ms for the entry window to close after pressButton returns.
        for (int i = 0; i < 200 && shownWindow<FrmRglMaj>(); ++i)
            QTest::qWait(10);
        driver.stop();
        fo::business::recordServices().PutPref("POINT", keptPoint);

        EXPECT_GE(step, 2);
        EXPECT_FALSE(spreadingOpened);
        EXPECT_EQ(title, "Echéance client [Régler]");
        // One new payment, for the marked total, linked to exactly the marked due dates.
        ASSERT_EQ(count(*db, QString("SELECT Count(*) FROM Reglement WHERE NumRgl > %1").arg(lastBefore)), 1)
            << shown.join("\n").toStdString();
        const qint32 fresh = scalar(*db, "SELECT Max(NumRgl) FROM Reglement").toLong();
        EXPECT_EQ(amount(*db, QString("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(fresh)), total);
        EXPECT_EQ(amount(*db, QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(fresh)), total);
        EXPECT_EQ(rowsOf(QString("SELECT NumEch FROM Lien WHERE NumRgl = %1 ORDER BY NumEch").arg(fresh)),
            QStringList({ QString::number(a), QString::number(b) }));
        EXPECT_EQ(rest(a), Currency());
        EXPECT_EQ(rest(b), Currency());
        EXPECT_EQ(rest(untouched), untouchedRest);
        // Everything else as it was, the earlier payment of a's document first of all.
        QStringList paymentsAfter = rowsOf(payments);
        // Sorted by NumRgl, the fresh payment, which has the highest number, is the last row;
        // dropping it leaves the rows to compare with the earlier snapshot.
        paymentsAfter.removeLast();
        EXPECT_EQ(paymentsAfter, paymentsBefore);
        QStringList linksAfter = rowsOf(links);
        // Every link of the fresh payment starts with its number and '|', so those rows are
        // removed before the links are compared with the earlier snapshot.
        linksAfter.removeIf([&](const QString& row) { return row.startsWith(QString::number(fresh) + "|"); });
        EXPECT_EQ(linksAfter, linksBefore);
        // The customer's balance in the master falls by exactly the marked total.
        EXPECT_EQ(amount(*master(), balanceSql), balanceBefore - total);
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
        // The list shows what the payment settled, without the user asking for it.
        int settledColumn = -1;
        // The settled-amount column is located by its title; the test stops if the list has no
        // such column.
        for (size_t c = 0; c < list->columns().size(); ++c)
            if (list->columns()[c].title == QStringLiteral("Montant réglé"))
                settledColumn = int(c);
        ASSERT_GE(settledColumn, 0);
        for (size_t i = 0; i < positions.size(); ++i) {
            list->setAbsolutePosition(positions[i]);
            QApplication::processEvents();
            ASSERT_EQ(list->GetID().toLong(), i == 0 ? a : b);
            const qint32 numEch = i == 0 ? a : b;
            QString shownText = list->cellText(list->cursorLine(), settledColumn);
            // Ordinary, no-break and narrow no-break spaces are removed, so digit grouping does
            // not affect the comparison. For example, 1 234,50 as shown becomes 1234,50, and a
            // settled 1234.5 formats to 1234.50 and then to 1234,50.
            shownText.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
            const double settled = scalar(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)).toDouble();
            EXPECT_EQ(shownText, QString::number(settled, 'f', 2).replace('.', ',')) << numEch;
        }
        list->close();
    });
}
