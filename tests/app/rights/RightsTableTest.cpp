// The rights table: forbidden rights per protection mode, menus and icons by rights, blocking by
// open windows, list buttons.
#include "app/rights/RightsTable.h"

#include "app/rights/RightsCatalogue.h"
#include "app/users/LoginSupport.h"
#include "app/rights/RightsSupport.h"
#include "app/rights/RightsMap.h"
#include "app/rights/RightsTasks.h"
#include "app/users/UserRightsText.h"
#include "app/users/UserStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace fo::app;

namespace {

// Forbids matches a whole number between two slashes, so "/11/" does not forbid 1 and "/1/" does
// not forbid 11. A text without its outer slashes, such as "9/61", forbids nothing, and neither
// does an empty text.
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
    // Build sorts the numbers, so {61, 9} gives "/9/61/", and an empty set gives an empty text
    // rather than "//".
    EXPECT_EQ(UserRightsText::Build({ 61, 9 }), QStringLiteral("/9/61/"));
    EXPECT_EQ(UserRightsText::Build({}), QString());
    // 0 and 72 are dropped, which leaves only 3 and 70 from the four numbers in the text.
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
    // Each case gets its own file, u0.mdb, u1.mdb and so on, so no case sees the users or the
    // company password written by an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        auto db = fotest::createUsersDatabase(ws, dir.filePath(QStringLiteral("u%1.mdb").arg(n++)));
        UserStore store(db);
        // In company-password mode no user exists and no rights text is written.
        if (c.mode == ProtectionMode::CompanyPassword) {
            ASSERT_TRUE(store.writeCompanyPassword(QStringLiteral("SOC")));
        }
        if (c.mode == ProtectionMode::Users) {
            ASSERT_TRUE(
                store.writeUser(QStringLiteral("PAUL"), QStringLiteral("PW"), QString::fromUtf8(c.stored)));
        }
        ASSERT_EQ(store.mode(), c.mode) << c.name;
        // Only the users mode has a rights text for each user. The other modes pass an empty text,
        // which is expected to forbid nothing.
        const QString text
            = c.mode == ProtectionMode::Users ? store.rightsText(QStringLiteral("PAUL")) : QString();

        RightsTable table;
        table.LoadUserRights(QStringLiteral("/1/2/3/")); // a previous user's rights are replaced
        table.LoadUserRights(text);
        // Every right from 1 to 71 is checked, so the test also catches a right forbidden that
        // should not be.
        for (int right = 1; right <= 71; ++right)
            EXPECT_EQ(table.RightGranted(right), !c.forbidden.count(right)) << c.name << " right " << right;
        db->Close();
    }
}

// Before each test, the fake menus are built and the map is registered in a fresh table. After
// that, the table changes only through the calls a test makes.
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

// With "/13/16/1/2/", rights 13 and 16 forbid both items of E&chéances, so their parent Top 3
// greys. Right 1 forbids Init 0, but Init 2 stays on and keeps Init's top item enabled. Right 2 is
// the one that sets interface administration.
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
    // A greyed icon gets 4 × icon + 2, so icon 1 gets 6. An enabled icon gets 4 × icon, so icon 0
    // gets 0 and icon 1 gets 4 further down.
    EXPECT_EQ(menus.pictures[1], 4 * 1 + 2);
    EXPECT_FALSE(menus.icons[5]);
    EXPECT_TRUE(menus.icons[0]);
    EXPECT_EQ(menus.pictures[0], 0);
    EXPECT_TRUE(menus.icons[14]) << "an icon without a right stays enabled";
    EXPECT_EQ(table.interfaceAdministration(), 1);

    // Enabling one item enables its parent again.
    table.LoadUserRights(QStringLiteral("/16/"));
    // Only 16 is forbidden now, so Ech 0 (right 13) comes back and takes Top 3 with it, even
    // though Ech 1 stays off.
    table.ApplyRightsToMenus(&menus);
    EXPECT_TRUE(menus.enabled("Ech", 0));
    EXPECT_TRUE(menus.enabled("Top", 3));
    EXPECT_TRUE(menus.icons[1]);
    EXPECT_EQ(menus.pictures[1], 4);
    EXPECT_EQ(table.interfaceAdministration(), 0);
}

