// A demo data folder: the installation files and one company "DEMO" holding due dates, payments
// and links of a few customers and suppliers whose totals keep the amount rules.
#pragma once

#include "platform/vb/Date.h"

#include <QString>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::admin {

class DemoData {
public:
    static constexpr quint32 DefaultSeed = 20261212;
    static QString companyCode() { return QStringLiteral("DEMO"); }
    static QString companyName() { return QStringLiteral("Démo Bâtiment SARL"); }
    // The demo's computer: its identifier holds station "00", whose last company is DEMO.
    static QString stationIdentifier() { return QStringLiteral("DEMO"); }
    static QString applicationProfileText();

    // Installation files (InstallationData), then the company. "" when done, else the reason.
    static QString write(const QString& sourceRoot, const QString& dataFolder, quint32 seed = DefaultSeed);
    // Company record, journals, currencies, due dates, payments and links; same seed and day,
    // same rows. The history ends on the day it is made (today when none is given): its last
    // invoice or payment is of that day, none later.
    static void fillCompany(dao::Database& company, quint32 seed = DefaultSeed, std::optional<vb::Date> madeOn = {});
    // The master application's database (building trade, contractor edition): its company
    // record, the customers and suppliers with their balances, and one document per due date.
    static void fillMaster(dao::Database& master, quint32 seed = DefaultSeed, std::optional<vb::Date> madeOn = {});
    // The master's data folder inside the data folder, as the company profile names it.
    static QString masterFolderName() { return QStringLiteral("OSTRAL"); }
};

} // namespace fo::admin
