// Small text helpers shared by the record classes and entry windows: padding, clipping, accents,
// decimals, tab stops and profile reads.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <vector>

namespace fo::app {

// The trimmed text filled with "0" to n characters: on the left (keeping the last n characters of
// a longer text) or on the right (a longer text is returned whole, never cut).
QString ZeroPad(const QString& text, int n, bool left);
// "" for Null and Empty; otherwise the value as text cut to n characters.
QString ClipText(int n, const vb::Variant& value);
// Upper case, accented capitals replaced by their plain letter.
QString StripAccents(const QString& text);
// "X" (any case) gives the company's number of decimals, anything else its numeric value.
int DecimalsFromText(const vb::Variant& value);
// The numbers of a ";"-separated text, in order; blanks and empty entries skipped.
std::vector<int> TabStopsFromText(const QString& text);
// The first tab stop followed by the further ones.
std::vector<int> TabStops(int first, const std::vector<int>& further);
// A key of any profile file; "" when missing.
QString ReadProfileString(const QString& file, const QString& section, const QString& key);
// A lookup hook that needs no action.
void NoLookupAction(const vb::Variant& a, const vb::Variant& b, const vb::Variant& c);

} // namespace fo::app