TEST_F(RightsMenusTest, AParentWithOnlyHiddenOrSeparatorItemsLeftIsDisabled)
{
    // Rights 59, 62 and 40 forbid Regl 0, 1 and 4. What remains is the separator Regl 2 and the
    // hidden Regl 3, so Top 2 must grey.
    menus.items.at({ "Regl", 3 }).visible = false;
    table.LoadUserRights(QStringLiteral("/59/62/40/"));
    table.ApplyRightsToMenus(&menus);
    EXPECT_FALSE(menus.enabled("Top", 2)) << "only a separator and a hidden enabled item remain";
}

TEST_F(RightsMenusTest, AnOpenChildWindowBlocksTheExclusiveOptionsUntilTheLastCloses)
{
    // The menus are applied with no rights loaded, so nothing is forbidden and every change below
    // comes from the windows.
    table.ApplyRightsToMenus(&menus);
    fotest::RightsRecordingSink sink;
    RightsTasks tasks(table, sink);

    // The last argument is true when a window opens and false when it closes. The third argument
    // is true here and false for the modal dialogs further down.
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, true);
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, true);
    // These are the options the two lists block: Dossiers 0 (right 4), Util 8 (3), Util 10 (56),
    // and UtilU 0 and 1 (69 and 70).
    for (const auto& [menu, index] :
        { std::pair { "Dossiers", 0 }, { "Util", 8 }, { "Util", 10 }, { "UtilU", 0 }, { "UtilU", 1 } })
        EXPECT_FALSE(menus.enabled(menu, index)) << menu << index;
    EXPECT_FALSE(menus.enabled("Util", 11)) << "P&urges holds only blocked items";
    EXPECT_TRUE(menus.enabled("Regl", 0));
    // A block by a window makes a right unavailable without forbidding it. CheckOptionAccess then
    // refuses with the not-now text under the title "Droit d'accès".
    EXPECT_FALSE(table.RightAvailable(3));
    EXPECT_TRUE(table.RightGranted(3));
    EXPECT_FALSE(tasks.CheckOptionAccess(3));
    EXPECT_EQ(sink.messages, QStringList { RightsTasks::notNowText() + QStringLiteral("|Droit d'accès") });

    // LECHC still holds a block, so closing LRGLC alone leaves Util 8 off. The block ends only
    // when its count falls back to zero.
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
    // FrmExport blocks options beyond the list-exclusive ones, such as Regl 1, Init 2 and icon 4.
    table.ApplyWindowRights(&menus, QStringLiteral("FrmExport"), true, true);
    EXPECT_FALSE(menus.enabled("Regl", 1));
    EXPECT_FALSE(menus.enabled("Init", 2));
    EXPECT_FALSE(menus.icons[4]);
    EXPECT_FALSE(table.RightAvailable(62));

    table.ApplyWindowRights(&menus, QStringLiteral("FrmExport"), true, false);
    EXPECT_TRUE(menus.enabled("Regl", 1));
    EXPECT_TRUE(menus.icons[4]);
    // Regl 0 and icon 0 belong to right 59, which is still forbidden by the loaded rights, so the
    // window's closing leaves them off.
    EXPECT_FALSE(menus.enabled("Regl", 0)) << "a forbidden right is not given back by a closing window";
    EXPECT_FALSE(menus.icons[0]);
    // Opening and closing FrmExport once leaves 59's block count back at zero.
    EXPECT_EQ(table.entry(59)->blocking, 0);
}

