// The login window driven through the answer hook: modes, attempts, the last user, no bypass.
#include "app/users/LoginSupport.h"

#include "app/users/LoginSession.h"
#include "app/users/UserStore.h"
#include "app/users/ui/frmPassWord.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"

#include <QLabel>
#include <QTest>

using namespace fo::app;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Each test queues the answers a person would give to the modal windows (the login window and the
// messages it shows), then runs one login and checks what it decided.
class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The users and the company password are kept in the SOC folder's database, and the last
        // user is kept for station "05" in that company's Ste.ini.
        PasswordHash::setCost(PasswordHash::Cost::Minimum);
        QDir(dir.path()).mkpath("SOC");
        fo::core::programState().companyProfile = dir.filePath("SOC/Ste.ini");
        fo::core::stationState().stationNumber = "05";
        db = fotest::createUsersDatabase(ws, dir.filePath("SOC/Vestrel.mdb"));
        store = std::make_unique<UserStore>(db);
        // Each rights text the login hands on is recorded, so tests can see whether and how often
        // rights were loaded.
        SetUserRightsLoader([this](const QString& text) { loadedRights << text; });
    }
    void TearDown() override
    {
        // The shared program and station state is reset so that the next test starts with no
        // company, no session, no current user and no rights loader.
        SetUserRightsLoader({});
        fo::core::programState().companyProfile.clear();
        fo::core::stationState().stationNumber = "01";
        loginSession().clear();
        fo::core::programState().currentUser.clear();
    }

    // The login window's next turn: what a person types and presses.
    void onLogin(std::function<void(frmPassWord*)> act)
    {
        // The cast gives null if the next modal is not a login window, which a test can then
        // detect.
        ModalAnswers::push(ModalAnswer::action([act](QWidget* w) { act(qobject_cast<frmPassWord*>(w)); }));
    }
    void type(frmPassWord* w, const QString& name, const QString& password)
    {
        // A null name leaves the name field as it is, as in company mode or to keep a pre-filled
        // last user; an empty but non-null name clears it.
        if (!name.isNull()) {
            w->txtNom->clear();
            QTest::keyClicks(w->txtNom, name);
        }
        w->txtMotPasse->clear();
        QTest::keyClicks(w->txtMotPasse, password);
    }
    void onMessage(const QString& caption)
    {
        ModalAnswers::push(ModalAnswer::action([this, caption](QWidget* w) {
            auto* message = qobject_cast<fo::core::frmMessage*>(w);
            // The first line of each message's label is recorded, or "?" if the modal was not a
            // message window, before the button with the given caption is pressed.
            messages << (message ? message->label()->text().split('\n').first() : QString("?"));
            ModalAnswer::caption(caption).apply(w);
        }));
    }
    bool login()
    {
        frmPassWord window;
        const bool granted = window.GetPassWord(db);
        // Every queued turn must have been used, and no modal may have opened without one.
        EXPECT_EQ(ModalAnswers::pending(), 0);
        EXPECT_EQ(ModalAnswers::unanswered(), 0);
        return granted;
    }
    // As the company's opening logs in: the window made only to ask.
    bool loginAtOpening()
    {
        const bool granted = frmPassWord::Login(db);
        EXPECT_EQ(ModalAnswers::pending(), 0);
        EXPECT_EQ(ModalAnswers::unanswered(), 0);
        return granted;
    }

    fo::forms::ScopedModalAnswers answers{true};
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    std::unique_ptr<UserStore> store;
    QStringList loadedRights;
    QStringList messages;
};

TEST_F(LoginWindowTest, NoUsersOrEmptyCompanyPasswordOpenWithoutWindow)
{
    // No turn is queued, so a window opening here would show up as unanswered.
    EXPECT_TRUE(login());
    // A company password made only of blanks counts as empty and grants without a window; each
    // grant loads empty rights once.
    ASSERT_TRUE(store->writeCompanyPassword("  "));
    EXPECT_TRUE(login());
    EXPECT_EQ(loadedRights, QStringList({"", ""}));
    EXPECT_EQ(loginSession().user, QString());
    // With no database open, the login grants.
    EXPECT_TRUE(frmPassWord().GetPassWord(nullptr)) << "no company open";
}

