// Values the tests write as text, and the runtime error a call raises.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/RuntimeError.h"

#include <QString>

namespace fotest {

// An amount written in the tests as "1234.56".
inline fo::vb::Currency money(const char* text)
{
    return *fo::vb::Currency::parse(QString::fromUtf8(text));
}

// The runtime error number a call raises, 0 when it raises none.
template <typename F>
int errorOf(F&& f)
{
    try {
        f();
    } catch (const fo::vb::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

} // namespace fotest
