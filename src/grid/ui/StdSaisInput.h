// The grid's input field as the maker's StdSais gives it.
#pragma once

#include "grid/ScrollInput.h"

namespace fo::forms {
class StdSais;
}

namespace fo::grid {

// Adapts a StdSais field to the grid's ScrollInput interface: each override forwards to the field,
// with a few conversions in the source file.
class StdSaisInput : public ScrollInput {
public:
    // The field must not be null: every method dereferences it without a check.
    explicit StdSaisInput(fo::forms::StdSais* field)
        : m_field(field)
    {
    }

    // Gives back the same field the object was built with.
    fo::forms::StdSais* field() const { return m_field; }

    void setTypeSaisie(int type) override;
    int typeSaisie() const override;
    void setFormat(const QString& format) override;
    QString format() const override;
    void setParam(const QString& param) override;
    void setHelpId(long helpId) override;
    QString text() const override;
    void setText(const QString& text) override;
    double numericValue() const override;
    void setNumericValue(double value) override;
    void dateParts(int& day, int& month, int& year) const override;
    QString choiceKey() const override;
    void setChoiceKey(const QString& key) override;
    bool validate(QString& error) override;
    bool readOnly() const override;
    void setReadOnly(bool readOnly) override;
    void place(int left, int top, int width, int height) override;
    void moveOutOfSight() override;
    bool isUsable() const override;
    void takeFocus() override;
    void privateMessage(int message) override;

private:
    // Not owned: no destructor deletes it, so the field must outlive this object.
    fo::forms::StdSais* m_field;
};

} // namespace fo::grid
