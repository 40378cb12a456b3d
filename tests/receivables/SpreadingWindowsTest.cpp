// The spreading window and the due-date window on the offscreen platform: amounts typed in the
// grid become links, F3 settles, refused keys change nothing; the due date's lock, totals and
// linked payments.
#include "receivables/ui/FrmEchMaj.h"
#include "receivables/ui/FrmRglPEch.h"

#include "ReceivablesFixture.h"
#include "core/data/ValueHelpers.h"
#include "grid/GridStyle.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/ReceivablesInstall.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Fixture for both windows: each test gets a fresh database in its own temporary directory, and
// queued modal answers that hold only for the duration of the test.
class SpreadingWindowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from the temporary directory's path, so every test starts from its own database.
    fotest::ReceivablesDatabase data { dir.path(), true };
    fo::forms::ScopedModalAnswers answers;

    void SetUp() override
    {
        // Long record operations call this hook, so timers keep firing during them. Each test's
        // driver timer depends on this to reach the open window.
        fo::business::recordServices().yield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
        // Amounts round to two decimals. For example, 100.10 plus interest of 2.3456 is shown as
        // 102.45 in the due-date tests.
        fo::business::recordServices().companyDecimals = [] { return 2; };
        fo::business::recordServices().companyCurrency = [] { return QStringLiteral("E"); };
        // The windows are installed before the services are reset and reservations are granted;
        // spreadingWindowOpener, which the tests call, is only checked and invoked after this
        // point.
        InstallReceivablesWindows();
        dueDateServices() = {};
        fotest::grantEveryReservation();
        data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("1");
        // Sets the gap type to P, the same value the refused-Quitter test gives a settlement that
        // carries a loss.
        data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("P");
        // newPayment books every payment on journal BQ1, so that journal must exist before any
        // payment is written.
        data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('BQ1', 'Banque un', 0)"));
    }
    void TearDown() override
    {
        // Clears the registered windows, the opener and the due-date services so that nothing set
        // up by one test carries over into the next.
        fo::business::recordServices().windows.clear();
        spreadingWindowOpener() = {};
        dueDateServices() = {};
    }

    // Writes a customer payment of the given amount for CLI1 on BQ1, dated 2026-03-01. The window
    // later spreads this payment over the due dates.
    void newPayment(ClsReg& reg, const char* amount)
    {
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        // Passing 0 with keys of tier type C starts a new customer payment rather than loading an
        // existing one.
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCodeDev(QStringLiteral("E"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur(amount));
        // The payment must actually be written. Otherwise vNumRgl, which the assertions on matched
        // amounts rely on, would have no stored payment behind it.
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    }

    // Returns the first visible spreading window, or null once it has closed. Tests use the null
    // result to check that the window went away.
    static FrmRglPEch* spreadingWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<FrmRglPEch*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
};

} // namespace

