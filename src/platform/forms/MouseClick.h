// A left click posted to a control, as a person would give it (the original SimulateMouseClick).
#pragma once

class QWidget;

namespace fo::forms {

// Posts a left-button press and release at point (1, 1) of the control; they arrive at the next
// turn of the event loop, so a disabled or hidden control is not pressed.
void postMouseClick(QWidget* control);

} // namespace fo::forms
