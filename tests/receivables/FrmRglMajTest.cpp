// The payment entry window on the offscreen platform: a payment typed from the customer payments
// list's creation button, validated with F2, matched and the list refreshed; field checks.
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/FrmEchMaj.h"

#include "ReceivablesFixture.h"
#include "business/BusinessHelpers.h"
#include "business/RecordList.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "link/LinkedAppAccess.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Currencies.h"
#include "receivables/ui/ReceivablesInstall.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

using namespace fo::receivables;
using namespace fo::receivables::rgl;
using fo::vb::Variant;
using fotest::cur;

namespace {

// The list window as the payment class sees it: it counts its refreshes.
class CountingList final : public fo::business::RecordList {
public:
    // Counts every refresh, of one line or of the whole list, that the payment class asks for
    // after a write.
    int refreshed = 0;
    void MajLigne() override { ++refreshed; }
    void MajListe() override { ++refreshed; }
};


// Each test gets a fresh database with the default currencies, a bank BQ1, a cash desk CA1 and the
// payment preferences below; the receivables windows are installed so the payment and due date
// classes can open theirs.
class FrmRglMajTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    fo::forms::ScopedModalAnswers answers;

    void SetUp() override
    {
        // Lets the classes' wait loops handle pending events for up to 5 milliseconds at a time,
        // so the timers that drive modal windows in these tests keep firing.
        fo::business::recordServices().yield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
        // Registers the windows the classes open by name; TearDown clears them.
        InstallReceivablesWindows();
        // Payments and due dates made here belong to application G; tests that read due dates set
        // Provapp to 'G' to match.
        receivablesServices().sourceAppLetter = [] { return QStringLiteral("G"); };
        CurrencyTables tables(data.db);
        // The Franc and Euro records with the fixed rate, used by the F8 converter and the
        // currency changes.
        CreateDefaultCurrencies(tables, FrancsPerEuro);
        // flcaisse 0 is a bank and -1 a cash desk; cash payments pass only on the latter.
        data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('BQ1', 'Banque un', 0)"));
        data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('CA1', 'Caisse', -1)"));
        // MODEPC gives new customer payments mode V, as one test asserts, and BQUECV gives them
        // bank BQ1.
        data.prefs[QStringLiteral("MODEPC")] = QStringLiteral("V");
        data.prefs[QStringLiteral("BQUECV")] = QStringLiteral("BQ1");
    }
    void TearDown() override { fo::business::recordServices().windows.clear(); }

    // Types a text into a field and leaves it for the next one, as the user does.
    static void type(FrmRglMaj& w, int field, const QString& text, int next)
    {
        // A message window shown before takes the activation away.
        QApplication::setActiveWindow(&w);
        w.Saisie[size_t(field)]->setFocus();
        // Selecting all first makes the typed text replace the field's content instead of adding
        // to it.
        w.Saisie[size_t(field)]->selectAll();
        QTest::keyClicks(w.Saisie[size_t(field)], text);
        // Moving the focus runs the field's leave check; processEvents delivers the focus events
        // before the caller asserts.
        w.Saisie[size_t(next)]->setFocus();
        QCoreApplication::processEvents();
    }
};

// Due dates reserved and released without the task file, for the scope of a test.
struct FreeDueDateReservations {
    FreeDueDateReservations()
    {
        // Every due date reservation is granted, so the due date windows open without the task
        // file.
        fotest::grantEveryReservation();
    }
    // Resets the due date services, their reservation hooks with them, when the scope ends.
    ~FreeDueDateReservations() { dueDateServices() = {}; }
};

// The message windows shown in a scope, each as its title, "|" and its text; each is closed
// with its first button.
struct ShownMessages {
    // Filled in the order the message windows appear.
    QStringList shown;
    ShownMessages()
    {
        // Records only frmMessage windows; for any other it returns false and does not answer it.
        fo::forms::ModalAnswers::setHandler([this](QWidget* w) {
            auto* message = qobject_cast<fo::core::frmMessage*>(w);
            if (!message)
                return false;
            shown << message->windowTitle() + QLatin1Char('|') + message->label()->text();
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
    }
    ~ShownMessages() { fo::forms::ModalAnswers::setHandler({}); }
};

} // namespace

// FromQELListe opens the payment window modally and returns only once it closes, so a timer drives
// it: it types code and amount, presses F2, waits for the written row, then leaves the fresh
// payment with Escape.
TEST_F(FrmRglMajTest, PaymentTypedFromTheListValidatedWithF2IsMatchedAndTheListRefreshed)
{
    data.prefs[QStringLiteral("POINT")] = QStringLiteral("A");
    data.prefs[QStringLiteral("VERIFDAT")] = QStringLiteral("N");
    // 60 and 40: the 100 typed settles both exactly.
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("60"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("40"));
    // Provapp 'G' matches the source application letter, so these due dates are ones the payment
    // can match.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G'"));
    ClsReg reg;
    CountingList list;
    int step = 0;
    int ticks = 0;
    QString title;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // The class has no window before it opens one or after it closes; until then each tick
        // does nothing.
        auto* w = dynamic_cast<FrmRglMaj*>(reg.window());
        if (!w || !w->isVisible())
            return;
        // Step 0 runs once: it records the title and types into the fields as the user would.
        if (step == 0) {
            ++step;
            w->activateWindow();
            QApplication::setActiveWindow(w);
            title = w->windowTitle();
            type(*w, Code, QStringLiteral("cli1"), DateR);
            type(*w, Montant, QStringLiteral("100"), DateR);
            QTest::keyClick(w, Qt::Key_F2);
        } else if (step == 1 && (data.count(QStringLiteral("SELECT Count(*) FROM Reglement")) == 1 || ++ticks > 100)) {
            // Validated: the class shows a fresh payment in the same window; leave it.
            if (ticks > 100)
                ADD_FAILURE() << "not written: " << data.messages.join(QLatin1Char('/')).toStdString();
            // Either the row is written or about 100 ticks of 20 ms, two seconds, went by; the
            // window is left in both cases so the call below returns.
            ++step;
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    driver.start();
    // Blocks in the window's modal loop until Escape closes it.
    reg.FromQELListe(&list, QStringLiteral("LRGLC"), 2);
    driver.stop();

    EXPECT_EQ(title, QStringLiteral("Règlement client [Créer]"));
    // Step 2 proves both steps ran.
    EXPECT_EQ(step, 2);
    ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
    // With one row, the count helper returns the single value read, here the payment's number.
    const qint32 num = qint32(data.count(QStringLiteral("SELECT NumRgl FROM Reglement")));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement")), cur("100"));
    // All 100 are matched, 60 on a and 40 on b.
    EXPECT_EQ(data.matched(num), cur("100"));
    EXPECT_EQ(data.settled(a), cur("60"));
    EXPECT_EQ(data.settled(b), cur("40"));
    EXPECT_GE(list.refreshed, 1);
    EXPECT_EQ(reg.window(), nullptr);
    // No transaction was left open by the write or the window.
    EXPECT_EQ(data.transactions->depth(), 0);
}

// A supplier payment of 100 euros shown for creation: its title, the currency mark's place, the F8
// converter and the refusal of cash on a bank journal.
TEST_F(FrmRglMajTest, DisplayConverterAndCashJournalCheck)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("F");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("FOU1"));
    reg.setVMtDev(cur("100"));
    reg.setVCodeDev(QStringLiteral("E"));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    // The title keeps its two spaces.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Paiement  fournisseur [Créer]"));
    // The currency's mark stands clear of the window's edge.
    EXPECT_EQ(w.ImageDevise->text(), QStringLiteral("€"));
    const int markCentre = w.ImageDevise->mapTo(&w, w.ImageDevise->rect().center()).x();
    // At least 24 pixels between the mark's centre and the window's right edge.
    EXPECT_GE(w.width() - markCentre, 24) << w.width() << " " << markCentre;
    EXPECT_FALSE(w.Precsuiv[2]->isVisible());
    // The BQUECV bank is set for customers; this supplier payment starts with no journal.
    EXPECT_EQ(w.Saisie[Journal]->text(), QString()) << "no default journal for suppliers here";
    EXPECT_TRUE(w.Saisie[Devise]->isEnabled());

