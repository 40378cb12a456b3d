// Value and cell text of a preference.
#include "app/preferences/ui/PreferenceCellText.h"

#include "app/preferences/PreferenceSheet.h"
#include "platform/forms/EntryFormat.h"

#include <exception>

namespace fo::app {

using fo::forms::EntryFormat;
using fo::forms::EntryType;

QString preferenceDisplayText(int entryType, const QString& format, const QString& value)
{
    // An empty value shows as empty, and the format is not parsed.
    if (value.isEmpty())
        return {};
    const EntryFormat f = EntryFormat::parse(entryType, format);
    try {
        const QString shown = f.display(fo::vb::Variant(value));
        return shown.isEmpty() ? value : shown;
    } catch (const std::exception&) {
        return value; // a stored text the format cannot convert
    }
}

QString preferenceStoredText(int entryType, const QString& format, const QString& typed)
{
    const EntryFormat f = EntryFormat::parse(entryType, format);
    const auto c = f.check(typed);
    // Text fields keep what was typed, in the format's case, even when check fails or gives
    // nothing; every other type then stores "".
    if (!c.ok || c.value.isNull() || c.value.isEmpty())
        return f.type == EntryType::Text ? f.applyCase(typed) : QString();
    switch (f.type) {
    case EntryType::Choice:
        // Choices store the checked value, not the typed caption; numbers are normalised by
        // numberText.
        return c.value.toString();
    case EntryType::Number:
        return PreferenceSheet::numberText(c.value.toString());
    case EntryType::Text:
        return f.applyCase(typed);
    // Any other type stores the checked value in its display form.
    default:
        return f.display(c.value);
    }
}

} // namespace fo::app
