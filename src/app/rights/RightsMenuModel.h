// What the rights need of the main window's menus and icon bar; the main window implements it.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace fo::app {

// A menu item as the rights map names it: the menu array and the index in it ("Ech", 3). Top
// menus and sub-menus are items too.
struct MenuRef {
    QString menu;
    int index = 0;

    bool operator==(const MenuRef& other) const
    {
        return index == other.index && menu.compare(other.menu, Qt::CaseInsensitive) == 0;
    }
    bool operator<(const MenuRef& other) const
    {
        const int c = menu.compare(other.menu, Qt::CaseInsensitive);
        return c < 0 || (c == 0 && index < other.index);
    }
};

class RightsMenuModel {
public:
    virtual ~RightsMenuModel() = default;

    // An item the main window does not have is skipped by every operation.
    virtual bool hasItem(const MenuRef& item) const = 0;
    virtual bool itemEnabled(const MenuRef& item) const = 0;
    virtual void setItemEnabled(const MenuRef& item, bool enabled) = 0;
    virtual bool itemVisible(const MenuRef& item) const = 0;
    // "-" for a separator.
    virtual QString itemCaption(const MenuRef& item) const = 0;
    // The menu that holds the item; none for a top menu.
    virtual std::optional<MenuRef> parentOf(const MenuRef& item) const = 0;
    virtual std::vector<MenuRef> itemsOf(const MenuRef& parent) const = 0;
    virtual std::vector<MenuRef> topMenus() const = 0;

    virtual int iconCount() const = 0;
    virtual bool iconEnabled(int icon) const = 0;
    virtual void setIconEnabled(int icon, bool enabled) = 0;
    // The cell of the icon strip drawn for the icon (4 x icon, plus the grey offset when disabled).
    virtual void setIconPicture(int icon, int cell) = 0;
};

} // namespace fo::app
