// The list windows the main window's menus open, and the opening of one of them as the user does.
#pragma once

#include "app/startup/ui/frmMenu.h"
#include "core/ui/WindowHost.h"
#include "lists/ui/frmQELListe.h"

#include <QTest>

namespace fotest {

struct MenuList {
    const char* menu;
    int index;
    const char* name;
};

inline constexpr MenuList MenuLists[] = { { "Init", 5, "banques-usuelles" }, { "Init", 6, "journaux" },
    { "regl", 0, "reglements-clients" }, { "regl", 1, "reglements-fournisseurs" }, { "Ech", 0, "echeances-clients" },
    { "Ech", 1, "echeances-fournisseurs" } };

// The list the menu item opens, once its rows are counted; null when none opened.
inline fo::lists::frmQELListe* OpenMenuList(fo::app::frmMenu& menu, const MenuList& item)
{
    menu.RunItem(item.menu, item.index);
    fo::lists::frmQELListe* list = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* found = qobject_cast<fo::lists::frmQELListe*>(w); found && !found->isHidden())
                    list = found;
            return list && !list->GetRequete().isEmpty() && list->countFinished();
        },
        5000);
    return list;
}

} // namespace fotest
