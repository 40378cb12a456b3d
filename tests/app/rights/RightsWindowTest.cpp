// The window manager's rights hook: blocking while a window lives, buttons gated by list rights.
#include "app/rights/Rights.h"
#include "app/rights/RightsKeyedWindow.h"
#include "app/rights/ui/QtRightsMenuModel.h"
#include "app/rights/ui/RightsWindowHook.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"

#include <QAction>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace fo::app;

namespace {

// A widget that reports itself as a list window with the rights key LRGLC. The hook reads both to
// decide what to block and which buttons to gate.
class ListWindow final : public QWidget, public RightsKeyedWindow {
public:
    QString rightsKey() const override { return QStringLiteral("LRGLC"); }
    bool isListWindow() const override { return true; }
};

class RightsWindowTest : public ::testing::Test {
protected:
    // rights() is shared program state, so it is reset and the map registered before each test and
    // reset again afterwards. This keeps blocks and loaded rights from leaking between tests.
    void SetUp() override
    {
        rights().reset();
        RegisterRightsMap();
    }
    void TearDown() override { rights().reset(); }
    RightsWindowHook hook;
};

TEST_F(RightsWindowTest, AWindowBlocksUntilItClosesOrIsDeleted)
{
    auto list = std::make_unique<ListWindow>();
    hook.ApplyWindowRights(list.get());
    // Applying twice and releasing once leaves 56 free again, which shows a window is counted only
    // once.
    hook.ApplyWindowRights(list.get()); // shown again: counted once
    EXPECT_FALSE(RightAvailable(56));
    hook.ReleaseWindowRights(list.get());
    EXPECT_TRUE(RightAvailable(56));

    auto exportWindow = std::make_unique<QWidget>();
    exportWindow->setObjectName(QStringLiteral("FrmExport"));
    hook.ApplyWindowRights(exportWindow.get());
    EXPECT_FALSE(RightAvailable(59)) << "the export window blocks every option";
    // Destroying the widget alone releases its block; ReleaseWindowRights is never called for it.
    exportWindow.reset();
    EXPECT_TRUE(RightAvailable(59)) << "deleted without WindowClosed";

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FrmExport"));
    // Same object name as the export window, but as a QDialog it adds one menu lock and blocks no
    // option. The release brings the lock count back to 0.
    hook.ApplyWindowRights(&dialog);
    EXPECT_TRUE(RightAvailable(59)) << "a modal dialog only locks the menus";
    EXPECT_EQ(rights().table().menuLocks(), 1);
    hook.ReleaseWindowRights(&dialog);
    EXPECT_EQ(rights().table().menuLocks(), 0);
}

TEST_F(RightsWindowTest, ButtonsOfForbiddenListRightsAreDisabled)
{
    // With rights "/61/" loaded, only the button numbered 4 is disabled. Buttons 2 and 12 stay
    // enabled.
    LoadRights(QStringLiteral("/61/"));
    ListWindow list;
    auto* remove = fo::core::makeBouton(&list, QStringLiteral("&Supprimer;F10"), 4);
    auto* change = fo::core::makeBouton(&list, QStringLiteral("&Modifier;F3"), 2);
    auto* unmapped = fo::core::makeBouton(&list, QStringLiteral("&Autre;F6"), 12);
    hook.ApplyWindowRights(&list);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(change->isEnabled());
    EXPECT_TRUE(unmapped->isEnabled());
    hook.ReleaseWindowRights(&list);
}

TEST_F(RightsWindowTest, TheMainMenusAsQActionsFollowTheRights)
{
    QtRightsMenuModel model;
    QAction top(QStringLiteral("E&chéances")), customers(QStringLiteral("&Clients")),
        suppliers(QStringLiteral("&Fournisseurs"));
    model.addItem({ "Top", 3 }, &top);
    model.addItem({ "Ech", 0 }, &customers, MenuRef { "Top", 3 });
    model.addItem({ "Ech", 1 }, &suppliers, MenuRef { "Top", 3 });
    // The icon bar has 19 cells. Its callbacks give the count, read and set an icon's enabled
    // state, and set a cell's value. Cells start at -1 so a cell that is never written stays
    // visible as such.
    std::vector<int> cells(19, -1);
    std::vector<bool> on(19, true);
    model.setIconBar({ [] { return 19; }, [&](int i) { return bool(on[i]); },
        [&](int i, bool e) { on[i] = e; }, [&](int i, int c) { cells[i] = c; } });
    rights().setMenuModel(&model);
    LoadRights(QStringLiteral("/13/16/"));
    // With "/13/16/" loaded, the customers item and its parent Top are disabled, icon 1 is turned
    // off and cell 1 is set to 6.
    ApplyRightsToMenus();
    EXPECT_FALSE(customers.isEnabled());
    EXPECT_FALSE(top.isEnabled());
    EXPECT_FALSE(on[1]);
    EXPECT_EQ(cells[1], 4 + 2);
    // An empty rights string re-enables the parent menu and the icons.
    LoadRights(QString());
    ApplyRightsToMenus();
    EXPECT_TRUE(top.isEnabled());
    EXPECT_TRUE(on[5]);
}

} // namespace
