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

// The decimals a number format prints ("#,##0.00": 2; "{MONTANT}": the company's), or -1 when
// the format is no plain number picture (texts, dates, percentages, lists).
int FormatDecimals(const QString& format);
// The amount as that format prints it, rounded half away from zero; exact for Currency.
vb::Variant RoundAsPrinted(const QString& format, const vb::Variant& value);

// A text with "[name]" values, as printed: the criteria as they were chosen. A value left empty
// takes its short linking word with it ("Période du [A] au [B]" without A: "Période au B"); a
// text none of whose values was given prints nothing.
QString FillTextValues(const QString& text, const std::function<QString(const QString& name)>& valueOf);

// The field's "QelFormat" property, or the format of its type.
QString DefaultFieldFormat(const dao::Field& field);

} // namespace fo::report