    // F8: Francs, then the Euro amounts again; the payment's amount is never touched.
    w.Bouton_Click(13);
    // 100 euros at 6.55957 are 655.957 Francs, shown rounded to 655.96; the field is greyed while
    // it shows them.
    EXPECT_EQ(w.Saisie[Montant]->value().toCurrency(), cur("655.96"));
    EXPECT_FALSE(w.Saisie[Montant]->isEnabled());
    // Only the display changed; the payment still holds 100.
    EXPECT_EQ(reg.vMtDev(), cur("100"));
    w.Bouton_Click(13);
    EXPECT_EQ(w.Saisie[Montant]->value().toCurrency(), cur("100"));
    EXPECT_TRUE(w.Saisie[Montant]->isEnabled());
    // The converter is back to state 0 after the second press.
    EXPECT_EQ(w.converterState(), 0);

    // Cash on a bank journal is refused on the journal field; the cash desk passes.
    reg.setVModeP(QStringLiteral("E"));
    reg.setVJournal(QStringLiteral("BQ1"));
    w.AfficheDonnees(PaymentModeCreate);
    // Answers the refusal message with its first button.
    fo::forms::ModalAnswers::pushPosition(1);
    // Button 1 validates; on BQ1 the cash payment is refused, nothing is written and indexBouton
    // stays other than 1.
    w.Bouton_Click(1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_NE(reg.indexBouton(), 1);
    reg.setVJournal(QStringLiteral("CA1"));
    w.AfficheDonnees(PaymentModeCreate);
    // On the cash desk CA1 the same payment is written.
    w.Bouton_Click(1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
    EXPECT_EQ(reg.indexBouton(), 1);
    w.SetCls(nullptr);
}

// The user's history holds the payments written, not those the write refused.
TEST_F(FrmRglMajTest, TheHistoryHoldsOnlyThePaymentsWritten)
{
    // The history table the write appends to, one row per action of the user.
    data.db->Execute(QStringLiteral("CREATE TABLE HUtil (Utilisateur TEXT(50), [Option] TEXT(50), Action TEXT(200), DateAction DATETIME)"));
    // History rows go to the company database under the current user; both are process-wide and
    // reset at the end of the test.
    fo::core::dataAccessSettings().companyDatabase = data.db;
    fo::core::programState().currentUser = QStringLiteral("ANNE");
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("F");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("FOU1"));
    reg.setVMtDev(cur("100"));
    reg.setVCodeDev(QStringLiteral("E"));
    reg.setVModeP(QStringLiteral("E"));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    // Refused by the payment's own check: cash on a bank journal.
    reg.setVJournal(QStringLiteral("BQ1"));
    w.AfficheDonnees(PaymentModeCreate);
    fo::forms::ModalAnswers::pushPosition(1);
    w.Bouton_Click(1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    // The refused write left no history row.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM HUtil")), 0);
    reg.setVJournal(QStringLiteral("CA1"));
    w.AfficheDonnees(PaymentModeCreate);
    w.Bouton_Click(1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
    // One row for the creation; its action text ends with a space.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM HUtil WHERE Utilisateur = 'ANNE' AND Action = 'Création '")), 1);
    w.SetCls(nullptr);
    fo::core::programState().currentUser.clear();
    fo::core::dataAccessSettings().companyDatabase.reset();
}

// A remitted credit note in mode T shown for change: it appears as a cheque, the mode list offers
// no traite, mode and journal are locked, and the mode's text field stays enabled.
TEST_F(FrmRglMajTest, RemittedPaymentIsConsultedAndCreditNoteShownAsCheque)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVMtDev(cur("10"));
    reg.setVModeP(QStringLiteral("T"));
    reg.setVFlAvoir(true);
    reg.setVNumRemise(7);
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    w.AfficheDonnees(PaymentModeChange);
    EXPECT_EQ(w.Saisie[ModeP]->value().toString(), QStringLiteral("C"));
    EXPECT_FALSE(w.Saisie[ModeP]->format().contains(QStringLiteral("Traite")));
    EXPECT_FALSE(w.Saisie[ModeP]->isEnabled());
    EXPECT_FALSE(w.Saisie[Journal]->isEnabled());
    EXPECT_TRUE(w.Texte[ModeP]->isEnabled());
    // The trailing space belongs to the text.
    EXPECT_EQ(w.info20->text(), QStringLiteral("Avoir Remis "));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Règlement client [Modifier]"));
    w.SetCls(nullptr);
}

// INITRGL and SAISLIB set to O, and one open due date of 75.50 on document FA7, for the checks
// each field runs as the focus leaves it.
TEST_F(FrmRglMajTest, FieldChecksOnLeaving)
{
    data.prefs[QStringLiteral("INITRGL")] = QStringLiteral("O");
    data.prefs[QStringLiteral("SAISLIB")] = QStringLiteral("O");
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), fotest::cur("75.50"), QStringLiteral("FA7"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G'"));
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    // The document reference is emptied, so only the amount typed below can set it.
    reg.setVRefDoc(QString());

    // An amount equal to the one open due date of the third party prepares the payment from it.
    type(w, Montant, QStringLiteral("75,50"), DateR);
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("FA7"));
    EXPECT_NE(due, 0);
    EXPECT_EQ(reg.vMtDev(), fotest::cur("75.50"));
    EXPECT_EQ(w.Saisie[Document]->text(), QStringLiteral("FA7"));

    // A missing journal: "Non" puts the previous one back.
    const QString before = reg.vJournal();
    // Answers the question about the unknown journal ZZ9 with "Non".
    fo::forms::ModalAnswers::pushCaption(QStringLiteral("Non"));
    type(w, Journal, QStringLiteral("ZZ9"), DateR);
    EXPECT_EQ(reg.vJournal(), before);
    EXPECT_EQ(w.Saisie[Journal]->text(), before);
    type(w, Journal, QStringLiteral("BQ1"), DateR);
    EXPECT_EQ(reg.vJournal(), QStringLiteral("BQ1"));
    // A known journal shows its name beside the field.
    EXPECT_EQ(w.info10->text(), QStringLiteral("Banque un"));

    // An unknown document is refused and the field gets its value back.
    type(w, Document, QStringLiteral("NOPE"), DateR);
    // The refusal restores both the record and the field.
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("FA7"));
    EXPECT_EQ(w.Saisie[Document]->text(), QStringLiteral("FA7"));

