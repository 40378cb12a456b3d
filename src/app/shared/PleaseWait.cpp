// The wait state of long operations.
#include "app/shared/PleaseWait.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/ErrorServices.h"

namespace fo::app {

void ShowPleaseWait(const QString& text)
{
    sharedUtilityServices().WaitPointer(true);
    core::errorServices().ShowStatusMessage(QStringLiteral("Veuillez patientez Svp... ") + text);
}

void HidePleaseWait()
{
    sharedUtilityServices().WaitPointer(false);
    core::errorServices().ShowStatusMessage(QString());
}

} // namespace fo::app
