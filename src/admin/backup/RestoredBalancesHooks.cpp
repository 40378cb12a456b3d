#include "admin/backup/RestoredBalancesHooks.h"

#include "platform/vb/RuntimeError.h"
#include "receivables/RestoredBalances.h"

#include <memory>

namespace fo::admin {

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
    auto ask = env.ask;
    env.afterRestore = [replaced, ask] {
        QString text;
        try {
            if (!*replaced)
                throw vb::RuntimeError(3021, QString());
            const QStringList refused = receivables::PostRestoredBalances(**replaced, receivables::ReadPostedBalances());
            if (!refused.isEmpty())
                text = QStringLiteral("!#Le solde des tiers suivants n'a pu être mis à jour dans l'application liée :@")
                    + refused.join(QLatin1Char('@'))
                    + QStringLiteral("@@Corrigez leur solde dans l'application liée du montant indiqué.");
        } catch (const std::exception&) {
            text = QStringLiteral("!#Les soldes des tiers de l'application liée n'ont pu être mis en accord")
                + QStringLiteral("@avec les échéances et les règlements restaurés.")
                + QStringLiteral("@@Lancez la mise à jour des soldes clients depuis une édition libre.");
        }
        replaced->reset();
        if (!text.isEmpty() && ask)
            ask(text, BackupEngine::restoreTitle(), QString());
    };
}

} // namespace fo::admin
