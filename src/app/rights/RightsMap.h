// The main window's map of rights: the menu item, icon, windows and list buttons each right guards.
#pragma once

#include <QMap>
#include <QString>
#include <optional>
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

// The right met by opening a window by name, whichever path asks for it. A window whose right
// follows a parameter has one row per value; the first row whose conditions all hold counts.
struct NamedWindowRight {
    const char* window;
    const char* when; // "Name=Value" conditions separated by ","; "" for every opening
    int right; // FreeWindow: no right guards it
};

class RightsMap {
public:
    // Distance from an icon's picture to its grey picture in the main window's icon strip.
    static constexpr int MainWindowIconOffset = 2;

    static const std::vector<RightsMapEntry>& menuEntries();
    static const std::vector<WindowRight>& windowRights();
    static const std::vector<ListButtonRight>& listButtonRights();
    static const std::vector<ListPrintRight>& listPrintRights();
    static const std::vector<NamedWindowRight>& namedWindowRights();
    static constexpr int FreeWindow = 0;
    // The right of opening the window with those parameters (FreeWindow when none guards it);
    // nullopt for a window, or a parameter value, the map does not know.
    static std::optional<int> namedWindowRight(const QString& window, const QMap<QString, QString>& parameters);
    // Every right number the map names.
    static std::vector<int> rightsNamed();

    // InitRightsTable, then the list buttons, windows and menu entries.
    static void Register(RightsTable& table);
};

} // namespace fo::app
