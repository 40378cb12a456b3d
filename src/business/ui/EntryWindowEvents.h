// What the record entry windows do alike on their window events.
#pragma once

class QEvent;
class QWidget;

namespace fo::business {

// On an activation change: arrow-key moves back on and the wait cursor gone when it becomes
// active, the status line cleared either way.
void EntryWindowActivationChange(QWidget* window, QEvent* event);

} // namespace fo::business
