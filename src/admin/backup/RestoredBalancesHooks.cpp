#include "admin/backup/RestoredBalancesHooks.h"

#include "app/company/CompanyFolders.h"
#include "receivables/RestoredBalances.h"

#include <QDir>
#include <memory>

namespace fo::admin {

namespace {

QString unreconciledText()
{
    return QStringLiteral("!#Les soldes des tiers de l'application liée n'ont pu être mis en accord")
        + QStringLiteral("@avec les échéances et les règlements restaurés.")
        + QStringLiteral("@@Lancez la mise à jour des soldes clients depuis une édition libre.");
}

} // namespace

QString PostPendingRestoredBalances()
{
    try {
        const std::optional<QStringList> refused = receivables::PostPendingBalances();
        if (!refused || refused->isEmpty())
            return {};
        return QStringLiteral("!#Le solde des tiers suivants n'a pu être mis à jour dans l'application liée :@")
            + refused->join(QLatin1Char('@')) + QStringLiteral("@@Corrigez leur solde dans l'application liée du montant indiqué.");
    } catch (const std::exception&) {
        return unreconciledText();
    }
}

void ReconcileBalancesAroundRestores(BackupEnvironment& env)
{
    auto replaced = std::make_shared<std::optional<receivables::PostedBalances>>();
    env.beforeRestore = [replaced] {
        try {
            *replaced = receivables::ReadPostedBalances();
        } catch (const std::exception&) {
            replaced->reset();
        }
    };
    // Noted in the restored database itself: swapped in with it, or gone with a restore that stops.
    env.beforeSwap = [replaced](const QString& restoredFolder, bool replacing) {
        const QString database = QDir(restoredFolder).filePath(app::companyDatabaseName());
        try {
            // A note the archive carried is owed by the company it was taken from, to the
            // balances of that time: posted by the restored company, it would post them again.
            if (!replacing || !*replaced)
                receivables::DropPendingBalances(database);
            else
                receivables::NotePendingBalances(database, **replaced);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    auto ask = env.ask;
    env.afterRestore = [replaced, ask] {
        // The opening of the restored company may have posted the note already.
        const QString text = *replaced ? PostPendingRestoredBalances() : unreconciledText();
        replaced->reset();
        if (!text.isEmpty() && ask)
            ask(text, BackupEngine::restoreTitle(), QString());
    };
}

} // namespace fo::admin
