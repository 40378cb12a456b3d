// The message dialog driven as a person would: keys, access letters, the key guard, nesting.
#include "core/ui/ShowMessage.h"

#include "core/state/AppState.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fo::core;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// The message environment's clock, beep, help and system-message hooks are replaced by lambdas.
// Time then moves only when a test advances now, and beeps, help topics and plain messages are
// counted.
class ShowMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageEnvironment& env = messageEnvironment();
        env.clockMs = [this] { return now; };
        env.beep = [this] { ++beeps; };
        env.showHelp = [this](QWidget*, int topic) { helpTopics << topic; };
        env.systemMessage = [this](const QString& t) { systemMessages << t; };
    }
    void TearDown() override
    {
        // The environment and the automation flag are shared by every test, so both are reset.
        messageEnvironment().reset();
        appState().automationServer = false;
    }

    // Answers the next window by keys typed after the key guard has passed.
    void answerWithKeys(std::function<void(frmMessage*)> keys, qint64 after = 500)
    {
        ModalAnswers::push(ModalAnswer::action([this, keys, after](QWidget* w) {
            // Kept so a test can inspect the window after ShowMessage has returned.
            seen = qobject_cast<frmMessage*>(w);
            now += after;
            keys(seen);
        }));
    }

    fo::forms::ScopedModalAnswers answers { true };
    qint64 now = 1000;
    int beeps = 0;
    QList<int> helpTopics;
    QStringList systemMessages;
    frmMessage* seen = nullptr;
};

