// The input box, the comment editor, the choice list and the control helpers, answered by the hook.
#include "core/state/AppState.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/WindowManager.h"
#include "core/ui/WindowServices.h"
#include "core/ui/frmInput.h"
#include "core/ui/frmListe.h"
#include "core/ui/frmMemo.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace fo::core;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Sends one key press synchronously, without text or release.
void typeKey(QWidget* w, Qt::Key k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class SmallWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window manager is a singleton, so it is reset on both sides of each test.
        WindowManager::instance().reset();
        // An earlier test may leave its owner window behind, deleted.
        messageEnvironment().owner = nullptr;
    }
    void TearDown() override { WindowManager::instance().reset(); }
    // Answers the next window with a function, after activating it as a person's click would.
    static void then(std::function<void(QWidget*)> act)
    {
        // Activation first, so key presses reach the window as they would after a click.
        ModalAnswers::push(ModalAnswer::action([act](QWidget* w) {
            w->activateWindow();
            QApplication::setActiveWindow(w);
            act(w);
        }));
    }
    fo::forms::ScopedModalAnswers answers { true };
};

TEST_F(SmallWindowsTest, SaisieRefusesBlankWhenRequiredThenValidates)
{
    frmInput input;
    QStringList messages;
    // Three answers in order: a blank entry with Valider, then the "required" message pressed by
    // position, then a name validated with F2.
    then([&](QWidget*) {
        input.txt->setText("   ");
        input.btnValider->click();
    });
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        messages << w->windowTitle() + "|" + qobject_cast<frmMessage*>(w)->label()->text();
        ModalAnswer::position(1).apply(w);
    }));
    then([&](QWidget*) {
        input.txt->setText("Dupont");
        typeKey(&input, Qt::Key_F2);
    });
    // The last argument false makes the entry required. The label gets " :" appended when it lacks
    // one, and the tag holds "True" when the entry is validated.
    input.Saisie("Nom", "", "Tiers", false);
    EXPECT_EQ(messages, QStringList { "Tiers|La saisie est obligatoire." });
    EXPECT_EQ(input.lbl->text(), "Nom :");
    EXPECT_EQ(input.tag(), "True");
    EXPECT_EQ(input.text(), "Dupont");

    // Escape cancels, so the tag is "False".
    then([&](QWidget*) { typeKey(&input, Qt::Key_Escape); });
    input.Saisie("Code :", "X", "Tiers");
    EXPECT_EQ(input.lbl->text(), "Code :");
    EXPECT_EQ(input.tag(), "False");
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(SmallWindowsTest, EditMemoTextGivesTheEditOnlyWhenValidated)
{
    then([](QWidget* w) {
        auto* memo = qobject_cast<frmMemo*>(w);
        EXPECT_EQ(memo->windowTitle(), "Note");
        memo->txtMemo->setPlainText("nouveau");
        memo->btnValider->click();
    });
    EXPECT_EQ(EditMemoText("ancien", "Note"), "nouveau");
    then([](QWidget* w) {
        auto* memo = qobject_cast<frmMemo*>(w);
        EXPECT_EQ(memo->windowTitle(), "Commentaires");
        memo->txtMemo->setPlainText("perdu");
        memo->btnAnnuler->click();
    });
    // A blank title falls back to "Commentaires", and cancelling returns the original text
    // unchanged.
    EXPECT_EQ(EditMemoText("ancien", " "), "ancien");
}

TEST_F(SmallWindowsTest, GetChoixEmptyListThenChosenLine)
{
    frmListe list;
    QString chosen = "rien";
    // An empty list returns false without showing the window, so no queued answer is consumed.
    EXPECT_FALSE(list.GetChoix("Banques", chosen));
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(ModalAnswers::pending(), 0);

    list.AddListe("BNP");
    list.AddListe("CIC");
    // An out-of-range index set before showing does not stop the choice made in the window.
    list.SetListIndex(7);
    then([&](QWidget*) {
        list.SetListIndex(1);
        list.btnValider->click();
    });
    EXPECT_TRUE(list.GetChoix("Banques", chosen));
    EXPECT_EQ(chosen, "CIC");
    then([&](QWidget*) { list.btnQuitter->click(); });
    // Quitting returns false and leaves the previous choice in place.
    EXPECT_FALSE(list.GetChoix("Banques", chosen));
    EXPECT_EQ(chosen, "CIC");
}

TEST(ControlHelpers, ValidateInputTexts)
{
    fo::forms::StdSais number;
    number.setTypeChamp(1);
    // Type 1 is a number; "5.2;>0" limits it to 0 up to 99 999,99.
    number.setFormat("5.2;>0");
    EXPECT_EQ(ValidateInput(&number), "!#Vous devez saisir une valeur@comprise entre 0,00 et 99 999,99");
    fo::forms::StdSais date;
    date.setTypeChamp(2);
    EXPECT_EQ(ValidateInput(&date), "!#La date saisie est invalide !");
    fo::forms::StdSais account;
    account.setTypeChamp(4);
    // Type 4 is an account; the roots in the format appear in the message, and "RF" does not.
    account.setFormat("401;411;RF");
    EXPECT_EQ(ValidateInput(&account),
              "!#Le compte saisi est invalide.@@Un compte doit être constitué de 2 chiffres@suivis de 7 caractères "
              "alphanumériques.@@Le compte attendu ici doit être de@racine 401 ou 411.");
    fo::forms::StdSais text;
    // A plain text field and a null pointer both give an empty string, meaning valid.
    EXPECT_EQ(ValidateInput(&text), "");
    EXPECT_EQ(ValidateInput(nullptr), "");
    // A field set up by its entry format string is judged by it, as InputError does.
    fo::forms::StdSais byParam;
    byParam.setParam("N3.2");
    // Without a bound, N3.2 allows negative values down to -999,99.
    EXPECT_EQ(ValidateInput(&byParam), "!#Vous devez saisir une valeur@comprise entre -999,99 et 999,99");
}

