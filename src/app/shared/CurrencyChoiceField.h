// How an entry window sets up its currency field: a lookup of currency codes in a multi-currency
// program, otherwise a choice between franc and euro.
#pragma once

#include <QString>

namespace fo::app {

struct CurrencyFieldSetup {
    int typeChamp = 0;
    QString format;
    QString param;  // lookup parameter of the input, empty when none
    QString value;
    int width = 0;  // 0: the input keeps its width
    QString label;
};

// companyCurrency: "E" or "F"; all: the choice "Tout" (or an empty code) is offered.
CurrencyFieldSetup CurrencyChoiceField(bool multiCurrency, const QString& companyCurrency, bool all = false);

} // namespace fo::app
