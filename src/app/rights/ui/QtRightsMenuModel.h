// The rights' view of the main window's menus (its QActions) and icon bar.
#pragma once

#include "app/rights/RightsMenuModel.h"

#include <QPointer>
#include <functional>
#include <map>

class QAction;

namespace fo::app {

class QtRightsMenuModel final : public RightsMenuModel {
public:
    // The main window registers each menu item under its menu array name and index; a top menu
    // has no parent.
    void addItem(const MenuRef& item, QAction* action, const std::optional<MenuRef>& parent = std::nullopt);

    struct IconBar {
        std::function<int()> count;
        std::function<bool(int icon)> enabled;
        std::function<void(int icon, bool enabled)> setEnabled;
        std::function<void(int icon, int cell)> setPicture;
    };
    void setIconBar(IconBar icons) { m_icons = std::move(icons); }

    bool hasItem(const MenuRef& item) const override;
    bool itemEnabled(const MenuRef& item) const override;
    void setItemEnabled(const MenuRef& item, bool enabled) override;
    bool itemVisible(const MenuRef& item) const override;
    QString itemCaption(const MenuRef& item) const override;
    std::optional<MenuRef> parentOf(const MenuRef& item) const override;
    std::vector<MenuRef> itemsOf(const MenuRef& parent) const override;
    std::vector<MenuRef> topMenus() const override;
    int iconCount() const override;
    bool iconEnabled(int icon) const override;
    void setIconEnabled(int icon, bool enabled) override;
    void setIconPicture(int icon, int cell) override;

private:
    struct Item {
        QPointer<QAction> action;
        std::optional<MenuRef> parent;
        int order = 0;
    };
    QAction* action(const MenuRef& item) const;
    std::map<MenuRef, Item> m_items;
    IconBar m_icons;
};

} // namespace fo::app
