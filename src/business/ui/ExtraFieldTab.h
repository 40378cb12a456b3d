// The user-defined fields' tab of an entry window built with a fixed set of field rows.
#pragma once

#include <vector>

class QTabWidget;

namespace fo::forms {
class StdLabel;
class StdSais;
}

namespace fo::business {

class RecordClass;

// Shows the record's user-defined fields (charWidth: the window's width of a digit) in the first rows (caption, type, format, tag and value),
// hides the others, and the tab at tabIndex only when there is one.
void ShowExtraFields(RecordClass& record, int charWidth, QTabWidget* tabs, int tabIndex,
    const std::vector<forms::StdSais*>& fields, const std::vector<forms::StdLabel*>& captions);

} // namespace fo::business