// Two due dates of 60 and 40.50 take a payment of 100. The 60 and the 40 typed in the grid become
// links, and F3 turns the 40 into a full settlement of the 40.50.
TEST_F(SpreadingWindowsTest, AmountsTypedInTheGridBecomeLinksAndF3SettlesTheLastRow)
{
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("60"), QStringLiteral("F1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("40.50"), QStringLiteral("F2"));
    // Moves F2's due date later so that it sorts second and comes as the last row.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(b));
    ClsReg reg;
    newPayment(reg, "100");
    ASSERT_TRUE(spreadingWindowOpener());

    // The timer fires repeatedly while the opener runs. Because step is set to 1 on the first
    // pass, the keys are sent exactly once.
    int step = 0;
    QString title;
    QString prefilled;
    QString leftAfterFirst;
    QStringList titles;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w)
            return;
        fo::grid::Scroll& s = w->grid()->scroll();
        fo::forms::StdSais* input = w->grid()->input();
        if (step == 0) {
            ++step;
            title = w->windowTitle();
            // Columns are numbered from 1, and only shown columns are collected for the title
            // comparison.
            for (int i = 1; i <= s.NbCol(); ++i)
                if (s.Col(i)->isShown())
                    titles << s.Col(i)->TitreLong;
            // The first row offers the whole payment.
            prefilled = input->text();
            // Refused keys change nothing.
            QTest::keyClick(input, Qt::Key_Insert, Qt::ControlModifier);
            // Both Ctrl+Insert and Ctrl+Delete must leave the grid unchanged; the checks on the
            // link count and the amount left afterwards catch any change they make.
            QTest::keyClick(input, Qt::Key_Delete, Qt::ControlModifier);
            input->selectAll();
            QTest::keyClicks(input, QStringLiteral("60"));
            // Moving down stores 60 on the first row. The label then shows 100 − 60 = 40 left.
            QTest::keyClick(input, Qt::Key_Down);
            leftAfterFirst = w->Mt[2]->text();
            // 40 typed on a due date of 40.50 and F3: settled with a loss of 0.50.
            input->selectAll();
            QTest::keyClicks(input, QStringLiteral("40"));
            QTest::keyClick(input, Qt::Key_F3);
            // F2 validates and closes the window, which lets the opener call return.
            QTest::keyClick(input, Qt::Key_F2);
        }
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_EQ(step, 1);
    EXPECT_EQ(title, QStringLiteral("Echéances à Régler, Client "));
    EXPECT_EQ(titles.join(QLatin1Char('/')),
        QStringLiteral("Ech. Soldée/Non/Référence/Date Document/Date Echéance/Reste Dû Devise/Reste Dû /Réglé réparti "
                       "/Boni sur règlement /Mali sur règlement /Type Ecart"));
    EXPECT_TRUE(prefilled.startsWith(QStringLiteral("100"))) << prefilled.toStdString();
    EXPECT_TRUE(leftAfterFirst.startsWith(QStringLiteral("40"))) << leftAfterFirst.toStdString();
    // The first due date is settled by exactly the 60 typed on it.
    EXPECT_EQ(data.settled(a), cur("60"));
    // The second due date counts as settled for its full 40.50, while its link carries the 40
    // actually paid (checked just below). The 0.50 difference is the loss.
    EXPECT_EQ(data.settled(b), cur("40.50"));
    // 60 + 40 = 100, so the whole payment is matched.
    EXPECT_EQ(data.matched(reg.vNumRgl()), cur("100"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumEch = %1").arg(b)), cur("40"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 2);
    EXPECT_EQ(spreadingWindow(), nullptr);
    // No transaction is left open once the window has closed.
    EXPECT_EQ(data.transactions->depth(), 0);
}

// At its own size the window shows every visible column whole, "Type Ecart" the last: the grid
// has no horizontal scroll bar, so a column beyond its edge would be a cell Tab enters unseen.
TEST_F(SpreadingWindowsTest, TheWindowShowsEveryVisibleColumnWhole)
{
    // A single due date of 60 against a payment of 100, so that the window opens with 40 left to
    // spread.
    data.addDueDate(QStringLiteral("CLI1"), cur("60"), QStringLiteral("F1"));
    ClsReg reg;
    newPayment(reg, "100");
    // Leaving with the amount left to spread is confirmed.
    data.answers << 1 << 1;
    QStringList cut;
    int shown = 0;
    bool seen = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w || seen)
            return;
        // The window is measured once, after pending layout events have been processed.
        seen = true;
        QCoreApplication::processEvents();
        fo::grid::Scroll& s = w->grid()->scroll();
        for (int i = 1; i <= s.NbCol(); ++i) {
            if (!s.Col(i)->isShown())
                continue;
            ++shown;
            const QRect header = s.headerRect(i);
            // A column counts as cut when its header is missing or narrower than the column's set
            // width.
            if (header.isNull() || header.width() < s.Col(i)->Largeur)
                cut << s.Col(i)->TitreLong + QStringLiteral(" at ") + QString::number(header.left()) + QStringLiteral(" of ")
                        + QString::number(w->grid()->width());
        }
        // A screen too narrow for the columns: the window takes all the room it has.
        const int room = w->screen()->availableGeometry().width();
        // The cut list is excused only when the shown columns plus 60 pixels exceed the screen's
        // available width and the window already fills that width to within 60 pixels.
        if (!cut.isEmpty() && s.shownColumnsWidth() + 60 > room && w->frameGeometry().width() >= room - 60)
            cut.clear();
        EXPECT_LE(w->frameGeometry().width(), room);
        // The first button leaves the window. The queued answers confirm leaving with the amount
        // still left.
        QTest::mouseClick(w->Bouton[0], Qt::LeftButton);
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();
    ASSERT_TRUE(seen);
    // Ten shown columns are expected when the window is measured.
    EXPECT_EQ(shown, 10);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" / ")).toStdString();
}

