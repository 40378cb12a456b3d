// The purge of settled items.
#include "admin/purge/Purge.h"

#include "app/rights/Rights.h"

#include "core/stations/StationTransactions.h"
#include "platform/dao/Database.h"
#include "platform/dao/DatabaseMaintenance.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"
#include "core/data/CriteriaSql.h"
#include "core/data/ValueHelpers.h"

#include <QFile>
#include <QStringList>

namespace fo::admin {

using jet::JetQuote;

namespace {

// Blank text or "Tout" in any case means no restriction, so PurgeSelectionSql adds no condition
// for that criterion.
bool isAll(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0;
}

// A null amount reads as a default Currency, so sums and comparisons treat it as zero instead of
// failing.
vb::Currency currencyOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

// A null text reads as an empty string.
QString textOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() ? QString() : v.toString();
}

// Null or Empty both read as a default Date.
vb::Date dateOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? vb::Date() : v.toDate();
}

} // namespace

QString PurgeTable(PurgeKind kind)
{
    // Due dates are in Echeance and every other kind in Reglement; this name also prefixes each
    // column in the selection conditions.
    return kind == PurgeKind::DueDates ? QStringLiteral("Echeance") : QStringLiteral("Reglement");
}

// Builds one SELECT over that table. Each criterion adds a parenthesised condition ending in a
// space, the conditions are joined with "and ", and with none the whole table is selected. For due
// dates, coche1 alone keeps items whose amount plus interest equals the settled amount, coche2
// alone keeps partly settled items, and both keep any item with a non-zero settled amount. For
// payments, each tick adds its own condition.
QString PurgeSelectionSql(const PurgeCriteria& c)
{
    const QString table = PurgeTable(c.kind);
    QStringList conditions;
    if (c.kind == PurgeKind::DueDates) {
        if (c.coche1 && c.coche2)
            conditions << QStringLiteral("(echeance.montantrgldev <> 0) ");
        else if (c.coche1)
            conditions << QStringLiteral("(echeance.montantdev + echeance.montantinteret = echeance.montantrgldev) ");
        else if (c.coche2)
            conditions << QStringLiteral("(((echeance.montantdev + echeance.montantinteret) <> echeance.montantrgldev) "
                                         "and (echeance.montantrgldev <> 0)) ");
    } else {
        const QString settled = QStringLiteral(
            "(reglement.numrgl in(select numrgl from lien where numech in(Select numech from echeance where "
            "((echeance.montantdev + echeance.montantinteret)  = montantrgldev)))) ");
        const QString remitted = QStringLiteral("((reglement.numremise <> 0) or (reglement.flpurge = false)) ");
        if (c.coche1)
            conditions << remitted;
        if (c.coche2)
            conditions << settled;
    }
    // An empty or "O" payment mode or third-party type means any; otherwise the upper-cased value
    // is quoted by JetQuote.
    if (!c.modeP.isEmpty() && c.modeP.toUpper() != QLatin1String("O"))
        conditions << QStringLiteral("(%1.Modep = %2) ").arg(table, JetQuote::text(c.modeP.toUpper()));
    if (!c.typeTiers.isEmpty() && c.typeTiers.toUpper() != QLatin1String("O"))
        conditions << QStringLiteral("(%1.typeTiers = %2) ").arg(table, JetQuote::text(c.typeTiers.toUpper()));
    const struct {
        const QString& text;
        const char* field;
        bool account;
    } criteria[] = { { c.codeTiers, "Code", false }, { c.cmptTiers, "Compte", true }, { c.codeJou, "Journal", false } };
    // Code, account and journal criteria are upper-cased and turned into SQL by
    // core::CriteriaToSql; a criterion that yields empty SQL adds nothing.
    for (const auto& k : criteria) {
        if (isAll(k.text))
            continue;
        const QString sql = core::CriteriaToSql(k.text.toUpper(), table, QLatin1String(k.field), k.account, false,
                                                k.account ? 9 : 255);
        if (!sql.isEmpty())
            conditions << sql + QLatin1Char(' ');
    }
    // Payments are always restricted to those transferred or with Numremise -3, the same test
    // paymentClosed applies to a single payment.
    if (c.kind == PurgeKind::Payments)
        conditions << QStringLiteral("(%1.fltransfert = true or %1.Numremise = -3) ").arg(table);
    // The period is wrapped in parentheses so any "or" inside it stays within its own condition.
    if (!c.periodSql.trimmed().isEmpty())
        conditions << QLatin1Char('(') + c.periodSql.trimmed() + QStringLiteral(") ");
    QString sql = QStringLiteral("select %1.* from %1").arg(table);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral("and "));
    return sql;
}