// The opening's login, which makes the window only when someone must be asked, ends as the
// window's own: granted at once, refused after three attempts with the message, then granted.
TEST_F(LoginWindowTest, TheOpeningsLoginEndsAsTheWindowsOwn)
{
    // With no users, the opening's login grants without a window and loads empty rights once.
    EXPECT_TRUE(loginAtOpening());
    EXPECT_EQ(loadedRights, QStringList({""}));
    EXPECT_TRUE(frmPassWord::Login(nullptr)) << "no company open";

    ASSERT_TRUE(store->writeCompanyPassword("SOC1"));
    // Three wrong passwords: the first two messages are answered "Continuer", and after the third
    // the refusal message is answered "Ok".
    for (int i = 0; i < 3; ++i) {
        onLogin([this](frmPassWord* w) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->lblMotPasse->text(), QString("Mot de passe société:"));
            type(w, {}, "nope");
            w->btnValider->click();
        });
        if (i < 2)
            onMessage("Continuer");
    }
    onMessage("Ok");
    EXPECT_FALSE(loginAtOpening());
    EXPECT_EQ(messages, QStringList({"Ce mot de passe n'est pas correct.", "Ce mot de passe n'est pas correct.",
                                     "L'accès n'est pas autorisé."}));
    // A refused login loads no rights.
    EXPECT_EQ(loadedRights, QStringList({""}));

    onLogin([this](frmPassWord* w) {
        type(w, {}, "SOC1");
        w->btnValider->click();
    });
    EXPECT_TRUE(loginAtOpening());
    EXPECT_EQ(messages.size(), 3);
    // A later right password grants without any new message and loads rights a second time.
    EXPECT_EQ(loadedRights.size(), 2);
}

TEST_F(LoginWindowTest, ThreeWrongPasswordsRefuseWithTheMessage)
{
    ASSERT_TRUE(store->writeCompanyPassword("SOC1"));
    for (int i = 0; i < 3; ++i) {
        onLogin([this](frmPassWord* w) {
            // In company mode the name field is hidden and the label asks for the company
            // password.
            EXPECT_FALSE(w->txtNom->isVisible());
            EXPECT_EQ(w->lblMotPasse->text(), QString("Mot de passe société:"));
            type(w, {}, "nope");
            w->btnValider->click();
        });
        if (i < 2)
            onMessage("Continuer");
    }
    onMessage("Ok");
    EXPECT_FALSE(login());
    EXPECT_EQ(messages, QStringList({"Ce mot de passe n'est pas correct.", "Ce mot de passe n'est pas correct.",
                                     "L'accès n'est pas autorisé."}));
    EXPECT_TRUE(loadedRights.isEmpty());
}

TEST_F(LoginWindowTest, CancelAfterOneWrongPasswordRefusesAtOnce)
{
    ASSERT_TRUE(store->writeCompanyPassword("SOC1"));
    onLogin([this](frmPassWord* w) {
        type(w, {}, "bad");
        w->btnValider->click();
    });
    // Cancelling the first error message refuses at once, without the attempts that remain.
    onMessage("Annuler");
    EXPECT_FALSE(login());
    EXPECT_EQ(messages, QStringList({"Ce mot de passe n'est pas correct."}));
}

TEST_F(LoginWindowTest, UserTypedInSmallLettersIsAcceptedAndRemembered)
{
    ASSERT_TRUE(store->writeUser("ALICE", "AB12", "/9/"));
    ASSERT_TRUE(store->writeUser("BOB", "BB", ""));
    onLogin([this](frmPassWord* w) {
        EXPECT_EQ(w->txtNom->text(), QString());
        type(w, "alice", "ab12");
        w->btnValider->click();
    });
    EXPECT_TRUE(login());
    // The session keeps the name and password in capitals, and the last user is saved for this
    // station and company.
    EXPECT_EQ(loginSession().user, QString("ALICE"));
    EXPECT_EQ(loginSession().password, QString("AB12"));
    EXPECT_EQ(loadedRights, QStringList({"/9/"}));
    EXPECT_EQ(ReadLastUser(), QString("ALICE"));

    onLogin([this](frmPassWord* w) {
        // The next login pre-fills the name from the last user of station "05".
        EXPECT_EQ(w->txtNom->text(), QString("ALICE")) << "the workstation's last user";
        type(w, {}, "AB12");
        w->btnValider->click();
    });
    EXPECT_TRUE(login());

    // Station "06" has no last user, so the name is empty; Quitter refuses the login.
    fo::core::stationState().stationNumber = "06";
    onLogin([](frmPassWord* w) {
        EXPECT_EQ(w->txtNom->text(), QString()) << "another workstation";
        w->btnQuitter->click();
    });
    EXPECT_FALSE(login());
}