// With no due date for CLI1 there is nothing to spread. The opener shows one message and never
// shows the window.
TEST_F(SpreadingWindowsTest, NothingToSpreadShowsTheMessageAndNoWindow)
{
    ClsReg reg;
    newPayment(reg, "10");
    spreadingWindowOpener()(nullptr, reg, 0);
    EXPECT_EQ(spreadingWindow(), nullptr);
    ASSERT_EQ(data.messages.size(), 1);
    // The message is checked only for its ending of "|Pointage".
    EXPECT_TRUE(data.messages[0].endsWith(QStringLiteral("|Pointage")));
}

TEST_F(SpreadingWindowsTest, AfterAHeaderSortTheAmountGoesToTheDueDateOfItsLine)
{
    // Due dates in due-date order a, b, c; sorted on the remaining amount the lines show c, a, b.
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("40"), QStringLiteral("F1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("60"), QStringLiteral("F2"));
    const qint32 c = data.addDueDate(QStringLiteral("CLI1"), cur("25"), QStringLiteral("F3"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(b));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #04/20/2026# WHERE NumEch = %1").arg(c));
    ClsReg reg;
    newPayment(reg, "40");
    data.answers << 1; // leave with 5 left to spread

    int step = 0;
    QStringList order;
    QString shownOnA = QStringLiteral("?");
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w || step != 0)
            return;
        ++step;
        fo::grid::Scroll& s = w->grid()->scroll();
        // Marks the remaining-amount column as the hovered one, so that the Sort movement sorts on
        // that column.
        s.NumColSurvol = s.GetNumCol(QStringLiteral("MtRESTEDUDEV"));
        ASSERT_TRUE(s.Deplacement(fo::grid::movement::Sort, std::nullopt, {}, 0));
        int lineOfB = 0;
        int lineOfA = 0;
        for (int line = 1; line <= 3; ++line) {
            const QString piece = s.DonneeL(line, QStringLiteral("Piece")).toString();
            order << piece;
            if (piece == QLatin1String("F2"))
                lineOfB = line;
            if (piece == QLatin1String("F1"))
                lineOfA = line;
        }
        ASSERT_EQ(lineOfB, 3);
        ASSERT_TRUE(s.MoveCellule(lineOfB, QStringLiteral("MTPointe")));
        fo::forms::StdSais* input = w->grid()->input();
        input->selectAll();
        QTest::keyClicks(input, QStringLiteral("35"));
        // The lines first entered gave back the amount they were offered.
        shownOnA = s.DonneeL(lineOfA, QStringLiteral("MTPointe")).toString() + QLatin1Char('/')
            + s.DonneeL(1, QStringLiteral("MTPointe")).toString();
        // F2 validates with 40 − 35 = 5 left. The single queued answer confirms leaving.
        QTest::keyClick(input, Qt::Key_F2);
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_EQ(step, 1);
    EXPECT_EQ(order, QStringList({ "F3", "F1", "F2" }));
    EXPECT_EQ(data.settled(b), cur("35"));
    // Only b may receive a link. a and c, which came first before the sort, stay unsettled.
    EXPECT_EQ(data.settled(a), Currency());
    EXPECT_EQ(data.settled(c), Currency());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 1);
    EXPECT_EQ(data.matched(reg.vNumRgl()), cur("35"));
    for (const QString& shown : shownOnA.split(QLatin1Char('/')))
        EXPECT_TRUE(shown.isEmpty() || shown == QLatin1String("0")) << shownOnA.toStdString();
    EXPECT_EQ(spreadingWindow(), nullptr);
}

