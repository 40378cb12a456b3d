// The transfer's settings, read from the company preferences and profile at every run.
#pragma once

#include "TransferEnvironment.h"

#include <QString>

namespace fo::transfer {

struct AccountPair {
    QString account;
    QString label;
};

struct TransferParameters {
    AccountPair cmptVir, cmptAttc, cmptEffe, cmptAtt, cmptCeff, cmptFeff, retention;
    QString jattch, jattlcr, jatttr;
    bool remis = false, translib = false, dateenc = false, tcesp = false, tcvisu = false;
    // Section "LCR" of the company profile.
    bool lcrDifferenciation = true, lcrTransfert = false;
    // "ECRITURE.WIN" instead of the ".DAT" files; third-party details in the ".DAT" records.
    bool winTarget = false, thirdPartyDetails = false;
    // Folder receiving the files, "/"-ended.
    QString folder;
};

// Reads and normalises the settings, rewriting the profile keys as the package expects them;
// an invalid retention account is reported once and replaced.
TransferParameters ReadTransferParameters(const TransferEnvironment& env);
// The folder receiving the files ("/"-ended), read without rewriting any setting.
QString TransferFilesFolder(const TransferEnvironment& env);
// The same for any company of the data folder, from its own settings file: what its transfer
// would write into (the accounting application's title being the program's).
QString CompanyTransferFilesFolder(const QString& companyFolder, const QString& accountingAppTitle);

} // namespace fo::transfer
