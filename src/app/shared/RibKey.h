// French bank details (RIB): the key check and the zero-filling of the four parts.
#pragma once

#include <QString>

namespace fo::app {

// The 23 characters bank (5), branch (5), account (11) and key (2) joined. Valid when the
// preference "CONTRIB" is "N", for twenty-three "9", or when the number (letters turned into
// digits) is a multiple of 97. With showMessage the reason of a refusal is shown under "Attention".
bool CheckRibKey(const QString& details, bool showMessage);
// The number the key check reads: letters (any case) turned into digits by the banking rule.
QString RibDigits(const QString& details);
// Bank and branch to 5 characters, account to 11, key to 2; all four empty when bank, branch
// and account are only zeros. Nothing when "CONTRIB" is "N".
void PadRibFields(QString& bank, QString& branch, QString& account, QString& key);

} // namespace fo::app
