// The wait state of long operations: hourglass pointer and a line in the main window's message bar.
#pragma once

#include <QString>

namespace fo::app {

void ShowPleaseWait(const QString& text);
void HidePleaseWait();

} // namespace fo::app