    // The document cleared takes the text it gave along; a text the user typed stays.
    const QString given = w.Saisie[Libelle]->text();
    EXPECT_TRUE(given.startsWith(QStringLiteral("Rglt - "))) << given.toStdString();
    // Clears the document as the user does: focus on it, empty it, leave it, then let the leave
    // check run.
    const auto clearDocument = [&] {
        QApplication::setActiveWindow(&w);
        w.Saisie[Document]->setFocus();
        w.Saisie[Document]->clear();
        w.Saisie[DateR]->setFocus();
        QCoreApplication::processEvents();
    };
    clearDocument();
    EXPECT_EQ(reg.vRefDoc(), QString());
    // Clearing the document takes the text it gave with it.
    EXPECT_EQ(w.Saisie[Libelle]->text(), QString());
    EXPECT_EQ(reg.vLibelle(), QString());
    type(w, Document, QStringLiteral("FA7"), DateR);
    // Choosing the document again gives the same text back.
    EXPECT_EQ(w.Saisie[Libelle]->text(), given);
    type(w, Libelle, QStringLiteral("Acompte chantier"), DateR);
    clearDocument();
    EXPECT_EQ(reg.vRefDoc(), QString());
    // A text the user typed is not the document's and survives the clearing.
    EXPECT_EQ(w.Saisie[Libelle]->text(), QStringLiteral("Acompte chantier"));
    EXPECT_EQ(reg.vLibelle(), QStringLiteral("Acompte chantier"));
    w.SetCls(nullptr);
}

// A document of the master application gives the payment no text: the text the user typed
// before choosing it is theirs and stays when the document is cleared.
TEST_F(FrmRglMajTest, ADocumentThatGaveNoTextLeavesTheTypedTextWhenCleared)
{
    data.prefs[QStringLiteral("SAISLIB")] = QStringLiteral("O");
    // The destructor resets the reader even when an ASSERT returns early from the test.
    struct Forget {
        ~Forget() { dueDateServices().readDocument = nullptr; }
    } forget;
    dueDateServices().readDocument = [](const QString&, const QString&, const QString&, const QString& numGest,
                                         qint32, const QString& refDoc, bool) {
        SourceDocument doc;
        // Found when either the management number or the document reference is BL12; it gives an
        // amount, a code and a reference, but no text.
        doc.found = numGest == QLatin1String("BL12") || refDoc == QLatin1String("BL12");
        doc.amount = cur("40");
        doc.code = QStringLiteral("CLI1");
        doc.reference = QStringLiteral("BL12");
        return doc;
    };
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    // The text is typed before the document is chosen.
    type(w, Libelle, QStringLiteral("Acompte chantier"), DateR);
    type(w, Document, QStringLiteral("BL12"), DateR);
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("BL12"));
    EXPECT_EQ(w.Saisie[Libelle]->text(), QStringLiteral("Acompte chantier"));
    QApplication::setActiveWindow(&w);
    w.Saisie[Document]->setFocus();
    w.Saisie[Document]->clear();
    w.Saisie[DateR]->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(reg.vRefDoc(), QString());
    EXPECT_EQ(w.Saisie[Libelle]->text(), QStringLiteral("Acompte chantier"));
    EXPECT_EQ(reg.vLibelle(), QStringLiteral("Acompte chantier"));
    w.SetCls(nullptr);
}

