// The program-wide company settings derived from the company record DefSte.
#pragma once

#include "platform/vb/Currency.h"

#include <QString>

namespace fo::link {

struct CompanySettings {
    QString NomSociete;
    QString DeviseSociete = QStringLiteral("E");
    int NbDecimales = 2;
    QString FormatMontant;
    QString FormatMontantSansZero;
    QString FormatSaisieMontant;
    QString FormatSaisieMontantPositif;
    vb::Currency MontantMaxi;
    QString CompteRetenue;

    // Name, currency and decimals, and every format derived from them.
    void apply(const QString& name, const QString& currency, int decimals);
};

// The one set of the program, refreshed at every company opening.
CompanySettings& companySettings();

} // namespace fo::link
