// The rights editor's rules: one user always keeps control of the rights.
#include "app/rights/RightsEditor.h"

#include "app/users/LoginSupport.h"
#include "app/rights/RightsSupport.h"
#include "app/users/UserRightsText.h"
#include "app/users/UserStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// The editor works over a fresh users database and the shipped catalogue. Every question is
// recorded as "text|title" and answered with answer; tests use 1 to confirm and 2 to decline.
class RightsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = fotest::createUsersDatabase(ws, dir.filePath(QStringLiteral("Vestrel.mdb")));
        editor = std::make_unique<RightsEditor>(db,
            *RightsCatalogue::ReadFile(QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile),
            [this](const QString& text, const QString& title, const QString&) {
                asked << text + QLatin1Char('|') + title;
                return answer;
            });
    }
    void TearDown() override { db->Close(); }

    // The first input, "O", turns selective rights on, and the password defaults to "PW".
    RightsEditor::Inputs user(const char* name, const char* password = "PW")
    {
        return { QStringLiteral("O"), QString::fromLatin1(name), QString::fromLatin1(password) };
    }

    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    std::unique_ptr<RightsEditor> editor;
    QStringList asked;
    int answer = 1;
};

TEST_F(RightsEditorTest, TheFirstUserMustKeepTheRightsAndReplacesTheCompanyPassword)
{
    ASSERT_TRUE(UserStore(db).writeCompanyPassword(QStringLiteral("SOC")));
    // With only a company password set, Reset gives selective "N".
    EXPECT_EQ(editor->Reset().selective, QStringLiteral("N"));

    // Forbidding right 1 would leave nobody in control of the rights, so the first user is refused
    // and the company password stays in force.
    editor->ToggleLeaf(1);
    EXPECT_EQ(editor->Validate(user("PAUL")), RightsEditor::Outcome::Refused);
    EXPECT_EQ(asked,
        QStringList { QStringLiteral("i#") + RightsEditor::controlText() + QStringLiteral("|Validation") });
    EXPECT_EQ(UserStore(db).mode(), ProtectionMode::CompanyPassword);

    editor->ToggleLeaf(1);
    // Marking branch 0301 forbids all four of its leaves. The stored text lists the forbidden
    // codes, "/34/59/60/61/", and the typed "paul" is stored as "PAUL".
    editor->MarkBranch(QStringLiteral("0301"), true); // customer payments
    EXPECT_EQ(editor->Validate(user("paul")), RightsEditor::Outcome::Written);
    UserStore store(db);
    EXPECT_EQ(store.mode(), ProtectionMode::Users);
    EXPECT_EQ(store.names(), QStringList { QStringLiteral("PAUL") });
    EXPECT_EQ(store.rightsText(QStringLiteral("PAUL")), QStringLiteral("/34/59/60/61/"));
    EXPECT_TRUE(store.checkPassword(QStringLiteral("PAUL"), QStringLiteral("PW")));
    // Once a user exists, Reset starts from selective "O" with nothing forbidden.
    EXPECT_EQ(editor->Reset().selective, QStringLiteral("O"));
    EXPECT_TRUE(editor->forbidden().empty());
}

TEST_F(RightsEditorTest, RequiredInputsAndOneOptionAtLeast)
{
    struct Case {
        RightsEditor::Inputs inputs;
        bool forbidAll;
        const char* message;
    };
    // A password of a single blank counts as empty. Forbidding every top-level branch leaves no
    // option at all, which is refused.
    const Case cases[] = {
        { user(""), false, "i#Le nom de l'utilisateur doit être renseigné.|Validation" },
        { user("PAUL", " "), false, "i#Le mot de passe de l'utilisateur doit être renseigné.|Validation" },
        { user("PAUL"), true, "i#Une option au moins doit être sélectionnée !|Validation" },
    };
    for (const Case& c : cases) {
        asked.clear();
        editor->Reset();
        if (c.forbidAll) {
            for (const RightsNode* top : editor->catalogue().childrenOf(QString()))
                editor->MarkBranch(top->id, true);
        }
        EXPECT_EQ(editor->Validate(c.inputs), RightsEditor::Outcome::Refused) << c.message;
        EXPECT_EQ(asked, QStringList { QString::fromUtf8(c.message) });
    }
    // None of the refusals wrote anything, so the protection mode is still None.
    EXPECT_EQ(UserStore(db).mode(), ProtectionMode::None);
}

