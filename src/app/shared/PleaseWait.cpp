// The wait state of long operations.
#include "app/shared/PleaseWait.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/errors/ErrorServices.h"

namespace fo::app {

namespace {
// Ending a wait that was never shown must not wipe what the message bar says.
bool waitShown = false;
}

void ShowPleaseWait(const QString& text)
{
    sharedUtilityServices().WaitPointer(true);
    core::errorServices().ShowStatusMessage(QStringLiteral("Veuillez patientez Svp... ") + text);
    waitShown = true;
}

void HidePleaseWait()
{
    sharedUtilityServices().WaitPointer(false);
    if (waitShown)
        core::errorServices().ShowStatusMessage(QString());
    waitShown = false;
}

} // namespace fo::app
