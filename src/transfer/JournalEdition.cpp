// The accounting journal edition.
#include "JournalEdition.h"

#include "EntryWorkTable.h"
#include "TransferParameters.h"

#include <QRegularExpression>
#include <QSet>

namespace fo::transfer {

bool CriterionNamesJournal(const QString& criterion, const QString& code)
{
    // Both sides are trimmed and compared without case, so the criterion "BQ1; ca" names the code
    // "CA ".
    const QString c = criterion.trimmed();
    if (c.isEmpty() || c.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0)
        return true;
    // Empty items, as between ";;" or after a trailing ",", are skipped and never match.
    for (const QString& part : c.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (part.trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

EntryLines FilterWaitingJournalLines(const EntryLines& lines, const TransferParameters& p, const QString& criterion)
{
    // The waiting journals come from the three parameters, trimmed and upper-cased, with empty
    // ones left out.
    QSet<QString> waiting;
    for (const QString& j : { p.jattch, p.jattlcr, p.jatttr })
        if (!j.trimmed().isEmpty())
            waiting.insert(j.trimmed().toUpper());
    EntryLines out;
    for (const EntryLine& line : lines) {
        const QString journal = line.journal.trimmed().toUpper();
        // Lines of any journal outside the waiting set are always kept, and the order of the lines
        // is unchanged. With waiting journals {"AT"} and criterion "BQ", lines of "AT" are dropped
        // and lines of "BQ" stay.
        if (waiting.contains(journal) && !CriterionNamesJournal(criterion, journal))
            continue;
        out.push_back(line);
    }
    return out;
}

JournalEditionOutcome PrepareJournalEdition(const TransferEnvironment& env, TransferCriteria criteria)
{
    JournalEditionOutcome outcome;
    // The criteria arrive by value, so forcing this flag leaves the caller's copy unchanged.
    criteria.fromTransfer = false;
    TransferParameters parameters;
    PreparationResult prepared;
    try {
        parameters = ReadTransferParameters(env);
        prepared = PrepareAccountingEntries(env, parameters, criteria);
    } catch (const std::exception&) {
        // Yesterday's lines must not print as today's journal.
        try {
            // When ReadTransferParameters itself threw, the parameters are still
            // default-constructed, so their thirdPartyDetails default shapes the emptied table.
            if (env.database)
                StoreEntryWorkTable(*env.database, env.workTableSuffix, parameters.thirdPartyDetails, {});
        } catch (const std::exception&) {
        }
        return outcome;
    }
    // The filter uses the bank criterion.
    const EntryLines lines = FilterWaitingJournalLines(prepared.lines, parameters, criteria.bankCriterion);
    try {
        StoreEntryWorkTable(*env.database, env.workTableSuffix, parameters.thirdPartyDetails, lines);
    } catch (const std::exception&) {
        // A failed store gives the same unprepared outcome as a failed preparation.
        return outcome;
    }
    outcome.prepared = true;
    // The count is taken after filtering, so lines of waiting journals the criterion does not name
    // are excluded.
    outcome.lines = int(lines.size());
    return outcome;
}

QString JournalEditionSql(const QString& suffix, int paramNumber)
{
    const QString table = EntryWorkTableName(suffix);
    // With T the name EntryWorkTableName gives, set 1 or 2 yields "Select T.* From T Order by
    // journal,date,Piece", and every other number yields the same query ordered by
    // journal,compte,date,Piece.
    return QStringLiteral("Select ") + table + QStringLiteral(".* From ") + table
        + (paramNumber == 1 || paramNumber == 2 ? QStringLiteral(" Order by journal,date,Piece")
                                                : QStringLiteral(" Order by journal,compte,date,Piece"));
}

} // namespace fo::transfer
