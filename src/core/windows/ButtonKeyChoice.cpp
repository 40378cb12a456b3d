// Which button a typed key presses.
#include "ButtonKeyChoice.h"

namespace fo::core {

// Picks the action for a key name. An empty name is left to the window, and F1 asks for help
// before any button is tried. Otherwise the first enabled, visible button whose key part occurs in
// the name is pressed. An unmatched F10 is still consumed.
ButtonKeyChoice::Result ButtonKeyChoice::choose(const QString& keyName, const QList<KeyButton>& buttons)
{
    Result r;
    if (keyName.isEmpty())
        return r;
    if (keyName == QLatin1String("F1")) {
        r.action = Action::Help;
        return r;
    }
    for (int i = 0; i < buttons.size(); ++i) {
        const KeyButton& b = buttons.at(i);
        if (b.keyPart.isEmpty() || !b.enabled || !b.visible || !keyName.contains(b.keyPart))
            continue;
        r.action = Action::PressButton;
        r.button = i;
        return r;
    }
    if (keyName == QLatin1String("F10"))
        r.action = Action::Consume;
    return r;
}

} // namespace fo::core
