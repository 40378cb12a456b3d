// Whether a control lies inside a container of its window.
#pragma once

class QObject;

namespace fo::app {

// Walks up the parents from the control: true when the container is met before the window
// itself or the top.
bool IsInsideContainer(const QObject* window, const QObject* control, const QObject* container);

} // namespace fo::app