TEST_F(RightsMenusTest, ARightChangedWhileAWindowIsOpenLeavesTheBlockingCountsBalanced)
{
    // Another station's rights editor counts at the next check, between a window's opening and its
    // closing.
    table.ApplyRightsToMenus(&menus);
    // LRGLC opens while nothing is forbidden. Then right 69 is forbidden and applied before the
    // window closes.
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, true);
    table.LoadUserRights(QStringLiteral("/69/"));
    table.ApplyRightsToMenus(&menus);
    // The closing must not re-enable UtilU 0, because the rights loaded since then forbid it.
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, false);
    EXPECT_FALSE(menus.enabled("UtilU", 0)) << "a closing window gives no forbidden right back";
    // With the rights cleared and no window open, 69 must be available. A count left above zero by
    // the earlier closing would make it fail here.
    table.LoadUserRights(QString());
    table.ApplyRightsToMenus(&menus);
    EXPECT_TRUE(table.RightAvailable(69)) << "no window is open any more";
    EXPECT_TRUE(menus.enabled("UtilU", 0));

    // Forbidden at one window's opening, given back before another opens and the first closes.
    table.LoadUserRights(QStringLiteral("/69/"));
    // LRGLC opens while 69 is forbidden. The rights are cleared before LECHC opens and before
    // LRGLC closes, and the counts must still balance.
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, true);
    table.LoadUserRights(QString());
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, true);
    table.ApplyWindowRights(&menus, QStringLiteral("LRGLC"), true, false);
    // LECHC still blocks 69 after LRGLC closes, so the right stays unavailable until LECHC closes
    // as well.
    EXPECT_FALSE(table.RightAvailable(69)) << "a list is still open";
    table.ApplyWindowRights(&menus, QStringLiteral("LECHC"), true, false);
    EXPECT_TRUE(table.RightAvailable(69));
}

// Modal dialogs lock the main menus as a nested lock. Only the last dialog to close unlocks them,
// and the unlock gives back each item's state from before the lock.
TEST_F(RightsMenusTest, ModalDialogsLockTheMainMenusNestedAndGiveBackWhatWasOn)
{
    table.LoadUserRights(QStringLiteral("/13/16/"));
    table.ApplyRightsToMenus(&menus);
    // The third argument is false for a modal dialog, as opposed to the true used for the lists
    // above.
    table.ApplyWindowRights(&menus, QStringLiteral("frmDroitsEss"), false, true);
    table.ApplyWindowRights(&menus, QStringLiteral("frmInput"), false, true);
    EXPECT_FALSE(menus.enabled("Top", 0));
    EXPECT_FALSE(menus.icons[0]);
    // Picture 2 is 4 × 0 + 2, the greyed cell of icon 0.
    EXPECT_EQ(menus.pictures[0], 2);
    table.ApplyWindowRights(&menus, QStringLiteral("frmInput"), false, false);
    EXPECT_FALSE(menus.enabled("Top", 0)) << "still one dialog open";
    table.ApplyWindowRights(&menus, QStringLiteral("frmDroitsEss"), false, false);
    EXPECT_TRUE(menus.enabled("Top", 0));
    // Top 3 was off because rights 13 and 16 are forbidden, so the unlock restores that state
    // instead of turning every menu on.
    EXPECT_FALSE(menus.enabled("Top", 3)) << "was disabled before the lock";
    EXPECT_TRUE(menus.icons[0]);
    EXPECT_FALSE(menus.icons[1]);
    EXPECT_EQ(table.entry(1)->blocking, 0) << "a dialog blocks no option";
}

TEST_F(RightsMenusTest, DisableMainMenusKeepsTheIconsNamedByTheirCode)
{
    // Each character of the text names an icon by its code, here 14 and 15, and those icons stay
    // on. When a text is given, the top menus are left enabled.
    table.DisableMainMenus(&menus, QString(QChar(14)) + QChar(15));
    EXPECT_TRUE(menus.icons[14]);
    EXPECT_TRUE(menus.icons[15]);
    EXPECT_FALSE(menus.icons[0]);
    EXPECT_TRUE(menus.enabled("Top", 0)) << "top menus only without the text";
    // Without a text, every icon and every top menu goes off.
    table.DisableMainMenus(&menus);
    EXPECT_FALSE(menus.icons[14]);
    EXPECT_FALSE(menus.enabled("Top", 0));
    EXPECT_FALSE(menus.enabled("Top", 7));
}

TEST_F(RightsMenusTest, ListButtonsFollowTheirRightsAndUnmappedButtonsAreAllowed)
{
    // "/61/10/" forbids button 4 of LRGLC (right 61) and button 4 of LJOURN (right 10). List names
    // match regardless of case. A button or list the map does not name, such as LRGLC 12 or ZZZ,
    // is allowed.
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
    // The print rights are 11 for LJOURN, 15 for LECHC, 18 for LECHF, 60 for LRGLC and 64 for
    // LRGLF. Button 8 is guarded by 59 on LECHC and by 62 on LECHF. This is why "/59/" leaves
    // LECHF settling.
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
    // ClearRightsTable forgets the registered map, so "/60/" no longer guards anything and LRGLC
    // prints again.
    table.ClearRightsTable();
    table.LoadUserRights(QStringLiteral("/60/"));
    EXPECT_TRUE(table.ListPrintAllowed(QStringLiteral("LRGLC"))) << "forgotten with the map";
}