// The cap is checked before a row is read, so capped is set only when a row beyond the cap exists.
// A cap of 500 with exactly 500 rows leaves capped false, while a cap of 0 with any row returns no
// rows and capped true.
PurgeSelection SelectPurgeRows(dao::Database& db, const PurgeCriteria& c, int cap)
{
    PurgeSelection selection;
    const bool due = c.kind == PurgeKind::DueDates;
    std::unique_ptr<dao::Recordset> rs = db.OpenRecordset(PurgeSelectionSql(c), dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        if (int(selection.rows.size()) >= cap) {
            selection.capped = true;
            break;
        }
        PurgeRow r;
        // Due dates key on NumEch with DateE as their date, and payments key on NumRgl with DateR;
        // DateE is read for both kinds.
        r.num = rs->value(due ? QStringLiteral("NumEch") : QStringLiteral("NumRgl")).toLong();
        r.date = dateOf(*rs, due ? QStringLiteral("DateE") : QStringLiteral("DateR"));
        r.dateE = dateOf(*rs, QStringLiteral("DateE"));
        if (due)
            r.dateP = dateOf(*rs, QStringLiteral("DateP"));
        else
            r.dateA = dateOf(*rs, QStringLiteral("DateA"));
        r.refDoc = textOf(*rs, QStringLiteral("Refdoc"));
        r.code = textOf(*rs, QStringLiteral("Code"));
        r.compte = textOf(*rs, QStringLiteral("Compte"));
        r.libelle = textOf(*rs, QStringLiteral("Libelle"));
        r.journal = textOf(*rs, QStringLiteral("Journal"));
        r.modeP = textOf(*rs, QStringLiteral("ModeP"));
        r.typeTiers = textOf(*rs, QStringLiteral("TypeTiers"));
        if (due) {
            r.montant = currencyOf(*rs, QStringLiteral("MontantDev")) + currencyOf(*rs, QStringLiteral("MontantInteret"));
            r.montantP = currencyOf(*rs, QStringLiteral("montantRglDev"));
            // A due date is open when amount plus interest differs from the settled amount, so 100
            // + 5 against 100 is open. Payments do not set open here.
            r.open = r.montant != r.montantP;
        } else {
            r.montant = currencyOf(*rs, QStringLiteral("MontantDev"));
            r.montantP = currencyOf(*rs, QStringLiteral("montantpointe"));
        }
        selection.rows.push_back(r);
    }
    return selection;
}

// --- Deletions -------------------------------------------------------------------------------

PurgeEngine::PurgeEngine(std::shared_ptr<dao::Database> db, core::StationTransactions* transactions)
    : m_db(std::move(db)), m_transactions(transactions)
{
}

// Each deletion runs inside one station transaction, and failing to open it returns Failed with a
// message. Exceptions from the body become Failed, with the error number and description joined by
// "@". Only Deleted is committed; every other outcome, including NotFound and Changed, rolls back.
// A failed commit also turns Deleted into Failed and rolls back, so no partial deletion remains.
template <class F> PurgeOutcome PurgeEngine::inTransaction(F&& body)
{
    m_lastError.clear();
    if (!m_db || !m_transactions || m_transactions->BeginTransaction() != core::StatusOk) {
        m_lastError = QStringLiteral("La transaction n'a pas pu être ouverte.");
        return PurgeOutcome::Failed;
    }
    PurgeOutcome outcome = PurgeOutcome::Failed;
    try {
        outcome = body();
    } catch (const vb::RuntimeError& e) {
        m_lastError = QStringLiteral("Erreur :%1@%2").arg(e.number()).arg(e.description());
        outcome = PurgeOutcome::Failed;
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        outcome = PurgeOutcome::Failed;
    }
    if (outcome == PurgeOutcome::Deleted) {
        if (m_transactions->CommitTransaction(true) == core::StatusOk)
            return outcome;
        m_lastError = QStringLiteral("La validation de la transaction a échoué.");
        outcome = PurgeOutcome::Failed;
    }
    m_transactions->RollbackTransaction();
    return outcome;
}

