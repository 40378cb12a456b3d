// What the grid needs of its single input field (the maker's StdSais): value, format, place, focus.
#pragma once

#include <QString>

namespace fo::grid {

// Private messages the grid sends its field.
namespace inputmsg {
constexpr int StartEditing = 29707;
constexpr int StopEditing = 29706;
} // namespace inputmsg

class ScrollInput {
public:
    virtual ~ScrollInput() = default;

    virtual void setTypeSaisie(int type) = 0;
    virtual int typeSaisie() const = 0;
    virtual void setFormat(const QString& format) = 0;
    virtual QString format() const = 0;
    virtual void setParam(const QString& param) = 0;
    virtual void setHelpId(long helpId) = 0;

    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    // The field's number (0 when empty or refused) and a number shown in the field's display form.
    virtual double numericValue() const = 0;
    virtual void setNumericValue(double value) = 0;
    // Day, month and year of a date field, all 0 when its text is no date.
    virtual void dateParts(int& day, int& month, int& year) const = 0;
    // A choice field's value: the letter of the chosen caption (the text when none matches).
    virtual QString choiceKey() const { return text(); }
    // Shows the caption of the choice whose letter is given (the letter itself when none matches).
    virtual void setChoiceKey(const QString& key) { setText(key); }

    // Checks the typed text against the format; false gives the field's French error text.
    virtual bool validate(QString& error) = 0;

    virtual bool readOnly() const = 0;
    virtual void setReadOnly(bool readOnly) = 0;

    // Placed over a cell (left, top, width in the picture's pixels) or out of sight.
    virtual void place(int left, int top, int width, int height) = 0;
    virtual void moveOutOfSight() = 0;
    virtual bool isUsable() const = 0; // visible and enabled
    virtual void takeFocus() = 0;

    virtual void privateMessage(int message) = 0;
};

} // namespace fo::grid
