// Checks of preference values before the preferences window stores them, and the filling of the
// per-mode journal preferences.
#pragma once

#include <QString>

class QObject;

namespace fo::app {

// "EDIT07" must name a ".Fae" archive (or "?") and is then also written to the company profile;
// the bank and cash journal keys must name an existing journal of their kind; other keys pass.
bool CheckPreferenceAccounts(QObject* window, const QString& key, const QString& currentValue, const QString& newValue);

// The target takes the source's value when it is empty.
void CopyPrefIfEmpty(const QString& source, const QString& target);
// Fills the empty per-mode journal keys from "CAISSEP" and "BANQUEP".
void FillModeJournalPrefs();

} // namespace fo::app