// beforeWrite, when set, receives the step label before each statement. A calling step that must
// touch a row throws error 3021 when the statement changed nothing, which inTransaction turns into
// Failed and a rollback.
void PurgeEngine::execute(const QString& step, const QString& sql, bool mustTouch)
{
    if (beforeWrite)
        beforeWrite(step);
    m_db->Execute(sql);
    // A row gone meanwhile means another station changed the item: the whole item is left.
    if (mustTouch && m_db->RecordsAffected() == 0)
        throw vb::RuntimeError(3021, QStringLiteral("Enregistrement modifié par un autre poste : ") + step);
}

// A payment is closed when FlTransfert is true or Numremise is -3; null values count as false. A
// missing payment also returns false, so callers pass found to tell NotFound apart from
// OpenRefused.
bool PurgeEngine::paymentClosed(qint32 numRgl, bool* found)
{
    std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
        QStringLiteral("SELECT FlTransfert, Numremise FROM Reglement WHERE NumRgl = ") + JetQuote::integer(numRgl),
        dao::dbOpenSnapshot);
    if (found)
        *found = !rs->isEOF();
    if (rs->isEOF())
        return false;
    const vb::Variant transferred = rs->value(QStringLiteral("FlTransfert"));
    const vb::Variant remise = rs->value(QStringLiteral("Numremise"));
    return (!transferred.isNull() && transferred.toBool()) || (!remise.isNull() && remise.toLong() == -3);
}

// A payment is wholly matched when MontantDev minus montantpointe, rounded to 2 decimals, is zero
// (120.00 against 120.00). A missing payment is not wholly matched.
bool PurgeEngine::whollyMatched(qint32 numRgl)
{
    std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
        QStringLiteral("SELECT MontantDev, montantpointe FROM Reglement WHERE NumRgl = ") + JetQuote::integer(numRgl),
        dao::dbOpenSnapshot);
    return !rs->isEOF()
        && core::RoundDecimals(currencyOf(*rs, QStringLiteral("MontantDev")) - currencyOf(*rs, QStringLiteral("montantpointe")), 2)
        == vb::Currency();
}

// A count of 1 means the payment is tied only to the item being purged, which is the condition for
// deleting it alongside that item.
long PurgeEngine::linkCount(qint32 numRgl)
{
    std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
        QStringLiteral("Select count(*) as Compte from lien where numrgl = ") + JetQuote::integer(numRgl),
        dao::dbOpenSnapshot);
    return rs->isEOF() ? 0 : rs->value(0).toLong();
}

std::vector<qint32> PurgeEngine::paymentsOf(qint32 numEch)
{
    std::vector<qint32> out;
    std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
        QStringLiteral("Select numrgl from lien where numech = ") + JetQuote::integer(numEch), dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        out.push_back(rs->value(0).toLong());
    return out;
}

std::vector<qint32> PurgeEngine::dueDatesOf(qint32 numRgl)
{
    std::vector<qint32> out;
    std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
        QStringLiteral("Select numech from lien where numrgl = ") + JetQuote::integer(numRgl), dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        out.push_back(rs->value(0).toLong());
    return out;
}

namespace {

// Links are keyed by both numbers, so only the one payment–due date pair is removed.
QString linkWhere(qint32 numRgl, qint32 numEch)
{
    return QStringLiteral(" WHERE NumRgl = %1 AND NumEch = %2").arg(JetQuote::integer(numRgl), JetQuote::integer(numEch));
}

} // namespace

