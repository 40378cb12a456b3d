// How an entry window sets up its currency field.
#include "app/shared/CurrencyChoiceField.h"

namespace fo::app {

CurrencyFieldSetup CurrencyChoiceField(bool multiCurrency, const QString& companyCurrency, bool all)
{
    CurrencyFieldSetup setup;
    // A multi-currency program gets a free text input: with "all" it takes format "255;R" and no
    // lookup, otherwise it looks up currency codes and starts on the company's currency.
    if (multiCurrency) {
        setup.typeChamp = 0;
        if (all) {
            setup.format = QStringLiteral("255;R");
        } else {
            setup.param = QStringLiteral("A4@CODE Car=M RCH");
            setup.value = companyCurrency;
        }
        setup.label = QStringLiteral("Devise:");
        return setup;
    }
    setup.typeChamp = 3;
    // The company's currency comes first in the list, so with "all" and "F" the format is
    // "&Tout;&Franc;&Euro;#F" and the value starts on "T".
    setup.format = (all ? QStringLiteral("&Tout;") : QString())
        + (companyCurrency == QLatin1String("F") ? QStringLiteral("&Franc;&Euro;#F") : QStringLiteral("&Euro;&Franc;#F"));
    if (all) {
        setup.value = QStringLiteral("T");
        setup.width = 720;
    } else {
        setup.value = companyCurrency;
    }
    setup.label = QStringLiteral("Monnaie:");
    return setup;
}

} // namespace fo::app
