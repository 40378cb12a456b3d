// How a preference value reads in its grid cell, and what is stored for a text typed there.
#pragma once

#include <QString>

namespace fo::app {

// The shown text: the caption of a choice, a number or date in its display form; the value
// as it is when the format cannot read it, so that nothing stored is hidden.
QString preferenceDisplayText(int entryType, const QString& format, const QString& value);

// The value stored for an accepted typed text: the key letter of a choice, a number with ","
// decimals, the text in the format's letter case; "" for an empty field.
QString preferenceStoredText(int entryType, const QString& format, const QString& typed);

} // namespace fo::app
