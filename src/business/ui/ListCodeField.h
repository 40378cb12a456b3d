// An entry field seen by the list-code check.
#pragma once

#include "business/ListCodeValidation.h"
#include "platform/forms/StdSais.h"

namespace fo::business {

// Adapts a StdSais entry field to the ListCodeEntry interface: value, entry validation and error
// message are all forwarded to the wrapped field, which is dereferenced unchecked and so must be
// non-null and outlive this object.
class ListCodeField final : public ListCodeEntry {
public:
    explicit ListCodeField(forms::StdSais* field) : m_field(field) { }
    vb::Variant value() const override { return m_field->value(); }
    bool ValideSaisie() override { return m_field->ValideSaisie(); }
    QString GetMessageErreur() const override { return m_field->GetMessageErreur(); }

private:
    forms::StdSais* m_field;
};

} // namespace fo::business
