// Error reporting: journal block, message, cleanup of transactions and printing.
#include "core/errors/ReportError.h"

#include "core/errors/CurrentError.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/errors/ErrorTexts.h"
#include "core/errors/Journal.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QFile>
#include <QRegularExpression>

namespace fo::core {

namespace {

// A cap on the loop, so a level that never drops cannot keep it running.
constexpr int MaxRollbacks = 100;

bool debugSwitch()
{
    // The DEBUG switch may appear anywhere in the command line, in any case.
    return programState().debug || stationState().commandLine.toUpper().contains(QLatin1String("DEBUG"));
}

void writeBlock(int number, const QString& description, const QString& tag)
{
    // A journal of its own: the program's journal stays as it was.
    Journal j;
    // With no company folder, or a journal that cannot open, nothing is written; the message still
    // follows.
    if (!j.OpenJournal(programState().companyFolder))
        return;
    const QString indent(7, QLatin1Char(' '));
    const MemoryStatus m = GetMemoryStatus();
    // Each of the five lines is stamped and appended separately, and each may trim the file first.
    j.WriteJournal(QStringLiteral("ERREUR %1(%2)").arg(number).arg(description));
    j.WriteJournal(indent + QStringLiteral("Txt:") + tag);
    j.WriteJournal(indent
        + QStringLiteral("MemPhys:%1 KO, MemDispo:%2 KO, MemUtil:%3 KO")
              .arg(m.totalKb)
              .arg(m.availableKb)
              .arg(m.usedKb));
    j.WriteJournal(indent + QStringLiteral("Rep:") + programState().companyFolder);
    j.WriteJournal(
        indent + QStringLiteral("Forms:") + errorServices().LoadedWindowTitles().join(QLatin1Char(',')));
    j.CloseJournal();
}

} // namespace

ErrorReport composeErrorReport(int number, const QString& description, const QString& tag, bool debug)
{
    const ErrorText t = errorTextFor(number, description);
    ErrorReport r;
    // In debug mode the wording stays fatal but the report is not, so the handler goes on.
    if (t.fatal) {
        r.fatal = !debug;
        r.message = QStringLiteral("L'exécution du logiciel ne peut être poursuivie.@@") + t.text;
    } else {
        r.fatal = false;
        r.message = QStringLiteral("Erreur en cours d'exécution :@@") + t.text;
    }
    // For 3021 with tag " (BC)": "Erreur en cours d'exécution :@@Pas d'enregistrement
    // courant.@@Référence : 3021  (BC)", with two spaces before the tag.
    r.message += QStringLiteral("@@Référence : ") + QString::number(number) + QLatin1Char(' ') + tag;
    return r;
}

int RollbackOpenTransactions()
{
    StationServices* station = programState().stationServices;
    dao::Workspace& workspace = dataAccessSettings().Workspace();
    int count = 0;
    // The station's levels first, so that the transaction byte goes with them.
    while (count < MaxRollbacks) {
        // A nonzero result from the station's rollback ends the loop, leaving the rest open.
        if (station && station->transactions().depth() > 0) {
            if (station->transactions().RollbackTransaction() != 0)
                break;
        } else if (workspace.transactionLevel() > 0) {
            // A workspace rollback that raises ends the loop; count holds only rollbacks that
            // succeeded.
            try {
                workspace.Rollback();
            } catch (const vb::RuntimeError&) {
                break;
            }
        } else {
            break;
        }
        ++count;
    }
    return count;
}

int ReportError(const vb::RuntimeError& error, const QString& tag)
{
    currentError().set(error);
    return ReportError(tag);
}

int ReportError(const QString& tag)
{
    CurrentError& error = currentError();
    // With no current error, nothing is journaled or shown.
    if (!error.isSet())
        return 0;
    // Copied before the steps below, which may change the current error.
    const int number = error.Number();
    const QString description = error.Description();
    // Starts as fatal, so if composing raises, the handler is told to close.
    ErrorReport report { QString(), true };
    try {
        writeBlock(number, description, tag);
    } catch (...) {
    }
    try {
        report = composeErrorReport(number, description, tag, debugSwitch());
        // "!##" gives the warning icon and two beeps; "-+&Ok" is a single OK button for both Enter
        // and Escape.
        errorServices().ShowMessage(
            QStringLiteral("!##") + report.message, QStringLiteral("Erreur"), QStringLiteral("-+&Ok"));
    } catch (...) {
    }
    // Cleared after each step, so no error set during the cleanup is left current on return.
    error.Clear();
    // Whatever the failed operation left open is undone, not committed: a half-written set of
    // records must not become durable.
    try {
        RollbackOpenTransactions();
    } catch (...) {
    }
    error.Clear();
    try {
        errorServices().AbortPrinting();
        errorServices().ShowStatusMessage(QString());
    } catch (...) {
    }
    error.Clear();
    return report.fatal ? 1 : 0;
}

MemoryStatus GetMemoryStatus()
{
    MemoryStatus m;
    // Reads the Linux memory table; if it cannot be opened, all three values are 0.
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    // Matches each "Name: number" line; the numbers are in kilobytes.
    static const QRegularExpression line(
        QStringLiteral("^(\\w+):\\s+(\\d+)"), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromLatin1(f.readAll()));
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(1) == QLatin1String("MemTotal"))
            m.totalKb = match.captured(2).toLongLong();
        else if (match.captured(1) == QLatin1String("MemAvailable"))
            m.availableKb = match.captured(2).toLongLong();
    }
    // If MemAvailable is missing, used equals the total.
    m.usedKb = m.totalKb - m.availableKb;
    return m;
}

} // namespace fo::core
