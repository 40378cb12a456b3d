// The one way to write a value into Jet SQL text: every literal built from a value goes through here.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <optional>

namespace fo::jet {

class JetQuote {
public:
    // 'text' with every single quote doubled.
    static QString text(QStringView value);
    // "." decimal point, never an exponent; NaN and infinities give Null.
    static QString number(double value);
    static QString integer(qint64 value);
    // Exact to the ten-thousandth: "1234.5", "-0.0001".
    static QString currency(vb::Currency value);
    // #mm/dd/yyyy#, or #mm/dd/yyyy hh:nn:ss# when the value has a time of day.
    static QString date(vb::Date value);
    static QString boolean(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
    // Any runtime value by its type; Null and Empty give Null.
    static QString value(const vb::Variant& value);
    // [name] for a table or field name; nullopt for a name that cannot be bracketed (holds "]",
    // "[" or a control character), so a name never changes what the statement does either.
    static std::optional<QString> name(QStringView name);
};

} // namespace fo::jet