// Tab walks the fields in their order; a code that prepares the payment lets the user go on to
// the next field; a tab clicked takes the focus to its first field.
TEST_F(FrmRglMajTest, TheFocusFollowsTheFieldsOrderAfterTheCodeAndOnAClickedTab)
{
    // One open due date of 75.50 on FA7, so the code CLI1 typed below prepares the payment from
    // it.
    data.addDueDate(QStringLiteral("CLI1"), fotest::cur("75.50"), QStringLiteral("FA7"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G'"));
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(reg.Init(0, keys));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    QCoreApplication::processEvents();
    // Index of a widget among the entry fields, -1 for any other widget.
    const auto indexOf = [&w](QWidget* widget) {
        for (int i = 0; i < Count; ++i)
            if (w.Saisie[size_t(i)] && w.Saisie[size_t(i)] == widget)
                return i;
        return -1;
    };
    // The creation window starts on the code field.
    ASSERT_EQ(indexOf(QApplication::focusWidget()), int(Code));

    QList<int> chain;
    // Walks the focus chain once round from the code field, stopping on its return or on a null
    // link; only enabled entry fields Tab reaches count.
    for (QWidget* x = w.Saisie[Code]->nextInFocusChain(); x && x != w.Saisie[Code]; x = x->nextInFocusChain())
        if (indexOf(x) >= 0 && x->isEnabled() && (x->focusPolicy() & Qt::TabFocus))
            chain << indexOf(x);
    QList<int> ordered = chain;
    std::sort(ordered.begin(), ordered.end());
    // The Tab order equals the fields' index order.
    EXPECT_EQ(chain, ordered);

    QTest::keyClicks(w.Saisie[Code], QStringLiteral("CLI1"));
    // Tab after the code runs its check, which prepares the payment from FA7; the focus must still
    // move past the code.
    QTest::keyClick(w.Saisie[Code], Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("FA7"));
    EXPECT_GT(indexOf(QApplication::focusWidget()), int(Code));

    // Takes the focus away from the first tab's fields before the click.
    w.Saisie[Libelle]->setFocus();
    QTabBar* tabs = w.Onglet->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCoreApplication::processEvents();
    // The first enabled entry field reachable by Tab, in index order, is where the click must put
    // the focus.
    QWidget* first = nullptr;
    for (fo::forms::StdSais* f : w.Saisie)
        if (!first && f && f->isEnabled() && (f->focusPolicy() & Qt::TabFocus))
            first = f;
    EXPECT_EQ(QApplication::focusWidget(), first);
    w.SetCls(nullptr);
}

// An amount that matches no open due date changes nothing else: mode, journal, code, provFic and
// encashment date stay as set, and the payment is written so.
TEST_F(FrmRglMajTest, AnAmountNoDueDateCarriesKeepsThePaymentAsTypedWithTheModeShown)
{
    data.prefs[QStringLiteral("INITRGL")] = QStringLiteral("O");
    data.prefs[QStringLiteral("VERIFDAT")] = QStringLiteral("N");
    // An open due date of the customer with another amount, of another document kind.
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), fotest::cur("75.50"), QStringLiteral("FA7"));
    // The due date has another amount and provFic 'B'.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'B'"));
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    // The default mode V comes from MODEPC in SetUp.
    ASSERT_EQ(reg.vModeP(), QStringLiteral("V"));
    // A cheque on a second bank, then an amount no due date carries.
    data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('BQ2', 'Banque deux', 0)"));
    QApplication::setActiveWindow(&w);
    w.Saisie[ModeP]->setFocus();
    // setValue with the focus on the field, then the focus moved on, runs the mode's leave check
    // as a choice in its list would.
    w.Saisie[ModeP]->setValue(Variant(QStringLiteral("C")));
    w.Saisie[DateR]->setFocus();
    QCoreApplication::processEvents();
    type(w, Journal, QStringLiteral("BQ2"), DateR);
    ASSERT_EQ(reg.vModeP(), QStringLiteral("C"));
    // Captured once mode and journal are set, to compare after the amount is typed.
    const QString provFic = reg.vProvFic();
    const Variant dateE = reg.vDateE();
    type(w, Montant, QStringLiteral("12,34"), DateR);
    EXPECT_EQ(reg.vMtDev(), fotest::cur("12.34"));
    EXPECT_EQ(reg.vModeP(), QStringLiteral("C"));
    EXPECT_EQ(w.Saisie[ModeP]->value().toString(), QStringLiteral("C"));
    EXPECT_EQ(reg.vJournal(), QStringLiteral("BQ2"));
    EXPECT_EQ(reg.vCode(), QStringLiteral("CLI1"));
    EXPECT_EQ(reg.vProvFic(), provFic);
    EXPECT_EQ(reg.vDateE().toString(), dateE.toString());
    EXPECT_TRUE(reg.vRefDoc().isEmpty());
    // Nor does a document that does not exist.
    fo::forms::ModalAnswers::pushCaption(QStringLiteral("OK"));
    type(w, Document, QStringLiteral("NOPE"), DateR);
    EXPECT_TRUE(reg.vRefDoc().isEmpty());
    EXPECT_EQ(reg.vModeP(), QStringLiteral("C"));
    EXPECT_EQ(reg.vJournal(), QStringLiteral("BQ2"));
    EXPECT_EQ(reg.vDateE().toString(), dateE.toString());
    // Written as shown.
    ASSERT_NE(reg.Maj(), fo::business::MajFailed) << reg.Erreur().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE ModeP = 'C' AND Journal = 'BQ2' "
                                        "AND MontantDev = 12.34")),
        1);
    // A default Currency: nothing settled on the 75.50 due date.
    EXPECT_EQ(data.settled(due), fo::vb::Currency());
    w.SetCls(nullptr);
}

// An encashment date before the payment date is moved up to the payment date when shown, in the
// field and in the record, so the write takes it.
TEST_F(FrmRglMajTest, AModeChosenInItsListSetsItsFieldsAtOnceAndAProposedEncashmentDateIsOneTheWriteTakes)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("T"));
    // Prepared from a due date long past: encashment before the payment date.
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 5, 10)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 1)));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    EXPECT_EQ(w.Saisie[DateE]->value().dateValue().serial(), fo::vb::DateSerial(2026, 5, 10).serial());
    EXPECT_EQ(reg.vDateE().dateValue().serial(), fo::vb::DateSerial(2026, 5, 10).serial());
    // The choice list changes the text without an edit of it.
    const struct {
        const char* mode;
        bool cheque;
        bool onSite;
    } modes[] = { { "T", false, false }, { "C", true, true }, { "V", false, false }, { "C", true, true } };
    // Only mode C enables the cheque number and HsPlace; each setValue changes them at once, with
    // no focus change, and the sequence switches both ways.
    for (const auto& m : modes) {
        w.Saisie[ModeP]->setValue(Variant(QString::fromLatin1(m.mode)));
        EXPECT_EQ(w.Saisie[Cheque]->isEnabled(), m.cheque) << m.mode;
        EXPECT_EQ(w.Saisie[HsPlace]->isEnabled(), m.onSite) << m.mode;
    }
    w.SetCls(nullptr);
}

