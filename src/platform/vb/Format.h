// Format of the original runtime: numeric, date and text patterns, named formats, French settings.
#pragma once

#include "Variant.h"

#include <QString>
#include <QStringList>

namespace fo::vb {

class Regional;

// Null with no pattern (or no Null section) gives "". An empty pattern formats like CStr.
// firstDayOfWeek and firstWeekOfYear 0 take the regional settings' (Monday, first week of four days).
QString Format(const Variant& value, const QString& pattern = {});
QString Format(const Variant& value, const QString& pattern, const Regional& regional,
               int firstDayOfWeek = 1, int firstWeekOfYear = 1);

// The sections of a pattern, cut at ";" outside quotes and escapes.
QStringList FormatSections(const QString& pattern);
// The picture a pattern shows numbers with: a named number format's ("Currency", "Standard",
// ...) or the pattern itself; "" for a date, text, general or yes/no pattern.
QString NumberPicture(const QString& pattern);
QString NumberPicture(const QString& pattern, const Regional& regional);

} // namespace fo::vb
