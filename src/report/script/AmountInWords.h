// Amounts written in French words, as on cheques and bills.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>

namespace fo::report {

// "deux cents francs", "vingt et un euros et cinquante cents"; text arguments are read as
// numbers first; the amount is rounded to the cent.
QString AmountInWords(const vb::Variant& amount, bool euro = false);
// The words of a whole number ("quatre-vingt-un", "deux cent mille"), "zéro" for 0.
QString NumberInWords(qint64 number);

} // namespace fo::report