TEST_F(RightsMenusTest, WithoutMainWindowTheTableStillCounts)
{
    // With no menu model, the table still keeps its block counts. Right 56 is one of those LRGLC
    // blocks.
    table.ApplyWindowRights(nullptr, QStringLiteral("LRGLC"), true, true);
    EXPECT_FALSE(table.RightAvailable(56));
    table.ApplyWindowRights(nullptr, QStringLiteral("LRGLC"), true, false);
    // This second closing has no matching opening and must not drive the count below zero.
    table.ApplyWindowRights(nullptr, QStringLiteral("LRGLC"), true, false);
    EXPECT_EQ(table.entry(56)->blocking, 0) << "never below 0";
    table.ApplyRightsToMenus(nullptr);
    // After the clear, FrmExport has no registered rights and 56 is no longer exclusive.
    table.ClearRightsTable();
    EXPECT_TRUE(table.windowRights(QStringLiteral("FrmExport")).empty());
    EXPECT_FALSE(table.isExclusive(56));
}

// What each right of the catalogue guards: the menu items and icons it greys, the list buttons
// and list prints it refuses, the windows it is registered for, and where else its operation
// itself checks it. Every right of the rights tree has one row; the main window's map must
// register exactly these.
struct Guard {
    int right;
    // Menu items as pairs of menu name and index within that menu.
    std::vector<std::pair<const char*, int>> menus;
    std::vector<int> icons;
    // List buttons as pairs of list type and button number.
    std::vector<std::pair<const char*, int>> buttons;
    const char* print; // the list whose print button it guards
    const char* window; // registered for this window
    const char* elsewhere; // the operations that check it themselves
};