TEST_F(LoginWindowTest, AnotherUsersPasswordOrAnUnknownNameIsRefused)
{
    ASSERT_TRUE(store->writeUser("ALICE", "AAAA", ""));
    ASSERT_TRUE(store->writeUser("BOB", "BBBB", "/1/2/3/"));
    // Alice is typed and left, then the name becomes Bob's; Alice's password stays.
    onLogin([this](frmPassWord* w) {
        type(w, "ALICE", "AAAA");
        // Leaving the name field lets the window react to Alice as the user before the name is
        // changed to Bob.
        emit w->txtNom->lostFocus();
        w->txtNom->setText("BOB");
        w->btnValider->click();
    });
    onMessage("Continuer");
    // An unknown name with an empty password.
    onLogin([this](frmPassWord* w) {
        w->txtNom->setText("NOBODY");
        w->txtMotPasse->clear();
        w->btnValider->click();
    });
    onMessage("Ok");
    onLogin([](frmPassWord* w) { w->btnQuitter->click(); });
    EXPECT_FALSE(login());
    // Alice's password given for Bob is a wrong password, and the unknown name is reported as
    // such; nothing is granted, loaded or remembered.
    EXPECT_EQ(messages, QStringList({"Ce mot de passe n'est pas correct.", "Cet utilisateur n'existe pas."}));
    EXPECT_EQ(loginSession().user, QString());
    EXPECT_TRUE(loadedRights.isEmpty());
    EXPECT_EQ(ReadLastUser(), QString());
}

TEST_F(LoginWindowTest, EmptyNameIsAskedFor)
{
    ASSERT_TRUE(store->writeUser("ALICE", "AAAA", ""));
    // An empty name brings a message and then the window again, where the second try succeeds.
    onLogin([this](frmPassWord* w) {
        type(w, "", "AAAA");
        w->btnValider->click();
    });
    onMessage("Ok");
    onLogin([this](frmPassWord* w) {
        type(w, "ALICE", "AAAA");
        w->btnValider->click();
    });
    EXPECT_TRUE(login());
    EXPECT_EQ(messages, QStringList({"Vous devez saisir le nom de l'utilisateur."}));
}

// Enter in the password validates, in either mode; Enter in the name goes on to the password.
TEST_F(LoginWindowTest, EnterInThePasswordLogsIn)
{
    struct Case {
        bool users;
        const char* name; // null: the company password mode
        const char* password;
        bool granted;
    };
    const Case cases[] = {
        { true, "ALICE", "AAAA", true },
        { true, "ALICE", "BBBB", false },
        { false, nullptr, "SOC1", true },
        { false, nullptr, "NOPE", false },
    };
    for (const Case& c : cases) {
        // The table is emptied for each case, so exactly one mode, users or company password, is
        // in force.
        store->deleteAll();
        if (c.users)
            ASSERT_TRUE(store->writeUser("ALICE", "AAAA", ""));
        else
            ASSERT_TRUE(store->writeCompanyPassword("SOC1"));
        QString afterNameEnter;
        onLogin([&](frmPassWord* w) {
            if (c.name) {
                w->txtNom->clear();
                QTest::keyClicks(w->txtNom, c.name);
                QTest::keyClick(w->txtNom, Qt::Key_Return);
                // After Enter in the name field, the focus is expected on the password field.
                afterNameEnter = w->focusWidget() ? w->focusWidget()->objectName() : QString("none");
                EXPECT_TRUE(w->isVisible()) << "Enter in the name does not validate";
            }
            type(w, {}, c.password);
            QTest::keyClick(w->txtMotPasse, Qt::Key_Return);
        });
        // A refused try shows one message, which is answered "Annuler" so that the login ends.
        if (!c.granted)
            onMessage("Annuler");
        messages.clear();
        EXPECT_EQ(login(), c.granted) << c.password;
        EXPECT_EQ(messages.size(), c.granted ? 0 : 1) << c.password;
        if (c.name)
            EXPECT_EQ(afterNameEnter, QString("txtMotPasse"));
    }
}

// Enter on the focused "Quitter" leaves the window: it neither logs in nor counts an attempt.
TEST_F(LoginWindowTest, EnterOnTheQuitButtonQuits)
{
    // The right name and password are typed in both modes, so only the Enter on Quitter decides
    // the outcome: refused, with no message.
    for (const bool users : { true, false }) {
        store->deleteAll();
        if (users)
            ASSERT_TRUE(store->writeUser("ALICE", "AAAA", ""));
        else
            ASSERT_TRUE(store->writeCompanyPassword("SOC1"));
        onLogin([&](frmPassWord* w) {
            type(w, users ? QString("ALICE") : QString(), users ? "AAAA" : "SOC1");
            w->btnQuitter->setFocus();
            QTest::keyClick(w->btnQuitter, Qt::Key_Return);
        });
        messages.clear();
        EXPECT_FALSE(login()) << users;
        EXPECT_EQ(messages, QStringList()) << users;
    }
}

} // namespace