namespace {

// What the window shows against what the stored links say: every line but the current one shows
// its row's amount, the current one its amount or, with none, the amount left it is offered; the
// label shows the amount left. Empty when they agree.
QString shownAgainstStored(FrmRglPEch& w)
{
    // Without a session there are no rows to compare, so the window is reported as wrong.
    SpreadingSession* session = w.session();
    if (!session)
        return QStringLiteral("no session");
    fo::grid::Scroll& s = w.grid()->scroll();
    QStringList wrong;
    for (int line = 1; line <= session->rowCount(); ++line) {
        const Variant v = s.DonneeL(line, QStringLiteral("MTPointe"));
        // An empty or null cell counts as zero, which keeps it comparable with a row that has no
        // stored amount.
        const Currency shown = v.isNull() || v.isEmpty() ? Currency() : Currency::fromDouble(fo::core::NumericValue(v));
        const qint32 numEch = s.DonneeL(line, QStringLiteral("Numech")).toString().toLong();
        Currency stored;
        // The stored amount is looked up by due-date number, not by position. This is because a
        // grid line and a session row are not assumed to share an index; sorting, for example,
        // reorders the lines.
        for (int i = 0; i < session->rowCount(); ++i)
            if (session->row(i).numEch == numEch)
                stored = session->row(i).pointe;
        // The current line may show the amount it is being offered instead of zero, but only when
        // nothing is stored for it and the offer equals the amount left.
        const bool offered = line == s.Curlig() && stored.isZero() && shown == session->LeftShown();
        if (shown != stored && !offered)
            wrong << QStringLiteral("line %1 shows %2, stored %3").arg(line).arg(shown.toString(), stored.toString());
    }
    // The label is compared with the same SpreadAmountText formatting the window uses, so
    // differences in number format are not reported.
    if (w.Mt[2]->text() != SpreadAmountText(session->LeftShown()))
        wrong << QStringLiteral("left shown %1, stored %2").arg(w.Mt[2]->text(), SpreadAmountText(session->LeftShown()));
    return wrong.join(QStringLiteral("; "));
}

} // namespace

// Due dates of 600, 700 and 300 take a payment of 1000. After every typing, clearing and move,
// each line and the label must agree with the session's stored amounts.
TEST_F(SpreadingWindowsTest, WhateverIsTypedClearedOrLeftTheGridShowsTheStoredAmounts)
{
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("600"), QStringLiteral("F1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("700"), QStringLiteral("F2"));
    const qint32 c = data.addDueDate(QStringLiteral("CLI1"), cur("300"), QStringLiteral("F3"));
    // Sets the due dates to March then April, which fixes the row order as F1, F2, F3.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(b));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #04/20/2026# WHERE NumEch = %1").arg(c));
    ClsReg reg;
    newPayment(reg, "1000");
    // Three confirmations are queued for any prompts that appear during the walk and on leaving
    // with an amount still left.
    data.answers << 1 << 1 << 1;

    // One keyboard action. A null text leaves the cell untouched; an empty text selects the cell
    // and erases it with Backspace; any other text replaces the cell's contents.
    struct Step {
        const char* name;
        const char* text; // typed over the cell first, when not null
        Qt::Key key;
    };
    // The steps run in order over a single window, so each one starts from the line and amounts
    // the previous step left.
    const Step steps[] = {
        { "offered amount cleared, down", "", Qt::Key_Down },
        { "500 typed, down", "500", Qt::Key_Down },
        { "offered amount left alone, up", nullptr, Qt::Key_Up },
        { "back to the first line", nullptr, Qt::Key_Up },
        { "offered amount cleared, page down", "", Qt::Key_PageDown },
        { "offered amount cleared again, page up", "", Qt::Key_PageUp },
        { "200 typed, validated by Enter", "200", Qt::Key_Return },
        { "offered amount cleared, up", "", Qt::Key_Up },
        { "500 cleared on its line, down", "", Qt::Key_Down },
        { "the whole payment typed, up", "1000", Qt::Key_Up },
    };
    QStringList wrong;
    bool done = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w || done)
            return;
        done = true;
        fo::forms::StdSais* input = w->grid()->input();
        // The grid is checked once before any key, so that a mismatch at opening is told apart
        // from one caused by a step.
        if (const QString first = shownAgainstStored(*w); !first.isEmpty())
            wrong << QStringLiteral("on opening: ") + first;
        for (const Step& step : steps) {
            if (step.text) {
                input->selectAll();
                if (*step.text)
                    QTest::keyClicks(input, QString::fromLatin1(step.text));
                else
                    QTest::keyClick(input, Qt::Key_Backspace);
            }
            QTest::keyClick(input, step.key);
            if (const QString now = shownAgainstStored(*w); !now.isEmpty())
                wrong << QString::fromLatin1(step.name) + QStringLiteral(": ") + now;
        }
        // F2 validates whatever the walk has left stored and closes the window.
        QTest::keyClick(input, Qt::Key_F2);
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_TRUE(done);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    // 600 + 700 + 300 = 1600 is the total due that the fixture's invariant check is given.
    EXPECT_EQ(data.invariants(cur("1600")), QString());
    // Whatever was finally kept, the three settlements must add up to exactly what the payment has
    // matched.
    EXPECT_EQ(data.settled(a) + data.settled(b) + data.settled(c), data.matched(reg.vNumRgl()));
    EXPECT_EQ(spreadingWindow(), nullptr);
}

