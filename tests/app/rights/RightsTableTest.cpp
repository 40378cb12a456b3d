// The rights table: forbidden rights per protection mode, menus and icons by rights, blocking by
// open windows, list buttons.
#include "app/rights/RightsTable.h"

#include "app/users/LoginSupport.h"
#include "app/rights/RightsSupport.h"
#include "app/rights/RightsMap.h"
#include "app/rights/RightsTasks.h"
#include "app/users/UserRightsText.h"
#include "app/users/UserStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

TEST(UserRightsTextTest, ForbidsOnlyTheNumbersBetweenSlashes)
{
    struct Case {
        const char* text;
        int right;
        bool forbidden;
    };
    const Case cases[] = {
        { "", 1, false },
        { "/9/61/", 9, true },
        { "/9/61/", 61, true },
        { "/9/61/", 6, false },
        { "/9/61/", 1, false },
        { "/11/", 1, false },
        { "/1/", 11, false },
        { "/71/", 71, true },
        { "9/61", 9, false },
        { "/1/2/3/", 2, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserRightsText::Forbids(QString::fromUtf8(c.text), c.right), c.forbidden)
            << c.text << " " << c.right;
    EXPECT_EQ(UserRightsText::Build({ 61, 9 }), QStringLiteral("/9/61/"));
    EXPECT_EQ(UserRightsText::Build({}), QString());
    EXPECT_EQ(UserRightsText::ForbiddenRights(QStringLiteral("/3/0/72/70/")), (std::set<int> { 3, 70 }));
}

// The rights text stored for each protection mode, read back as the login reads it.
TEST(RightsTableTest, ForbiddenRightsPerProtectionMode)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    struct Case {
        const char* name;
        ProtectionMode mode;
        const char* stored; // rights written for user "PAUL"
        std::set<int> forbidden;
    };
    const Case cases[] = {
        { "none", ProtectionMode::None, nullptr, {} },
        { "company password", ProtectionMode::CompanyPassword, nullptr, {} },
        { "selective", ProtectionMode::Users, "/9/61/", { 9, 61 } },
        { "selective, nothing forbidden", ProtectionMode::Users, "", {} },
    };
    int n = 0;
    for (const Case& c : cases) {
        auto db = fotest::createUsersDatabase(ws, dir.filePath(QStringLiteral("u%1.mdb").arg(n++)));
        UserStore store(db);
        if (c.mode == ProtectionMode::CompanyPassword) {
            ASSERT_TRUE(store.writeCompanyPassword(QStringLiteral("SOC")));
        }
        if (c.mode == ProtectionMode::Users) {
            ASSERT_TRUE(
                store.writeUser(QStringLiteral("PAUL"), QStringLiteral("PW"), QString::fromUtf8(c.stored)));
        }
        ASSERT_EQ(store.mode(), c.mode) << c.name;
        const QString text
            = c.mode == ProtectionMode::Users ? store.rightsText(QStringLiteral("PAUL")) : QString();

        RightsTable table;
        table.LoadUserRights(QStringLiteral("/1/2/3/")); // a previous user's rights are replaced
        table.LoadUserRights(text);
        for (int right = 1; right <= 71; ++right)
            EXPECT_EQ(table.RightGranted(right), !c.forbidden.count(right)) << c.name << " right " << right;
        db->Close();
    }
}

class RightsMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fotest::buildMainMenus(menus);
        RightsMap::Register(table);
    }
    fotest::FakeMenuModel menus;
    RightsTable table;
};

TEST_F(RightsMenusTest, ForbiddenRightsGreyTheirItemsIconsAndEmptyParents)
{
    table.LoadUserRights(QStringLiteral("/13/16/1/2/"));
    table.ApplyRightsToMenus(&menus);

    EXPECT_FALSE(menus.enabled("Ech", 0));
    EXPECT_FALSE(menus.enabled("Ech", 1));
    EXPECT_FALSE(menus.enabled("Top", 3)) << "every item of E&chéances is disabled";
    EXPECT_FALSE(menus.enabled("Init", 0));
    EXPECT_TRUE(menus.enabled("Top", 1)) << "&Préférences is still enabled";
    EXPECT_TRUE(menus.enabled("Regl", 0));
    // Icons: 1 and 5 (due dates) grey with the main window's offset 2; the others normal.
    EXPECT_FALSE(menus.icons[1]);
    EXPECT_EQ(menus.pictures[1], 4 * 1 + 2);
    EXPECT_FALSE(menus.icons[5]);
    EXPECT_TRUE(menus.icons[0]);
    EXPECT_EQ(menus.pictures[0], 0);
    EXPECT_TRUE(menus.icons[14]) << "an icon without a right stays enabled";
    EXPECT_EQ(table.interfaceAdministration(), 1);

    // Enabling one item enables its parent again.
    table.LoadUserRights(QStringLiteral("/16/"));
    table.ApplyRightsToMenus(&menus);
    EXPECT_TRUE(menus.enabled("Ech", 0));
    EXPECT_TRUE(menus.enabled("Top", 3));
    EXPECT_TRUE(menus.icons[1]);
    EXPECT_EQ(menus.pictures[1], 4);
    EXPECT_EQ(table.interfaceAdministration(), 0);
}

