// The accounting journal printed from the work table, without transferring: the preparation of
// a transfer, the lines of waiting journals the criterion names, and the work table's query.
#pragma once

#include "EntryPreparation.h"

namespace fo::transfer {

// True when the "Banque/Caisse" criterion is "Tout" (or empty) or names the code whole among
// its items separated by ";" or ",".
bool CriterionNamesJournal(const QString& criterion, const QString& code);

// The lines of a waiting journal stay only when the criterion names that journal.
EntryLines FilterWaitingJournalLines(const EntryLines& lines, const TransferParameters& parameters, const QString& criterion);

struct JournalEditionOutcome {
    bool prepared = false; // false: nothing may be printed
    int lines = 0;
};

// Prepares with fromTransfer false and refills the station's work table. Reads only: no payment,
// remittance or waiting mark changes. After a failure the work table is left empty when it can be.
JournalEditionOutcome PrepareJournalEdition(const TransferEnvironment& env, TransferCriteria criteria);

// The work table's query: sets 1 and 2 by journal, date, piece; the others by journal, account,
// date, piece.
QString JournalEditionSql(const QString& workTableSuffix, int paramNumber);

} // namespace fo::transfer
