// Automatic matching of a new payment.
#include "PointageAuto.h"

#include "ClsReg.h"
#include "Currencies.h"
#include "DueDateSettlement.h"
#include "PostedFigures.h"
#include "ReceivablesRules.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/SpeedIndexes.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <cmath>
#include <vector>

namespace fo::receivables {

using business::recordServices;

namespace {

vb::Currency amountOf(const dao::Recordset& rs, int field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

QString textOf(const dao::Recordset& rs, int field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// The tolerance preference: a number typed with either separator, anything else 0.
vb::Currency toleranceValue(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e12)
        return {};
    return vb::Currency::fromDouble(v);
}

bool isEuroOrFranc(const QString& code)
{
    return code.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0
        || code.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
}

// A plain engine level of the workspace, rolled back unless committed: the cross-station byte
// stays with the payment's own transaction around it.
class EngineLevel {
public:
    explicit EngineLevel(dao::Workspace& ws)
        : m_ws(ws)
    {
        m_ws.BeginTrans();
    }
    ~EngineLevel()
    {
        if (!m_open)
            return;
        try {
            m_ws.Rollback();
        } catch (const vb::RuntimeError&) {
        }
    }
    void commit()
    {
        m_ws.CommitTrans();
        m_open = false;
    }

private:
    dao::Workspace& m_ws;
    bool m_open = true;
};

// Open: the candidates' condition, and the one of the indexes that walk a third party's open due
// dates in the order of the matching, word for word (SQLite takes a partial index only then).
const QString openDueDate = QStringLiteral("(Echeance.MontantDev + Echeance.MontantInteret - Echeance.montantRglDev) <> 0");
const QString openByCode = QStringLiteral("OpenByCode");
const QString openByAccount = QStringLiteral("OpenByAccount");

struct Candidate {
    qint32 numEch = 0;
    vb::Currency remaining;
    DueDateState due; // as the candidates' query read it, its currency with it
};

struct PlannedLink {
    qint32 numEch = 0;
    vb::Currency montantRgl;
    vb::Currency montantEch;
    DueDateState due;
};

// The candidates' query of one shape (flags as PointageAuto sets them) and one limit (0: all),
// made once: only the payment's values change from one payment to the next.
QString candidatesQuery(unsigned shape, int limit)
{
    thread_local QHash<unsigned, QString> made;
    const unsigned key = shape | unsigned(limit) << 8;
    auto it = made.constFind(key);
    if (it != made.constEnd())
        return *it;
    const bool byReference = shape & 1, byAccount = shape & 2, walked = shape & 4, euroOrFranc = shape & 8,
               targeted = shape & 16;
    QStringList declared{ QStringLiteral("[pTypeTiers] Text"), QStringLiteral("[pTiers] Text") };
    QString sql = QStringLiteral("Echeance.NumEch, Echeance.MontantDev, Echeance.MontantInteret, "
                                  "Echeance.montantRglDev, Echeance.CodeDevise FROM Echeance WHERE "
                                  "Echeance.TypeTiers = [pTypeTiers] AND ")
        + openDueDate;
    const QString thirdParty = byReference && !walked ? QStringLiteral(" AND +Echeance.") : QStringLiteral(" AND Echeance.");
    sql += thirdParty + (byAccount ? QStringLiteral("Compte = [pTiers]") : QStringLiteral("Code = [pTiers]"));
    if (byReference) {
        declared << QStringLiteral("[pRefdoc] Text");
        sql += QStringLiteral(" AND Echeance.Refdoc = [pRefdoc]");
    }
    declared << QStringLiteral("[pDevise] Text");
    sql += QStringLiteral(" AND ((Echeance.CodeDevise = [pDevise])");
    if (euroOrFranc)
        sql += QStringLiteral(" OR (Echeance.CodeDevise = 'E' OR Echeance.CodeDevise = 'F'))");
    else
        sql += QLatin1Char(')');
    if (targeted) {
        declared << QStringLiteral("[pNumEch] Long");
        sql += QStringLiteral(" AND Echeance.NumEch = [pNumEch]");
    }
    // Without the walk, the unary plus keeps the planner from walking the reference index for its
    // order: across all documents that index reads every third party's due dates.
    sql += (byReference || walked ? QStringLiteral(" ORDER BY Echeance.Refdoc, Echeance.DateE, Echeance.NumEch")
                                 : QStringLiteral(" ORDER BY +Echeance.Refdoc, Echeance.DateE, Echeance.NumEch"));
    return *made.insert(key, QStringLiteral("PARAMETERS ") + declared.join(QStringLiteral(", ")) + QStringLiteral(";\r\nSELECT ")
        + (limit == 0 ? QString() : QStringLiteral("TOP %1 ").arg(limit)) + sql);
}

} // namespace

void PointageAuto(ClsReg& payment, qint32& numRgl)
{
    // Until a matching is committed, this call has written no link.
    payment.linksWritten({});
    const business::RecordServices& s = recordServices();
    const ReceivablesServices& rs = receivablesServices();
    const int n = s.CompanyDecimals();
    const QString pointOpt = s.GetPref(QStringLiteral("POINTOPT"));
    const bool completeOnly = s.GetPref(QStringLiteral("POINT100")) == QLatin1String("O");
    // "Trop perçu" stands for a refund note only its own choice in the spreading window makes: as
    // the type a match gives, the difference would be booked neither as a profit nor as a refund.
    const QString preferredType = s.GetPref(QStringLiteral("ECARTYPE"));
    const QString ecarType = preferredType == QLatin1String("T") ? QStringLiteral("P") : preferredType;
    const vb::Variant dateR = payment.vDateR();
    const vb::Date date = dateR.isDate() ? dateR.dateValue() : vb::Today();
    const QString devise = payment.vCodeDev();

    // Nothing left to match: the matched amount stays as it is.
    vb::Currency rest = LeftToMatch(payment.vMtDev(), payment.vMtPointe(), n);
    if (rest.isZero() || numRgl == 0)
        return;

    const vb::Currency tolerance = core::RoundDecimals(
        rs.ConvertAmount(toleranceValue(s.GetPref(QStringLiteral("POINTOLE"))), date, s.CompanyCurrency(), devise, n),
        n);
    vb::Currency low = rest - tolerance;
    vb::Currency high = rest + tolerance;
    if (low > high)
        std::swap(low, high);

    // Every value of the payment is a parameter, never SQL: a reference holding a quote is that
    // reference, and the statement is translated and prepared once for every payment.
    std::shared_ptr<dao::Database> db = s.Database();
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    const bool byReference = pointOpt != QLatin1String("T");
    const bool byAccount = payment.vProvApp() == QLatin1String("C");
    // The third party's open due dates walked in the matching's order and read until the payment
    // is spread (by reference, those of the document). A file that could not take that index:
    // by reference, the document's few due dates are what the reference index should read, the
    // third party's own index reading all of its due dates; across documents, they are sorted.
    const bool walked = db->hasSpeedIndex(QStringLiteral("Echeance"), byAccount ? openByAccount : openByCode);
    const bool euroOrFranc = isEuroOrFranc(devise);
    const bool targeted = payment.targetDueDate() != 0;
    // In the order of candidatesQuery's PARAMETERS clause for this shape.
    std::vector<vb::Variant> values{ vb::Variant(payment.VTypeTiers()), vb::Variant(byAccount ? payment.vCompte() : payment.vCode()) };
    if (byReference)
        values.emplace_back(payment.vRefDoc());
    values.emplace_back(devise);
    if (targeted)
        values.emplace_back(qint32(payment.targetDueDate()));
    const unsigned shape = unsigned(byReference) | unsigned(byAccount) << 1 | unsigned(walked) << 2
        | unsigned(euroOrFranc) << 3 | unsigned(targeted) << 4;
    std::vector<PlannedLink> planned;
    bool withinTolerance = false;
    const vb::Currency restBefore = rest, lowBefore = low, highBefore = high;
    // The plan depends only on the candidates in their order: a few first (a recordset reads fifty
    // at once, and a payment seldom settles more than a few due dates), more, then all of them
    // while those read do not spread the payment.
    for (const int limit : { 4, 32, 0 }) {
        planned.clear();
        withinTolerance = false;
        rest = restBefore;
        low = lowBefore;
        high = highBefore;
        const QString query = candidatesQuery(shape, limit);
        std::unique_ptr<dao::Recordset> due = db->OpenRecordset(query, values, dao::dbOpenSnapshot);
        // The columns are found once, not at each row.
        const int numEchAt = due->fieldIndex(QStringLiteral("NumEch")), montantDevAt = due->fieldIndex(QStringLiteral("MontantDev")),
                  interetAt = due->fieldIndex(QStringLiteral("MontantInteret")),
                  rglAt = due->fieldIndex(QStringLiteral("montantRglDev")), deviseAt = due->fieldIndex(QStringLiteral("CodeDevise"));
        int read = 0;
        for (; !rest.isZero() && !due->isEOF(); due->MoveNext()) {
            ++read;
            DueDateState state;
            state.found = true;
            state.montantDev = amountOf(*due, montantDevAt);
            state.montantInteret = amountOf(*due, interetAt);
            state.montantRglDev = amountOf(*due, rglAt);
            state.codeDevise = textOf(*due, deviseAt);
            const Candidate c { due->value(numEchAt).toLong(),
                RemainingDue(state.montantDev, state.montantInteret, state.montantRglDev, n), state };
            // Less than half a cent open, or nothing once converted: no link of nothing.
            if (c.remaining.isZero())
                continue;
            const vb::Currency converted = core::RoundDecimals(
                rs.ConvertAmount(c.remaining, date, c.due.codeDevise, devise, n), n);
            if (converted.isZero())
                continue;
            if (converted == rest) {
                planned.push_back({ c.numEch, rest, c.remaining, c.due });
                rest = {};
            } else if (converted >= low && converted <= high) {
                withinTolerance = true;
                planned.push_back({ c.numEch, rest, c.remaining, c.due });
                rest = {};
            } else if (!completeOnly) {
                // Covering the rest is in the rest's direction: a negative payment never settles a
                // due date beyond what it asks either.
                if (rest.isNegative() ? converted <= rest : converted >= rest) {
                    const vb::Currency dueSide
                        = core::RoundDecimals(rs.ConvertAmount(rest, date, devise, c.due.codeDevise, n), n);
                    if (dueSide.isZero())
                        continue;
                    planned.push_back({ c.numEch, rest, dueSide, c.due });
                    rest = {};
                } else {
                    planned.push_back({ c.numEch, converted, c.remaining, c.due });
                    rest = core::RoundDecimals(rest - converted, n);
                    // The tolerance serves only for the first due date reached.
                    low = high = rest;
                }
            }
        }
        if (rest.isZero() || read < limit)
            break;
    }
    // All or nothing: a payment that cannot be matched whole is left unmatched.
    if (!rest.isZero())
        return;

    EngineLevel transaction(db->workspace());
    std::vector<ClsReg::WrittenLink> written;
    written.reserve(planned.size());
    std::vector<DueDateState> plannedDue; // the due dates of the links written
    plannedDue.reserve(planned.size());
    {
        // Every link first, then the due dates: the links' table is written only while its
        // recordset is open, which then has nothing to read before the due dates' writes.
        std::unique_ptr<dao::Recordset> links = db->OpenRecordset(QStringLiteral("Lien"), dao::dbOpenTable);
        const bool unlinked = payment.knownUnlinked() && payment.vNumRgl() == numRgl;
        if (!unlinked)
            links->setIndex(QStringLiteral("EcheanceReglement"));
        for (const PlannedLink& link : planned) {
            if (!unlinked) {
                links->Seek(QStringLiteral("="), vb::Variant(link.numEch), vb::Variant(numRgl));
                if (!links->NoMatch())
                    continue;
            }
            links->AddNew();
            links->setValue(QStringLiteral("NumRgl"), vb::Variant(numRgl));
            links->setValue(QStringLiteral("NumEch"), vb::Variant(link.numEch));
            links->setValue(QStringLiteral("MontantRgl"), vb::Variant(link.montantRgl));
            links->setValue(QStringLiteral("MontantECh"), vb::Variant(link.montantEch));
            if (core::UpdateRecord(*links, true) != core::WriteOk)
                return; // rolled back
            written.push_back({ link.numEch, link.montantRgl, link.montantEch, link.due.codeDevise, true });
            plannedDue.push_back(link.due);
        }
    }
    vb::Currency sum;
    for (size_t i = 0; i < written.size(); ++i) {
        ClsReg::WrittenLink& link = written[i];
        sum += link.montantRgl;
        // A due date that refuses its new settled amount undoes the whole matching.
        const DueDateSettlement::Settled settled = dueDateSettlement().SettleKnown(
            link.numEch, plannedDue[i], core::RoundDecimals(link.montantEch, n));
        if (settled == DueDateSettlement::Settled::Refused)
            return;
        link.dueFound = settled == DueDateSettlement::Settled::Written;
    }
    transaction.commit();
    if (withinTolerance)
        payment.setVTypeEcart(ecarType);
    payment.setVMtPointe(core::RoundDecimals(payment.vMtPointe() + sum, n));
    payment.linksWritten(std::move(written));
}

namespace {

// One prepared statement of a payment's number, whatever the number; none without a company.
std::unique_ptr<dao::Recordset> paymentQuery(const QString& sql, qint32 numRgl)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (numRgl == 0 || !db)
        return {};
    return db->OpenRecordset(QStringLiteral("PARAMETERS [pNumRgl] Long;\r\n") + sql, { vb::Variant(numRgl) }, dao::dbOpenSnapshot);
}

} // namespace

vb::Currency SumOfPaymentLinks(qint32 numRgl)
{
    // Asked at every payment.
    std::unique_ptr<dao::Recordset> rs = paymentQuery(QStringLiteral("SELECT Sum(MontantRgl) FROM Lien WHERE NumRgl = [pNumRgl]"), numRgl);
    return rs && !rs->isEOF() ? amountOf(*rs, 0) : vb::Currency();
}

vb::Currency MatchedOfPayment(qint32 numRgl)
{
    std::unique_ptr<dao::Recordset> rs
        = paymentQuery(QStringLiteral("SELECT flpurge, montantpointe FROM Reglement WHERE NumRgl = [pNumRgl]"), numRgl);
    // A purge kept it without the links of its purged due dates: its row holds what they took.
    if (rs && !rs->isEOF() && rs->value(0).toBool())
        return amountOf(*rs, 1);
    return SumOfPaymentLinks(numRgl);
}

void DeclareMatchingIndexes()
{
    // The candidates' columns too: the walk reads the index alone.
    for (const auto& [name, thirdParty] : { std::pair { openByCode, QStringLiteral("Code") }, std::pair { openByAccount, QStringLiteral("Compte") } })
        dao::DeclareSpeedIndex({ QStringLiteral("Echeance"), name,
            { QStringLiteral("TypeTiers"), thirdParty, QStringLiteral("Refdoc"), QStringLiteral("DateE"), QStringLiteral("NumEch"),
                QStringLiteral("CodeDevise"), QStringLiteral("MontantDev"), QStringLiteral("MontantInteret"), QStringLiteral("montantRglDev") },
            openDueDate });
}

void InstallReceivablesServices()
{
    DeclareMatchingIndexes();
    DeclarePostedFigureIndexes();
    ReceivablesServices& rs = receivablesServices();
    // The default conversion is the program's one converter, the business helpers' too.
    rs.convertAmount = nullptr;
    InstallCurrencyConverter();
    rs.pointageAuto = [](ClsReg& payment, qint32 numRgl) { PointageAuto(payment, numRgl); };
}

} // namespace fo::receivables
