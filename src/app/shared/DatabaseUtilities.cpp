// Shared helpers over recordsets and transactions.
#include "app/shared/DatabaseUtilities.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

namespace fo::app {

namespace {

const QString firstCodeTitle = QStringLiteral("Premier code disponible");

// Messages reach the user only when not silent; the failing cases still return an empty code
// either way.
void tell(bool silent, const QString& text)
{
    if (!silent)
        core::errorServices().ShowMessage(text, firstCodeTitle);
}

vb::Variant nextCode(const dao::Field& definition, const vb::Variant& start, int size, bool silent)
{
    // For a non-text field the start is read as a number plus 1, and an empty start counts as 0. A
    // result with more digits than size gives 0, so size 3 after 999 gives 0.
    if (definition.Type != dao::dbText) {
        const qint64 next = (start.isNull() || start.isEmpty() ? 0 : static_cast<qint64>(vb::Val(vb::CStr(start)))) + 1;
        if (QString::number(next).size() > size)
            return vb::Variant(0);
        return vb::Variant::fromInt64(next);
    }
    const QString code = start.isNull() || start.isEmpty() ? QString() : vb::CStr(start);
    // Walks back over the trailing ASCII digits, leaving runStart where they begin; for "CL009"
    // the prefix is "CL" and the run is "009".
    qsizetype runStart = code.size();
    while (runStart > 0 && code.at(runStart - 1).isDigit() && code.at(runStart - 1).unicode() < 128)
        --runStart;
    const QString run = code.mid(runStart);
    // A code with no trailing digit, such as "ABC" or an empty start, has no number to raise.
    if (run.isEmpty()) {
        tell(silent, QStringLiteral("i#Impossible de déterminer le premier@code libre."));
        return vb::Variant(QString());
    }
    // The run may be longer than a 64-bit number: add 1 digit by digit.
    QString next = run;
    qsizetype at = next.size() - 1;
    // Trailing 9s become 0 and the carry moves left, so "009" becomes "010" and the run keeps its
    // width.
    while (at >= 0 && next.at(at) == QLatin1Char('9'))
        next[at--] = QLatin1Char('0');
    // Every digit was 9, as in "A99": the carry would need one more digit and widen the code, so
    // no code is given.
    if (at < 0) {
        tell(silent, QStringLiteral("i#Impossible de déterminer le premier@code qui suit '") + code + QStringLiteral("'."));
        return vb::Variant(QString());
    }
    next[at] = QChar(next.at(at).unicode() + 1);
    return vb::Variant(code.left(runStart) + next);
}

} // namespace

vb::Variant FirstFreeCode(dao::Recordset& recordset, const QString& field,
    const std::optional<QString>& startCode, std::optional<int> size, bool silent)
{
    // The caller's index is put back before returning, but only when it was not empty; otherwise
    // the field's index stays set.
    const QString savedIndex = recordset.Index();
    recordset.setIndex(field);
    const int position = recordset.fieldIndex(field);
    // A field not in the recordset raises the engine's item-not-found error before any move is
    // made.
    if (position < 0)
        dao::raise(dao::err::ItemNotFound);
    const dao::Field definition = recordset.Fields().at(position);
    const int width = size.value_or(definition.effectiveSize());

    vb::Variant result;
    // With no start code and both moves returning nonzero, the first code is built: "00001" for a
    // text field of width 5, or 1 for any other type.
    if (!startCode && core::SafeMoveLast(recordset) != 0 && core::SafeMoveFirst(recordset) != 0) {
        result = definition.Type == dao::dbText
            ? vb::Variant(QString(qMax(0, width - 1), QLatin1Char('0')) + QLatin1Char('1'))
            : vb::Variant(1);
    } else {
        vb::Variant start;
        if (startCode) {
            start = vb::Variant(*startCode);
        } else {
            // The last row in index order.
            recordset.MoveLast();
            start = recordset.value(position);
        }
        result = nextCode(definition, start, width, silent);
    }
    if (!savedIndex.isEmpty())
        recordset.setIndex(savedIndex);
    return result;
}

bool TableIsEmpty(dao::Recordset& recordset, const QString& title)
{
    try {
        QByteArray position;
        try {
            position = recordset.Bookmark();
        } catch (const vb::RuntimeError&) {
        }
        // BOF and EOF together mean there is no row. The bookmark read may have failed silently,
        // leaving position empty.
        if (recordset.BOF() && recordset.isEOF()) {
            if (!title.isEmpty())
                core::errorServices().ShowMessage(
                    QStringLiteral("i#La table est vide.@Aucun traitement n'est possible"), title);
            return true;
        }
        // Otherwise the recordset goes back to the saved row, or stays on the first one when no
        // bookmark was read; any error gives false.
        recordset.MoveFirst();
        if (!position.isEmpty())
            recordset.setBookmark(position);
    } catch (const vb::RuntimeError&) {
    }
    return false;
}

void PeriodicCommit(long& counter, core::StationTransactions* transactions)
{
    ++counter;
    // Only every 200th call with a transaction open commits: the 200th and 400th calls do, the
    // 199th does not.
    if (counter % 200 != 0 || !transactions || transactions->depth() == 0)
        return;
    transactions->CommitTransaction();
    transactions->BeginTransaction();
}

void PeriodicCommit(long& counter)
{
    auto* services = core::programState().stationServices;
    // Without station services no transactions are passed, so only the counter moves.
    PeriodicCommit(counter, services ? &services->transactions() : nullptr);
}

void CheckAttachedTables()
{
    const auto& state = core::programState();
    const QString path = state.dataFolder + state.companyCode + QStringLiteral("/Vestrel.mdb");
    std::shared_ptr<dao::Database> database;
    try {
        database = core::OpenDatabase(path);
        for (const QString& table : database->tableNames()) {
            // Tables whose names start with "MSys", in any case, are skipped.
            if (table.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                continue;
            try {
                const dao::TableDef& definition = database->tableDef(table);
                if (definition.isAttached())
                    database->sqlTable(table);
            } catch (const vb::RuntimeError& error) {
                // A missing source file is as unreachable as a missing folder or server.
                if (error.number() != 3043 && error.number() != dao::err::InvalidPath
                    && error.number() != dao::err::FileNotFound)
                    throw;
                sharedUtilityServices().DropLinkedWorkTables(true);
            }
        }
    } catch (const vb::RuntimeError&) {
    }
    // Closed only when it was opened; a failed open leaves it null.
    if (database)
        core::CloseDatabase(database);
}

} // namespace fo::app
