// Passwords given in the rights editor on a station without the hashing library: refused before
// the users or the company password already stored are deleted.
#include "app/rights/RightsEditor.h"

#include "app/rights/RightsSupport.h"
#include "app/users/LoginSupport.h"
#include "app/users/UserStore.h"
#include "support/MissingLibraries.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

using fotest::MissingLibraries;

// Checks that Validate refuses a password in both directions of a mode change while
// MissingLibraries is in scope: first from company password to users, then from users back to a
// company password. Each refusal must reach the callback once, leave the protection mode as it
// was, and keep the stored password working. The callback records every text it is given and
// answers 1 to all of them.
TEST(RightsMissingLibraryTest, StoredPasswordsStayWhenNoNewOneCanBeHashed)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = fotest::createUsersDatabase(ws, dir.filePath(QStringLiteral("Vestrel.mdb")));
    QStringList asked;
    RightsEditor editor(db,
        *RightsCatalogue::ReadFile(QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile),
        [&](const QString& text, const QString&, const QString&) {
            asked << text;
            return 1;
        });
    const QString refusal = QStringLiteral(
        "!#Les mots de passe ne peuvent être enregistrés sur ce poste :@la bibliothèque libsodium est introuvable.");
    const RightsEditor::Inputs company { QStringLiteral("N"), QString(), QStringLiteral("NOUVEAU") };
    const RightsEditor::Inputs paul { QStringLiteral("O"), QStringLiteral("PAUL"), QStringLiteral("PW") };

    // A company password in place: a first user would replace it.
    ASSERT_TRUE(UserStore(db).writeCompanyPassword(QStringLiteral("SOC")));
    // The editor keeps this reset and marked state for the rest of the test, so the later Validate
    // of the same inputs needs no second marking.
    editor.Reset();
    editor.MarkBranch(QStringLiteral("0301"), true);
    {
        // The scope closes before the checks, so the reads below, and the later Validate that must
        // write PAUL, run with the library present again.
        MissingLibraries missing;
        EXPECT_EQ(editor.Validate(paul), RightsEditor::Outcome::Refused);
    }
    EXPECT_EQ(asked, QStringList { refusal });
    EXPECT_EQ(UserStore(db).mode(), ProtectionMode::CompanyPassword);
    EXPECT_TRUE(UserStore(db).checkPassword(UserStore::companyPasswordName(), QStringLiteral("SOC")));
    // The empty password must fail as well, which tells the kept SOC password apart from a
    // password that was cleared.
    EXPECT_FALSE(UserStore(db).checkPassword(UserStore::companyPasswordName(), QString()));

    // Users in place: a company password would replace them.
    ASSERT_EQ(editor.Validate(paul), RightsEditor::Outcome::Written);
    ASSERT_EQ(UserStore(db).mode(), ProtectionMode::Users);
    // The list is cleared so that the next comparison sees only what the second refused Validate
    // reported.
    asked.clear();
    {
        MissingLibraries missing;
        EXPECT_EQ(editor.Validate(company), RightsEditor::Outcome::Refused);
    }
    EXPECT_EQ(asked, QStringList { refusal });
    EXPECT_EQ(UserStore(db).mode(), ProtectionMode::Users);
    EXPECT_TRUE(UserStore(db).checkPassword(QStringLiteral("PAUL"), QStringLiteral("PW")));
    EXPECT_FALSE(UserStore(db).checkPassword(QStringLiteral("PAUL"), QString()));
    db->Close();
}

} // namespace
