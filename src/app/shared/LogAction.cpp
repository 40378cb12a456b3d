// The user action log: one row of HUtil per action of a logged-in user.
#include "app/shared/LogAction.h"

#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"

namespace fo::app {

// Reads the user and the company database from the program state. With no user or no open company
// it reports core::WriteOk without writing, so it can be called before anyone logs in.
int LogAction(const QString& option, const QString& action)
{
    const QString& user = core::programState().currentUser;
    auto company = core::dataAccessSettings().companyDatabase;
    if (user.isEmpty() || !company)
        return core::WriteOk;
    return LogAction(*company, user, option, action);
}

int LogAction(dao::Database& company, const QString& user, const QString& option, const QString& action)
{
    if (user.isEmpty())
        return core::WriteOk;
    // Opens HUtil as a table and appends one row. The texts are cut to 50, 50 and 200 characters,
    // so a 60-character option keeps only its first 50.
    auto history = company.OpenRecordset(QStringLiteral("HUtil"), dao::dbOpenTable);
    history->AddNew();
    history->setValue(QStringLiteral("Utilisateur"), vb::Variant(user.left(50)));
    history->setValue(QStringLiteral("Option"), vb::Variant(option.left(50)));
    history->setValue(QStringLiteral("Action"), vb::Variant(action.left(200)));
    history->setValue(QStringLiteral("DateAction"), vb::Variant(vb::fromQDateTime(vb::currentClock().now())));
    return core::UpdateRecord(*history);
}

} // namespace fo::app
