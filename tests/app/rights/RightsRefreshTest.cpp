// The rights of the logged-in user as another station's rights editor leaves them, from the next
// operation on.
#include "app/rights/Rights.h"

#include "app/users/LoginSupport.h"
#include "app/users/LoginSession.h"
#include "app/users/UserStore.h"
#include "core/data/DataAccess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

class RightsRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PasswordHash::setCost(PasswordHash::Cost::Minimum);
        db = fotest::createUsersDatabase(ws, dir.filePath("Vestrel.mdb"));
        UserStore(db).writeUser("ANNE", "PW", "");
        UserStore(db).writeUser("BOB", "PW", "/9/");
        // The other station: its own connection to the same company file.
        other = otherWs.OpenDatabase(dir.filePath("Vestrel.mdb"));
        fo::core::dataAccessSettings().companyDatabase = db;
        loginSession().user = "ANNE";
        LoadUserRights("");
    }
    void TearDown() override
    {
        loginSession().clear();
        LoadUserRights("");
        fo::core::dataAccessSettings().companyDatabase.reset();
    }

    QTemporaryDir dir;
    fo::dao::Workspace ws;
    fo::dao::Workspace otherWs;
    std::shared_ptr<fo::dao::Database> db;
    std::shared_ptr<fo::dao::Database> other;
};

TEST_F(RightsRefreshTest, ChangesOfAnotherStationCountAtTheNextCheck)
{
    EXPECT_TRUE(RightGranted(9));

    // Rights taken away while the user works.
    UserStore(other).writeUser("ANNE", "PW", "/9/13/");
    EXPECT_FALSE(CheckRightGranted(9));
    EXPECT_FALSE(RightGranted(13));
    EXPECT_FALSE(CheckOptionAccess(13));
    EXPECT_TRUE(RightGranted(59));
    EXPECT_EQ(InterfaceAdministration(), 0);
    UserStore(other).writeUser("ANNE", "PW", "/2/9/13/");
    EXPECT_EQ(InterfaceAdministration(), 1);

    // The user deleted while others remain: nothing is left to them.
    other->Execute("DELETE FROM SysUtil WHERE Nom = 'ANNE'");
    EXPECT_FALSE(RightGranted(59));
    EXPECT_FALSE(RightAvailable(1));
    EXPECT_FALSE(CheckRightGranted(69));

    // Back to no protection at all: nothing is forbidden.
    other->Execute("DELETE FROM SysUtil");
    EXPECT_TRUE(RightGranted(59));
    EXPECT_TRUE(CheckRightGranted(9));
}

TEST_F(RightsRefreshTest, AnUnreadableRightsTextKeepsTheRightsReadLast)
{
    UserStore(other).writeUser("ANNE", "PW", "/9/");
    EXPECT_FALSE(RightGranted(9));
    // A character the scrambler never writes: read as an empty text, it would forbid nothing.
    other->Execute(QStringLiteral("UPDATE SysUtil SET Droits = '") + QChar(0x2603) + QStringLiteral("' WHERE Nom = 'ANNE'"));
    EXPECT_FALSE(RightGranted(9));
    EXPECT_TRUE(RightGranted(13));
    UserStore(other).writeUser("ANNE", "PW", "/13/");
    EXPECT_TRUE(RightGranted(9));
    EXPECT_FALSE(RightGranted(13));
}

} // namespace

namespace {

// A linked program's user: rights read again at each check, and none once logged out.
TEST_F(RightsRefreshTest, ALinkedUsersRightsAreReadAtEachCheckAndEndWithTheSession)
{
    OtherUserRights linked;
    EXPECT_FALSE(linked.granted(59)) << "no right before a login";
    linked.logIn("BOB", "/9/", "PW");
    EXPECT_FALSE(linked.granted(9));
    EXPECT_TRUE(linked.granted(59));
    UserStore(other).writeUser("BOB", "PW", "/59/");
    EXPECT_FALSE(linked.granted(59));
    EXPECT_TRUE(linked.granted(9));
    linked.logOut();
    for (int right : { 1, 9, 13, 59 })
        EXPECT_FALSE(linked.granted(right)) << right;
}

} // namespace

namespace {

// A linked program's session belongs to the user who logged in: the user deleted and made again
// under the same name with another password is someone else, whose rights the session never gets.
TEST_F(RightsRefreshTest, ALinkedSessionEndsWhenItsUserIsMadeAgain)
{
    OtherUserRights linked;
    linked.logIn("BOB", "/9/", "PW");
    EXPECT_TRUE(linked.granted(59));
    other->Execute("DELETE FROM SysUtil WHERE Nom = 'BOB'");
    UserStore(other).writeUser("BOB", "AUTRE", "");
    for (int right : { 9, 13, 59 })
        EXPECT_FALSE(linked.granted(right)) << right;
    // Its own password changed by the rights editor: the same.
    OtherUserRights anne;
    anne.logIn("ANNE", "", "pw");
    EXPECT_TRUE(anne.granted(9));
    // Its rights rewritten with its password unchanged: the same user, under the new rights.
    UserStore(other).writeUser("ANNE", "PW", "/9/");
    EXPECT_FALSE(anne.granted(9));
    EXPECT_TRUE(anne.granted(13));
    UserStore(other).writeUser("ANNE", "NOUVEAU", "");
    EXPECT_FALSE(anne.granted(13));
}

} // namespace
