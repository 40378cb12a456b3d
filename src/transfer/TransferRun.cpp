// One accounting transfer from its window.
#include "TransferRun.h"

#include "EntryWorkTable.h"

#include "platform/dao/Database.h"
#include "platform/vb/RuntimeError.h"

namespace fo::transfer {

TransferRunResult RunAccountingTransfer(
    const TransferEnvironment& env, const TransferCriteria& criteria, const TransferRunHooks& hooks)
{
    TransferRunResult result;
    struct Wait {
        const TransferRunHooks& hooks;
        ~Wait()
        {
            if (hooks.hidePleaseWait)
                hooks.hidePleaseWait();
        }
    } wait { hooks };
    if (hooks.showPleaseWait)
        hooks.showPleaseWait(QStringLiteral("Préparation des écritures"));
    PreparationResult prepared;
    TransferParameters parameters;
    try {
        parameters = ReadTransferParameters(env);
        prepared = PrepareAccountingEntries(env, parameters, criteria);
    } catch (const vb::RuntimeError& e) {
        // A failed preparation ends silently, nothing marked; a criterion of the user's own filter
        // that cannot apply says so, or "Transférer" would seem to do nothing.
        if (e.source() == FilterRefusalSource)
            env.ShowMessage(QStringLiteral("!#") + e.description(), QStringLiteral("Transfert comptable"));
        return result;
    } catch (const std::exception&) {
        return result;
    }
    try {
        StoreEntryWorkTable(*env.database, env.workTableSuffix, parameters.thirdPartyDetails, prepared.lines);
    } catch (const std::exception&) {
        // The work table only serves the journal report, which prepares its own: the transfer goes on.
    }
    result.lines = int(prepared.lines.size());
    bool noPreview = !parameters.tcvisu;
    if (parameters.tcvisu) {
        if (prepared.lines.empty()) {
            env.ShowMessage(QStringLiteral("i#Aucune donnée à transférer n'a été trouvée."), QStringLiteral("Transfert comptable"));
            result.completed = true;
            return result;
        }
        EntryLines ordered = prepared.lines;
        SortJournalDatePiece(ordered);
        if (!hooks.preview || !hooks.preview(ordered)) {
            result.completed = true;
            return result;
        }
    }
    result.outcome = WriteTransferFiles(env, parameters, prepared, noPreview, hooks.progress);
    if (result.outcome.error != 0) {
        env.ShowMessage(TransferFailureText(result.outcome), TransferFailureTitle);
        return result;
    }
    result.written = !result.outcome.nothingToWrite;
    if (result.written)
        env.ShowMessage(TransferDoneText(result.outcome), QStringLiteral("Transfert comptable"));
    result.completed = true;
    return result;
}

} // namespace fo::transfer