// With RGLCMPTA O the account's terms in the master's chart give the mode, R30 giving T; without
// terms, with an unknown account or with RGLCMPTA N the mode stays MODEPC's C.
TEST_F(FrmRglMajTest, AnAccountTypedTakesThePaymentModeOfItsTermsInTheMasterApplication)
{
    // The master's chart of third parties with their payment terms.
    data.db->Execute(QStringLiteral("CREATE TABLE PlanTiers (Compte TEXT(9), CodeRgl TEXT(5))"));
    data.db->Execute(QStringLiteral("CREATE TABLE ModeReglementL (Code TEXT(5), ModeP TEXT(1))"));
    data.db->Execute(QStringLiteral("INSERT INTO PlanTiers (Compte, CodeRgl) VALUES ('411000001', 'R30')"));
    data.db->Execute(QStringLiteral("INSERT INTO PlanTiers (Compte, CodeRgl) VALUES ('411000002', '')"));
    data.db->Execute(QStringLiteral("INSERT INTO ModeReglementL (Code, ModeP) VALUES ('R10', 'V')"));
    data.db->Execute(QStringLiteral("INSERT INTO ModeReglementL (Code, ModeP) VALUES ('R30', 'T')"));
    // The master application's code and database are process-wide; the end of the test resets
    // them.
    fo::link::linkedAppState().CodeAppMaitre = QStringLiteral("OSTRAL");
    fo::link::linkedAppState().DbAppE = data.db;
    // C as the default mode tells it apart from the terms' T.
    data.prefs[QStringLiteral("MODEPC")] = QStringLiteral("C");
    const struct {
        const char* rglcmpta;
        const char* account;
        const char* mode;
        bool openDueDate;
    } cases[] = { { "O", "411000001", "T", false }, { "O", "411000002", "C", false }, { "O", "411000999", "C", false },
        { "N", "411000001", "C", false },
        // An open due date of the account (a transfer) prepares the payment; its terms still give the mode.
        { "O", "411000001", "T", true } };
    for (const auto& c : cases) {
        data.prefs[QStringLiteral("RGLCMPTA")] = QString::fromLatin1(c.rglcmpta);
        if (c.openDueDate) {
            // Only the fifth case adds a due date; the UPDATE has no WHERE and gives every due
            // date this account, Provapp 'C' and mode V.
            data.addDueDate(QString(), cur("80"));
            data.db->Execute(QStringLiteral("UPDATE Echeance SET Compte = '411000001', Provapp = 'C', ModeP = 'V'"));
        }
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        keys.provApp = QStringLiteral("C");
        keys.flagInit = fo::business::RecordClass::ModeNew;
        ASSERT_TRUE(reg.Init(0, keys));
        FrmRglMaj w;
        w.SetCls(&reg);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(PaymentModeCreate);
        w.Saisie[Compte]->setFocus();
        // setText, then moving the focus, runs the account's leave check.
        w.Saisie[Compte]->setText(QString::fromLatin1(c.account));
        w.Saisie[DateR]->setFocus();
        QCoreApplication::processEvents();
        // The terms' T holds even when the open due date carries V.
        EXPECT_EQ(reg.vModeP(), QString::fromLatin1(c.mode)) << c.rglcmpta << " " << c.account;
        EXPECT_EQ(w.Saisie[ModeP]->value().toString(), QString::fromLatin1(c.mode)) << c.account;
        w.SetCls(nullptr);
    }
    fo::link::linkedAppState().DbAppE.reset();
    fo::link::linkedAppState().CodeAppMaitre.clear();
}

// Shift+F4 gives the new payment provFic F and drops its text, while it stays in creation mode
// under its title.
TEST_F(FrmRglMajTest, ShiftF4InTheDocumentFieldReadsTheNewPaymentAgainForTheLinkedDocuments)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(reg.Init(0, keys));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    reg.setVLibelle(QStringLiteral("typed before"));
    w.Saisie[Document]->setFocus();
    QTest::keyClick(w.Saisie[Document], Qt::Key_F4, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(reg.vProvFic(), QStringLiteral("F"));
    EXPECT_EQ(reg.vLibelle(), QString());
    EXPECT_EQ(reg.FlagInit(), fo::business::RecordClass::ModeNew);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Règlement client [Créer]"));
    // Closes any other window the key opened, so none outlives the test.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && top->isVisible())
            top->close();
    w.SetCls(nullptr);
}

// Shift+F5 sets provFic A only for a customer of application A; a supplier of A and a customer of
// G keep it empty; the key writes nothing.
TEST_F(FrmRglMajTest, ShiftF5InTheDocumentFieldOffersTheCounterSalesOfAnAfterSalesCustomerOnly)
{
    const struct {
        const char* provApp;
        const char* typeTiers;
        const char* provFic;
    } cases[] = { { "A", "C", "A" }, { "A", "F", "" }, { "G", "C", "" } };
    for (const auto& c : cases) {
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QString::fromLatin1(c.typeTiers);
        keys.provApp = QString::fromLatin1(c.provApp);
        keys.provFic = QString();
        keys.flagInit = fo::business::RecordClass::ModeNew;
        ASSERT_TRUE(reg.Init(0, keys));
        FrmRglMaj w;
        w.SetCls(&reg);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(PaymentModeCreate);
        w.Saisie[Document]->setFocus();
        QTest::keyClick(w.Saisie[Document], Qt::Key_F5, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(reg.vProvFic(), QString::fromLatin1(c.provFic)) << c.provApp << c.typeTiers;
        // Nothing is written by the key.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &w && top->isVisible())
                top->close();
        w.SetCls(nullptr);
    }
}

// Two runs settle marked due dates from their list, a alone then b and c; each makes one payment,
// and an earlier payment of 40 on a keeps its amount and its one link.
TEST_F(FrmRglMajTest, SettlingMarkedDueDatesFromTheirListMakesANewPaymentAndKeepsTheEarlierOne)
{
    data.prefs[QStringLiteral("VERIFDAT")] = QStringLiteral("N");
    data.prefs[QStringLiteral("POINT")] = QStringLiteral("A");
    // Three due dates on FA1: 60, 40 and 25, 125 in all.
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("60"), QStringLiteral("FA1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("40"), QStringLiteral("FA1"));
    const qint32 c = data.addDueDate(QStringLiteral("CLI1"), cur("25"), QStringLiteral("FA1"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = 'FA1'"));
    // The document's first payment: 40 on the first due date.
    ClsReg earlier;
    PaymentKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA1");
    // POINT is emptied for the earlier payment's write and set back to A before the marked
    // settlements.
    data.prefs[QStringLiteral("POINT")] = QString();
    ASSERT_TRUE(earlier.Init(0, keys));
    earlier.setVCode(QStringLiteral("CLI1"));
    earlier.setVRefDoc(QStringLiteral("FA1"));
    earlier.setVModeP(QStringLiteral("C"));
    earlier.setVCheque(QStringLiteral("1111111"));
    earlier.setVMtDev(cur("40"));
    ASSERT_EQ(earlier.Maj(), fo::business::MajWritten) << earlier.Erreur().toStdString();
    // Links the earlier payment to a for 40, leaving 20 of a open.
    ASSERT_TRUE(earlier.MajLien(a, cur("40"), cur("40")));
    data.prefs[QStringLiteral("POINT")] = QStringLiteral("A");

    for (const std::vector<qint32>& marked : { std::vector<qint32> { a }, std::vector<qint32> { b, c } }) {
        SCOPED_TRACE(marked.size() == 1 ? "one due date" : "two due dates");
        const long before = data.count(QStringLiteral("SELECT Count(*) FROM Reglement"));
        ClsEch ech;
        fotest::MarkedRows list;
        list.ids = marked;
        bool validated = false;
        int ticks = 0;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // The due date class has no payment, or the payment no window, until the list call
            // opens it.
            ClsReg* reg = ech.payment();
            auto* w = reg ? dynamic_cast<FrmRglMaj*>(reg->window()) : nullptr;
            if (!w || !w->isVisible())
                return;
            // F2 is pressed on the first tick only; later ticks wait for the window to close.
            if (validated) {
                // Still open long after F2: the validation was refused; leave.
                if (++ticks == 100) {
                    ADD_FAILURE() << "still open: " << data.messages.join(QLatin1Char('/')).toStdString();
                    QTest::keyClick(w, Qt::Key_Escape);
                }
                return;
            }
            validated = true;
            QApplication::setActiveWindow(w);
            QTest::keyClick(w, Qt::Key_F2);
        });
        driver.start();
        // Blocks until the payment window the call opens is closed.
        ech.FromQELListe(&list, QStringLiteral("LECHC"), 8);
        driver.stop();
        EXPECT_TRUE(validated);
        // The validation raised no message.
        EXPECT_EQ(data.messages, QStringList());
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), before + 1);
    }
    // The earlier payment is as it was; the new ones settled exactly what was marked.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE Cheque = '1111111'")), cur("40"));
    EXPECT_EQ(data.matched(earlier.vNumRgl()), cur("40"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(earlier.vNumRgl())), 1);
    // 60 on a: 40 from the earlier payment and 20 from the first run.
    EXPECT_EQ(data.settled(a), cur("60"));
    EXPECT_EQ(data.settled(b), cur("40"));
    EXPECT_EQ(data.settled(c), cur("25"));
    // 125 = 40 earlier + 20 + 40 + 25.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(MontantDev) FROM Reglement")), cur("125"));
    // The fixture's consistency check against a total of 125 reports nothing.
    EXPECT_EQ(data.invariants(cur("125")), QString());
}

