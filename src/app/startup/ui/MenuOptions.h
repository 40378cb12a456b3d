// What the main window's menu items and icons do when their window belongs to a higher
// subsystem: each subsystem registers its handlers at set-up; an item nobody registered says in
// the message bar that it comes later instead of doing nothing.
#pragma once

#include "app/rights/RightsMenuModel.h"

#include <QString>
#include <functional>
#include <map>
#include <utility>

namespace fo::app {

class MenuOptions {
public:
    using Handler = std::function<void()>;

    static MenuOptions& instance();

    // A menu item by its menu array and index ({"Init", 5}); icons are the array "Icone". It
    // replaces the item's own action (list, window by name or option).
    void setItem(const MenuRef& item, Handler handler);
    // The window of an option that LanceOption starts (3 reorganisation, 56 export, 65 backup,
    // 66 restore): called once the task is registered, it returns when the window has closed.
    void setOption(int number, Handler handler);
    // The lookup-list service: opens the business list of a type ("LJOURN").
    // The opener answers false when the list is not there yet.
    void setListOpener(std::function<bool(const QString& listType)> opener);

    // Said by the restore window when it replaced the open company: once it has closed, the
    // user logs in again, the company is closed and the company choice opens.
    void companyReplaced() { m_companyReplaced = true; }
    bool takeCompanyReplaced() { return std::exchange(m_companyReplaced, false); }

    Handler item(const MenuRef& item) const;
    Handler option(int number) const;
    bool hasListOpener() const { return static_cast<bool>(m_listOpener); }
    const std::function<bool(const QString&)>& listOpener() const { return m_listOpener; }
    // False when no list service is registered.
    bool openList(const QString& listType) const;

    // The message bar text of an item whose window has not been registered.
    static QString laterVersionText(const QString& what);

    // Forgets every handler (tests).
    void clear();

private:
    std::map<MenuRef, Handler> m_items;
    std::map<int, Handler> m_options;
    std::function<bool(const QString&)> m_listOpener;
    bool m_companyReplaced = false;
};

} // namespace fo::app
