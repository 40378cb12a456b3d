// ReportError: the journal block, the French message, open transactions rolled back, printing
// stopped; tells the handler whether it may go on.
#pragma once

#include <QString>

namespace fo::vb {
class RuntimeError;
}

namespace fo::core {

// Reports the current error (currentError()) under the caller's tag (" (BC)", " (T_UA)"...):
// 1 when it is fatal and the handler must close its window, 0 when it may go on or when there is
// no current error. Raises nothing.
int ReportError(const QString& tag);
// Keeps the error as the current one, then reports it.
int ReportError(const vb::RuntimeError& error, const QString& tag);

// The text shown, without its "!##" markers: "Erreur en cours d'exécution :@@" or "L'exécution
// du logiciel ne peut être poursuivie.@@", the error's text, "@@Référence : " number tag.
struct ErrorReport {
    QString message;
    bool fatal = true;
};
ErrorReport composeErrorReport(int number, const QString& description, const QString& tag, bool debug);

// Rolls back every transaction still open (the station's, releasing the transaction byte, then
// plain workspace ones). The number rolled back.
int RollbackOpenTransactions();

// Physical memory in kilobytes: total, available, and used (their difference).
struct MemoryStatus {
    qint64 totalKb = 0;
    qint64 availableKb = 0;
    qint64 usedKb = 0;
};
MemoryStatus GetMemoryStatus();

} // namespace fo::core
