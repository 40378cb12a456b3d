#include "receivables/PostedFigures.h"

#include "business/BusinessHelpers.h"
#include "business/CodeTable.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"
#include "receivables/LinkedBalancePosting.h"
#include "receivables/ReceivablesRules.h"

namespace fo::receivables {

using business::recordServices;

QLatin1String PostedFigureColumn()
{
    return QLatin1String("MontantSolde");
}

QLatin1String PostedFigureDateColumn()
{
    return QLatin1String("DateSolde");
}

QLatin1String CashDeskRaiseColumn()
{
    return QLatin1String("MontantHausse");
}

std::optional<vb::Currency> StoredPostedFigure(const dao::Recordset& rs)
{
    const int at = rs.fieldIndex(PostedFigureColumn());
    if (at < 0)
        return std::nullopt;
    const vb::Variant value = rs.value(at);
    if (value.isNull())
        return std::nullopt;
    return value.toCurrency();
}

vb::Currency CompanyFigure(vb::Currency amount, const vb::Variant& date, const QString& devise)
{
    const int n = recordServices().CompanyDecimals();
    const QString company = recordServices().CompanyCurrency();
    if (!amount.isZero() && !devise.isEmpty() && devise != company)
        amount = receivablesServices().ConvertAmount(amount, date.isDate() ? date.dateValue() : vb::Today(), devise, company, n);
    return core::RoundDecimals(amount, n);
}

namespace {

bool hasColumn(dao::Database& db, const QString& table)
{
    return db.tableExists(table) && db.tableDef(table).field(PostedFigureColumn());
}

} // namespace

void KeepPostedFigure(const QString& table, const QString& keyField, qint32 number, std::optional<vb::Currency> figure)
{
    std::shared_ptr<dao::Database> db = recordServices().Database();
    if (number == 0 || !db || !hasColumn(*db, table))
        return;
    db->Execute(QStringLiteral("PARAMETERS [pFigure] Currency, [pNumber] Long;\r\nUPDATE %1 SET %2 = [pFigure] WHERE %3 = [pNumber]")
                    .arg(table, PostedFigureColumn(), keyField),
        { figure ? vb::Variant(*figure) : vb::Variant(), vb::Variant(number) });
}

namespace {

bool addPostedFigures(dao::Database& company)
{
    // The columns and their figures commit together: a file killed in between keeps neither,
    // and its next opening upgrades it whole.
    business::RecordTransaction transaction(recordServices().Transactions());
    // A raise made before the column is told by the link's whole difference, as it was then.
    bool raised = company.tableExists(QStringLiteral("Lien"))
        && !company.tableDef(QStringLiteral("Lien")).field(CashDeskRaiseColumn());
    if (raised)
        company.appendField(QStringLiteral("Lien"), dao::Field(CashDeskRaiseColumn(), dao::dbCurrency));
    // A bounce recorded before its column keeps what its document's notes tell (see ClsReg).
    if (company.tableExists(QStringLiteral("Reglement"))
        && !company.tableDef(QStringLiteral("Reglement")).field(business::BouncedRefundColumn())) {
        company.appendField(QStringLiteral("Reglement"), dao::Field(business::BouncedRefundColumn(), dao::dbCurrency));
        raised = true;
    }
    bool added = false;
    for (const QString table : { QStringLiteral("Echeance"), QStringLiteral("Reglement") }) {
        if (!company.tableExists(table) || hasColumn(company, table))
            continue;
        company.appendField(table, dao::Field(PostedFigureColumn(), dao::dbCurrency));
        added = true;
    }
    if (!added) {
        if (raised && transaction.begun())
            transaction.commit();
        return raised;
    }
    // Only the rows still without a figure: a station that wrote meanwhile stored its own.
    std::shared_ptr<dao::Database> db = recordServices().Database();
    std::unique_ptr<dao::Recordset> dues = db->OpenRecordset(
        QStringLiteral("SELECT NumEch, MontantDev, MontantInteret, CodeDevise, DateP, provFic FROM Echeance WHERE %1 IS NULL")
            .arg(PostedFigureColumn()),
        dao::dbOpenSnapshot);
    for (; !dues->isEOF(); dues->MoveNext()) {
        // The due dates of the remittances' own bills post nothing.
        if (business::FieldText(*dues, "provFic") == QLatin1String("R"))
            continue;
        try {
            KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), business::FieldLong(*dues, "NumEch"),
                CompanyFigure(business::FieldAmount(*dues, "MontantDev") + business::FieldAmount(*dues, "MontantInteret"),
                    business::FieldDateValue(*dues, "DateP"), business::FieldText(*dues, "CodeDevise")));
        } catch (const vb::RuntimeError&) {
            // A currency without a rate at its date: the row counts at the rate of each later use.
        }
    }
    dues.reset();
    ClsReg payments;
    for (const auto& [number, figure] : payments.countedFigures())
        if (figure)
            KeepPostedFigure(QStringLiteral("Reglement"), QStringLiteral("NumRgl"), number, figure);
    if (transaction.begun())
        transaction.commit();
    return true;
}