// Reads the due date, compares it with what was shown, refuses an open item unless confirmed, and
// refuses if any linked payment is open, all before the first write. It then handles each payment
// and deletes the due date last.
PurgeOutcome PurgeEngine::DeleteDueDate(qint32 numEch, bool withLinked, bool openConfirmed,
    const std::optional<PurgeShown>& shown)
{
    return inTransaction([&]() -> PurgeOutcome {
        std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
            QStringLiteral("SELECT MontantDev, MontantInteret, montantRglDev FROM Echeance WHERE NumEch = ")
                + JetQuote::integer(numEch),
            dao::dbOpenSnapshot);
        if (rs->isEOF())
            return PurgeOutcome::NotFound;
        const vb::Currency total = currencyOf(*rs, QStringLiteral("MontantDev")) + currencyOf(*rs, QStringLiteral("MontantInteret"));
        const vb::Currency settled = currencyOf(*rs, QStringLiteral("montantRglDev"));
        // The snapshot is released before any write runs.
        rs.reset();
        // The confirmation was given to what the line showed, not to what another station made of it.
        if (shown && (shown->montant != total || shown->montantP != settled))
            return PurgeOutcome::Changed;
        // With total 105 and settled 100 the result is OpenRefused unless openConfirmed is set.
        if (total != settled && !openConfirmed)
            return PurgeOutcome::OpenRefused;
        const QString item = QStringLiteral("échéance %1").arg(numEch);
        const std::vector<qint32> payments = paymentsOf(numEch);
        // Every payment that stays must be closed: its link goes, it is marked; an open one
        // would keep a link to nothing.
        for (qint32 r : payments)
            if (!paymentClosed(r))
                return PurgeOutcome::LinkedOpen;
        // Each payment loses its link to this due date. It is deleted only when withLinked is set,
        // this is its only link and it is wholly matched; otherwise it is kept and flagged
        // flpurge.
        for (qint32 r : payments) {
            // A part left to match is the customer's credit: such a payment stays, marked.
            if (withLinked && linkCount(r) == 1 && whollyMatched(r)) {
                execute(QStringLiteral("lien %1/%2").arg(r).arg(numEch), QStringLiteral("DELETE FROM Lien") + linkWhere(r, numEch));
                execute(QStringLiteral("règlement %1").arg(r),
                    QStringLiteral("DELETE FROM Reglement WHERE NumRgl = ") + JetQuote::integer(r));
            } else {
                execute(QStringLiteral("lien %1/%2").arg(r).arg(numEch), QStringLiteral("DELETE FROM Lien") + linkWhere(r, numEch));
                execute(QStringLiteral("flpurge %1").arg(r),
                    QStringLiteral("UPDATE Reglement SET flpurge = True WHERE NumRgl = ") + JetQuote::integer(r));
            }
        }
        // The due date is deleted last and must touch a row, so a due date already removed by
        // another station rolls back every change above.
        execute(item, QStringLiteral("DELETE FROM Echeance WHERE NumEch = ") + JetQuote::integer(numEch));
        return PurgeOutcome::Deleted;
    });
}

