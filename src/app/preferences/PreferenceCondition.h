// The condition that makes a preference editable: pairs "KEY=value" each followed by ";".
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace fo::app {

// Holds when every pair's key has exactly the expected value. The actual value comes from the
// pending values (same "KEY=value;" form) when they name the key, else from storedValue.
// An empty condition holds; so does one whose next key is empty.
bool preferenceConditionHolds(const QString& condition, const QString& pendingValues,
    const std::function<QString(const QString&)>& storedValue);

// The value of key in a "KEY=value;" text, matched on whole pairs only ("POINT=" is not found
// inside "REPOINT=").
std::optional<QString> pendingValueOf(const QString& pendingValues, const QString& key);

} // namespace fo::app
