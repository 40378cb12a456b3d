// Defaults of the shared utilities' services.
#include "app/shared/SharedUtilityServices.h"

#include "app/startup/StartupServices.h"
#include "core/errors/ErrorServices.h"

namespace fo::app {

// One process-wide instance, built on first use. Owners fill its slots at start-up, and each
// wrapper below falls back when its slot is still empty.
SharedUtilityServices& sharedUtilityServices()
{
    static SharedUtilityServices services;
    return services;
}

bool SharedUtilityServices::EditionParamExists(const QString& reportType, qint64 number) const
{
    return editionParamExists ? editionParamExists(reportType, number) : false;
}

bool SharedUtilityServices::CheckJournalCode(const QString& code, bool cashJournal, QObject* window) const
{
    // Without the journal slot every code is refused, with the message shown under "Banque/caisse"
    // and naming the code.
    if (checkJournalCode)
        return checkJournalCode(code, cashJournal, window);
    core::errorServices().ShowMessage(
        QStringLiteral("!#Le code '") + code + QStringLiteral("' n'existe pas."), QStringLiteral("Banque/caisse"));
    return false;
}

int SharedUtilityServices::CompanyDecimals() const
{
    // Without the slot the answer is 0, which DecimalsFromText then passes on for "X".
    return companyDecimals ? companyDecimals() : 0;
}

void SharedUtilityServices::DropLinkedWorkTables(bool all) const
{
    if (dropLinkedWorkTables)
        dropLinkedWorkTables(all);
}

QString SharedUtilityServices::GetPref(const QString& id) const
{
    return getPref ? getPref(id) : startupServices().GetPref(id);
}

void SharedUtilityServices::PutPref(const QString& id, const QString& value) const
{
    if (putPref)
        putPref(id, value);
}

void SharedUtilityServices::WaitPointer(bool on) const
{
    // With the slot set, both on and off go to it; otherwise only turning on has an effect.
    if (waitPointer)
        waitPointer(on);
    else if (on)
        core::errorServices().ShowWaitCursor();
}

} // namespace fo::app
