// Rights table decisions: loading the forbidden rights, blocking by open windows, menu states.
#include "app/rights/RightsTable.h"

#include "app/users/UserRightsText.h"

#include <algorithm>

namespace fo::app {

// Clears each entry's icon but keeps its menu, forbidden flag and blocking count; the offset is
// used by each later drawIcon.
void RightsTable::InitRightsTable(int iconOffset)
{
    m_iconOffset = iconOffset;
    for (RightEntry& e : m_entries)
        e.icon = -1;
    m_windows.clear();
    m_buttons.clear();
    m_printRights.clear();
}

void RightsTable::RegisterListButtonRights(
    const std::vector<std::pair<int, int>>& buttonRights, const QString& listType)
{
    for (const auto& [button, right] : buttonRights)
        m_buttons.insert(keyOf(listType) + QLatin1Char(':') + QString::number(button), right);
}

void RightsTable::RegisterWindowRights(const std::vector<int>& rights, const QString& window)
{
    // operator[] creates an empty list for a new window; the rights are appended, never replaced.
    std::vector<int>& list = m_windows[keyOf(window)];
    list.insert(list.end(), rights.begin(), rights.end());
}

void RightsTable::SetRightEntry(int n, const QString& menuName, int menuIndex, int icon, bool exclusive)
{
    // Numbers outside the table are ignored.
    if (!isValidRight(n))
        return;
    RightEntry& e = m_entries[n];
    e.menuName = menuName;
    e.menuIndex = menuIndex;
    e.icon = icon;
    e.exclusive = exclusive;
}

void RightsTable::LoadUserRights(const QString& rightsText)
{
    // Every right from FirstRight to LastRight is read again from the text, so rights from a
    // previous user do not remain.
    for (int n = FirstRight; n <= LastRight; ++n)
        m_entries[n].forbidden = UserRightsText::Forbids(rightsText, n);
}

bool RightsTable::RightGranted(int n) const
{
    // Numbers outside the table count as granted.
    return !isValidRight(n) || !m_entries[n].forbidden;
}

bool RightsTable::RightAvailable(int n) const
{
    // Available needs, besides being granted, a blocking count of 0, that is, no open window
    // holding the right.
    return !isValidRight(n) || (!m_entries[n].forbidden && m_entries[n].blocking == 0);
}

bool RightsTable::isExclusive(int n) const
{
    return isValidRight(n) && m_entries[n].exclusive;
}

const RightEntry* RightsTable::entry(int n) const
{
    return isValidRight(n) ? &m_entries[n] : nullptr;
}

void RightsTable::addPending(const RightEntry& e, bool enabled)
{
    m_pending.push_back({ e.menuName, e.menuIndex, e.icon, enabled });
}

void RightsTable::drawIcon(RightsMenuModel& model, int icon, bool enabled)
{
    model.setIconEnabled(icon, enabled);
    // Each icon takes four cells in the strip: icon 3 draws cell 12 when enabled and 14 when
    // disabled with offset 2.
    model.setIconPicture(icon, 4 * icon + (enabled ? 0 : m_iconOffset));
}

void RightsTable::ApplyRightsToMenus(RightsMenuModel* model)
{
    m_pending.clear();
    m_iconMarks.clear();
    // Every icon starts enabled, so an icon that no entry names stays enabled.
    if (model) {
        for (int i = 0; i < model->iconCount(); ++i) {
            drawIcon(*model, i, true);
            m_iconMarks[i] = true;
        }
    }
    for (int n = FirstRight; n <= LastRight; ++n) {
        const RightEntry& e = m_entries[n];
        if (!e.menuName.isEmpty() || e.icon >= 0)
            addPending(e, !e.forbidden && e.blocking == 0);
    }
    ApplyMenuStates(model);
    // 0 when the interface-administration right is granted, 1 otherwise.
    m_interfaceAdministration = RightGranted(InterfaceAdministrationRight) ? 0 : 1;
}

void RightsTable::ApplyMenuStates(RightsMenuModel* model)
{
    // Without a model the queued states are dropped, not kept for later.
    if (!model) {
        m_pending.clear();
        m_iconMarks.clear();
        return;
    }
    // First pass: set the items and note the icon states; when two entries share an icon, the last
    // one queued wins.
    for (const PendingMenuState& state : m_pending) {
        const MenuRef item { state.menuName, state.menuIndex };
        if (!state.menuName.isEmpty() && model->hasItem(item))
            model->setItemEnabled(item, state.enabled);
        if (state.icon >= 0 && state.icon < model->iconCount())
            m_iconMarks[state.icon] = state.enabled;
    }
    // Parents are computed only once every item is set, so each sees its children's final states;
    // done lets each parent be computed once.
    std::vector<MenuRef> done;
    for (const PendingMenuState& state : m_pending) {
        const MenuRef item { state.menuName, state.menuIndex };
        if (!state.menuName.isEmpty() && model->hasItem(item))
            updateParentMenus(*model, item, done);
    }
    // Each icon is drawn once, with its final mark.
    for (const auto& [icon, enabled] : m_iconMarks)
        drawIcon(*model, icon, enabled);
    m_pending.clear();
    m_iconMarks.clear();
}

void RightsTable::updateParentMenus(RightsMenuModel& model, const MenuRef& item, std::vector<MenuRef>& done)
{
    std::optional<MenuRef> parent = model.parentOf(item);
    // Walks up to the top menu and stops at a parent already done, whose ancestors were updated on
    // that earlier walk.
    while (parent && model.hasItem(*parent)) {
        if (std::find(done.begin(), done.end(), *parent) != done.end())
            return;
        done.push_back(*parent);
        bool enabled = false;
        for (const MenuRef& child : model.itemsOf(*parent)) {
            // A parent is enabled only if some visible child that is not a separator is enabled; a
            // menu of only separators or hidden items ends disabled.
            if (model.itemVisible(child) && model.itemCaption(child) != QLatin1String("-")
                && model.itemEnabled(child)) {
                enabled = true;
                break;
            }
        }
        model.setItemEnabled(*parent, enabled);
        parent = model.parentOf(*parent);
    }
}

void RightsTable::DisableMainMenus(RightsMenuModel* model, const std::optional<QString>& kept)
{
    if (!model)
        return;
    const QString keptIcons = kept.value_or(QString());
    for (int i = 0; i < model->iconCount(); ++i) {
        // kept holds icon indices as characters: icon 2 stays as it is when the string contains
        // QChar(2).
        if (!keptIcons.contains(QChar(i)))
            drawIcon(*model, i, false);
    }
    // With no kept value the top menus are disabled too; any kept value, even an empty one, leaves
    // the menus alone.
    if (!kept) {
        for (const MenuRef& top : model->topMenus())
            model->setItemEnabled(top, false);
    }
}

void RightsTable::LockMainMenus(RightsMenuModel* model, bool lock)
{
    if (lock) {
        // Locks nest: only the first one saves the states and disables everything, and later ones
        // only count.
        if (m_locks++ > 0 || !model)
            return;
        m_lockedIcons.clear();
        m_lockedTops.clear();
        for (int i = 0; i < model->iconCount(); ++i) {
            m_lockedIcons[i] = model->iconEnabled(i);
            drawIcon(*model, i, false);
        }
        for (const MenuRef& top : model->topMenus()) {
            m_lockedTops[top] = model->itemEnabled(top);
            model->setItemEnabled(top, false);
        }
        return;
    }
    // An unlock without a lock is ignored; only the last unlock restores the states.
    if (m_locks == 0 || --m_locks > 0 || !model)
        return;
    for (const auto& [icon, enabled] : m_lockedIcons) {
        // Restores only what was enabled before the lock, skipping icons and menus the model no
        // longer has.
        if (enabled && icon < model->iconCount())
            drawIcon(*model, icon, true);
    }
    for (const auto& [top, enabled] : m_lockedTops) {
        if (enabled && model->hasItem(top))
            model->setItemEnabled(top, true);
    }
    m_lockedIcons.clear();
    m_lockedTops.clear();
}

bool RightsTable::stateDiffers(RightsMenuModel& model, const RightEntry& e, bool enabled) const
{
    const MenuRef item { e.menuName, e.menuIndex };
    // True when the menu item or the icon shows a state other than the wanted one.
    if (!e.menuName.isEmpty() && model.hasItem(item) && model.itemEnabled(item) != enabled)
        return true;
    return e.icon >= 0 && e.icon < model.iconCount() && model.iconEnabled(e.icon) != enabled;
}

void RightsTable::ApplyWindowRights(RightsMenuModel* model, const QString& key, bool child, bool opening)
{
    // A window that is not a child locks or unlocks all the main menus and icons.
    if (!child) {
        LockMainMenus(model, opening);
        return;
    }
    const std::vector<int> rights = windowRights(key);
    // If any of the window's rights is exclusive, every entry is counted; otherwise only the
    // exclusive ones. FrmExport guards right 56, which is exclusive, so opening it blocks every
    // right.
    const bool all = std::any_of(rights.begin(), rights.end(), [this](int n) { return isExclusive(n); });
    m_pending.clear();
    m_iconMarks.clear();
    for (int n = FirstRight; n <= LastRight; ++n) {
        RightEntry& e = m_entries[n];
        if (!all && !e.exclusive)
            continue;
        // Counted forbidden or not: the rights are read again at each check, so a right may change
        // between a window's opening and its closing, and its count must still come back to 0.
        bool changed = false;
        if (opening) {
            // Only the change from 0 to 1, or from 1 to 0, alters what the menus show.
            changed = ++e.blocking == 1;
        } else if (e.blocking > 0) {
            changed = --e.blocking == 0;
        }
        // A forbidden entry stays disabled whatever its count.
        if (e.forbidden)
            continue;
        // Queued only when the model shows another state, so nothing is redrawn for nothing.
        if (changed && (!e.menuName.isEmpty() || e.icon >= 0) && model && stateDiffers(*model, e, !opening))
            addPending(e, !opening);
    }
    ApplyMenuStates(model);
}

std::vector<int> RightsTable::windowRights(const QString& key) const
{
    // Gives an empty list for a window never registered.
    return m_windows.value(keyOf(key));
}

std::optional<int> RightsTable::listButtonRight(const QString& listType, int button) const
{
    const auto it = m_buttons.constFind(keyOf(listType) + QLatin1Char(':') + QString::number(button));
    if (it == m_buttons.constEnd())
        return std::nullopt;
    return it.value();
}

bool RightsTable::ListButtonAllowed(const QString& listType, int button) const
{
    const std::optional<int> right = listButtonRight(listType, button);
    // A button with no registered right is allowed.
    return !right || RightGranted(*right);
}

void RightsTable::RegisterListPrintRight(int right, const QString& listType)
{
    // Registering the same list type again replaces its right.
    m_printRights.insert(keyOf(listType), right);
}

std::optional<int> RightsTable::listPrintRight(const QString& listType) const
{
    const auto it = m_printRights.constFind(keyOf(listType));
    if (it == m_printRights.constEnd())
        return std::nullopt;
    return it.value();
}

bool RightsTable::ListPrintAllowed(const QString& listType) const
{
    const std::optional<int> right = listPrintRight(listType);
    // A list with no print right registered may always print.
    return !right || RightGranted(*right);
}

void RightsTable::ClearRightsTable()
{
    // Resets each entry, forbidden flags and blocking counts included; then icons are set to -1,
    // since 0 would name the first icon.
    m_entries = {};
    for (RightEntry& e : m_entries)
        e.icon = -1;
    m_windows.clear();
    m_buttons.clear();
    m_printRights.clear();
    m_pending.clear();
    m_iconMarks.clear();
    m_interfaceAdministration = 0;
}

} // namespace fo::app
