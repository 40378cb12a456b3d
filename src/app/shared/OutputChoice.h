// The output choices offered by the report windows and the check of a chosen parameter set.
#pragma once

#include <QString>
#include <optional>

namespace fo::app {

// The five captions screen, fine printer, fast printer, archive, fax (empty when not offered,
// by the preferences "EDIT01" to "EDIT04") joined with ";" and followed by ";#F". Also stores
// the captions as the report runtime's output choices and "EDIT05" as its black-and-white flag.
QString BuildOutputChoice(bool screen = true, bool fax = false, bool archive = true);
// Whether the output letter (E, I, R, V, T) is one the same choice offers under the preferences
// as they stand now; nothing is stored. For the operations that send, whatever chose the letter.
bool OutputOffered(const QString& letter, bool screen = true, bool fax = false, bool archive = true);

// The list of parameter sets of a report window.
class EditionParamList {
public:
    virtual ~EditionParamList() = default;
    virtual int count() const = 0;
    // The selected entry's number, nullopt when nothing is selected.
    virtual std::optional<qint64> selectedNumber() const = 0;
    virtual void setFocus() = 0;
};

// True when the list's selected set exists for the report type; otherwise the reason is shown
// under "Validation" and the focus goes back to the list.
bool CheckEditionParamChoice(const QString& reportType, EditionParamList& list);

} // namespace fo::app
