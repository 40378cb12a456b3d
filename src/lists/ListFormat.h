// The text of a list cell: the value by its field's type and the column's display format.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>

namespace fo::lists {

// Default display format of a field type: amounts "#,##0.00", dates "dd/mm/yy", yes/no
// "{OUI/NON}"; other types show as they are.
QString DefaultFieldFormat(int type);
// The format a column is drawn with: its own, else ("" or "Défaut") its type's default.
QString ShownColumnFormat(const QString& format, int type);

// "Défaut" or empty means the field type's default. "{OUI/NON}", "{VRAI/FAUX}", "{COCHE}" and
// "'keys:label;..." lists are understood; other formats are Format pictures. Null gives "".
QString FormatListValue(const vb::Variant& value, int type, const QString& format);

// Numbers are drawn right-aligned; text, memo, yes/no and dates left-aligned.
bool IsRightAligned(int type);

// Default column width in pixels from the width of a sample text in the list font.
QString DefaultWidthSample(int type, int size);

} // namespace fo::lists