// The static is built on the first call and shared by every later call and test, so the returned
// reference stays valid.
const std::vector<Guard>& catalogueGuards()
{
    static const std::vector<Guard> guards = {
        { 1, { { "Init", 0 } }, {}, {}, nullptr, nullptr, "frmDroitsEss::Load" },
        { 2, {}, {}, {}, nullptr, nullptr, "interface administration: preferences and list settings" },
        { 3, { { "Util", 8 } }, {}, {}, nullptr, "FrmUtiReorg", "LanceOption 3, frmUtiReorg::Reorganisation" },
        { 4, { { "Dossiers", 0 } }, {}, {}, nullptr, "frmChoixSoc", nullptr },
        { 6, { { "Init", 2 } }, {}, {}, nullptr, nullptr, "the windows' preference buttons" },
        { 7, { { "Util", 15 } }, {}, {}, nullptr, nullptr, nullptr },
        { 8, { { "Init", 5 } }, {}, {}, nullptr, "frmFiches", "ClsGroupe" },
        { 9, { { "Init", 6 } }, {}, { { "LJOURN", 1 }, { "LJOURN", 2 }, { "LJOURN", 5 } }, nullptr, "frmJournal", nullptr },
        { 10, {}, {}, { { "LJOURN", 4 } }, nullptr, nullptr, "ClsJournal::Supprime" },
        { 11, {}, {}, { { "LJOURN", 6 } }, "LJOURN", nullptr, nullptr },
        { 12, { { "Init", 8 } }, {}, {}, nullptr, nullptr, "the coins' labels" },
        { 13, { { "Ech", 0 } }, { 1 }, { { "LECHC", 1 }, { "LECHC", 2 } }, nullptr, nullptr, "ClsEch::Maj" },
        { 14, {}, {}, { { "LECHC", 4 } }, nullptr, nullptr, "ClsEch::Supprime" },
        { 15, {}, {}, { { "LECHC", 6 } }, "LECHC", nullptr, nullptr },
        { 16, { { "Ech", 1 } }, { 5 }, { { "LECHF", 1 }, { "LECHF", 2 } }, nullptr, nullptr, "ClsEch::Maj" },
        { 17, {}, {}, { { "LECHF", 4 } }, nullptr, nullptr, "ClsEch::Supprime" },
        { 18, {}, {}, { { "LECHF", 6 } }, "LECHF", nullptr, nullptr },
        { 21, {}, {}, {}, nullptr, nullptr, "the supplier letters: cheque" },
        { 22, {}, {}, {}, nullptr, nullptr, "the supplier letters: bill" },
        { 23, {}, {}, {}, nullptr, nullptr, "the supplier letters: transfer order" },
        { 24, { { "QuotB", 0 } }, { 7 }, {}, nullptr, nullptr, "the cash remittance" },
        { 25, { { "QuotB", 2 } }, {}, {}, nullptr, nullptr, "RunRemittance of its mode" },
        { 26, { { "QuotB", 3 } }, { 8 }, {}, nullptr, nullptr, "RunRemittance of its mode" },
        { 27, { { "QuotB", 4 } }, {}, {}, nullptr, nullptr, "RunRemittance of its mode" },
        { 28, { { "QuotB", 6 } }, { 9 }, {}, nullptr, nullptr, "RunRemittance of its mode" },
        { 29, { { "QuotB", 7 } }, {}, {}, nullptr, nullptr, "RunRemittance of its mode" },
        { 30, { { "QuotB", 5 } }, {}, {}, nullptr, nullptr, "RunRemittance of its mode" },
        { 31, { { "QuotB", 9 } }, {}, {}, nullptr, nullptr, "the remittance cancellation" },
        { 32, { { "QuotB", 10 } }, {}, {}, nullptr, nullptr, nullptr },
        { 33, { { "Ech", 3 } }, {}, {}, nullptr, nullptr, nullptr },
        { 34, { { "Regl", 3 } }, {}, {}, nullptr, nullptr, nullptr },
        { 35, { { "Synt", 2 } }, { 3 }, {}, nullptr, nullptr, nullptr },
        // Its follow-up item (Ech 9) is refused when run; the table greys the bills' item.
        { 36, { { "Ech", 7 } }, {}, {}, nullptr, nullptr, nullptr },
        { 37, { { "Ech", 10 } }, {}, {}, nullptr, nullptr, nullptr },
        { 38, { { "Cons", 0 } }, { 2 }, {}, nullptr, nullptr, nullptr },
        { 39, { { "Ech", 4 } }, {}, {}, nullptr, nullptr, nullptr },
        { 40, { { "Regl", 4 } }, {}, {}, nullptr, nullptr, nullptr },
        { 41, { { "Ech", 11 } }, {}, {}, nullptr, nullptr, nullptr },
        { 42, { { "Ech", 12 } }, {}, {}, nullptr, nullptr, nullptr },
        { 43, { { "Cons", 1 } }, { 6 }, {}, nullptr, nullptr, nullptr },
        { 44, { { "Ech", 5 } }, { 10 }, {}, nullptr, nullptr, nullptr },
        { 45, { { "Synt", 0 } }, { 11 }, {}, nullptr, nullptr, nullptr },
        { 46, { { "Synt", 1 } }, { 12 }, {}, nullptr, nullptr, nullptr },
        { 47, { { "Synt", 5 } }, {}, {}, nullptr, nullptr, nullptr },
        { 48, { { "Synt", 7 } }, {}, {}, nullptr, nullptr, nullptr },
        { 49, { { "Main", 1006 } }, {}, {}, nullptr, "FrmEditAvancee", "the option menu's items" },
        { 50, { { "Util", 0 } }, {}, {}, nullptr, nullptr, nullptr },
        { 51, { { "Util", 1 } }, {}, {}, nullptr, nullptr, nullptr },
        { 52, { { "Util", 3 } }, { 17 }, {}, nullptr, "frmImprimante",
            "frmImprimante's Options and Rapide, whoever opened it; the fast text sequences" },
        { 53, { { "Util", 4 } }, {}, {}, nullptr, nullptr, nullptr },
        { 54, { { "Util", 18 } }, {}, {}, nullptr, "FrmParamOption", nullptr },
        { 55, { { "Util", 16 } }, {}, {}, nullptr, "FrmListeindex", nullptr },
        { 56, { { "Util", 10 } }, {}, {}, nullptr, "FrmExport", "LanceOption 56" },
        { 57, { { "Util", 17 } }, {}, {}, nullptr, nullptr, nullptr },
        { 58, { { "Util", 13 } }, {}, {}, nullptr, "FrmHistoUti", nullptr },
        { 59, { { "Regl", 0 } }, { 0 },
            { { "LRGLC", 1 }, { "LRGLC", 2 }, { "LRGLC", 3 }, { "LRGLC", 5 }, { "LRGLC", 7 }, { "LECHC", 8 } }, nullptr,
            nullptr, "ClsReg::Maj, the spreading" },
        { 60, {}, {}, { { "LRGLC", 6 } }, "LRGLC", nullptr, nullptr },
        { 61, {}, {}, { { "LRGLC", 4 } }, nullptr, nullptr, "ClsReg::Supprime" },
        { 62, { { "Regl", 1 } }, { 4 },
            { { "LRGLF", 1 }, { "LRGLF", 2 }, { "LRGLF", 3 }, { "LRGLF", 5 }, { "LRGLF", 7 }, { "LECHF", 8 } }, nullptr,
            nullptr, "ClsReg::Maj, the spreading" },
        { 63, {}, {}, { { "LRGLF", 4 } }, nullptr, nullptr, "ClsReg::Supprime" },
        { 64, {}, {}, { { "LRGLF", 6 } }, "LRGLF", nullptr, nullptr },
        { 65, { { "UtilS", 0 } }, {}, {}, nullptr, "FrmSauveresto2", "LanceOption 65, OpenBackupWindow and its run, the planned backup" },
        { 66, { { "UtilS", 1 } }, {}, {}, nullptr, nullptr, "LanceOption 66, OpenBackupWindow and its run" },
        { 67, { { "UtilS", 3 } }, {}, {}, nullptr, "FrmPlanning", "FrmPlanning's opening and its writing" },
        { 68, { { "UtilS", 4 } }, {}, {}, nullptr, "MethodeSauve",
            "MethodeSauve's opening, from the menu or the planning's button, and its writing" },
        { 69, { { "UtilU", 0 } }, {}, {}, nullptr, "frmPurge", "the purge" },
        { 70, { { "UtilU", 1 } }, {}, {}, nullptr, nullptr, "the purge" },
        { 71, {}, {}, {}, nullptr, nullptr, "no option of its own" },
    };
    return guards;
}

