// Messages of the station logic through ShowMessage.
#include "app/ui/DialogMessageSink.h"

#include "core/ui/ShowMessage.h"

namespace fo::app {

int DialogMessageSink::showMessage(const QString& text, const QString& title)
{
    return core::ShowMessage(text, title);
}

} // namespace fo::app
