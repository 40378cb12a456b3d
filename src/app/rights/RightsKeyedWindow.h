// A window that tells the rights which key it answers to (a list window: its list type).
#pragma once

#include <QString>

namespace fo::app {

class RightsKeyedWindow {
public:
    virtual ~RightsKeyedWindow() = default;
    virtual QString rightsKey() const = 0;
    // A list window ends its lookup task when it closes.
    virtual bool isListWindow() const { return false; }
};

} // namespace fo::app