// F8 in the amount or the interest field shows the due date's figures in Francs: what the field
// holds goes to the due date first, and the field the focus leaves as it is greyed holds a figure
// shown, never the due date's amount.
TEST_F(FrmRglMajTest, TheDueDateConverterPressedInAnAmountFieldChangesNoAmount)
{
    FreeDueDateReservations reservations;
    struct Case {
        int field;
        const char* typed; // nothing: F8 on the amount as shown
        const char* amount;
        const char* interest;
    };
    // F8 without typing, and after typing 120 in the amount or 12 in the interest: a typed figure
    // must reach the due date before the Francs are shown.
    for (const Case& c : { Case { ech::Montant, nullptr, "100", "10" }, Case { ech::Interets, nullptr, "100", "10" },
             Case { ech::Montant, "120", "120", "10" }, Case { ech::Interets, "12", "100", "12" } }) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.field).arg(QLatin1String(c.typed)).toStdString());
        const qint32 number = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
        // Interest 10 and the document fields the due date window reads; Numero takes the due
        // date's own number.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = 10, Provapp = 'G', NumGest = 'F1', "
                                        "provFic = 'F', Numero = %1 WHERE NumEch = %1")
                             .arg(number));
        ClsEch due;
        ASSERT_TRUE(due.Init(number));
        FrmEchMaj w;
        w.SetCls(&due);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(0);
        fo::forms::StdSais* field = w.Saisie[size_t(c.field)];
        field->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
        if (c.typed) {
            field->selectAll();
            QTest::keyClicks(field, QLatin1String(c.typed));
        }
        QTest::keyClick(field, Qt::Key_F8);
        QCoreApplication::processEvents();
        // The field now shows Francs, not the euro amount.
        EXPECT_NE(w.Saisie[ech::Montant]->value().toCurrency(), cur(c.amount)) << "the Francs are shown";
        EXPECT_EQ(due.vMtDev(), cur(c.amount));
        EXPECT_EQ(due.vMtIDev(), cur(c.interest));
        // Button 1 validates; the database must hold the euro figures, not those shown.
        w.Bouton_Click(1);
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(number)),
            cur(c.amount));
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantInteret FROM Echeance WHERE NumEch = %1").arg(number)),
            cur(c.interest));
        w.SetCls(nullptr);
    }
}

// With "RECAL", a change of currency converts the amount the payment holds, the one typed since
// it was shown included, from the currency it was typed in.
TEST_F(FrmRglMajTest, AChangeOfCurrencyConvertsTheAmountTyped)
{
    data.prefs[QStringLiteral("RECAL")] = QStringLiteral("O");
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVCodeDev(QStringLiteral("E"));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeCreate);
    // Picks a currency in its field, then leaves it to run the change.
    const auto currency = [&](const char* code) {
        QApplication::setActiveWindow(&w);
        w.Saisie[Devise]->setFocus();
        w.Saisie[Devise]->setValue(Variant(QLatin1String(code)));
        w.Saisie[DateR]->setFocus();
        QCoreApplication::processEvents();
    };
    type(w, Montant, QStringLiteral("100"), DateR);
    ASSERT_EQ(reg.vMtDev(), cur("100"));
    currency("F");
    EXPECT_EQ(reg.vCodeDev(), QStringLiteral("F"));
    // 100 euros at 6.55957 are 655.957 Francs, rounded to 655.96.
    EXPECT_EQ(reg.vMtDev(), cur("655.96"));
    EXPECT_EQ(w.Saisie[Montant]->value().toCurrency(), cur("655.96"));
    // Typed again in Francs, then back to Euros: the Francs typed are converted.
    type(w, Montant, QStringLiteral("1000"), DateR);
    currency("E");
    EXPECT_EQ(reg.vCodeDev(), QStringLiteral("E"));
    // 1000 Francs over 6.55957 are 152.449 euros, rounded to 152.45: the Francs typed are
    // converted, not the earlier 655.96.
    EXPECT_EQ(reg.vMtDev(), cur("152.45"));
    w.SetCls(nullptr);
}

// The due date's currency chosen in its Franc/Euro field is the currency's code, never the
// caption the field shows ("Franc" is no currency: the euro rules refused it).
TEST_F(FrmRglMajTest, TheDueDateTakesTheCodeOfTheCurrencyChosen)
{
    FreeDueDateReservations reservations;
    // The euro rules run for real, so a caption passed as a code would be refused with a message.
    receivablesServices().checkEuroLaw = [](const QString& code, const Variant& date) {
        return fo::business::CheckEuroLaw(code, date);
    };
    ClsEch due;
    DueDateKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(due.Init(0, keys));
    FrmEchMaj w;
    w.SetCls(&due);
    w.show();
    QApplication::setActiveWindow(&w);
    // Mode 1 shows a new due date; its currency starts at E.
    w.AfficheDonnees(1);
    EXPECT_EQ(w.Saisie[ech::Devise]->value().toString(), QStringLiteral("E"));
    // A document the linked application does not hold, associated all the same: the origin opens.
    fo::forms::ModalAnswers::pushCaption(QStringLiteral("Oui"));
    w.Saisie[ech::Document]->setFocus();
    QTest::keyClicks(w.Saisie[ech::Document], QStringLiteral("X9"));
    w.Saisie[ech::DateE]->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.Saisie[ech::Devise]->isEnabled());
    QApplication::setActiveWindow(&w);
    w.Saisie[ech::DateE]->setFocus();
    QTest::keyClicks(w.Saisie[ech::DateE], QStringLiteral("10/02/01"));
    // Each code in turn: record and field both hold the code.
    for (const char* code : { "F", "E" }) {
        SCOPED_TRACE(code);
        QApplication::setActiveWindow(&w);
        w.Saisie[ech::Devise]->setFocus();
        w.Saisie[ech::Devise]->setValue(Variant(QLatin1String(code)));
        w.Saisie[ech::MontantDoc]->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(due.vCodeDev(), QLatin1String(code));
        EXPECT_EQ(w.Saisie[ech::Devise]->value().toString(), QLatin1String(code));
    }
    // The euro rules refused neither code.
    EXPECT_EQ(data.messages, QStringList());
    w.SetCls(nullptr);
}

