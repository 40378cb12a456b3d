// The request of a report run.
#pragma once

#include <QString>

namespace fo::report {

class ReportHost;
class ReportListWindow;

struct EditionRequest {
    QString TypParam;
    qint16 NumParam = 0;
    QString TypeSortie = QStringLiteral("E");
    ReportHost* FParent = nullptr;
    ReportListWindow* ListeCourante = nullptr;
    qint16 NbrExempl = 1;
    qint16 PremierePage = 1;
    QString Titre;
    bool MiseEnPageChargee = false;
    QString Script;
    bool SansScript = false;
    qint16 PageDebutSortie = 0;
    QString NumFax, DateEnv, HeureEnv, IDTiers, NomTiers;
    double CoursEuro = 0;
    bool SocieteEnFranc = false;
    // What the host printed (a remittance number): handed back with the parameter set when the
    // preview asks for this document again, since the host may show another one by then.
    QString RunKey;
};

// The printer in use: name, driver and port.
struct PrinterTriple {
    QString name;
    QString driver;
    QString port;
    bool operator==(const PrinterTriple&) const = default;
};

} // namespace fo::report
