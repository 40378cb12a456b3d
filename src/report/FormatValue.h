// The one formatting routine of printed values: pictures, named formats, conditional formats
// and amounts in words.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <functional>

namespace fo::dao {
struct Field;
}

namespace fo::report {

// The choice texts and amount formats of the named formats, which the company and its
// preferences decide. Empty slots give the standard texts.
struct NamedFormats {
    // "{MODEPC}", "{MODEPF}": the payment modes of customers and suppliers.
    std::function<QString(const QString& name)> optionListText;
    QString amountFormat = QStringLiteral("#,##0.00");
    QString amountFormatNoDecimals = QStringLiteral("#,##0");

    QString OptionListTexts(const QString& name) const;
};
NamedFormats& namedFormats();

// Rewrites value; an empty format leaves it unchanged.
void FormatValue(const QString& format, vb::Variant& value);
QString FormatValueText(const QString& format, const vb::Variant& value);

// The field's "QelFormat" property, or the format of its type.
QString DefaultFieldFormat(const dao::Field& field);

} // namespace fo::report
