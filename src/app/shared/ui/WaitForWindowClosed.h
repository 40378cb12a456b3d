// Waits, serving events, until the loaded window of a handle is closed.
#pragma once

class QWidget;

namespace fo::app {

// Returns at once when the handle is no loaded top-level window; otherwise when the window is
// destroyed, or seen hidden twice (a window hides itself before it unloads).
void WaitForWindowClosed(const QWidget* handle);

} // namespace fo::app