// A figure the due date's field refuses (a third decimal, a day that does not exist) puts the
// field's value back with the entry error: the due date never takes 0 or no date for it.
TEST_F(FrmRglMajTest, AnEntryTheDueDateFieldRefusesLeavesTheDueDateAsItWas)
{
    FreeDueDateReservations reservations;
    struct Case {
        int field;
        const char* typed;
    };
    // A third decimal on interest or amount, and 31 February, are refused.
    for (const Case& c : { Case { ech::Interets, "12,345" }, Case { ech::Montant, "100,005" }, Case { ech::DateE, "31/02/27" } }) {
        SCOPED_TRACE(c.typed);
        const qint32 number = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = 10, Provapp = 'G', NumGest = 'F1', "
                                        "provFic = 'F', Numero = %1 WHERE NumEch = %1")
                             .arg(number));
        ClsEch due;
        ASSERT_TRUE(due.Init(number));
        const Variant dateE = due.vDateE();
        FrmEchMaj w;
        w.SetCls(&due);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(0);
        fo::forms::StdSais* field = w.Saisie[size_t(c.field)];
        // The text shown before typing, which the refusal must restore.
        const QString shown = field->text();
        // The focus goes to the label field first, so focusing the tested field is a real entry
        // into it.
        w.Saisie[ech::Libelle]->setFocus();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QLatin1String(c.typed));
        w.Saisie[ech::Libelle]->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), shown);
        EXPECT_EQ(due.vMtDev(), cur("100"));
        EXPECT_EQ(due.vMtIDev(), cur("10"));
        // The encashment date is still a date, on the same day.
        EXPECT_TRUE(due.vDateE().isDate() && due.vDateE().dateValue().serial() == dateE.dateValue().serial());
        // Validated after the refusal, the database keeps 100 and 10.
        w.Bouton_Click(1);
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantInteret FROM Echeance WHERE NumEch = %1").arg(number)), cur("10"));
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(number)), cur("100"));
        w.SetCls(nullptr);
    }
}

// Without a list, the next button shows the third party's next due date.
TEST_F(FrmRglMajTest, TheDueDateWindowsNextButtonMovesWithoutAList)
{
    FreeDueDateReservations reservations;
    const qint32 first = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"));
    const qint32 second = data.addDueDate(QStringLiteral("CLI1"), cur("40"), QStringLiteral("F2"));
    // Both due dates share Numero 1 and take their document reference as management number.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = Refdoc, Numero = 1"));
    ClsEch due;
    ASSERT_TRUE(due.Init(first));
    FrmEchMaj w;
    w.SetCls(&due);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(0);
    // The next button moves to the second due date and shows its document F2.
    w.PRECSUIV_CLICK(1);
    EXPECT_EQ(w.NumEchEnCours(), second);
    EXPECT_EQ(due.vNumEch(), second);
    EXPECT_EQ(w.Saisie[ech::Document]->text(), QStringLiteral("F2"));
    w.SetCls(nullptr);
}

// A code the linked application does not hold: the applications that keep third parties say so,
// the cash desk ("S") says nothing; the code is taken back in every case.
TEST_F(FrmRglMajTest, AnUnknownCodeIsToldOnlyForTheApplicationsThatKeepThirdParties)
{
    // No third party is ever found.
    paymentEntryServices().findThirdParty = [](const QString&, const QString&, const QString&, const QString&,
                                                ThirdPartyFound&) { return false; };
    struct Forget {
        ~Forget() { paymentEntryServices() = {}; }
    } forget;
    struct Case {
        const char* letter;
        const char* typeTiers;
        QStringList messages;
    };
    // Application S shows nothing; G names an unknown customer and R an unknown supplier.
    const Case cases[] = {
        { "S", "C", {} },
        { "G", "C", { QStringLiteral("Erreur de saisie|Le client saisi n'existe pas.") } },
        { "R", "F", { QStringLiteral("Erreur de saisie|Le fournisseur saisi n'existe pas.") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        const QString letter = QLatin1String(c.letter);
        // The letter the payment takes as its source application.
        receivablesServices().sourceAppLetter = [letter] { return letter; };
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QLatin1String(c.typeTiers);
        ASSERT_TRUE(reg.Init(0, keys));
        ASSERT_EQ(reg.vProvApp(), letter);
        FrmRglMaj w;
        w.SetCls(&reg);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(PaymentModeCreate);
        ASSERT_TRUE(w.Saisie[Code]->isEnabled());
        // Created after the window is shown, so only the messages raised by the code typed are
        // recorded.
        ShownMessages messages;
        type(w, Code, QStringLiteral("INCONNU"), DateR);
        EXPECT_EQ(messages.shown, c.messages);
        // The unknown code is cleared from record and field in every case.
        EXPECT_EQ(reg.vCode(), QString());
        EXPECT_EQ(w.Saisie[Code]->text(), QString());
        w.SetCls(nullptr);
    }
}

// A new due date tabbed through meets no message on its empty dates: the due date itself names
// a missing due date when validated, and the document date may stay blank.
TEST_F(FrmRglMajTest, TheDueDateDatesMayBeLeftEmpty)
{
    FreeDueDateReservations reservations;
    ClsEch due;
    DueDateKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(due.Init(0, keys));
    // A new due date starts without an encashment date.
    ASSERT_TRUE(due.vDateE().isNull() || due.vDateE().isEmpty());
    FrmEchMaj w;
    w.SetCls(&due);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(1);
    // A document the linked application does not hold, associated all the same: its date opens.
    fo::forms::ModalAnswers::pushCaption(QStringLiteral("Oui"));
    w.Saisie[ech::Document]->setFocus();
    QTest::keyClicks(w.Saisie[ech::Document], QStringLiteral("X9"));
    w.Saisie[ech::DateE]->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.Saisie[ech::DateP]->isEnabled());
    ShownMessages messages;
    for (int field : { ech::DateE, ech::DateP }) {
        SCOPED_TRACE(field);
        QApplication::setActiveWindow(&w);
        w.Saisie[size_t(field)]->setFocus();
        w.Saisie[size_t(field)]->selectAll();
        // Delete on the selected text empties the field.
        QTest::keyClick(w.Saisie[size_t(field)], Qt::Key_Delete);
        w.Saisie[ech::Libelle]->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.Saisie[size_t(field)]->text(), QString());
    }
    // No message window was shown for the empty dates.
    EXPECT_EQ(messages.shown, QStringList()) << messages.shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(due.vDateP().isNull() || due.vDateP().isEmpty());
    // Validated without a due date: the due date's own check says what is missing.
    QApplication::setActiveWindow(&w);
    w.Saisie[ech::Montant]->setFocus();
    w.Saisie[ech::Montant]->selectAll();
    QTest::keyClicks(w.Saisie[ech::Montant], QStringLiteral("100"));
    w.Saisie[ech::Libelle]->setFocus();
    // Cleared so the single message expected is the one the validation raised.
    data.messages.clear();
    w.Bouton_Click(1);
    EXPECT_EQ(messages.shown, QStringList()) << messages.shown.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_TRUE(data.messages[0].contains(QStringLiteral("la date de l'échéance"))) << data.messages[0].toStdString();
    // Nothing is written.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 0);
    w.SetCls(nullptr);
}

