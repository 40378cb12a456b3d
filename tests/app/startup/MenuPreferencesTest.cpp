// What the company's preferences decide about the main window's menu entries and icons.
#include "app/startup/MenuPreferences.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

using fo::app::MenuPreferences;
using fo::app::MenuRef;

MenuPreferences compute(const QMap<QString, QString>& prefs)
{
    return MenuPreferences::compute([&](const QString& key) { return prefs.value(key); });
}

TEST(MenuPreferencesTest, SuppliersHiddenOrShownOnlyByAPlainAnswer)
{
    const MenuPreferences hidden = compute({ { "MENUFOU", "N" } });
    for (const MenuRef& item : { MenuRef { "regl", 1 }, MenuRef { "regl", 4 }, MenuRef { "Ech", 1 }, MenuRef { "Ech", 4 } })
        EXPECT_FALSE(hidden.visible.at(item)) << item.menu.toStdString() << item.index;
    EXPECT_FALSE(hidden.enabled.at({ "QuotB", 7 }));
    // Their icons go with them.
    for (int icon : { 4, 5, 6 })
        EXPECT_TRUE(hidden.hiddenIcons.count(icon));

    const MenuPreferences shown = compute({ { "MENUFOU", "O" } });
    EXPECT_TRUE(shown.visible.at({ "Ech", 4 }));
    EXPECT_TRUE(shown.enabled.at({ "QuotB", 7 }));
    EXPECT_FALSE(shown.hiddenIcons.count(5));

    const MenuPreferences untouched = compute({ { "MENUFOU", "?" } });
    EXPECT_EQ(untouched.visible.count({ "Ech", 4 }), 0u);
    EXPECT_EQ(untouched.enabled.count({ "QuotB", 7 }), 0u);
}

TEST(MenuPreferencesTest, PaymentModesMakeTheirListsAndRemittanceEntries)
{
    const MenuPreferences p = compute({ { "MODRCC", "O" }, { "MODRCE", "O" }, { "MODRFV", "O" }, { "MODRCB", "O" },
        { "REMIEU", "O" }, { "INFOB", "N" }, { "EDIT05", "O" } });
    EXPECT_EQ(p.customerModes, "&Espèces;Carte &Bancaire;&Chèque;");
    EXPECT_EQ(p.supplierModes, "&Virement;");
    EXPECT_TRUE(p.visible.at({ "QuotB", 3 }));  // cheques
    EXPECT_TRUE(p.visible.at({ "QuotB", 7 }));  // transfers, for suppliers
    EXPECT_FALSE(p.visible.at({ "QuotB", 2 })); // bank card needs REMCB too
    EXPECT_FALSE(p.visible.at({ "QuotB", 6 })); // drawn bills: nobody
    EXPECT_TRUE(p.hiddenIcons.count(9));
    EXPECT_FALSE(p.hiddenIcons.count(8));
    // Cash in Euros only: the cash entry and notes and coins show, the icon does Euros.
    EXPECT_FALSE(p.visible.at({ "QuotBE", 0 }));
    EXPECT_TRUE(p.visible.at({ "QuotBE", 1 }));
    EXPECT_TRUE(p.visible.at({ "QuotB", 0 }));
    EXPECT_TRUE(p.visible.at({ "Init", 8 }));
    EXPECT_FALSE(p.cashIconInFrancs);
    EXPECT_FALSE(p.tooltips);
    EXPECT_TRUE(p.blackAndWhite);

    const MenuPreferences none = compute({});
    EXPECT_FALSE(none.visible.at({ "QuotB", 0 }));
    EXPECT_TRUE(none.hiddenIcons.count(7));
}

} // namespace