void key(QWidget* w, Qt::Key k, const QString& text = {})
{
    // One press, sent synchronously straight to the widget, with no release; text is only needed
    // where a letter matters.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

// In the button list, ';' separates buttons, '&' marks the access letter, '+' the button Enter
// presses and '-' the button Escape presses. The answer is the button's 1-based position, so
// "+-&Non" makes the second button answer both Enter and Escape.
TEST_F(ShowMessageTest, EnterAnswersFocusedEscapeAnswersEscButton)
{
    answerWithKeys([](frmMessage* w) { key(w->focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(ShowMessage("?#Attendre ?", "Titre", "+&Attendre;-&Interrompre"), 1);
    answerWithKeys([](frmMessage* w) { key(w, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessage("?#Attendre ?", "Titre", "+&Attendre;-&Interrompre"), 2);
    answerWithKeys([](frmMessage* w) { key(w, Qt::Key_Return); });
    EXPECT_EQ(ShowMessage("?#Supprimer ?", "", "&Oui;+-&Non"), 2);
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(ShowMessageTest, TitleBarCloseAnswersAsEscape)
{
    // Closing from the title bar answers as the Escape button would.
    answerWithKeys([](frmMessage* w) { w->close(); });
    EXPECT_EQ(ShowMessage("?#Attendre ?", "Titre", "+&Attendre;-&Interrompre"), 2);
}

TEST_F(ShowMessageTest, AccessLetterPressesItsButton)
{
    answerWithKeys([](frmMessage* w) { QTest::keyClick(w, Qt::Key_I, Qt::NoModifier); });
    EXPECT_EQ(ShowMessage("?#Attendre ?", "Titre", "+&Attendre;-&Interrompre"), 2);
    answerWithKeys([](frmMessage* w) { QTest::keyClick(w->focusWidget(), 'a'); });
    EXPECT_EQ(ShowMessage("?#Attendre ?", "Titre", "+&Attendre;-&Interrompre"), 1);
}

TEST_F(ShowMessageTest, KeyWithinGuardIsIgnored)
{
    // The first Escape comes 100 ms after opening and is dropped; the window stays and the next
    // answer, after the guard, decides.
    answerWithKeys([](frmMessage* w) { key(w, Qt::Key_Escape); }, 100);
    answerWithKeys([](frmMessage* w) { key(w->focusWidget(), Qt::Key_Return); }, 400);
    EXPECT_EQ(ShowMessage("!#Texte", "", "+&Attendre;-&Interrompre"), 1);
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

TEST_F(ShowMessageTest, DefaultOkFocusedAndEscape)
{
    // With no button list, the window gets one "&Ok" button that takes focus and answers Escape
    // too, so Escape returns 1.
    answerWithKeys([](frmMessage* w) {
        ASSERT_EQ(w->buttons().size(), 1);
        EXPECT_EQ(w->buttons()[0]->text(), "&Ok");
        EXPECT_EQ(w->focusWidget(), w->buttons()[0]);
        key(w, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessage("i#Fait."), 1);
}

TEST_F(ShowMessageTest, WindowShowsTextIconTitleAndBeeps)
{
    answerWithKeys([](frmMessage* w) {
        EXPECT_EQ(w->windowTitle(), "Compte");
        EXPECT_EQ(w->icon(), MessageIcon::Warning);
        // '@' becomes a line break and "@@" a blank line; plain text keeps the '&' literal.
        EXPECT_EQ(w->label()->text(), "Dupont & Fils\nligne 2\n\nligne 4");
        EXPECT_EQ(w->label()->textFormat(), Qt::PlainText);
        key(w, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessage("!##Dupont & Fils@ligne 2@@ligne 4", "Compte"), 1);
    // This text gives two beeps, while InputError's text later gives one.
    EXPECT_EQ(beeps, 2);
}

// A short text under a long title: the window is wide enough for the title bar to show it whole
// beside the frame's buttons; a short title keeps the window to its text.
TEST_F(ShowMessageTest, TheWindowIsWideEnoughForItsTitle)
{
    const struct {
        const char* title;
        bool wide;
    } cases[] = { { "Remise de Chèques sur place (Banque Populaire d'Alsace, 12 sélections )", true }, { "Compte", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int width = 0;
        answerWithKeys([&](frmMessage* w) {
            width = w->width();
            key(w, Qt::Key_Return);
        });
        ShowMessage("i#Fait.", QString::fromUtf8(c.title));
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The test measures the title in bold. A long title must leave at least 100 more pixels,
        // for the frame's buttons.
        const int title = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.title));
        if (c.wide)
            EXPECT_GE(width, title + 100);
        else
            EXPECT_LT(width, 250);
    }
}

TEST_F(ShowMessageTest, TwoPlusMarksFocusOnlyTheFirst)
{
    answerWithKeys([](frmMessage* w) {
        EXPECT_EQ(w->buttons()[1]->text(), "&Deux");
        key(w->focusWidget(), Qt::Key_Return);
    });
    // Both buttons carry '+', but only the first takes focus, so Enter answers 1.
    EXPECT_EQ(ShowMessage("Texte", "", "+&Un;+&Deux"), 1);
}

TEST_F(ShowMessageTest, AideOpensHelpAndIsNeverTheAnswer)
{
    answerWithKeys([](frmMessage* w) {
        ASSERT_EQ(w->buttons().size(), 3);
        EXPECT_EQ(w->buttons()[2]->text(), "Aide");
        // Passing a help topic adds an "Aide" button. Clicking it or pressing F1 calls showHelp
        // with that topic and leaves the window open; Escape still answers 2.
        w->buttons()[2]->click();
        EXPECT_TRUE(w->isVisible());
        key(w, Qt::Key_F1);
        key(w, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessage("?#Question", "", "+&Oui;-&Non", 6051), 2);
    EXPECT_EQ(helpTopics, (QList<int> { 6051, 6051 }));
}

TEST_F(ShowMessageTest, AnswerHookByPositionAndCaption)
{
    // The hook can press a button by position or by caption; a caption matches without its '&' and
    // without the key named after a comma, as with "Valider,F2".
    ModalAnswers::pushPosition(2);
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;-&Non;&Annuler"), 2);
    ModalAnswers::pushCaption("Annuler");
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;-&Non;&Annuler"), 3);
    ModalAnswers::pushCaption("Valider");
    EXPECT_EQ(ShowMessage("Q", "", "+&Valider,F2;-&Quitter,Ech"), 1);
}

TEST_F(ShowMessageTest, UnansweredWindowAnswersAsEscape)
{
    // With nothing queued, the window answers as Escape. Without an Escape button the answer is 0;
    // both windows count as unanswered.
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;-&Non"), 2);
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;&Non"), 0); // no Escape button: nothing answers
    EXPECT_EQ(ModalAnswers::unanswered(), 2);
}

TEST_F(ShowMessageTest, NestedCallReturnsZero)
{
    int nested = -1;
    answerWithKeys([&](frmMessage* w) {
        EXPECT_TRUE(IsMessageShowing());
        // A call made while a message is showing returns 0 at once, without opening a second
        // window.
        nested = ShowMessage("!#Minuterie");
        key(w, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;-&Non"), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(IsMessageShowing());
}

TEST_F(ShowMessageTest, NestedCallFromTimerDuringWaitReturnsZero)
{
    // The inner scope stops the hook from answering, so the window really waits and the timer
    // fires inside its wait.
    fo::forms::ScopedModalAnswers personAnswers(false);
    int nested = -1;
    QTimer::singleShot(0, [&] {
        nested = ShowMessage("!#Minuterie");
        // The clock is moved past the key guard, so the Escape below is not dropped.
        now += 500;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmMessage*>(w); m && m->isVisible())
                key(m, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;-&Non"), 2);
    EXPECT_EQ(nested, 0);
}

TEST_F(ShowMessageTest, AutomationServerShowsNothing)
{
    appState().automationServer = true;
    ModalAnswers::pushPosition(1);
    // Under automation nothing is shown or beeped, and the queued answer is left for later.
    EXPECT_EQ(ShowMessage("!#Texte"), 0);
    EXPECT_EQ(ModalAnswers::pending(), 1);
    EXPECT_EQ(beeps, 0);
}

} // namespace

#include "platform/forms/StdSais.h"

#include <QVBoxLayout>

namespace {

TEST_F(ShowMessageTest, InputErrorShowsFieldErrorAndGivesFocusBack)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* amount = new fo::forms::StdSais;
    auto* other = new fo::forms::StdSais;
    layout->addWidget(amount);
    layout->addWidget(other);
    // A numeric 5.2 entry format with a lower bound of 0. The 123456 set below does not fit, so
    // leaving the field by Tab flags an input error.
    amount->setParam("N5.2 Plg=0->");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    amount->setFocus();
    QTest::keyClicks(amount, "-3");
    amount->setText("123456");
    QTest::keyClick(amount, Qt::Key_Tab);
    ASSERT_TRUE(amount->ErreurSaisie());

    QString shownTitle;
    answerWithKeys([&](frmMessage* w) {
        shownTitle = w->windowTitle();
        EXPECT_EQ(w->icon(), MessageIcon::Warning);
        EXPECT_EQ(w->label()->text(), "Vous devez saisir une valeur\ncomprise entre 0,00 et 99 999,99");
        key(w, Qt::Key_Return);
    });
    // With no text given, InputError shows the field's own validation text titled "Erreur de
    // saisie", beeps once and gives focus back to the field.
    InputError(amount);
    EXPECT_EQ(shownTitle, "Erreur de saisie");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(window.focusWidget(), amount);
    EXPECT_EQ(amount->ValeurGotFocus(), "");

    answerWithKeys([&](frmMessage* w) {
        EXPECT_EQ(w->label()->text(), "Texte donné");
        key(w, Qt::Key_Escape);
    });
    // A given text replaces the field's own validation text.
    InputError(amount, "Texte donné");
}

// Centred over its owner the box would hide the field or line it is about: it stands clear of it,
// below when there is room, else above, still centred across.
TEST_F(ShowMessageTest, TheBoxLeavesTheFieldItIsAboutInSight)
{
    // The field is placed in the second, third or fourth of four layout slots, with stretches
    // filling the rest. The box must avoid it each time and stay centred on the window within 2
    // pixels.
    for (const int fieldRow : { 1, 2, 3 }) {
        QWidget window;
        window.setGeometry(80, 60, 640, 480);
        auto* layout = new QVBoxLayout(&window);
        auto* amount = new fo::forms::StdSais;
        for (int row = 0; row < 4; ++row) {
            if (row == fieldRow)
                layout->addWidget(amount);
            else
                layout->addStretch(1);
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        amount->setFocus();
        messageEnvironment().owner = &window;
        const QRect field(amount->mapToGlobal(QPoint(0, 0)), amount->size());
        QRect box;
        answerWithKeys([&](frmMessage* w) {
            box = w->geometry();
            key(w, Qt::Key_Escape);
        });
        ShowMessage("!#Vous devez saisir une valeur@comprise entre 0,00 et 99 999,99", "Erreur de saisie", "-+&Ok");
        ASSERT_TRUE(box.isValid()) << fieldRow;
        EXPECT_FALSE(box.intersects(field)) << fieldRow;
        EXPECT_NEAR(box.center().x(), window.frameGeometry().center().x(), 2) << fieldRow;
        messageEnvironment().owner = nullptr;
    }
}

// A grid whose current line is one of many: no place clears the whole grid, so the box keeps
// clear of the line the grid gives as its cursor rectangle, wherever that line stands.
TEST_F(ShowMessageTest, OnAGridTheBoxKeepsClearOfTheCurrentLine)
{
    struct Grid : QWidget {
        int line = 0;
        QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
        {
            if (query != Qt::ImCursorRectangle)
                return QWidget::inputMethodQuery(query);
            return QRect(0, 20 + 18 * line, width(), 18);
        }
    };
    const QRect room = QApplication::primaryScreen()->availableGeometry();
    // How many 18-pixel lines fit in the screen height less 120. The cases cover the top, near the
    // top, the middle and near the bottom.
    const int lines = (room.height() - 120) / 18;
    for (const int line : { 0, 5, lines / 2, lines - 6, lines - 3 }) {
        QWidget window;
        // The grid fills the screen's height: no place clears the whole of it.
        window.setGeometry(room.adjusted(40, 40, -40, -40));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* grid = new Grid;
        grid->line = line;
        grid->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(grid);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        messageEnvironment().owner = &window;
        const QRect current(grid->mapToGlobal(QPoint(0, 20 + 18 * line)), QSize(grid->width(), 18));
        QRect box;
        answerWithKeys([&](frmMessage* w) {
            box = w->frameGeometry();
            key(w, Qt::Key_Escape);
        });
        ShowMessage("?#Vous allez générer un avoir remboursé.@Confirmez-vous ?", "Confirmation", "&Oui;-&Non");
        ASSERT_TRUE(box.isValid()) << line;
        EXPECT_FALSE(box.intersects(current)) << line << " box " << box.y() << "-" << box.bottom() << " line "
                                              << current.y() << "-" << current.bottom();
        EXPECT_NEAR(box.center().x(), window.frameGeometry().center().x(), 2) << line;
        messageEnvironment().owner = nullptr;
    }
}

} // namespace

#include "platform/vb/RuntimeError.h"

namespace {

TEST_F(ShowMessageTest, FailureShowsPlainMessageAndAnswersZero)
{
    // The first beep fails, as a broken sound device would: the dialog gives way to the plain
    // message and the caller gets 0, which matches no button.
    bool failed = false;
    // std::exchange returns the old flag, so only the first beep throws.
    messageEnvironment().beep = [&] {
        if (!std::exchange(failed, true))
            throw fo::vb::RuntimeError(6, "Dépassement de capacité");
    };
    EXPECT_EQ(ShowMessage("!#Texte", "", "+&Oui;-&Non"), 0);
    // The failure becomes a plain system message naming the error number, and nothing is left
    // showing.
    EXPECT_EQ(systemMessages, QStringList { "Message : Erreur 6" });
    EXPECT_FALSE(IsMessageShowing());
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
}

} // namespace

namespace {

TEST_F(ShowMessageTest, ButtonsShareOneWidthAndStandCentred)
{
    answerWithKeys([](frmMessage* w) {
        const auto& b = w->buttons();
        ASSERT_EQ(b.size(), 3);
        for (auto* cmd : b) {
            EXPECT_EQ(cmd->width(), b[0]->width());
            EXPECT_EQ(cmd->y(), b[0]->y());
        }
        // The buttons stand 10 pixels apart, with equal margins within 1 pixel, below the label,
        // and the label wraps at 400 pixels or less.
        EXPECT_EQ(b[1]->x() - b[0]->geometry().right() - 1, 10);
        EXPECT_NEAR(b[0]->x(), w->width() - b[2]->geometry().right() - 1, 1);
        EXPECT_GT(b[0]->y(), w->label()->geometry().bottom());
        EXPECT_LE(w->label()->width(), 400);
        key(w, Qt::Key_Escape);
    });
    ShowMessage("?#Une question assez longue pour passer à la ligne dans la fenêtre de message, "
                "ce qui arrive avec les textes des fenêtres de saisie.",
        "", "+&Oui;-&Non;&Annuler");
}

} // namespace

namespace {

TEST_F(ShowMessageTest, OwnerClosedDuringWaitAnswersZero)
{
    auto* owner = new QWidget;
    messageEnvironment().owner = owner;
    // The answer deletes the owner while the window waits; ShowMessage then returns 0 instead of a
    // button.
    ModalAnswers::push(ModalAnswer::action([owner](QWidget*) { delete owner; }));
    EXPECT_EQ(ShowMessage("?#Q", "", "+&Oui;-&Non"), 0);
    EXPECT_FALSE(IsMessageShowing());
}

} // namespace