// A payment typed on the document of the second row: the window opens on that row, which alone
// offers the amount; the first row shows nothing spread, before and after the second is settled.
TEST_F(SpreadingWindowsTest, OnlyThePaymentsOwnDocumentOffersItsAmountOnOpening)
{
    // F1 would normally come first. Only the payment's reference, which points to the second row,
    // makes the window open there.
    const qint32 first = data.addDueDate(QStringLiteral("CLI1"), cur("900"), QStringLiteral("FA001117"));
    const qint32 own = data.addDueDate(QStringLiteral("CLI1"), cur("600"), QStringLiteral("FA001099"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(own));
    ClsReg reg;
    newPayment(reg, "600");
    // The document reference is set after the payment has been written. The window reads it from
    // reg when it opens.
    reg.setVRefDoc(QStringLiteral("FA001099"));
    QStringList wrong;
    QString currentPiece;
    bool done = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w || done)
            return;
        done = true;
        fo::grid::Scroll& s = w->grid()->scroll();
        currentPiece = s.DonneeL(s.Curlig(), QStringLiteral("Piece")).toString();
        if (const QString now = shownAgainstStored(*w); !now.isEmpty())
            wrong << QStringLiteral("on opening: ") + now;
        // Enter on the current row settles it with the 600 it offers.
        QTest::keyClick(w->grid()->input(), Qt::Key_Return);
        if (const QString now = shownAgainstStored(*w); !now.isEmpty())
            wrong << QStringLiteral("settled: ") + now;
        QTest::keyClick(w->grid()->input(), Qt::Key_F2);
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_TRUE(done);
    EXPECT_EQ(currentPiece, QStringLiteral("FA001099"));
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(data.settled(own), cur("600"));
    EXPECT_EQ(data.settled(first), Currency());
    // Not a single link is written for the first due date.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(first)), 0);
}