// Due dates posted at their document's date: each foreign one's figure moves to its due day's
// rate, and its third party gets what that moves, so that an account settled in full owes nothing.
// A figure without its date was kept by an earlier release, also in a file whose reorganisation
// gave it the column first: every write of this one keeps both.
bool moveFiguresToTheDueDay(dao::Database& company)
{
    if (!company.tableExists(QStringLiteral("Echeance")) || !hasColumn(company, QStringLiteral("Echeance")))
        return false;
    const bool dated = company.tableDef(QStringLiteral("Echeance")).field(PostedFigureDateColumn());
    std::shared_ptr<dao::Database> db = recordServices().Database();
    const QString undated = QStringLiteral("FROM Echeance WHERE %1 IS NOT NULL AND %2 IS NULL")
                                .arg(PostedFigureColumn(), PostedFigureDateColumn());
    if (dated) {
        std::unique_ptr<dao::Recordset> any = db->OpenRecordset(QStringLiteral("SELECT Count(*) ") + undated, dao::dbOpenSnapshot);
        if (any->isEOF() || any->value(0).toLong() == 0)
            return false;
    }
    business::RecordTransaction transaction(recordServices().Transactions());
    if (!dated)
        company.appendField(QStringLiteral("Echeance"), dao::Field(PostedFigureDateColumn(), dao::dbDate));
    const QString euro = recordServices().CompanyCurrency();
    // Read under the lock: another station may have moved them meanwhile.
    std::unique_ptr<dao::Recordset> dues = db->OpenRecordset(
        QStringLiteral("SELECT NumEch, TypeTiers, Provapp, Code, Compte, MontantDev, MontantInteret, CodeDevise, DateE, %1 ")
                .arg(PostedFigureColumn())
            + undated,
        dao::dbOpenSnapshot);
    for (; !dues->isEOF(); dues->MoveNext()) {
        const qint32 number = business::FieldLong(*dues, "NumEch");
        const vb::Variant dateE = business::FieldDateValue(*dues, "DateE");
        const QString devise = business::FieldText(*dues, "CodeDevise");
        if (!devise.isEmpty() && devise != euro) {
            std::optional<vb::Currency> figure;
            try {
                figure = CompanyFigure(business::FieldAmount(*dues, "MontantDev") + business::FieldAmount(*dues, "MontantInteret"),
                    dateE, devise);
            } catch (const vb::RuntimeError&) {
                // No rate at its due day yet: figured again at its next use.
            }
            const std::optional<vb::Currency> was = StoredPostedFigure(*dues);
            if (figure && was && *figure != *was) {
                if (!linkedBalancePosting().AddToLinkedBalance({ business::FieldText(*dues, "TypeTiers"),
                        business::FieldText(*dues, "Provapp"), business::FieldText(*dues, "Code"),
                        business::FieldText(*dues, "Compte"), *figure - *was,
                        dateE.isDate() ? dateE.dateValue() : vb::Today(), euro }))
                    throw vb::RuntimeError(3260, QStringLiteral("Traitement non autorisé pour l'instant."));
                KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), number, figure);
            }
        }
        db->Execute(QStringLiteral("PARAMETERS [pDate] DateTime, [pNumber] Long;\r\nUPDATE Echeance SET %1 = [pDate] WHERE NumEch = [pNumber]")
                        .arg(PostedFigureDateColumn()),
            // Never left without a date, so that it is moved once.
            { business::DateForField(dateE.isDate() ? dateE : vb::Variant(vb::Today())), vb::Variant(number) });
    }
    dues.reset();
    if (transaction.begun())
        transaction.commit();
    return true;
}

} // namespace

bool UpgradePostedFigures(dao::Database& company)
{
    const bool added = addPostedFigures(company);
    const bool moved = moveFiguresToTheDueDay(company);
    return added || moved;
}

} // namespace fo::receivables
