// What the preferences of the open company decide about the main window's menus and icons.
#pragma once

#include "app/rights/RightsMenuModel.h"

#include <QString>
#include <functional>
#include <map>
#include <set>

namespace fo::app {

struct MenuPreferences {
    // Items to show or hide, and items to enable or disable; an item not named keeps its state.
    std::map<MenuRef, bool> visible;
    std::map<MenuRef, bool> enabled;
    // Icons whose menu item the preferences hide: they are hidden with it.
    std::set<int> hiddenIcons;
    // Payment mode captions offered for customer and supplier payments ("&Espèces;&Chèque;").
    QString customerModes;
    QString supplierModes;
    bool tooltips = true;      // "INFOB"
    bool blackAndWhite = false; // "EDIT05"
    // Icon 7 does cash in Francs ("REMIFR") rather than in Euros.
    bool cashIconInFrancs = false;

    static MenuPreferences compute(const std::function<QString(const QString&)>& pref);
};

// The two program-wide lists of payment modes, read by the payment entry window.
struct PaymentModeLists {
    QString customers;
    QString suppliers;
};
PaymentModeLists& paymentModeLists();

} // namespace fo::app