// The due date's figures shown in the other currency by F8 give way to its own when its currency
// changes: the amount shown is then the one written, and the amount field takes what is typed.
TEST_F(FrmRglMajTest, AChangeOfCurrencyShowsTheDueDateOwnAmountsAgain)
{
    FreeDueDateReservations reservations;
    ClsEch due;
    DueDateKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.flagInit = fo::business::RecordClass::ModeNew;
    ASSERT_TRUE(due.Init(0, keys));
    // A new due date of 100 euros.
    due.setVMtDev(cur("100"));
    FrmEchMaj w;
    w.SetCls(&due);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(1);
    fo::forms::ModalAnswers::pushCaption(QStringLiteral("Oui"));
    w.Saisie[ech::Document]->setFocus();
    QTest::keyClicks(w.Saisie[ech::Document], QStringLiteral("X9"));
    w.Saisie[ech::Libelle]->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.Saisie[ech::Devise]->isEnabled());
    // Button 13 is F8: the 100 euros shown as 655.96 Francs.
    w.Bouton_Click(13);
    ASSERT_EQ(w.Saisie[ech::Montant]->value().toCurrency(), cur("655.96"));
    QApplication::setActiveWindow(&w);
    w.Saisie[ech::Devise]->setFocus();
    w.Saisie[ech::Devise]->setValue(Variant(QStringLiteral("F")));
    w.Saisie[ech::MontantDoc]->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(due.vCodeDev(), QStringLiteral("F"));
    // The field shows the due date's own 100, now in Francs, not 655.96.
    EXPECT_EQ(w.Saisie[ech::Montant]->value().toCurrency(), cur("100"));
    ASSERT_TRUE(w.Saisie[ech::Montant]->isEnabled());
    QApplication::setActiveWindow(&w);
    w.Saisie[ech::Montant]->setFocus();
    w.Saisie[ech::Montant]->selectAll();
    QTest::keyClicks(w.Saisie[ech::Montant], QStringLiteral("200"));
    w.Saisie[ech::Libelle]->setFocus();
    QCoreApplication::processEvents();
    // The enabled field feeds the due date.
    EXPECT_EQ(due.vMtDev(), cur("200"));
    w.SetCls(nullptr);
}

// A change of currency while F8 shows the amount in the other one: the field shows the payment's
// own amount again, the one written, and takes what is typed, with and without "RECAL".
TEST_F(FrmRglMajTest, AChangeOfCurrencyAfterF8ShowsTheAmountWritten)
{
    // Without RECAL the 100 stays as written, with RECAL O it becomes 655.96; either way the field
    // shows the written value.
    for (const char* recal : { "N", "O" }) {
        SCOPED_TRACE(recal);
        data.prefs[QStringLiteral("RECAL")] = QLatin1String(recal);
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        keys.flagInit = fo::business::RecordClass::ModeNew;
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVCodeDev(QStringLiteral("E"));
        FrmRglMaj w;
        w.SetCls(&reg);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(PaymentModeCreate);
        type(w, Montant, QStringLiteral("100"), DateR);
        w.Bouton_Click(13);
        ASSERT_EQ(w.Saisie[Montant]->value().toCurrency(), cur("655.96"));
        QApplication::setActiveWindow(&w);
        w.Saisie[Devise]->setFocus();
        w.Saisie[Devise]->setValue(Variant(QStringLiteral("F")));
        w.Saisie[DateR]->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(reg.vCodeDev(), QStringLiteral("F"));
        // What the field shows equals what the payment holds.
        EXPECT_EQ(w.Saisie[Montant]->value().toCurrency(), reg.vMtDev());
        EXPECT_EQ(reg.vMtDev(), cur(recal[0] == 'O' ? "655.96" : "100"));
        ASSERT_TRUE(w.Saisie[Montant]->isEnabled());
        type(w, Montant, QStringLiteral("700"), DateR);
        // The field takes the typed 700 in both cases.
        EXPECT_EQ(reg.vMtDev(), cur("700"));
        w.SetCls(nullptr);
    }
}

// Validated in the entry window, a payment on a journal of no list (typed by another station
// before the journal went) meets the record's check: the reason is shown, nothing is written.
TEST_F(FrmRglMajTest, APaymentOnAJournalOfNoListIsRefusedWithItsReason)
{
    // Empties the journal hook, so the write relies on the record's own journal check.
    fo::business::recordServices().checkJournal = {};
    ClsReg first;
    // A payment of 80, written.
    fotest::preparePayment(first, cur("80"));
    ASSERT_EQ(first.Maj(), fo::business::MajWritten) << first.Erreur().toStdString();
    const qint32 n = first.vNumRgl();
    // Moves the payment onto a journal no list holds, straight in the database.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET Journal = 'ZZJ' WHERE NumRgl = %1").arg(n));
    ClsReg reg;
    ASSERT_TRUE(reg.Init(n));
    FrmRglMaj w;
    w.SetCls(&reg);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(PaymentModeChange);
    type(w, Montant, QStringLiteral("90"), DateR);
    data.messages.clear();
    w.Bouton_Click(1);
    EXPECT_TRUE(data.messages.contains(QStringLiteral("!#La banque (la caisse) 'ZZJ' n'existe pas.|Mise à jour")))
        << data.messages.join(QLatin1Char('/')).toStdString();
    // The stored amount is still 80, not the 90 typed.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(n)), cur("80"));
    w.close();
}
