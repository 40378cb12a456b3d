// One accounting transfer as the transfer window starts it: preparation, preview, files.
#pragma once

#include "EntryPreparation.h"
#include "TransferWriter.h"

#include <functional>

namespace fo::transfer {

struct TransferRunHooks {
    // The preview of the prepared lines; true when the user chose to transfer.
    std::function<bool(const EntryLines& lines)> preview;
    TransferProgress* progress = nullptr;
    // The wait message around the preparation ("Préparation des écritures").
    std::function<void(const QString& text)> showPleaseWait;
    std::function<void()> hidePleaseWait;
};

struct TransferRunResult {
    bool completed = false; // ran to its end (nothing to write, the preview given up or written)
    bool written = false;
    TransferOutcome outcome;
    int lines = 0;
};

TransferRunResult RunAccountingTransfer(
    const TransferEnvironment& env, const TransferCriteria& criteria, const TransferRunHooks& hooks = {});

} // namespace fo::transfer
