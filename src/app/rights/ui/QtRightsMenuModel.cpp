// Menu items as QActions for the rights; a deleted action is an item that does not exist.
#include "app/rights/ui/QtRightsMenuModel.h"

#include <QAction>
#include <algorithm>

namespace fo::app {

void QtRightsMenuModel::addItem(const MenuRef& item, QAction* action, const std::optional<MenuRef>& parent)
{
    // order is the number of items already held, so itemsOf and topMenus can list items in
    // registration order.
    m_items[item] = Item { action, parent, int(m_items.size()) };
}

QAction* QtRightsMenuModel::action(const MenuRef& item) const
{
    const auto it = m_items.find(item);
    // QPointer becomes null once the QAction is deleted, so every query below treats the item as
    // absent.
    return it == m_items.end() ? nullptr : it->second.action.data();
}

bool QtRightsMenuModel::hasItem(const MenuRef& item) const
{
    return action(item) != nullptr;
}

bool QtRightsMenuModel::itemEnabled(const MenuRef& item) const
{
    QAction* a = action(item);
    // A missing item reads as disabled and setItemEnabled ignores it, so callers need not call
    // hasItem first.
    return a && a->isEnabled();
}

void QtRightsMenuModel::setItemEnabled(const MenuRef& item, bool enabled)
{
    if (QAction* a = action(item))
        a->setEnabled(enabled);
}

bool QtRightsMenuModel::itemVisible(const MenuRef& item) const
{
    QAction* a = action(item);
    return a && a->isVisible();
}

QString QtRightsMenuModel::itemCaption(const MenuRef& item) const
{
    QAction* a = action(item);
    if (!a)
        return {};
    // Separators have caption "-", so callers can recognise them by caption alone.
    return a->isSeparator() ? QStringLiteral("-") : a->text();
}

std::optional<MenuRef> QtRightsMenuModel::parentOf(const MenuRef& item) const
{
    const auto it = m_items.find(item);
    // Answered from the registration even after the action is deleted, unlike itemsOf and
    // topMenus.
    return it == m_items.end() ? std::nullopt : it->second.parent;
}

std::vector<MenuRef> QtRightsMenuModel::itemsOf(const MenuRef& parent) const
{
    std::vector<std::pair<int, MenuRef>> found;
    for (const auto& [ref, item] : m_items) {
        // Children whose action is deleted are skipped. The sort is needed because std::map
        // iterates in MenuRef order, not in registration order.
        if (item.parent && *item.parent == parent && item.action)
            found.push_back({ item.order, ref });
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MenuRef> children;
    for (const auto& f : found)
        children.push_back(f.second);
    return children;
}

std::vector<MenuRef> QtRightsMenuModel::topMenus() const
{
    std::vector<std::pair<int, MenuRef>> found;
    for (const auto& [ref, item] : m_items) {
        // Same filter and ordering as itemsOf, for items registered without a parent.
        if (!item.parent && item.action)
            found.push_back({ item.order, ref });
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MenuRef> tops;
    for (const auto& f : found)
        tops.push_back(f.second);
    return tops;
}

int QtRightsMenuModel::iconCount() const
{
    // Each icon-bar callback is optional. With none set the count is 0, every icon reads disabled,
    // and the setters do nothing.
    return m_icons.count ? m_icons.count() : 0;
}

bool QtRightsMenuModel::iconEnabled(int icon) const
{
    return m_icons.enabled && m_icons.enabled(icon);
}

void QtRightsMenuModel::setIconEnabled(int icon, bool enabled)
{
    if (m_icons.setEnabled)
        m_icons.setEnabled(icon, enabled);
}

void QtRightsMenuModel::setIconPicture(int icon, int cell)
{
    if (m_icons.setPicture)
        m_icons.setPicture(icon, cell);
}

} // namespace fo::app
