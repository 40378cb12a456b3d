// Checks of preference values before the preferences window stores them.
#include "app/preferences/PreferenceAccounts.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/errors/ErrorServices.h"
#include "core/data/Profiles.h"

#include <QStringList>

namespace fo::app {

namespace {

// These are the per-mode bank journal keys, filled from "BANQUEP"; the two cash keys below are
// filled from "CAISSEP". Which list a key belongs to also decides the kind of journal
// CheckJournalCode looks for.
const QStringList bankJournalKeys {
    QStringLiteral("BQUECB"), QStringLiteral("BQUECC"), QStringLiteral("BQUECP"), QStringLiteral("BQUECV"),
    QStringLiteral("BQUECT"), QStringLiteral("BQUECL"), QStringLiteral("BQUECR"), QStringLiteral("BQUEFB"),
    QStringLiteral("BQUEFC"), QStringLiteral("BQUEFP"), QStringLiteral("BQUEFV"), QStringLiteral("BQUEFT"),
    QStringLiteral("BQUEFL"), QStringLiteral("BQUEFR"),
};
const QStringList cashJournalKeys { QStringLiteral("BQUECE"), QStringLiteral("BQUEFE") };

// "?" skips the extension test. Any other value has its last four characters compared with ".FAE"
// ignoring case: "C:\Temp\Sauv.fae" passes, "Sauv.fa" fails. The trimmed value is then written to
// the company profile, and a failed write shows its message and refuses the value.
bool checkArchive(const QString& value)
{
    const QString extension = QStringLiteral("Fae");
    const QString trimmed = value.trimmed();
    // An empty name has no extension either and is refused with the same reason.
    if (trimmed != QLatin1String("?")
        && (trimmed.isEmpty() || trimmed.right(4).toUpper() != QLatin1Char('.') + extension.toUpper())) {
        core::errorServices().ShowMessage(QStringLiteral("!#L'extension du fichier doit être '") + extension
                + QStringLiteral("'.@@") + QStringLiteral("( Exemple : C:\\Temp\\SauvEdt.") + extension
                + QStringLiteral(" )"),
            QStringLiteral("Erreur Saisie"));
        return false;
    }
    // The report runtime reads the section with its trailing blank.
    if (const win::IoStatus status = core::WriteCompanyIni(QStringLiteral("SvgEdition "), QStringLiteral("CheminSvgDefaut"), trimmed);
        !status.ok()) {
        core::errorServices().ShowMessage(QStringLiteral("!#") + status.message, QStringLiteral("Erreur Saisie"));
        return false;
    }
    return true;
}

} // namespace

// Keys are compared in upper case. An empty code after trimming passes, so a journal key can be
// cleared. The cash flag tells CheckJournalCode which kind of journal to accept.
bool CheckPreferenceAccounts(QObject* window, const QString& key, const QString& currentValue, const QString& newValue)
{
    Q_UNUSED(currentValue);
    const QString id = key.toUpper();
    if (id == QLatin1String("EDIT07"))
        return checkArchive(newValue);
    const bool bank = id == QLatin1String("BANQUEP") || bankJournalKeys.contains(id);
    const bool cash = id == QLatin1String("CAISSEP") || cashJournalKeys.contains(id);
    if (!bank && !cash)
        return true;
    const QString code = newValue.trimmed();
    if (code.isEmpty())
        return true;
    return sharedUtilityServices().CheckJournalCode(code, cash, window);
}

void CopyPrefIfEmpty(const QString& source, const QString& target)
{
    const auto& services = sharedUtilityServices();
    if (services.GetPref(target).isEmpty())
        services.PutPref(target, services.GetPref(source));
}

// Cash keys are filled before bank keys. Only empty targets are filled, so values already set stay
// as they are.
void FillModeJournalPrefs()
{
    for (const QString& target : cashJournalKeys)
        CopyPrefIfEmpty(QStringLiteral("CAISSEP"), target);
    for (const QString& target : bankJournalKeys)
        CopyPrefIfEmpty(QStringLiteral("BANQUEP"), target);
}

} // namespace fo::app
