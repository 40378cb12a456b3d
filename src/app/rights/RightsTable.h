// The rights table of the running program: what each right guards, what the user may not do,
// which options open windows block, and how that shows on the menus and the icon bar.
#pragma once

#include "app/rights/RightsMenuModel.h"

#include <QMap>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace fo::app {

struct RightEntry {
    QString menuName; // "" when the right guards no menu item
    int menuIndex = 0;
    int icon = -1;
    bool exclusive = false; // its task text is "X " + the number
    bool forbidden = false;
    int blocking = 0; // open windows that block the option for the moment
};

struct PendingMenuState {
    QString menuName;
    int menuIndex = 0;
    int icon = -1;
    bool enabled = true;
};

class RightsTable {
public:
    static constexpr int FirstRight = 1;
    static constexpr int LastRight = 71;
    static constexpr int InterfaceAdministrationRight = 2;

    RightsTable() { InitRightsTable(); }

    // Map registration by the main window, in this order.
    // iconOffset: from an icon's picture to its grey picture in the icon strip.
    void InitRightsTable(int iconOffset = 3);
    void RegisterListButtonRights(
        const std::vector<std::pair<int, int>>& buttonRights, const QString& listType);
    void RegisterWindowRights(const std::vector<int>& rights, const QString& window);
    void SetRightEntry(int n, const QString& menuName, int menuIndex, int icon, bool exclusive);

    void LoadUserRights(const QString& rightsText);
    bool RightGranted(int n) const;
    bool RightAvailable(int n) const;
    bool isExclusive(int n) const;
    bool isValidRight(int n) const { return n >= FirstRight && n <= LastRight; }
    // Null outside 1 to 71.
    const RightEntry* entry(int n) const;
    // 1 when right 2 is forbidden (set when the table is applied to the menus).
    int interfaceAdministration() const { return m_interfaceAdministration; }

    // None (automation server, tests): the table is kept, nothing is drawn.
    void ApplyRightsToMenus(RightsMenuModel* model);
    void ApplyMenuStates(RightsMenuModel* model);
    // Greys every icon whose code is not a character of kept; without kept the top menus too.
    void DisableMainMenus(RightsMenuModel* model, const std::optional<QString>& kept = std::nullopt);
    // Nested; the first lock greys icons and top menus, the last unlock gives back what was on.
    void LockMainMenus(RightsMenuModel* model, bool lock);
    int menuLocks() const { return m_locks; }

    // A window opened or closed. key: its name, or the list type of a list window; child: a
    // child of the main window (else a modal dialog, which only locks the main menus).
    void ApplyWindowRights(RightsMenuModel* model, const QString& key, bool child, bool opening);
    // The rights registered for a window, in registration order.
    std::vector<int> windowRights(const QString& key) const;

    // False only when the button is in the list-button map and its right is forbidden.
    bool ListButtonAllowed(const QString& listType, int button) const;
    // The right of a list button (list type ":" index), if any.
    std::optional<int> listButtonRight(const QString& listType, int button) const;

    // The right that lets a list of this type be printed, whichever path prints it (its button,
    // its key, the pop-up menu's print and export).
    void RegisterListPrintRight(int right, const QString& listType);
    std::optional<int> listPrintRight(const QString& listType) const;
    bool ListPrintAllowed(const QString& listType) const;

    void ClearRightsTable();

    const std::vector<PendingMenuState>& pendingStates() const { return m_pending; }

private:
    static QString keyOf(const QString& name) { return name.toUpper(); }
    void addPending(const RightEntry& e, bool enabled);
    void updateParentMenus(RightsMenuModel& model, const MenuRef& item, std::vector<MenuRef>& done);
    void drawIcon(RightsMenuModel& model, int icon, bool enabled);
    bool stateDiffers(RightsMenuModel& model, const RightEntry& e, bool enabled) const;

    std::array<RightEntry, LastRight + 1> m_entries {};
    QMap<QString, std::vector<int>> m_windows;
    QMap<QString, int> m_buttons;
    QMap<QString, int> m_printRights;
    std::vector<PendingMenuState> m_pending;
    std::map<int, bool> m_iconMarks;
    std::map<int, bool> m_lockedIcons;
    std::map<MenuRef, bool> m_lockedTops;
    int m_iconOffset = 3;
    int m_interfaceAdministration = 0;
    int m_locks = 0;
};

} // namespace fo::app
