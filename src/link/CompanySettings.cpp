// Formats and the largest amount follow the company's number of decimals.
#include "link/CompanySettings.h"

#include <algorithm>

namespace fo::link {

CompanySettings& companySettings()
{
    static CompanySettings settings = [] {
        CompanySettings initial;
        initial.apply({}, QStringLiteral("E"), 2);
        return initial;
    }();
    return settings;
}

void CompanySettings::apply(const QString& name, const QString& currency, int decimals)
{
    NomSociete = name;
    DeviseSociete = currency;
    NbDecimales = decimals;
    FormatMontant = QStringLiteral("##########,##0");
    if (decimals > 0)
        FormatMontant += QStringLiteral(".0000").left(decimals + 1);
    FormatMontantSansZero = FormatMontant + QStringLiteral(";;#");
    FormatSaisieMontant = QStringLiteral("14.") + QString::number(decimals);
    FormatSaisieMontantPositif = FormatSaisieMontant + QStringLiteral(";>0");
    // Amounts hold four decimals at most: more nines would not be an amount.
    const int kept = std::clamp(decimals, 0, 4);
    qint64 raw = 99999999999999LL * vb::Currency::Scale;
    qint64 fraction = 0;
    for (int i = 0; i < kept; ++i)
        fraction = fraction * 10 + 9;
    for (int i = kept; i < 4; ++i)
        fraction *= 10;
    MontantMaxi = vb::Currency::fromRaw(raw + fraction);
}

} // namespace fo::link
