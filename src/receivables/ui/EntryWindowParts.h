// What the due-date and payment entry windows share: the journal field (its name label, the check
// of a typed code with the offer to create it, the cash-journal check of cash payments) and the
// note.
#pragma once

#include <QString>

class QWidget;

namespace fo::forms {
class StdBout;
class StdLabel;
class StdSais;
}
namespace fo::vb {
class Variant;
}

namespace fo::receivables {

// The journal's name, "" for an empty or unknown code.
QString JournalName(const QString& code);
// Shows in label the name of the journal typed in field.
void ShowJournalName(forms::StdSais* field, forms::StdLabel* label);
// The field is left: true when it holds current, nothing or a journal (created on the user's
// word when missing), its name then shown in label; false puts current back and keeps the focus.
bool JournalFieldLeft(QWidget* window, forms::StdSais* field, forms::StdLabel* label, const QString& current);
// A cash payment mode ("E") wants a cash journal in field; false after the input error.
bool CheckCashJournal(forms::StdSais* field, const vb::Variant& mode);
// The note edited in the memo window; its start becomes the note button's tip.
QString EditNote(QWidget* window, const QString& note, forms::StdBout* button);

} // namespace fo::receivables