TEST_F(RightsMenusTest, AParentWithOnlyHiddenOrSeparatorItemsLeftIsDisabled)
{
    menus.items.at({ "Regl", 3 }).visible = false;
    table.LoadUserRights(QStringLiteral("/59/62/40/"));
    table.ApplyRightsToMenus(&menus);
    EXPECT_FALSE(menus.enabled("Top", 2)) << "only a separator and a hidden enabled item remain";
}

TEST_F(RightsMenusTest, AnOpenChildWindowBlocksTheExclusiveOptionsUntilTheLastCloses)
{
    table.ApplyRightsToMenus(&menus);
    fotest::RightsRecordingSink sink;
    RightsTasks tasks(table, sink);

    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, true);
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, true);
    for (const auto& [menu, index] :
        { std::pair { "Dossiers", 0 }, { "Util", 8 }, { "Util", 10 }, { "UtilU", 0 }, { "UtilU", 1 } })
        EXPECT_FALSE(menus.enabled(menu, index)) << menu << index;
    EXPECT_FALSE(menus.enabled("Util", 11)) << "P&urges holds only blocked items";
    EXPECT_TRUE(menus.enabled("Regl", 0));
    EXPECT_FALSE(table.RightAvailable(3));
    EXPECT_TRUE(table.RightGranted(3));
    EXPECT_FALSE(tasks.CheckOptionAccess(3));
    EXPECT_EQ(sink.messages, QStringList { RightsTasks::notNowText() + QStringLiteral("|Droit d'accès") });

    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, false);
    EXPECT_FALSE(menus.enabled("Util", 8)) << "a list is still open";
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, false);
    EXPECT_TRUE(menus.enabled("Util", 8));
    EXPECT_TRUE(menus.enabled("Dossiers", 0));
    EXPECT_TRUE(menus.enabled("Util", 11));
    EXPECT_TRUE(table.RightAvailable(3));
}

TEST_F(RightsMenusTest, TheExportWindowBlocksEveryOptionAndForbiddenOnesStayForbidden)
{
    table.LoadUserRights(QStringLiteral("/59/"));
    table.ApplyRightsToMenus(&menus);
    table.ApplyWindowRights(&menus, QStringLiteral("FrmExport"), true, true);
    EXPECT_FALSE(menus.enabled("Regl", 1));
    EXPECT_FALSE(menus.enabled("Init", 2));
    EXPECT_FALSE(menus.icons[4]);
    EXPECT_FALSE(table.RightAvailable(62));

    table.ApplyWindowRights(&menus, QStringLiteral("FrmExport"), true, false);
    EXPECT_TRUE(menus.enabled("Regl", 1));
    EXPECT_TRUE(menus.icons[4]);
    EXPECT_FALSE(menus.enabled("Regl", 0)) << "a forbidden right is not given back by a closing window";
    EXPECT_FALSE(menus.icons[0]);
    EXPECT_EQ(table.entry(59)->blocking, 0);
}

TEST_F(RightsMenusTest, ARightChangedWhileAWindowIsOpenLeavesTheBlockingCountsBalanced)
{
    // Another station's rights editor counts at the next check, between a window's opening and its
    // closing.
    table.ApplyRightsToMenus(&menus);
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, true);
    table.LoadUserRights(QStringLiteral("/69/"));
    table.ApplyRightsToMenus(&menus);
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, false);
    EXPECT_FALSE(menus.enabled("UtilU", 0)) << "a closing window gives no forbidden right back";
    table.LoadUserRights(QString());
    table.ApplyRightsToMenus(&menus);
    EXPECT_TRUE(table.RightAvailable(69)) << "no window is open any more";
    EXPECT_TRUE(menus.enabled("UtilU", 0));

    // Forbidden at one window's opening, given back before another opens and the first closes.
    table.LoadUserRights(QStringLiteral("/69/"));
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, true);
    table.LoadUserRights(QString());
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, true);
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, false);
    EXPECT_FALSE(table.RightAvailable(69)) << "a list is still open";
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, false);
    EXPECT_TRUE(table.RightAvailable(69));
}

