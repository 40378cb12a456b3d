// The windows of the cash remittance, the notes and coins, the bank-communication cards, the
// cancellation and the reprint, as the main menu and the journal window reach them.
#include "RemittanceFixture.h"

#include "app/startup/ui/NamedWindows.h"
#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "business/ui/frmjournal.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "remittance/CashRemittance.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/ui/EtebacCarteParametre.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/CashDocument.h"
#include "remittance/ui/FrmRemiseEsp.h"
#include "remittance/ui/RemittanceEditWindows.h"
#include "remittance/ui/RemittanceInstall.h"
#include "remittance/ui/frmLibPiec.h"
#include "report/engine/ReportHost.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::remittance;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::vb::Currency;

namespace {

using fotest::money;

// SetUp gives each test a database with bank BQ1 and cash desk CA1, an empty named-window
// registry, reset remittance services and the remittance windows installed again. Windows are then
// opened by name exactly as the menu does. TearDown empties the registry again so no window
// outlives its test.
class RemittanceMaintenanceWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<fotest::RemittanceDatabase> data;
    // Text of every non-empty label in each modal window the handler answers, in the order shown.
    QStringList messages;

    void SetUp() override
    {
        data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true);
        fotest::addBankJournal(*data->db);
        fotest::addBankJournal(*data->db, "CA1", true);
        fo::app::NamedWindowRegistry::instance().clear();
        remittanceServices() = {};
        InstallRemittanceWindows();
    }
    void TearDown() override { fo::app::NamedWindowRegistry::instance().clear(); }

    // Messages noted and answered by the caption given (first button otherwise); other windows
    // go to the handler.
    void answer(std::function<bool(QWidget*)> windows, const QString& caption = {})
    {
        ModalAnswers::setHandler([this, windows, caption](QWidget* w) {
            if (windows && windows(w))
                return true;
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    messages << l->text();
            if (!caption.isEmpty() && ModalAnswer::caption(caption).apply(w))
                return true;
            return ModalAnswer::position(1).apply(w);
        });
    }
    void euroDenominations()
    {
        Denominations lines = LoadDenominations(*data->db, false);
        lines[0].label = "Billet de 50";
        lines[0].value = money("50");
        lines[12].label = "Pièce de 2";
        lines[12].value = money("2");
        ASSERT_TRUE(SaveDenominations(lines, false));
    }
    // Opens the cash-remittance parameters window for mode E and kind E, with BANQUEP preferring
    // BQ1. Field 1 is set to the bank and field 7 to the cash desk. Returns null when the registry
    // does not give a FrmRemiBqe, which every caller asserts against.
    FrmRemiBqe* openCash()
    {
        data->prefs[QStringLiteral("BANQUEP")] = QStringLiteral("BQ1");
        auto* w = qobject_cast<FrmRemiBqe*>(fo::app::NamedWindowRegistry::instance().open(
            nullptr, QStringLiteral("FrmRemiBqe"), { { "TypeModeP", "E" }, { "TypeRem", "E" } }));
        if (w) {
            w->Saisie(1)->setText("BQ1");
            w->Saisie(7)->setText("CA1");
        }
        return w;
    }
};