TEST(RightsCatalogueGuardsTest, EveryRightOfTheCatalogueHasItsGuardsAndTheMapRegistersExactlyThem)
{
    // The catalogue is read from the data directory of the source tree, the same file the rights
    // editor test reads.
    const auto catalogue = RightsCatalogue::ReadFile(QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile);
    ASSERT_TRUE(catalogue);
    // leaves holds the codes of the catalogue's leaf nodes, and listed holds the rights that have
    // a row in the guard table.
    std::set<int> leaves, listed;
    for (const RightsNode& node : catalogue->nodes())
        if (node.leaf)
            leaves.insert(node.code);
    for (const Guard& g : catalogueGuards()) {
        // insert returns false for a duplicate, which catches a right that has two rows.
        EXPECT_TRUE(listed.insert(g.right).second) << "right " << g.right << " listed twice";
        // Every row must guard something: a menu item, a button, a window, or a check made
        // elsewhere. Icons and prints alone do not count here.
        EXPECT_TRUE(!g.menus.empty() || !g.buttons.empty() || g.window || g.elsewhere) << "right " << g.right << " guards nothing";
    }
    // The two checks compare the sets both ways, so they pass only when the leaves and the table's
    // rights are exactly the same set.
    for (int n : leaves)
        EXPECT_TRUE(listed.count(n)) << "right " << n << " of the catalogue has no guards";
    for (int n : listed)
        EXPECT_TRUE(leaves.count(n)) << "right " << n << " is not in the catalogue";

    // The map registers no guard the table does not give to the same right.
    const auto guardOf = [](int right) -> const Guard* {
        for (const Guard& g : catalogueGuards())
            if (g.right == right)
                return &g;
        return nullptr;
    };
    // The check goes from the map to the table: every menu entry the map registers must appear in
    // its right's row.
    for (const RightsMapEntry& e : RightsMap::menuEntries()) {
        const Guard* g = guardOf(e.right);
        ASSERT_TRUE(g) << e.right;
        const bool listedItem = std::any_of(g->menus.begin(), g->menus.end(), [&e](const auto& m) {
            return QString::fromLatin1(m.first) == QString::fromLatin1(e.menuName) && m.second == e.menuIndex;
        }) || (e.right == 36 && e.menuIndex == 9);
        EXPECT_TRUE(listedItem) << "right " << e.right << " on " << e.menuName << " " << e.menuIndex;
        // A negative icon means the entry has no icon, so there is nothing to check against the
        // row.
        if (e.icon >= 0) {
            EXPECT_TRUE(std::count(g->icons.begin(), g->icons.end(), e.icon)) << "right " << e.right << " icon " << e.icon;
        }
    }
    for (const ListButtonRight& b : RightsMap::listButtonRights()) {
        const Guard* g = guardOf(b.right);
        ASSERT_TRUE(g) << b.right;
        EXPECT_TRUE(std::any_of(g->buttons.begin(), g->buttons.end(), [&b](const auto& x) {
            return QString::fromLatin1(x.first) == QString::fromLatin1(b.listType) && x.second == b.button;
        })) << "right " << b.right << " on " << b.listType << ":" << b.button;
    }
    for (const WindowRight& w : RightsMap::windowRights()) {
        const Guard* g = guardOf(w.right);
        ASSERT_TRUE(g) << w.right;
        // A window right is accepted only when the row names that same window. A row with no
        // window fails.
        EXPECT_TRUE(g->window && QString::fromLatin1(g->window) == QString::fromLatin1(w.window)) << w.window;
    }
    for (const ListPrintRight& p : RightsMap::listPrintRights()) {
        const Guard* g = guardOf(p.right);
        ASSERT_TRUE(g) << p.right;
        EXPECT_TRUE(g->print && QString::fromLatin1(g->print) == QString::fromLatin1(p.listType)) << p.listType;
    }
}

