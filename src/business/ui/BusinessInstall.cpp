// The business subsystem's part of the program's set-up.
#include "BusinessInstall.h"

#include "app/shared/SharedUtilityServices.h"
#include "business/ClsJournal.h"

namespace fo::business {

void InstallBusinessServices()
{
    app::sharedUtilityServices().checkJournalCode
        = [](const QString& code, bool cashJournal, QObject* window) {
              ClsJournal journal;
              QString typed = code;
              return journal.InitIdSaisi(typed, window, {}, cashJournal);
          };
}

} // namespace fo::business
