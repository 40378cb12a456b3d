// The grid's input field as the maker's StdSais gives it.
#include "grid/ui/StdSaisInput.h"

#include "core/data/ValueHelpers.h"
#include "platform/forms/StdSais.h"

namespace fo::grid {

// The field takes the grid's entry type as its own field type; typeSaisie reads the same value
// back.
void StdSaisInput::setTypeSaisie(int type)
{
    m_field->setTypeChamp(type);
}
int StdSaisInput::typeSaisie() const
{
    return m_field->typeChamp();
}
void StdSaisInput::setFormat(const QString& format)
{
    m_field->setFormat(format);
}
QString StdSaisInput::format() const
{
    return m_field->format();
}
void StdSaisInput::setParam(const QString& param)
{
    m_field->setParam(param);
}
void StdSaisInput::setHelpId(long helpId)
{
    // The help id is narrowed to int, the type the field's help context takes.
    m_field->setHelpContext(static_cast<int>(helpId));
}
QString StdSaisInput::text() const
{
    return m_field->text();
}
void StdSaisInput::setText(const QString& text)
{
    m_field->setText(text);
}

double StdSaisInput::numericValue() const
{
    // The number is read from the field's typed value, not from its text, so the field's
    // formatting does not enter into it.
    return fo::core::NumericValue(m_field->value());
}

void StdSaisInput::setNumericValue(double value)
{
    m_field->setValue(fo::vb::Variant(value));
}

void StdSaisInput::dateParts(int& day, int& month, int& year) const
{
    // When the field cannot give a date, all three parts become zero, so the caller never keeps
    // values from an earlier call.
    if (!m_field->dateParts(day, month, year))
        day = month = year = 0;
}

QString StdSaisInput::choiceKey() const
{
    const fo::vb::Variant v = m_field->value();
    // A null or empty value falls back to the field's text, so a key typed but not matched to a
    // choice still comes back.
    return v.isNull() || v.isEmpty() ? m_field->text() : v.toString();
}

void StdSaisInput::setChoiceKey(const QString& key)
{
    m_field->setValue(fo::vb::Variant(key));
    // A narrow cell shows the caption's beginning ("No"), not its end.
    m_field->setCursorPosition(0);
}

bool StdSaisInput::validate(QString& error)
{
    // On success the error argument is left as it was; only a refused entry writes the field's
    // message into it.
    if (m_field->ValideSaisie())
        return true;
    error = m_field->GetMessageErreur();
    return false;
}

bool StdSaisInput::readOnly() const
{
    return m_field->isReadOnly();
}
void StdSaisInput::setReadOnly(bool readOnly)
{
    m_field->setReadOnly(readOnly);
}

void StdSaisInput::place(int left, int top, int width, int height)
{
    m_field->setGeometry(left, top, width, height);
}

void StdSaisInput::moveOutOfSight()
{
    // Only the x position changes: the field keeps its size, stays shown and enabled, so isUsable
    // still holds while it is out of view.
    m_field->move(1000000, m_field->y());
}

bool StdSaisInput::isUsable() const
{
    // Being moved out of sight does not count here: only a hidden or disabled field is unusable.
    return !m_field->isHidden() && m_field->isEnabled();
}
void StdSaisInput::takeFocus()
{
    m_field->setFocus(Qt::OtherFocusReason);
}
void StdSaisInput::privateMessage(int message)
{
    m_field->privateMessage(message);
}

} // namespace fo::grid