// Refuses unless the payment is closed, compares its amounts with what was shown, handles each
// linked due date, and deletes the payment itself last.
PurgeOutcome PurgeEngine::DeletePayment(qint32 numRgl, bool withLinked, const std::optional<PurgeShown>& shown)
{
    return inTransaction([&]() -> PurgeOutcome {
        bool found = false;
        if (!paymentClosed(numRgl, &found))
            return found ? PurgeOutcome::OpenRefused : PurgeOutcome::NotFound;
        if (shown) {
            std::unique_ptr<dao::Recordset> rs = m_db->OpenRecordset(
                QStringLiteral("SELECT MontantDev, montantpointe FROM Reglement WHERE NumRgl = ") + JetQuote::integer(numRgl),
                dao::dbOpenSnapshot);
            // paymentClosed has just found the row in this transaction, so the snapshot is
            // positioned on it.
            if (currencyOf(*rs, QStringLiteral("MontantDev")) != shown->montant
                || currencyOf(*rs, QStringLiteral("montantpointe")) != shown->montantP)
                return PurgeOutcome::Changed;
        }
        for (qint32 e : dueDatesOf(numRgl)) {
            bool dueDateGoes = false;
            std::vector<qint32> others;
            // Only with withLinked and a positive due-date number can the due date go; otherwise
            // only the link is removed.
            if (withLinked && e > 0) {
                // An open due date is never purged with a payment: it asks its own confirmation.
                std::unique_ptr<dao::Recordset> due = m_db->OpenRecordset(
                    QStringLiteral("SELECT MontantDev, MontantInteret, montantRglDev FROM Echeance WHERE NumEch = ")
                        + JetQuote::integer(e),
                    dao::dbOpenSnapshot);
                // The due date goes only when fully settled, so 100 + 5 against a settled 105
                // goes.
                dueDateGoes = !due->isEOF()
                    && currencyOf(*due, QStringLiteral("MontantDev")) + currencyOf(*due, QStringLiteral("MontantInteret"))
                        == currencyOf(*due, QStringLiteral("montantRglDev"));
                for (qint32 r : paymentsOf(e)) {
                    if (r == numRgl)
                        continue;
                    // Another payment goes with the due date only when it has no other link, is
                    // closed itself and has nothing left to match.
                    if (linkCount(r) != 1 || !paymentClosed(r) || !whollyMatched(r)) {
                        dueDateGoes = false;
                        break;
                    }
                    others.push_back(r);
                }
            }
            // The other payments and their links are removed before this payment's own link.
            if (dueDateGoes) {
                for (qint32 r : others) {
                    execute(QStringLiteral("lien %1/%2").arg(r).arg(e), QStringLiteral("DELETE FROM Lien") + linkWhere(r, e));
                    execute(QStringLiteral("règlement %1").arg(r),
                        QStringLiteral("DELETE FROM Reglement WHERE NumRgl = ") + JetQuote::integer(r));
                }
            }
            // This payment's link is always removed, whether or not the due date goes.
            execute(QStringLiteral("lien %1/%2").arg(numRgl).arg(e), QStringLiteral("DELETE FROM Lien") + linkWhere(numRgl, e));
            // Passing false lets a due date already gone leave the purge in place.
            if (dueDateGoes)
                execute(QStringLiteral("échéance %1").arg(e),
                    QStringLiteral("DELETE FROM Echeance WHERE NumEch = ") + JetQuote::integer(e), false);
        }
        execute(QStringLiteral("règlement %1").arg(numRgl),
            QStringLiteral("DELETE FROM Reglement WHERE NumRgl = ") + JetQuote::integer(numRgl));
        return PurgeOutcome::Deleted;
    });
}

int PurgeRight(PurgeKind kind)
{
    // The right number depends only on the kind.
    return kind == PurgeKind::DueDates ? 69 : 70;
}

bool CheckPurgeRight(PurgeKind kind)
{
    return app::CheckRightGranted(PurgeRight(kind));
}

// The count picks singular or plural: 1 or less gives "cette échéance", 3 gives "ces 3 échéances".
QString PurgeConfirmationText(PurgeKind kind, int count)
{
    QString what;
    if (kind == PurgeKind::DueDates)
        what = count > 1 ? QStringLiteral(" ces %1 échéances ").arg(count) : QStringLiteral(" cette échéance ");
    else
        what = count > 1 ? QStringLiteral(" ces %1 règlements ").arg(count) : QStringLiteral(" ce règlement ");
    return QStringLiteral("!#ATTENTION ! Ce traitement est irréversible, si vous@souhaitez conserver un historique de ces "
                          "données@veillez à avoir fait une sauvegarde préalable.")
        + QStringLiteral("@@Confirmez-vous la suppression de") + what + QLatin1Char('?');
}

// No count is shown when nothing is ticked; 2 ticked rows add " (2 Sélections) ".
QString PurgeListCaption(PurgeKind kind, int ticked)
{
    QString caption = QStringLiteral("Liste des ")
        + (kind == PurgeKind::DueDates ? QStringLiteral("Echéances ") : QStringLiteral("Règlements "));
    if (ticked > 0)
        caption += QStringLiteral(" (%1 Sélection%2) ").arg(ticked).arg(ticked > 1 ? QStringLiteral("s") : QString());
    return caption;
}

// The databases are closed before compaction and reopened afterwards even when it throws, because
// errors are caught in between. The compact step replaces compactInPlace when it is set. Returns
// "" on success, else the error message in the same format inTransaction uses.
QString CompactCompanyDatabase(const QString& path, const CompactionSteps& steps)
{
    if (steps.closeDatabases)
        steps.closeDatabases();
    QString error;
    try {
        if (steps.compact)
            steps.compact(path);
        else
            dao::DatabaseMaintenance::compactInPlace(path);
    } catch (const vb::RuntimeError& e) {
        error = QStringLiteral("Erreur :%1@%2").arg(e.number()).arg(e.description());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (steps.reopenDatabases)
        steps.reopenDatabases();
    return error;
}

} // namespace fo::admin
