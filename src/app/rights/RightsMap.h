// The main window's map of rights: the menu item, icon, windows and list buttons each right guards.
#pragma once

#include <QString>
#include <vector>

namespace fo::app {

class RightsTable;

struct RightsMapEntry {
    int right;
    const char* menuName; // "" for none
    int menuIndex;
    int icon; // -1 for none
    bool exclusive;
};

struct ListButtonRight {
    const char* listType;
    int button;
    int right;
};

struct ListPrintRight {
    const char* listType;
    int right;
};

struct WindowRight {
    const char* window;
    int right;
};

class RightsMap {
public:
    // Distance from an icon's picture to its grey picture in the main window's icon strip.
    static constexpr int MainWindowIconOffset = 2;

    static const std::vector<RightsMapEntry>& menuEntries();
    static const std::vector<WindowRight>& windowRights();
    static const std::vector<ListButtonRight>& listButtonRights();
    static const std::vector<ListPrintRight>& listPrintRights();
    // Every right number the map names.
    static std::vector<int> rightsNamed();

    // InitRightsTable, then the list buttons, windows and menu entries.
    static void Register(RightsTable& table);
};

} // namespace fo::app