TEST_F(RightsMenusTest, ModalDialogsLockTheMainMenusNestedAndGiveBackWhatWasOn)
{
    table.LoadUserRights(QStringLiteral("/13/16/"));
    table.ApplyRightsToMenus(&menus);
    table.ApplyWindowRights(&menus, QStringLiteral("frmDroitsEss"), false, true);
    table.ApplyWindowRights(&menus, QStringLiteral("frmInput"), false, true);
    EXPECT_FALSE(menus.enabled("Top", 0));
    EXPECT_FALSE(menus.icons[0]);
    EXPECT_EQ(menus.pictures[0], 2);
    table.ApplyWindowRights(&menus, QStringLiteral("frmInput"), false, false);
    EXPECT_FALSE(menus.enabled("Top", 0)) << "still one dialog open";
    table.ApplyWindowRights(&menus, QStringLiteral("frmDroitsEss"), false, false);
    EXPECT_TRUE(menus.enabled("Top", 0));
    EXPECT_FALSE(menus.enabled("Top", 3)) << "was disabled before the lock";
    EXPECT_TRUE(menus.icons[0]);
    EXPECT_FALSE(menus.icons[1]);
    EXPECT_EQ(table.entry(1)->blocking, 0) << "a dialog blocks no option";
}

TEST_F(RightsMenusTest, DisableMainMenusKeepsTheIconsNamedByTheirCode)
{
    table.DisableMainMenus(&menus, QString(QChar(14)) + QChar(15));
    EXPECT_TRUE(menus.icons[14]);
    EXPECT_TRUE(menus.icons[15]);
    EXPECT_FALSE(menus.icons[0]);
    EXPECT_TRUE(menus.enabled("Top", 0)) << "top menus only without the text";
    table.DisableMainMenus(&menus);
    EXPECT_FALSE(menus.icons[14]);
    EXPECT_FALSE(menus.enabled("Top", 0));
    EXPECT_FALSE(menus.enabled("Top", 7));
}

TEST_F(RightsMenusTest, ListButtonsFollowTheirRightsAndUnmappedButtonsAreAllowed)
{
    table.LoadUserRights(QStringLiteral("/61/10/"));
    struct Case {
        const char* list;
        int button;
        bool allowed;
    };
    const Case cases[] = {
        { "LRGLC", 4, false },
        { "lrglc", 4, false },
        { "LRGLC", 1, true },
        { "LRGLC", 12, true },
        { "LJOURN", 4, false },
        { "LJOURN", 6, true },
        { "LRGLF", 4, true },
        { "LECHC", 0, true },
        { "ZZZ", 4, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.ListButtonAllowed(QString::fromLatin1(c.list), c.button), c.allowed)
            << c.list << c.button;
}

TEST_F(RightsMenusTest, AListIsPrintedOnlyWithItsPrintRightAndSettledOnlyWithThePaymentsRight)
{
    struct Case {
        const char* rights;
        const char* list;
        bool printable;
        bool settles; // its button 8
    };
    const Case cases[] = {
        { "/11/", "LJOURN", false, true },
        { "/15/", "lechc", false, true },
        { "/18/", "LECHF", false, true },
        { "/60/", "LRGLC", false, true },
        { "/64/", "LRGLF", false, true },
        { "/60/", "LRGLF", true, true },
        { "/59/", "LECHC", true, false },
        { "/62/", "LECHF", true, false },
        { "/59/", "LECHF", true, true },
        { "/11/15/18/60/64/", "ZZZ", true, true },
    };
    for (const Case& c : cases) {
        table.LoadUserRights(QString::fromLatin1(c.rights));
        EXPECT_EQ(table.ListPrintAllowed(QString::fromLatin1(c.list)), c.printable) << c.rights << c.list;
        EXPECT_EQ(table.ListButtonAllowed(QString::fromLatin1(c.list), 8), c.settles) << c.rights << c.list;
    }
    table.ClearRightsTable();
    table.LoadUserRights(QStringLiteral("/60/"));
    EXPECT_TRUE(table.ListPrintAllowed(QStringLiteral("LRGLC"))) << "forgotten with the map";
}

TEST_F(RightsMenusTest, WithoutMainWindowTheTableStillCounts)
{
    table.ApplyWindowRights(nullptr, QStringLiteral("LRGLC"), true, true);
    EXPECT_FALSE(table.RightAvailable(56));
    table.ApplyWindowRights(nullptr, QStringLiteral("LRGLC"), true, false);
    table.ApplyWindowRights(nullptr, QStringLiteral("LRGLC"), true, false);
    EXPECT_EQ(table.entry(56)->blocking, 0) << "never below 0";
    table.ApplyRightsToMenus(nullptr);
    table.ClearRightsTable();
    EXPECT_TRUE(table.windowRights(QStringLiteral("FrmExport")).empty());
    EXPECT_FALSE(table.isExclusive(56));
}

} // namespace