TEST(ControlHelpers, ClearAndEnableFollowingControls)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* source = new fo::forms::StdSais(&w);
    auto* amount = new fo::forms::StdSais(&w);
    amount->setTypeChamp(1);
    // Never added to the layout, but a child of w, and still cleared.
    auto* byParam = new fo::forms::StdSais(&w);
    byParam->setParam("N13.2");
    auto* box = new fo::forms::StdCoche(&w);
    auto* plain = new QLineEdit(&w);
    for (QWidget* c : { static_cast<QWidget*>(source), static_cast<QWidget*>(amount), static_cast<QWidget*>(box),
                        static_cast<QWidget*>(plain) })
        layout->addWidget(c);
    source->setText("A");
    amount->setText("12");
    box->setValue(1);
    plain->setText("x");
    ClearFormInputs(&w);
    EXPECT_EQ(source->text(), "");
    // Numeric fields are cleared to "0" rather than to empty.
    EXPECT_EQ(amount->text(), "0");
    EXPECT_EQ(byParam->text(), "0");
    EXPECT_EQ(box->value(), 0);
    EXPECT_EQ(plain->text(), "");

    // While source is empty, amount and every control after it are disabled; source itself stays
    // enabled.
    EnableFollowingControls(&w, source, amount);
    EXPECT_TRUE(source->isEnabled());
    EXPECT_FALSE(amount->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(plain->isEnabled());
    source->setText("B");
    EnableFollowingControls(&w, source, amount);
    EXPECT_TRUE(amount->isEnabled());
    EXPECT_TRUE(plain->isEnabled());
}

// A name longer than its list: its row keeps to the list's width (the style then ends it with
// "…"), whatever width the list takes, and nothing scrolls sideways.
TEST(ControlHelpers, AListsRowsKeepToItsWidth)
{
    QListWidget list;
    // Set before the items are added, and it still holds at both widths tried below.
    FitItemsToWidth(&list);
    list.addItem(QStringLiteral("Balance âgée des clients au dernier jour du mois, tous les tiers, hors acomptes"));
    list.addItem(QStringLiteral("Court"));
    list.show();
    for (int width : { 140, 220 }) {
        SCOPED_TRACE(width);
        list.resize(width, 120);
        QApplication::processEvents();
        list.doItemsLayout();
        const int room = list.viewport()->width();
        EXPECT_LE(list.visualItemRect(list.item(0)).right(), room);
        EXPECT_LE(list.visualItemRect(list.item(1)).right(), room);
        EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(list.textElideMode(), Qt::ElideRight);
    }
}

TEST(ControlHelpers, CancelRequestedByAPendingClickOrKey)
{
    QWidget w;
    auto* button = new fo::forms::StdBout("&Interrompre;Ech", &w);
    w.show();
    // The answer comes from events still waiting in the queue. An 'A' does not count; an Escape or
    // a release on the given button does. The final false shows that the earlier Escape and
    // release no longer count.
    EXPECT_FALSE(IsCancelRequested(Qt::Key_Escape, button));
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    EXPECT_FALSE(IsCancelRequested(Qt::Key_Escape, button));
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(IsCancelRequested(Qt::Key_Escape, button));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    EXPECT_TRUE(IsCancelRequested(Qt::Key_Escape, button));
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    EXPECT_FALSE(IsCancelRequested(Qt::Key_Escape, button));
}

TEST(ControlHelpers, StatusMessageOnTheMainWindowBarUnlessAutomation)
{
    struct Main : MainWindowServices {
        QWidget* mainWindow() const override { return nullptr; }
        QLabel* messageBar() const override { return bar; }
        QLabel* bar = nullptr;
    } services;
    QLabel bar;
    QFont bold = bar.font();
    bold.setBold(true);
    bar.setFont(bold);
    services.bar = &bar;
    WindowManager::instance().setMainWindow(&services);
    // The text goes to the main window's bar, and the bar's bold is removed.
    ShowStatusMessage("Aide ...");
    EXPECT_EQ(bar.text(), "Aide ...");
    EXPECT_FALSE(bar.font().bold());
    appState().automationServer = true;
    // Under automation the bar is left unchanged.
    ShowStatusMessage("");
    EXPECT_EQ(bar.text(), "Aide ...");
    appState().automationServer = false;
    ShowStatusMessage("");
    EXPECT_EQ(bar.text(), "");
    WindowManager::instance().reset();
}

} // namespace
