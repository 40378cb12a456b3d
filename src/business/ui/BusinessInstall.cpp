// The business subsystem's part of the program's set-up.
#include "BusinessInstall.h"

#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/MenuOptions.h"
#include "business/BusinessHelpers.h"
#include "business/ClsJournal.h"
#include "business/LookupLists.h"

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
    app::MenuOptions::instance().setItem({ QStringLiteral("Icone"), 13 }, [] { LaunchLinkedProgram(); });
}

} // namespace fo::business