// Each right forbidden alone greys its own items and icons and refuses its own buttons, prints
// and windows, and nothing that belongs to another right.
TEST(RightsCatalogueGuardsTest, EachRightForbiddenAloneTakesAwayItsOwnGuardsOnly)
{
    // A menu model is built from the guards alone: one top item for each menu name, added in the
    // order the names first appear.
    fotest::FakeMenuModel menus;
    std::map<QString, MenuRef> parents;
    for (const Guard& g : catalogueGuards())
        for (const auto& [menu, index] : g.menus) {
            const QString name = QString::fromLatin1(menu);
            if (!parents.count(name))
                parents[name] = menus.add(QStringLiteral("Top"), int(parents.size()), name);
            menus.add(name, index, name + QString::number(index), parents[name]);
        }
    RightsTable table;
    RightsMap::Register(table);
    for (const Guard& g : catalogueGuards()) {
        SCOPED_TRACE(g.right);
        // Build({ g.right }) gives "/n/", which forbids only that one right.
        table.LoadUserRights(UserRightsText::Build({ g.right }));
        table.ApplyRightsToMenus(&menus);
        // The rows of all rights are checked on each pass: the forbidden right's own guards must
        // be off and every other right's guards must be on.
        for (const Guard& other : catalogueGuards()) {
            const bool own = other.right == g.right;
            for (const auto& [menu, index] : other.menus)
                EXPECT_EQ(menus.enabled(QString::fromLatin1(menu), index), !own) << menu << " " << index;
            for (int icon : other.icons)
                EXPECT_EQ(menus.icons[size_t(icon)], !own) << "icon " << icon;
            for (const auto& [list, button] : other.buttons)
                EXPECT_EQ(table.ListButtonAllowed(QString::fromLatin1(list), button), !own) << list << ":" << button;
            if (other.print) {
                EXPECT_EQ(table.ListPrintAllowed(QString::fromLatin1(other.print)), !own) << other.print;
            }
            if (other.window) {
                const std::vector<int> rights = table.windowRights(QString::fromLatin1(other.window));
                // A window's registration does not depend on the loaded rights, so each window
                // must list its right exactly once on every pass.
                EXPECT_EQ(std::count(rights.begin(), rights.end(), other.right), 1) << other.window;
            }
        }
        // Interface administration is 1 only when right 2 is the forbidden one.
        EXPECT_EQ(table.interfaceAdministration(), g.right == 2 ? 1 : 0);
    }
}

} // namespace