TEST_F(SpreadingWindowsTest, AnAmountOfferedWhenQuitterIsRefusedIsNeverLeftOnItsLine)
{
    data.addDueDate(QStringLiteral("CLI1"), cur("600"), QStringLiteral("F1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("300"), QStringLiteral("F2"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(b));
    ClsReg reg;
    newPayment(reg, "1000");
    // F2 already settled by 290 with a loss of 10.
    reg.setVTypeEcart(QStringLiteral("P"));
    // A link of 290 settles the due date of 300 with the gap type set just above. settled(b) reads
    // 300 while the link holds 290.
    ASSERT_TRUE(reg.MajLien(b, cur("290"), cur("300")));
    ASSERT_EQ(data.settled(b), cur("300"));
    // "&Quitter" refused, then leaving with 700 left.
    data.answers << 2 << 1;

    QStringList wrong;
    bool done = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w || done)
            return;
        done = true;
        fo::grid::Scroll& s = w->grid()->scroll();
        // The window is made active and the grid input given focus, so that the button click and
        // the key presses reach the window the way a user's would.
        QApplication::setActiveWindow(w);
        w->grid()->input()->setFocus();
        QCoreApplication::processEvents();
        // The first line offers what is left; "&Quitter" is clicked and refused.
        QTest::mouseClick(w->Bouton[0], Qt::LeftButton);
        QCoreApplication::processEvents();
        if (const QString now = shownAgainstStored(*w); !now.isEmpty())
            wrong << QStringLiteral("after Quitter refused: ") + now;
        // A click on the second line, as the grid takes it, then the line left as it is.
        s.setCause(fo::grid::cause::Mouse);
        s.Deplacement(0, 2, QStringLiteral("MTPointe"));
        w->grid()->input()->setFocus();
        QCoreApplication::processEvents();
        if (const QString now = shownAgainstStored(*w); !now.isEmpty())
            wrong << QStringLiteral("second line clicked: ") + now;
        QTest::keyClick(w->grid()->input(), Qt::Key_Up);
        if (const QString now = shownAgainstStored(*w); !now.isEmpty())
            wrong << QStringLiteral("back on the first line: ") + now;
        // Escape leaves without validating, and the queued answer confirms it.
        QTest::keyClick(w->grid()->input(), Qt::Key_Escape);
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_TRUE(done);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    // The settlement with its loss is as it was.
    EXPECT_EQ(data.settled(b), cur("300"));
    // The original link of 290 must survive untouched, with no replacement and no second link.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumEch = %1").arg(b)), cur("290"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 1);
    EXPECT_EQ(spreadingWindow(), nullptr);
}

TEST_F(SpreadingWindowsTest, AnAmountCopiedOntoASpreadLineAndNotKeptGivesBackItsStoredAmount)
{
    // a is spread with 200, and b is settled in full with its 300. That leaves 1000 − 200 − 300 =
    // 500 on the label.
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("600"), QStringLiteral("F1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("300"), QStringLiteral("F2"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(b));
    ClsReg reg;
    newPayment(reg, "1000");
    ASSERT_TRUE(reg.MajLien(a, cur("200"), cur("200")));
    ASSERT_TRUE(reg.MajLien(b, cur("300"), cur("300")));
    data.answers << 1; // leaving with 500 left

    QString shownOnB = QStringLiteral("?");
    QString left = QStringLiteral("?");
    bool done = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w || done)
            return;
        done = true;
        fo::grid::Scroll& s = w->grid()->scroll();
        fo::forms::StdSais* input = w->grid()->input();
        // The cell is placed on b's spread line, which already stores 300.
        ASSERT_TRUE(s.MoveCellule(2, QStringLiteral("MTPointe")));
        // The first line's 200 copied onto the second, then the line left without keeping it.
        QTest::keyClick(input, Qt::Key_L, Qt::ControlModifier);
        // Moving up leaves the line without keeping the copy. The line must show its stored 300
        // again, and the label 500.
        QTest::keyClick(input, Qt::Key_Up);
        shownOnB = s.DonneeL(2, QStringLiteral("MTPointe")).toString();
        left = w->Mt[2]->text();
        QTest::keyClick(input, Qt::Key_Escape);
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_TRUE(done);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumEch = %1").arg(b)), cur("300"));
    // The cell's text is compared as a number, so its format does not matter.
    EXPECT_EQ(Currency::fromDouble(shownOnB.toDouble()), cur("300")) << shownOnB.toStdString();
    EXPECT_EQ(left, SpreadAmountText(cur("500")));
    EXPECT_EQ(data.settled(a), cur("200"));
    EXPECT_EQ(data.settled(b), cur("300"));
}

// Same fixture, under a separate name for the due-date window tests.
class DueDateWindowTest : public SpreadingWindowsTest { };

TEST_F(DueDateWindowTest, PaidDueDateIsLockedAndShowsItsPaymentsAndTotals)
{
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("100.10"), QStringLiteral("F9"));
    // Interest of 2.3456 on a due date of 100.10 gives a total due of 102.4456, shown as 102.45.
    // Take away the 50 paid and 52.45 remains.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = 2.3456 WHERE NumEch = %1").arg(due));
    ClsReg reg;
    newPayment(reg, "50");
    // Linking 50 of the payment to the due date is what makes the window lock it.
    ASSERT_TRUE(reg.MajLien(due, cur("50"), cur("50")));
    ClsEch ech;
    ASSERT_TRUE(ech.Init(due));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    // Display starts from the first tab, index 0.
    w.AfficheDonnees(0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Echéance [Modifier]"));
    EXPECT_EQ(w.helpTopic(), 6215) << "a customer's due date";
    EXPECT_TRUE(w.IVerrou->isVisible());
    for (int i : { ech::ModeP, ech::Montant, ech::Interets })
        EXPECT_FALSE(w.Saisie[size_t(i)]->isEnabled()) << i;
    EXPECT_TRUE(w.Saisie[ech::Libelle]->isEnabled());
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("102.45"));
    EXPECT_EQ(w.Saisie[ech::Regle]->value().toCurrency(), cur("50"));
    EXPECT_EQ(w.Saisie[ech::ResteDu]->value().toCurrency(), cur("52.45"));
    // Tab 3 lists the payments and appears only when the due date has one.
    EXPECT_TRUE(w.Onglet->isTabVisible(3));
    EXPECT_EQ(w.paymentRows(), 1);
    EXPECT_EQ(w.Scroll->scroll().DonneeL(1, QStringLiteral("MTp")).toCurrency(), cur("50"));
    // Only the first six characters of the grid's settings type are checked.
    EXPECT_EQ(w.Scroll->scroll().TypeParametrage().left(6), QStringLiteral("ECHRGL"));
    // One answer is queued for the lock's message. A pending count of 0 afterwards shows that the
    // click opened a message that used it up.
    fo::forms::ModalAnswers::pushPosition(1);
    w.IVerrou_Click();
    EXPECT_EQ(fo::forms::ModalAnswers::pending(), 0) << "the lock explains itself";
    w.SetCls(nullptr);
}