TEST_F(RemittanceMaintenanceWindowTest, CashCountedWithAFieldNotYetLeftIsRecorded)
{
    euroDenominations();
    fo::forms::ScopedModalAnswers answers;
    bool shown = false;
    QStringList visibleLines;
    // The counting window is filled in and validated from inside the modal handler, because it
    // opens modally during Valider.
    answer([&](QWidget* w) {
        auto* cash = qobject_cast<FrmRemiseEsp*>(w);
        if (!cash)
            return false;
        shown = true;
        for (int line = 0; line < DenominationCount; ++line)
            if (cash->Saisie(line)->isVisibleTo(cash))
                visibleLines << cash->Libelle(line)->text();
        cash->Saisie(0)->setText("3");
        // countLeft stands for leaving field 0. Field 12 is validated without it, and the amount
        // must still include it.
        cash->countLeft(0);
        cash->Saisie(12)->setText("4"); // typed, never left
        cash->Valider();
        return true;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->NumRem(), 1);
    window->Valider();
    EXPECT_TRUE(shown);
    EXPECT_EQ(visibleLines, QStringList({ "Billet de 50:", "Pièce de 2:" }));
    const auto info = FindRemittance(*data->db, 1);
    ASSERT_TRUE(info) << messages.join("\n").toStdString();
    // 3 × 50 + 4 × 2 = 158, so the coin count that was typed but never left is counted.
    EXPECT_EQ(info->amount, money("158"));
    EXPECT_EQ(info->modeP, "E");
    EXPECT_EQ(info->currency, "E");
    EXPECT_EQ(info->cashJournal, "CA1");
    // The confirmation names the cash desk and the bank with their names, as journals CA1 and BQ1
    // were created by addBankJournal.
    EXPECT_TRUE(messages.join("|").contains("Remise de CA1 Banque du Centre vers BQ1 Banque du Centre"))
        << messages.join("\n").toStdString();
    EXPECT_EQ(window->NumRem(), 2) << "the next free number is offered again";
    window->close();
}

TEST_F(RemittanceMaintenanceWindowTest, AFailedCashInsertPrintsNothing)
{
    euroDenominations();
    fo::forms::ScopedModalAnswers answers;
    bool stillOpen = false;
    // The transactions are removed only inside the counting window, so the parameters window's own
    // checks before the count run normally.
    answer([&](QWidget* w) {
        auto* cash = qobject_cast<FrmRemiseEsp*>(w);
        if (!cash)
            return false;
        cash->Saisie(0)->setText("2");
        // The station's transactions are gone: the row cannot be recorded.
        fo::business::recordServices().transactions = [] { return nullptr; };
        cash->Valider();
        // A failed insert leaves the counting window open. The handler closes it itself so that
        // Valider on the parameters window can return.
        stillOpen = cash->isVisible();
        cash->close();
        return true;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    window->Valider();
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(messages.join("|").contains("enregistrement de la remise d'espèces"))
        << messages.join("\n").toStdString();
    // Nothing prints after the failed insert: no message mentions a printed document.
    EXPECT_FALSE(messages.join("|").contains("imprimé")) << "no document after a failed insert";
    if (window)
        window->close();
}

TEST_F(RemittanceMaintenanceWindowTest, ABankTypedAsTheCashDeskIsRefusedBeforeTheCount)
{
    euroDenominations();
    fo::forms::ScopedModalAnswers answers;
    bool opened = false;
    answer([&](QWidget* w) {
        if (!qobject_cast<FrmRemiseEsp*>(w))
            return false;
        opened = true;
        w->close();
        return true;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    // Putting bank BQ1 in the cash-desk field must stop Valider before the counting window ever
    // opens.
    window->Saisie(7)->setText("BQ1");
    window->Valider();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(messages.join("|").contains("Veuillez saisir le code de la caisse")) << messages.join("\n").toStdString();
    window->close();
}

// F2 pressed in a date field holding no date: the remittance is not made on today's date instead.
TEST_F(RemittanceMaintenanceWindowTest, ARemittanceDateThatIsNoDateIsRefused)
{
    euroDenominations();
    fo::forms::ScopedModalAnswers answers;
    bool opened = false;
    answer([&](QWidget* w) {
        if (!qobject_cast<FrmRemiseEsp*>(w))
            return false;
        opened = true;
        w->close();
        return true;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    // This day does not exist in February, so the date field holds no date.
    window->Saisie(2)->setText("31/02/26");
    window->Valider();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(messages.isEmpty());
    window->close();
}

TEST_F(RemittanceMaintenanceWindowTest, AnEmptyDenominationTableClosesTheCount)
{
    fo::forms::ScopedModalAnswers answers;
    bool opened = false;
    // The handler never takes a window itself. Every modal is answered through the label
    // collection, and opened records whether a counting window was ever asked for.
    answer([&](QWidget* w) {
        opened = opened || qobject_cast<FrmRemiseEsp*>(w);
        return false;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    window->Valider();
    EXPECT_FALSE(opened);
    // Without euroDenominations no line has a label, and the count is refused with this message.
    EXPECT_TRUE(messages.join("|").contains("La table des Pièces et Billets est vide!"));
    window->close();
}

TEST_F(RemittanceMaintenanceWindowTest, CoinLabelsWindowSavesTheCurrencysCodes)
{
    // Opened for currency F, the window titles itself in francs and edits the lines loaded with
    // true.
    QPointer<frmLibPiec> window = qobject_cast<frmLibPiec*>(fo::app::NamedWindowRegistry::instance().open(
        nullptr, QStringLiteral("frmLibPiec"), { { "Monnaie", "F" } }));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Libellés Pièces et Billets - Francs");
    window->Saisie(0)->setText("Billet de 500");
    window->Saisie(1)->setText("500");
    window->Saisie(2)->setText("");
    window->Saisie(3)->setText("200"); // no label: saved as 0
    EXPECT_TRUE(window->Valider());
    const Denominations lines = LoadDenominations(*data->db, true);
    EXPECT_EQ(lines[0].label, "Billet de 500");
    EXPECT_EQ(lines[0].value, money("500"));
    EXPECT_EQ(lines[1].value, Currency());
    // All 24 rows of the currency are written, whether filled in or not.
    EXPECT_EQ(data->count("SELECT Count(*) FROM PieceBillet"), 24);
}

TEST_F(RemittanceMaintenanceWindowTest, JournalCardsWindow)
{
    fo::forms::ScopedModalAnswers answers;
    EtebacCarteParametre refused;
    answer({});
    // An unrecognised root value is refused before any window is shown, and the refusal goes
    // through a modal message.
    EXPECT_FALSE(refused.ActiveForme(nullptr, "B   0160", "X"));
    EXPECT_TRUE(messages.join("|").contains("Type de racine non reconnue."));

    // The bills card fills the two others while they are empty; validating pads them.
    QString subscriber = "AB1", lcr, prel, vir;
    // Only card 1 is typed in. Cards 2 and 3 are still empty, so they take its text, and
    // validating pads each one to 72 characters.
    answer([](QWidget* w) {
        auto* form = qobject_cast<EtebacCarteParametre*>(w);
        if (!form)
            return false;
        form->Saisie(1)->setText("CARTE");
        form->Valider();
        return true;
    });
    // The journal window reaches the cards through this service, which must be set once the
    // remittance windows are installed.
    ASSERT_TRUE(fo::business::journalWindowServices().etebacParameters);
    EXPECT_TRUE(fo::business::journalWindowServices().etebacParameters(nullptr, subscriber, lcr, prel, vir));
    EXPECT_EQ(lcr, QString("CARTE").leftJustified(72, ' '));
    EXPECT_EQ(prel, lcr);
    EXPECT_EQ(vir, lcr);
    EXPECT_EQ(subscriber, "AB1");

    // Once another card holds text, the cards change apart; quitting keeps the journal's values.
    answer([](QWidget* w) {
        auto* form = qobject_cast<EtebacCarteParametre*>(w);
        if (!form)
            return false;
        form->Saisie(1)->setText("AUTRE");
        // Card 2 still holds the CARTE from the first round, so typing card 1 no longer copies
        // into it.
        EXPECT_EQ(form->Saisie(2)->text().trimmed(), "CARTE");
        form->Quitter();
        return true;
    });
    // Quitting returns false and leaves the journal's three cards exactly as they were passed in.
    QString lcr2 = lcr, prel2 = prel, vir2 = vir;
    EXPECT_FALSE(fo::business::journalWindowServices().etebacParameters(nullptr, subscriber, lcr2, prel2, vir2));
    EXPECT_EQ(lcr2, lcr);
}

TEST_F(RemittanceMaintenanceWindowTest, CancellationWindowFreesThePayments)
{
    fotest::Payment p;
    p.modeP = "C";
    const qint32 a = data->addPayment(p);
    // The payment and remittance 3 are written directly in SQL, so this test depends only on the
    // cancellation window and not on RunRemittance.
    data->db->Execute(QStringLiteral("UPDATE Reglement SET NumRemise = 3, TypeRemise = 'H' WHERE NumRgl = %1").arg(a));
    data->db->Execute("INSERT INTO Remise (Numero, Montant, ModeP, Banque, Devise) VALUES (3, 100, 'C', 'BQ1', 'E')");
    fo::forms::ScopedModalAnswers answers;
    // Every modal gets "Oui", which confirms the cancellation question.
    answer({}, "Oui");
    QPointer<FrmRemiDel> window = qobject_cast<FrmRemiDel*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmRemiDel")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText("3");
    // Typing the number makes the window look the remittance up and show its amount in field 2.
    EXPECT_FALSE(window->Saisie(2)->text().isEmpty()) << "the amount is shown";
    window->Valider();
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 0);
    EXPECT_TRUE(messages.join("|").contains("Souhaitez-vous annuler la remise n°3 ?")) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.join("|").contains("Remise N°3 annulée.")) << messages.join("\n").toStdString();
    window->close();
}

TEST_F(RemittanceMaintenanceWindowTest, ReprintWindowTakesTheModeOfTheRemittance)
{
    // Remittance 3 is an LCR remittance (mode R) and remittance 4 is a cash remittance (mode E).
    data->db->Execute("INSERT INTO Remise (Numero, Montant, ModeP, Banque, Devise, [Option]) VALUES (3, 100, 'R', 'BQ1', 'E', 'E')");
    data->db->Execute("INSERT INTO Remise (Numero, Montant, ModeP, Banque, Devise) VALUES (4, 100, 'E', 'BQ1', 'E')");
    fo::forms::ScopedModalAnswers answers;
    answer({});
    QPointer<FrmEditRem> window = qobject_cast<FrmEditRem*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmEditRem")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText("3");
    // Leaving the number field loads remittance 3: the mode list moves to R and the date label
    // follows.
    EXPECT_TRUE(window->numberLeft());
    EXPECT_EQ(window->Mode()->currentData().toString(), "R");
    EXPECT_EQ(window->DateLabel()->text(), "Date de remise:");
    std::vector<fo::vb::Variant> args { fo::vb::Variant(1) };
    // The report callbacks answer with the bank file name and with the list condition for the
    // remittance on the window.
    EXPECT_EQ(window->FROMQELIMPR(3, args).toString(), "LCR.BNQ");
    std::vector<fo::vb::Variant> none;
    EXPECT_EQ(window->FROMQELIMPR(8, none).toString(), " Remise.Numero = 3");
    window->Saisie(0)->setText("4");
    // Leaving the field on cash remittance 4 is refused with the reprint message.
    EXPECT_FALSE(window->numberLeft());
    EXPECT_TRUE(messages.join("|").contains("ne peut être réédité"));
    window->close();
}

// A preview of remittance 3 kept open while the window reprints 5: printing it asks for 3, which
// the window shows again before it prints, so the document is 3's and not 5's.
TEST_F(RemittanceMaintenanceWindowTest, AnOlderPreviewOfAReprintPrintsItsOwnRemittance)
{
    data->db->Execute("INSERT INTO Remise (Numero, Montant, ModeP, Banque, Devise, [Option]) VALUES (3, 100, 'R', 'BQ1', 'E', 'E')");
    data->db->Execute("INSERT INTO Remise (Numero, Montant, ModeP, Banque, Devise, [Option]) VALUES (5, 200, 'V', 'BQ1', 'E', 'E')");
    fo::forms::ScopedModalAnswers answers;
    answer({});
    QPointer<FrmEditRem> window = qobject_cast<FrmEditRem*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmEditRem")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText("5");
    ASSERT_TRUE(window->numberLeft());
    // These arguments carry the number 3 kept by the older preview, while the window now shows 5.
    std::vector<fo::vb::Variant> again { fo::vb::Variant("I"), fo::vb::Variant("3"), fo::vb::Variant(1) };
    window->FROMQELIMPR(fo::report::MsgRunAgain, again);
    std::vector<fo::vb::Variant> none;
    EXPECT_EQ(window->FROMQELIMPR(fo::report::MsgListCondition, none).toString(), " Remise.Numero = 3");
    // Running again puts remittance 3 back on the window, mode R included, before the condition is
    // read.
    EXPECT_EQ(window->Mode()->currentData().toString(), "R");
    window->close();
}

// The remittance a preview shows, still on the window, cancelled meanwhile from another station:
// printing it again is refused from the stored rows instead of printing a remittance gone.
TEST_F(RemittanceMaintenanceWindowTest, APreviewOfARemittanceCancelledMeanwhileIsNotPrinted)
{
    data->db->Execute("INSERT INTO Remise (Numero, Montant, ModeP, Banque, Devise, [Option]) VALUES (5, 200, 'V', 'BQ1', 'E', 'E')");
    fo::forms::ScopedModalAnswers answers;
    answer({});
    QPointer<FrmEditRem> window = qobject_cast<FrmEditRem*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmEditRem")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText("5");
    ASSERT_TRUE(window->numberLeft());
    // The row is deleted after the window has loaded 5, as another station's cancellation would.
    data->db->Execute("DELETE FROM Remise WHERE Numero = 5");
    // Only messages raised by the run below are kept, so the refusal found must come from it.
    messages.clear();
    std::vector<fo::vb::Variant> again { fo::vb::Variant("I"), fo::vb::Variant("5"), fo::vb::Variant(1) };
    window->FROMQELIMPR(fo::report::MsgRunAgain, again);
    EXPECT_TRUE(messages.join("|").contains("La remise 5 n'existe pas.")) << messages.join("\n").toStdString();
    std::vector<fo::vb::Variant> none;
    // The refused run no longer prints with remittance 5's condition.
    EXPECT_NE(window->FROMQELIMPR(fo::report::MsgListCondition, none).toString(), " Remise.Numero = 5");
    window->close();
}

// The same for a remittance of the parameters window printed by itself (cash in another currency).
TEST_F(RemittanceMaintenanceWindowTest, TheCashDocumentPrintsEveryCopyThenClearsTheCounts)
{
    euroDenominations();
    QPointer<FrmRemiBqe> parent = openCash();
    ASSERT_TRUE(parent);
    // Field 20 asks for two copies, so message 4 is called twice below.
    parent->Saisie(20)->setText("2"); // two copies
    // Built directly on the parent, with no modal loop, so each report callback can be called by
    // hand. It is deleted explicitly at the end.
    auto* cash = new FrmRemiseEsp(*parent);
    cash->Saisie(0)->setText("3");
    cash->countLeft(0);
    cash->Saisie(12)->setText("5");
    cash->countLeft(12);
    auto call = [&](qint16 msg, std::vector<fo::vb::Variant> args) { return cash->FROMQELIMPR(msg, args); };
    EXPECT_TRUE(call(2, { fo::vb::Variant("ESTOK"), fo::vb::Variant(1) }).toBool());
    EXPECT_EQ(call(3, { fo::vb::Variant(200) }).toString(), "Billet de 50");
    EXPECT_EQ(call(3, { fo::vb::Variant(201) }).toLong(), 3);
    // 3 × 50 = 150, and the coin line gives 5 × 2 = 10.
    EXPECT_EQ(call(3, { fo::vb::Variant(202) }).toCurrency(), money("150"));
    EXPECT_EQ(call(3, { fo::vb::Variant(203) }).toString(), "Pièce de 2");
    EXPECT_EQ(call(3, { fo::vb::Variant(205) }).toCurrency(), money("10"));
    EXPECT_EQ(call(3, { fo::vb::Variant(206) }).toCurrency(), money("150"));
    EXPECT_EQ(call(3, { fo::vb::Variant(207) }).toCurrency(), money("10"));
    EXPECT_FALSE(call(2, { fo::vb::Variant("ESTOK"), fo::vb::Variant(2) }).toBool()) << "nothing counted on line 2";
    EXPECT_FALSE(call(2, { fo::vb::Variant("ESTOK"), fo::vb::Variant(13) }).toBool());

    call(4, {});
    // After the first of two copies the counts are kept: 150 + 10 = 160.
    EXPECT_EQ(cash->counts().total(2), money("160")) << "the second copy prints the same counts";
    call(4, {});
    // The last copy clears the counts and empties the fields for the next remittance.
    EXPECT_TRUE(cash->counts().total(2).isZero());
    EXPECT_TRUE(cash->Saisie(0)->text().isEmpty());
    delete cash;
    parent->close();
}

// The document went to the screen: printing it from the preview runs it again through the
// counting window once its copies have cleared the counts. The window is still there and the
// document prints the notes and coins recorded, not blank counts under the remittance's amount.
TEST_F(RemittanceMaintenanceWindowTest, TheCashDocumentPrintedAgainKeepsTheCountsRecorded)
{
    euroDenominations();
    fo::forms::ScopedModalAnswers answers;
    QPointer<FrmRemiseEsp> cash;
    answer([&](QWidget* w) {
        auto* counting = qobject_cast<FrmRemiseEsp*>(w);
        if (!counting)
            return false;
        cash = counting;
        counting->Saisie(0)->setText("3");
        // Unlike the first test, field 0 is not left either. The count is 3 × 50 + 4 × 2 = 158.
        counting->Saisie(12)->setText("4");
        counting->Valider();
        return true;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    window->Valider();
    ASSERT_TRUE(FindRemittance(*data->db, 1));
    // Runs the pending deleteLater calls, so the QPointer checks below see windows that were
    // really deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(cash) << "the host of the document shown stays until the next count";
    EXPECT_FALSE(cash->isVisible());
    auto call = [&](qint16 msg, std::vector<fo::vb::Variant> args) { return cash->FROMQELIMPR(msg, args); };
    // With a single copy, this copy clears the counts.
    call(4, {}); // the preview's only copy: the counts are cleared
    EXPECT_TRUE(cash->counts().total(2).isZero());
    call(11, { fo::vb::Variant("I") }); // "Imprimer" of the preview
    EXPECT_EQ(call(8, {}).toString(), " Remise.Numero = 1");
    EXPECT_TRUE(call(2, { fo::vb::Variant("ESTOK"), fo::vb::Variant(1) }).toBool());
    EXPECT_EQ(call(3, { fo::vb::Variant(201) }).toLong(), 3);
    EXPECT_EQ(call(3, { fo::vb::Variant(204) }).toLong(), 4);
    // The two totals come to 150 + 8 = 158, the amount stored for remittance 1.
    EXPECT_EQ(call(3, { fo::vb::Variant(206) }).toCurrency() + call(3, { fo::vb::Variant(207) }).toCurrency(),
        FindRemittance(*data->db, 1)->amount);
    // Deleting the parameters window without closing it must also delete the counting window,
    // which the flushed deferred deletes confirm.
    delete window.data(); // unloaded without being closed
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(cash) << "the parameters window takes it with it";
}

// A preview left open prints its own remittance again: not the next one the window recorded
// meanwhile, and not through a window unloaded since (it would call a window that is gone).
TEST_F(RemittanceMaintenanceWindowTest, ADocumentLeftInItsPreviewPrintsItsOwnRemittance)
{
    euroDenominations();
    fo::forms::ScopedModalAnswers answers;
    // Each count takes the next value: 3 notes (150) for remittance 1, then 1 note (50) for
    // remittance 2.
    QStringList counted { "3", "1" };
    answer([&](QWidget* w) {
        auto* counting = qobject_cast<FrmRemiseEsp*>(w);
        if (!counting)
            return false;
        counting->Saisie(0)->setText(counted.takeFirst());
        counting->Valider();
        return true;
    });
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    window->Valider();
    auto first = qobject_cast<FrmRemiseEsp*>(window->cashWindow());
    ASSERT_TRUE(first);
    // The shared pointer keeps the first document alive after its window is unloaded and deleted.
    const std::shared_ptr<CashDocument> euros = first->document();
    ASSERT_TRUE(euros);
    window->Valider(); // the next count unloads the first window
    ASSERT_TRUE(FindRemittance(*data->db, 2));

    // Kind D with currency USD records 100, then 40, as remittances 3 and 4. The document of the
    // first one is kept.
    auto* other = qobject_cast<FrmRemiBqe*>(fo::app::NamedWindowRegistry::instance().open(
        nullptr, QStringLiteral("FrmRemiBqe"), { { "TypeModeP", "E" }, { "TypeRem", "D" } }));
    ASSERT_TRUE(other);
    other->Saisie(1)->setText("BQ1");
    other->Saisie(7)->setText("CA1");
    other->Saisie(9)->setText("USD");
    other->Saisie(10)->setText("100");
    other->Valider();
    const std::shared_ptr<CashDocument> dollars = other->otherCurrencyDocument();
    ASSERT_TRUE(dollars);
    other->Saisie(10)->setText("40");
    other->Valider();
    ASSERT_TRUE(FindRemittance(*data->db, 4)) << messages.join("\n").toStdString();

    delete window.data();
    delete other;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto call = [](CashDocument& d, qint16 msg, std::vector<fo::vb::Variant> args) { return d.FROMQELIMPR(msg, args); };
    // After both windows are deleted, each document still answers with the remittance it printed,
    // not the latest one its window recorded.
    EXPECT_EQ(call(*dollars, 8, {}).toString(), " Remise.Numero = 3");
    EXPECT_EQ(FindRemittance(*data->db, 3)->amount, money("100"));
    EXPECT_EQ(call(*euros, 8, {}).toString(), " Remise.Numero = 1");
    // Running the euro document again has no window left to run through. It does nothing, and its
    // counts stay as they were.
    call(*euros, 11, { fo::vb::Variant("I") }); // no parameter set here: nothing runs, the counts stand
    EXPECT_TRUE(call(*euros, 2, { fo::vb::Variant("ESTOK"), fo::vb::Variant(1) }).toBool());
    EXPECT_EQ(call(*euros, 3, { fo::vb::Variant(201) }).toLong(), 3);
    // The notes total of the euro document is 3 × 50 = 150, the amount of remittance 1.
    EXPECT_EQ(call(*euros, 3, { fo::vb::Variant(206) }).toCurrency(), FindRemittance(*data->db, 1)->amount);
}

// Stands in for the journal window: names the new journal, gives it an account and saves it.
class JournalSavingWindow final : public fo::business::RecordWindow {
public:
    // Keeps the record the caller hands over, so AfficheDonnees can fill it in and save it.
    void SetCls(fo::business::RecordClass* record) override { m_record = record; }
    // Acts as soon as it is displayed: fills in a name and an account when the record is a
    // journal, saves it with Maj, then marks itself unloaded so the caller takes it as closed.
    void AfficheDonnees(int) override
    {
        if (auto* journal = dynamic_cast<fo::business::ClsJournal*>(m_record)) {
            journal->setVNom("Caisse neuve");
            journal->setVCmpt("530000");
            journal->Maj();
        }
        m_record->setIndexBouton(1);
        m_loaded = false;
    }
    bool isLoaded() const override { return m_loaded; }
    void close() override { m_loaded = false; }

private:
    fo::business::RecordClass* m_record = nullptr;
    // Starts loaded, until display or close clears it.
    bool m_loaded = true;
};

// A cash desk created from the cash field when its code is missing is a cash desk: the cash can
// then be counted from it, not refused as a bank's.
TEST_F(RemittanceMaintenanceWindowTest, ACashDeskCreatedFromTheCashFieldTakesTheCash)
{
    euroDenominations();
    auto& windows = fo::business::recordServices().windows;
    const auto kept = windows;
    windows["frmjournal"] = [](QObject*) { return std::make_shared<JournalSavingWindow>(); };
    // Each record-service message is collected, and every one gets 1 as its answer.
    fo::business::recordServices().showMessage = [this](const QString& text, const QString&, const QString&) {
        messages << text;
        return 1; // "&Oui": create it
    };
    fo::forms::ScopedModalAnswers answers;
    answer([&](QWidget* w) {
        auto* counting = qobject_cast<FrmRemiseEsp*>(w);
        if (!counting)
            return false;
        counting->Saisie(0)->setText("2");
        counting->Valider();
        return true;
    }, "Oui");
    QPointer<FrmRemiBqe> window = openCash();
    ASSERT_TRUE(window);
    window->Saisie(7)->setText("CA9");
    emit window->Saisie(7)->lostFocus();
    // The created journal is stored with FlCaisse set, so it counts as a cash desk rather than a
    // bank.
    EXPECT_EQ(data->count("SELECT Count(*) FROM Journaux WHERE Code = 'CA9' AND FlCaisse <> 0"), 1)
        << messages.join("\n").toStdString();
    window->Valider();
    windows = kept;
    const auto info = FindRemittance(*data->db, 1);
    ASSERT_TRUE(info) << messages.join("\n").toStdString();
    EXPECT_EQ(info->cashJournal, "CA9");
    // The count of 2 × 50 = 100 is recorded from cash desk CA9.
    EXPECT_EQ(info->amount, money("100"));
    window->close();
}

} // namespace