TEST_F(RightsEditorTest, TheLastUserHoldingTheRightsCanNeitherLoseThemNorBeDeleted)
{
    ASSERT_EQ(editor->Validate(user("PAUL")), RightsEditor::Outcome::Written);
    editor->Reset();
    editor->ToggleLeaf(1);
    // JEAN may lose right 1 because PAUL still holds it.
    ASSERT_EQ(editor->Validate(user("JEAN")), RightsEditor::Outcome::Written) << "PAUL keeps the rights";

    // PAUL loaded and changed without retyping his password: it is kept.
    RightsEditor::Inputs inputs = editor->Reset();
    // A loaded user's password comes back empty, and validating with it empty keeps the stored
    // one, as checkPassword shows below.
    ASSERT_TRUE(editor->LoadUser(QStringLiteral("PAUL"), inputs));
    EXPECT_TRUE(inputs.password.isEmpty());
    editor->ToggleLeaf(1);
    // PAUL is now the only holder of right 1, so removing it is refused, this time with the "!#"
    // form of the control message.
    EXPECT_EQ(editor->Validate(inputs), RightsEditor::Outcome::Refused);
    EXPECT_EQ(
        asked.last(), QStringLiteral("!#") + RightsEditor::controlText() + QStringLiteral("|Validation"));
    editor->ToggleLeaf(1);
    editor->ToggleLeaf(61);
    EXPECT_EQ(editor->Validate(inputs), RightsEditor::Outcome::Written);
    EXPECT_EQ(UserStore(db).rightsText(QStringLiteral("PAUL")), QStringLiteral("/61/"));
    EXPECT_TRUE(UserStore(db).checkPassword(QStringLiteral("PAUL"), QStringLiteral("PW")));

    asked.clear();
    // The last holder of right 1 cannot be deleted. The message goes through the same callback and
    // no confirmation is asked.
    EXPECT_FALSE(editor->DeleteUser(QStringLiteral("PAUL")));
    EXPECT_EQ(asked,
        QStringList {
            QStringLiteral("i#Impossible de supprimer le dernier utilisateur@qui détient un "
                           "contrôle sur les droits d'accès@de tous les utilisateurs.|Suppression") });
    answer = 2;
    // Deleting another user asks first, and answer 2 cancels the deletion.
    EXPECT_FALSE(editor->DeleteUser(QStringLiteral("JEAN"))) << "not confirmed";
    answer = 1;
    EXPECT_TRUE(editor->DeleteUser(QStringLiteral("JEAN")));
    EXPECT_EQ(UserStore(db).names(), QStringList { QStringLiteral("PAUL") });
    EXPECT_EQ(editor->UserNames(), QStringList { QStringLiteral("PAUL") });
}

TEST_F(RightsEditorTest, BackToACompanyPasswordRemovesEveryUserOnceConfirmed)
{
    ASSERT_EQ(editor->Validate(user("PAUL")), RightsEditor::Outcome::Written);
    // Selective "N" with a company password means dropping users for the company password.
    const RightsEditor::Inputs company { QStringLiteral("N"), {}, QStringLiteral("SOC") };
    answer = 2;
    // The change needs confirmation. Declining with 2 is Refused and keeps the users mode.
    EXPECT_EQ(editor->Validate(company), RightsEditor::Outcome::Refused);
    EXPECT_EQ(UserStore(db).mode(), ProtectionMode::Users);
    answer = 1;
    // Confirming removes the users and reports Closed rather than Written.
    EXPECT_EQ(editor->Validate(company), RightsEditor::Outcome::Closed);
    EXPECT_EQ(UserStore(db).mode(), ProtectionMode::CompanyPassword);
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("?#Des droits d'accès ont déjà été définis pour")));
}

} // namespace
