// Bills of exchange: selection, grouping, totals and stamps.
#include "editions/BillsOfExchange.h"

#include "business/RecordTransaction.h"
#include "core/data/CriteriaSql.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "report/script/AmountInWords.h"

#include <QStringList>

namespace fo::editions {

namespace {

using jet::JetQuote;

QString modeTerm(const QString& mode)
{
    return QStringLiteral("Echeance.Modep = ") + JetQuote::text(mode);
}

vb::Currency billAmountOf(const dao::Recordset& row, const QString& field)
{
    const vb::Variant v = core::FieldValue(row, field);
    // A Null or Empty field counts as a zero amount.
    return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
}

QString billTextOf(const dao::Recordset& row, const QString& field)
{
    return core::FieldValue(row, field).toString();
}

std::optional<vb::Date> billDueDateOf(const dao::Recordset& row)
{
    // Gives no date when the field is still not a date after century fixing. The time part is
    // dropped.
    const vb::Variant v = core::FixDateCentury(core::FieldValue(row, QStringLiteral("DateE")));
    if (!v.isDate())
        return std::nullopt;
    return v.dateValue().datePart();
}

// What a printed bill shows of its due dates, or what decides it was printed.
const char* const PrintedFields[] = { "TypeTiers", "Code", "Compte", "Provapp", "Modep", "DateE", "DateTraite",
    "MontantDev", "MontantInteret", "MontantRglDev", "CodeDevise" };

bool onRow(const dao::Recordset& list)
{
    // A row is current only when the list is neither past its end nor before its start.
    return !list.isEOF() && !list.BOF();
}

// Equal as stored values, a Null and an empty value alike.
bool sameValue(const vb::Variant& a, const vb::Variant& b)
{
    // A Null and an Empty match each other. Numbers compare as Currency, so 1 and 1.0 match, and
    // dates compare by serial.
    const bool noA = a.isNull() || a.isEmpty();
    const bool noB = b.isNull() || b.isEmpty();
    if (noA || noB)
        return noA == noB;
    if (a.isDate() || b.isDate())
        return a.toDate().serial() == b.toDate().serial();
    if (a.isNumeric() && b.isNumeric())
        return a.toCurrency() == b.toCurrency();
    return a.toString() == b.toString();
}

} // namespace

// Joins the non-empty terms with AND, padded with a blank at each end. A mode other than "O"
// selects that mode alone, while a blank mode or "O" selects T, R or L. Paid due dates are always
// left out.
QString BillsSelection(const BillsSelectionInput& in)
{
    QStringList parts;
    parts << QStringLiteral("Echeance.TypeTiers = ") + JetQuote::text(in.typeTiers);
    parts << in.period.trimmed();
    parts << core::CriteriaToSql(in.tiers, QStringLiteral("Echeance"), QStringLiteral("Code"));
    parts << core::CriteriaToSql(
        in.compte, QStringLiteral("Echeance"), QStringLiteral("Compte"), true, false, 9);
    const QString mode = in.mode.trimmed().toUpper();
    if (!mode.isEmpty() && mode != QLatin1String("O"))
        parts << modeTerm(mode);
    else
        parts << QLatin1Char('(') + modeTerm(QStringLiteral("T")) + QStringLiteral(" OR ")
                + modeTerm(QStringLiteral("R")) + QStringLiteral(" OR ") + modeTerm(QStringLiteral("L"))
                + QLatin1Char(')');
    parts << in.filterWhere.trimmed();
    if (in.notPrintedOnly)
        parts << QStringLiteral("(Echeance.DateTraite Is Null)");
    // A due date paid in full is never drawn again, whatever its mode.
    parts << QStringLiteral("(Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) <> 0");
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept << p;
    return QLatin1Char(' ') + kept.join(QStringLiteral(" AND ")) + QLatin1Char(' ');
}

QString BillsOrder()
{
    return QStringLiteral(" Echeance.Code,Echeance.Compte,Echeance.DateE");
}

// With grouping "P" the key is code and account. "D" adds the due date as dd/mm/yy, empty when
// there is none. Any other grouping also adds NumEch, so 42 gives "C1,411,<date>, 42".
QString BillGroupKey(const QString& grouping, const dao::Recordset& row)
{
    QString key = billTextOf(row, QStringLiteral("Code")) + QLatin1Char(',')
        + billTextOf(row, QStringLiteral("Compte")) + QLatin1Char(',');
    const QString g = grouping.trimmed().toUpper();
    if (g == QLatin1String("P"))
        return key;
    const std::optional<vb::Date> due = billDueDateOf(row);
    key += due ? vb::Format(vb::Variant(*due), QStringLiteral("dd/mm/yy")) : QString();
    if (g == QLatin1String("D"))
        return key;
    // As Str$: a blank before a positive number.
    const qint64 number = core::FieldValue(row, QStringLiteral("NumEch")).toLong();
    return key + QLatin1Char(',') + (number >= 0 ? QStringLiteral(" ") : QString()) + QString::number(number);
}

void BillRun::start(Settings settings)
{
    // Each run starts with no total, no due date and no stamps.
    m_settings = std::move(settings);
    m_total = vb::Currency();
    m_dueDate = vb::Variant();
    m_stamps.clear();
}

vb::Currency BillRun::rowAmount(const dao::Recordset& row) const
{
    // Every bill is drawn for what is left to pay: a due date partly paid never asks the
    // customer for its face amount, whatever the bill's mode.
    const vb::Currency face
        = billAmountOf(row, QStringLiteral("MontantDev")) + billAmountOf(row, QStringLiteral("MontantInteret"));
    // Rounded after the subtraction, to the settings' decimals.
    return (face - billAmountOf(row, QStringLiteral("MontantRglDev"))).round(m_settings.decimals);
}

vb::Currency BillRun::converted(const dao::Recordset& row, vb::Currency amount) const
{
    if (!m_settings.convert)
        return amount;
    // A row without a due date passes vb::Date() to the converter.
    return m_settings.convert(amount, billDueDateOf(row).value_or(vb::Date()),
        billTextOf(row, QStringLiteral("CodeDevise")), billTextOf(row, QStringLiteral("Provapp")));
}

// An empty previousKey restarts from the first row. Otherwise the scan goes on from the row
// echSuivante left. Groups must be contiguous, as BillsOrder sorts them.
QString BillRun::positClient(dao::Recordset& list, const QString& previousKey)
{
    m_total = vb::Currency();
    if (previousKey.isEmpty()) {
        if (list.isEOF() && list.BOF())
            return {};
        list.MoveFirst();
    }
    while (onRow(list)) {
        const QByteArray first = list.Bookmark();
        const QString key = BillGroupKey(m_settings.grouping, list);
        vb::Currency amount;
        while (onRow(list) && BillGroupKey(m_settings.grouping, list) == key) {
            amount += rowAmount(list);
            list.MoveNext();
        }
        // Only a group whose unconverted sum is strictly above the minimum prints. Smaller groups
        // are skipped. The list returns to the group's first row, and the total starts with that
        // row's converted amount.
        if (amount > m_settings.minimum) {
            list.setBookmark(first);
            m_total = converted(list, rowAmount(list));
            return key;
        }
    }
    // No group is left, and the list stands past its end.
    return {};
}

// Moves to the next row. It returns true and adds that row's converted amount only while the
// group's key holds. Otherwise the list stays on the next group's row for positClient.
bool BillRun::echSuivante(dao::Recordset& list, const QString& key)
{
    if (key.isEmpty() || !onRow(list))
        return false;
    list.MoveNext();
    if (!onRow(list) || BillGroupKey(m_settings.grouping, list) != key)
        return false;
    // The same rule as the bill's first row, so that the total is the sum of its due dates.
    m_total += converted(list, rowAmount(list));
    return true;
}

// Grouping "P" with a period end takes that date as the new due date. Otherwise the row's date is
// used, and DateE is not rewritten.
void BillRun::maj(const dao::Recordset& list)
{
    if (!onRow(list))
        return;
    const std::optional<vb::Date> rowDue = billDueDateOf(list);
    const bool byPeriod = m_settings.grouping.trimmed().toUpper() == QLatin1String("P");
    std::optional<vb::Date> newDue;
    if (byPeriod && m_settings.periodEnd)
        newDue = m_settings.periodEnd;
    const std::optional<vb::Date> due = newDue ? newDue : rowDue;
    m_dueDate = due ? vb::Variant(*due) : vb::Variant();
    if (!m_settings.paper)
        return;
    BillStamp stamp;
    stamp.numEch = core::FieldValue(list, QStringLiteral("NumEch")).toLong();
    stamp.newDueDate = newDue;
    stamp.dateTraite = m_settings.creation ? *m_settings.creation : due.value_or(vb::Date());
    // Only fields the list has are kept, so WriteBillStamps compares those alone.
    for (const char* field : PrintedFields)
        if (list.fieldIndex(QLatin1String(field)) >= 0)
            stamp.seen.emplace_back(QLatin1String(field), list.value(QLatin1String(field)));
    // A second stamp for the same NumEch replaces the first.
    for (BillStamp& s : m_stamps)
        if (s.numEch == stamp.numEch) {
            s = stamp;
            return;
        }
    m_stamps.push_back(stamp);
}

QString BillRun::totalInWords() const
{
    // A company currency of "F", trimmed and case ignored, passes false as AmountInWords' second
    // argument, and any other passes true.
    const bool franc = m_settings.companyCurrency.trimmed().compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    return report::AmountInWords(vb::Variant(m_total), !franc);
}

vb::Variant BillRun::creationDate() const
{
    if (m_settings.creation)
        return vb::Variant(*m_settings.creation);
    return m_dueDate;
}

// Returns an empty string on success and a message starting with "!#" otherwise. All stamps go
// through one transaction, the station's or the workspace's, so any failure undoes every earlier
// stamp of the run.
QString WriteBillStamps(
    dao::Database& database, const std::vector<BillStamp>& stamps, core::StationTransactions* transactions)
{
    if (stamps.empty())
        return {};
    const QString failed = QStringLiteral("@@Aucune échéance n'a été marquée comme éditée.");
    std::optional<business::RecordTransaction> station;
    dao::Workspace* workspace = nullptr;
    if (transactions) {
        station.emplace(transactions);
        if (!station->begun())
            return QStringLiteral("!#Les échéances des traites n'ont pas pu être marquées.") + failed;
    } else {
        workspace = &core::dataAccessSettings().Workspace();
        workspace->BeginTrans();
    }
    auto undo = [&] {
        if (station)
            station->rollback();
        else
            workspace->Rollback();
    };
    try {
        for (const BillStamp& s : stamps) {
            auto rs = database.OpenRecordset(
                QStringLiteral("SELECT * FROM Echeance WHERE NumEch = ") + JetQuote::integer(s.numEch),
                dao::dbOpenDynaset);
            // The row has gone since it printed.
            if (rs->isEOF()) {
                undo();
                return QStringLiteral("!#Les données à mettre à jour@ ont été effacées par une autre tâche.")
                    + failed;
            }
            // Any field that differs from what was printed undoes the whole run.
            for (const auto& [field, value] : s.seen) {
                const vb::Variant stored = rs->value(field);
                if (sameValue(stored, value))
                    continue;
                undo();
                // Stamped since it printed: another station printed the same bill.
                if (field == QLatin1String("DateTraite") && !stored.isNull() && !stored.isEmpty())
                    return QStringLiteral("!#Des traites de cette édition ont été imprimées entre-temps@"
                                          "par un autre poste : elles sont en double.")
                        + failed;
                return QStringLiteral("!# Les données ont été mises à jour par une autre tâche.") + failed;
            }
            rs->Edit();
            if (s.newDueDate)
                rs->setValue(QStringLiteral("DateE"), vb::Variant(*s.newDueDate));
            rs->setValue(QStringLiteral("DateTraite"), vb::Variant(s.dateTraite));
            // A failed write also undoes every stamp written before it.
            if (core::UpdateRecord(*rs, true) != core::WriteOk) {
                undo();
                return QStringLiteral("!# Les données ont été mises à jour par une autre tâche.") + failed;
            }
        }
    } catch (const vb::RuntimeError& e) {
        // A runtime error's description goes into the message after the rollback.
        undo();
        return QStringLiteral("!#") + e.description() + failed;
    }
    if (station) {
        // A failed station commit reports the same message as a failed begin.
        if (!station->commit())
            return QStringLiteral("!#Les échéances des traites n'ont pas pu être marquées.") + failed;
    } else {
        workspace->CommitTrans();
    }
    return {};
}

} // namespace fo::editions
