// What the preferences windows need from the program: the store, the user's right and the
// operations of other subsystems they call.
#pragma once

#include "app/preferences/PreferenceSheet.h"

#include <QString>
#include <functional>

class QWidget;

namespace fo::app {

class FrmPreference;
class PreferenceStore;

// The window that opened the preferences: told after a validation so that it reads its
// preferences again. A window without it is left alone.
class PreferencesParent {
public:
    virtual ~PreferencesParent() = default;
    virtual void InitPreferences() = 0;
};

struct PreferenceWindowContext {
    PreferenceStore* store = nullptr;
    // Right 2 (interface administration); without it only per-workstation values may change.
    bool interfaceRight = false;
    // Asked when a window opens, so that every window follows the user's rights of the moment;
    // empty: interfaceRight as set.
    std::function<bool()> interfaceRightNow;
    // Choice texts of a coded option list ("{MODEPC}"). Empty: the format is shown as written.
    PreferenceSheet::OptionListTexts optionListTexts;
    // Accepts a new value of a row marked Tester (its own message on refusal). Empty: accepts.
    std::function<bool(QWidget* window, const QString& id, const QString& oldValue, const QString& newValue)>
        checkPreferenceAccounts;
    // Opens the lookup list of a row on F4; the list gives its choice back through
    // FrmPreference::SetLookupChoice. Empty: F4 does nothing.
    std::function<void(const QString& lookup, FrmPreference* window)> showPreferenceLookup;
};

// The program's context, set up when a company opens: the windows that open the preferences
// (main menu, dunning, remittances, transfer, history, payment letters) take it from here.
PreferenceWindowContext& preferenceWindowContext();

} // namespace fo::app