TEST_F(DueDateWindowTest, UnpaidDueDateIsFreeAndItsTotalsFollowTheAmount)
{
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("80"), QStringLiteral("F8"));
    // With ECHBQE at N the journal field must be disabled, as checked below.
    data.prefs[QStringLiteral("ECHBQE")] = QStringLiteral("N");
    ClsEch ech;
    ASSERT_TRUE(ech.Init(due));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    // The window is made active so that the keys and the focus change below are delivered to it.
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(0);
    EXPECT_FALSE(w.IVerrou->isVisible());
    EXPECT_TRUE(w.Saisie[ech::Montant]->isEnabled());
    EXPECT_FALSE(w.Onglet->isTabVisible(3)) << "no payment, no tab";
    EXPECT_FALSE(w.Saisie[ech::Journal]->isEnabled()) << "ECHBQE N";

    w.Saisie[ech::Montant]->setFocus();
    w.Saisie[ech::Montant]->selectAll();
    // The amount is typed with a decimal comma; the check below expects it to be read as 90.5.
    QTest::keyClicks(w.Saisie[ech::Montant], QStringLiteral("90,5"));
    // Moving focus away commits the typed amount to ech and updates the totals.
    w.Saisie[ech::Libelle]->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ech.vMtDev(), cur("90.5"));
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("90.5"));
    EXPECT_EQ(w.Saisie[ech::ResteDu]->value().toCurrency(), cur("90.5"));
    EXPECT_EQ(w.Saisie[ech::MontantDoc]->value().toCurrency(), cur("90.5"));

    // F8 shows the amounts in Francs without touching the due date's own.
    w.Bouton_Click(13);
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("593.64"));
    EXPECT_FALSE(w.Saisie[ech::Montant]->isEnabled());
    EXPECT_EQ(ech.vMtDev(), cur("90.5"));
    w.Bouton_Click(13);
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("90.5"));
    EXPECT_TRUE(w.Saisie[ech::Montant]->isEnabled());
    w.SetCls(nullptr);
}

TEST_F(DueDateWindowTest, EveryLinkedPaymentIsShownBeyondFiveHundred)
{
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("1000"), QStringLiteral("F7"));
    // The settled amount of 5.01 equals the 501 links of 0.01 made below.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 5.01 WHERE NumEch = %1").arg(due));
    for (int i = 0; i < 501; ++i)
        data.db->Execute(QStringLiteral("INSERT INTO Reglement (TypeTiers, Code, MontantDev, montantpointe, ModeP) "
                                        "VALUES ('C', 'CLI1', 1, 0.01, 'V')"));
    // No other payment exists in this test, so the SELECT links exactly the 501 payments just
    // inserted.
    data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) SELECT NumRgl, %1, 0.01, 0.01 "
                                    "FROM Reglement")
                         .arg(due));
    ClsEch ech;
    ASSERT_TRUE(ech.Init(due));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    w.AfficheDonnees(0);
    EXPECT_EQ(w.paymentRows(), 501);
    // The grid must hold all 501 rows, more than 500.
    EXPECT_EQ(w.Scroll->scroll().CurMaxLigne(), 501);
    w.SetCls(nullptr);
}
