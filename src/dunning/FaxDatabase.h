// "FAX.MDB": the fax queue, the sent journal, the failed faxes, the directory, the archive being
// viewed and the mailing results, shared by the workstations of a data folder.
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dunning {

// The fields of the tables, in table order.
std::vector<dao::TableDef> FaxTables();

// Opens "FAX.MDB" at path, creating it with all its tables when missing; tables missing from an
// older file are added.
std::shared_ptr<dao::Database> OpenOrCreateFaxDatabase(dao::Workspace& workspace, const QString& path);

// The French text of a fax transmission code; "Erreur inconnue" for any other.
QString FaxErrorText(int code);
inline const QString kFaxSent = QStringLiteral("Emission du document réalisée");
inline const QString kFaxCancelled = QStringLiteral("Emission annulée");

// A text field's value, empty for Null.
QString FaxText(const vb::Variant& value);

// The digits of a typed number (dots, spaces and dashes dropped).
QString FaxDigits(const QString& number);

// Bits per second of a transmission speed code 0..5; 0 for any other.
int FaxSpeedBits(int speedCode);

// "dd/mm/yyyy hh:nn:ss"
QString FaxDateText(vb::Date date);

// The workstation's fax settings (section "QELFAX").
struct FaxSettings {
    QString port; // "0".."9", empty without modem
    bool pageHeaders = false;
    int attempts = 1;
    QString prefix;
    QString allowed; // "/id/id/"

    // Read from the profile file; an empty "UTIL" becomes "/" + station + "/".
    static FaxSettings Read(const QString& profile, const QString& station);
    // "" when written; otherwise why nothing was (a value the Windows-1252 profile cannot carry).
    QString Write(const QString& profile) const;
    bool hasModem() const { return !port.trimmed().isEmpty(); }
    bool allows(const QString& station) const;
};

// Where the next fax goes (SetFaxDestination).
struct FaxDestination {
    QString number; // digits only
    QString when; // "dd/mm/yyyy" or "dd/mm/yyyy hh:nn", empty: now
    QString name;
    QString title;
    QString thirdParty;
};
FaxDestination MakeFaxDestination(const QString& number, const QString& date, const QString& time,
    const QString& name, const QString& title, const QString& thirdParty = {});

// A new ListeFax row; a planned date before today (or none) becomes the creation time.
struct NewQueuedFax {
    QString number;
    vb::Date created;
    std::optional<vb::Date> planned;
    QString station;
    QString pageFile; // relative to the data folder
    QString thirdParty;
    QString name;
    QString title;
    bool mailing = false;
};
long QueueFax(dao::Database& db, const NewQueuedFax& fax);

} // namespace fo::dunning
