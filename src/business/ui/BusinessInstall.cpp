// The business subsystem's part of the program's set-up.
#include "BusinessInstall.h"

#include "app/rights/Rights.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/startup/ui/MenuOptions.h"
#include "business/BusinessHelpers.h"
#include "business/ClsJournal.h"
#include "business/LookupLists.h"
#include "core/ui/WindowManager.h"

#include <QPointer>

namespace fo::business {

void InstallBusinessServices()
{
    app::sharedUtilityServices().checkJournalCode
        = [](const QString& code, bool cashJournal, QObject* window) {
              ClsJournal journal;
              QString typed = code;
              return journal.InitIdSaisi(typed, window, {}, cashJournal);
          };
    RegisterListOwner(QStringLiteral("LJOURN"), [] { return std::make_shared<RecordListOwner<ClsJournal>>(); });
    RegisterLookupListDefinitions();
    lookupListServices().lookupAllowed = [] { return app::CheckTaskAllowed(-2); };
    app::PreferenceWindowContext& preferences = app::preferenceWindowContext();
    preferences.optionListTexts = [](const QString& key) { return OptionListTexts(key); };
    preferences.showPreferenceLookup = [](const QString& lookup, app::FrmPreference* window) {
        QPointer<app::FrmPreference> target(window);
        ShowPreferenceLookup(lookup, window, [target](const vb::Variant& id) {
            if (target)
                target->SetLookupChoice(id.toString());
        });
    };
    // Outside programs start through the window manager's launcher (tests put a recording one).
    businessHelperServices().launcher = [] { return core::WindowManager::instance().launcher(); };
    app::MenuOptions::instance().setItem({ QStringLiteral("Icone"), 13 }, [] { LaunchLinkedProgram(); });
}

} // namespace fo::business
