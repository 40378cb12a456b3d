// The program's current run-time error.
#include "core/errors/CurrentError.h"

#include "platform/vb/RuntimeError.h"

namespace fo::core {

void CurrentError::set(const vb::RuntimeError& error)
{
    set(error.number(), error.description(), error.source());
}

void CurrentError::set(int number, const QString& description, const QString& source)
{
    // All three fields are overwritten together, so a number never keeps an older description.
    m_number = number;
    m_description = description;
    m_source = source;
}

// Number 0 is what isSet reads as no error.
void CurrentError::Clear()
{
    set(0, {}, {});
}

CurrentError& currentError()
{
    // A function-local static, built on the first call and then shared by every caller.
    static CurrentError error;
    return error;
}

} // namespace fo::core
