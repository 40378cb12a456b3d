#include "receivables/PostedFigures.h"

#include "business/BusinessHelpers.h"
#include "business/CodeTable.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/SpeedIndexes.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"
#include "receivables/LinkedBalancePosting.h"
#include "receivables/ReceivablesRules.h"
#include "receivables/RestoredBalances.h"

#include <limits>
#include <map>
#include <set>
#include <vector>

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

// Whether the query ("FROM ... WHERE ...") selects any row: the first one met tells, where a count
// would read the whole table at every opening.
bool anyRow(dao::Database& db, const QString& from)
{
    return !db.OpenRecordset(QStringLiteral("SELECT TOP 1 %1 ").arg(PostedFigureColumn()) + from, dao::dbOpenSnapshot)->isEOF();
}

// The due dates without a dated figure: in an upgraded file only a remittance's own bills (which
// post nothing) and those a rate was missing for. An index of these alone answers each opening's
// checks without reading the due dates; written in the checks as it is in the index, or SQLite
// ignores the index.
QString undatedCondition()
{
    return QStringLiteral("Echeance.%1 IS NULL").arg(PostedFigureDateColumn());
}

// A column the reorganisation added, empty, before the upgrade came: no row holds a figure (nor,
// on the due dates, its date), as if the upgrade added it itself.
bool emptyColumn(dao::Database& company, const QString& table)
{
    QString filled = QStringLiteral("FROM %1 WHERE %2 IS NOT NULL").arg(table, PostedFigureColumn());
    if (company.tableDef(table).field(PostedFigureDateColumn()))
        filled += QStringLiteral(" OR %1 IS NOT NULL").arg(PostedFigureDateColumn());
    return !anyRow(company, filled);
}

// Each row a query selects, by key, in batches read whole before any is handled: the handling
// takes rows out of the selection, and a key range never misses one, however many there are.
template <typename Handle>
void eachRowByKey(dao::Database& db, const QString& columns, const QString& from, const QString& key, const Handle& handle)
{
    constexpr int batch = 50;
    qint32 after = std::numeric_limits<qint32>::min();
    for (;;) {
        std::vector<std::map<QString, vb::Variant>> rows;
        {
            std::unique_ptr<dao::Recordset> rs = db.OpenRecordset(
                QStringLiteral("SELECT %1 %2 AND %3 > %4 ORDER BY %3").arg(columns, from, key).arg(after), dao::dbOpenSnapshot);
            for (; !rs->isEOF() && int(rows.size()) < batch; rs->MoveNext()) {
                std::map<QString, vb::Variant> row;
                for (int i = 0; i < int(rs->Fields().size()); ++i)
                    row[rs->Fields()[size_t(i)].Name.toLower()] = rs->value(i);
                rows.push_back(std::move(row));
            }
        }
        if (rows.empty())
            return;
        for (const auto& row : rows) {
            after = row.at(key.toLower()).toLong();
            handle(row);
        }
    }
}

QString textOf(const std::map<QString, vb::Variant>& row, const char* name)
{
    const vb::Variant& v = row.at(QString::fromLatin1(name).toLower());
    return v.isNull() ? QString() : v.toString();
}

vb::Currency amountOf(const std::map<QString, vb::Variant>& row, const char* name)
{
    const vb::Variant& v = row.at(QString::fromLatin1(name).toLower());
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

bool addPostedFigures(dao::Database& company)
{
    // The columns and their figures commit together: a file killed in between keeps neither,
    // and its next opening upgrades it whole.
    business::RecordTransaction transaction(recordServices().Transactions());
    // A raise made before the column is told by the link's whole difference, as it was then; an
    // empty column, the reorganisation's, tells the same.
    bool raised = company.tableExists(QStringLiteral("Lien"))
        && !company.tableDef(QStringLiteral("Lien")).field(CashDeskRaiseColumn());
    if (raised)
        company.appendField(QStringLiteral("Lien"), dao::Field(CashDeskRaiseColumn(), dao::dbCurrency));
    // A bounce recorded before its column keeps what its document's notes tell (see ClsReg); so
    // does one whose column the reorganisation added empty.
    if (company.tableExists(QStringLiteral("Reglement"))
        && !company.tableDef(QStringLiteral("Reglement")).field(business::BouncedRefundColumn())) {
        company.appendField(QStringLiteral("Reglement"), dao::Field(business::BouncedRefundColumn(), dao::dbCurrency));
        raised = true;
    }
    bool dues = false, payments = false, added = false;
    for (const QString table : { QStringLiteral("Echeance"), QStringLiteral("Reglement") }) {
        if (!company.tableExists(table))
            continue;
        bool fill = false;
        if (!hasColumn(company, table)) {
            company.appendField(table, dao::Field(PostedFigureColumn(), dao::dbCurrency));
            added = fill = true;
        } else {
            fill = emptyColumn(company, table);
        }
        (table == QLatin1String("Echeance") ? dues : payments) = fill;
    }
    // Every write of this release dates the figure it keeps: a due date with neither was written
    // before the upgrade went through (its opening failed, the user wrote meanwhile, an earlier
    // release's station wrote since), and is figured as one the upgrade found.
    QString undone = QStringLiteral("FROM Echeance WHERE %1 IS NULL").arg(PostedFigureColumn());
    if (!dues && company.tableExists(QStringLiteral("Echeance"))
        && company.tableDef(QStringLiteral("Echeance")).field(PostedFigureDateColumn())) {
        undone += QStringLiteral(" AND %1 IS NULL AND (provFic IS NULL OR provFic <> 'R')").arg(PostedFigureDateColumn());
        // Asked as three ranges of the index, which skip a remittance's bills without reading them.
        const QString without = QStringLiteral("FROM Echeance WHERE %1 AND Echeance.%2 IS NULL AND ")
                                    .arg(undatedCondition(), PostedFigureColumn());
        for (const char* kind : { "Echeance.provFic IS NULL", "Echeance.provFic < 'R'", "Echeance.provFic > 'R'" })
            dues = dues || anyRow(company, without + QLatin1String(kind));
    }
    bool figured = false;
    std::shared_ptr<dao::Database> db = recordServices().Database();
    // Only the rows still without a figure: a station that wrote meanwhile stored its own.
    if (dues)
        eachRowByKey(*db, QStringLiteral("NumEch, MontantDev, MontantInteret, CodeDevise, DateP, provFic"), undone,
            QStringLiteral("NumEch"),
            [&](const std::map<QString, vb::Variant>& row) {
                // The due dates of the remittances' own bills post nothing.
                if (textOf(row, "provFic") == QLatin1String("R"))
                    return;
                try {
                    const vb::Variant dateP = row.at(QStringLiteral("datep"));
                    KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), row.at(QStringLiteral("numech")).toLong(),
                        CompanyFigure(amountOf(row, "MontantDev") + amountOf(row, "MontantInteret"),
                            dateP.isDate() ? dateP : vb::Variant(), textOf(row, "CodeDevise")));
                    figured = true;
                } catch (const vb::RuntimeError&) {
                    // A currency without a rate at its date: the row counts at the rate of each later use.
                }
            });
    // Payments have no date to tell theirs: those of a file whose due dates were figured now kept
    // no figure either.
    if (payments || (figured && company.tableExists(QStringLiteral("Reglement")))) {
        std::set<qint32> kept;
        for (auto rs = db->OpenRecordset(QStringLiteral("SELECT NumRgl FROM Reglement WHERE %1 IS NOT NULL").arg(PostedFigureColumn()),
                 dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext())
            kept.insert(rs->value(0).toLong());
        ClsReg reader;
        for (const auto& [number, figure] : reader.countedFigures())
            if (figure && !kept.count(number)) {
                KeepPostedFigure(QStringLiteral("Reglement"), QStringLiteral("NumRgl"), number, figure);
                figured = true;
            }
    }
    if (transaction.begun())
        transaction.commit();
    return raised || added || figured;
}

// Due dates posted at their document's date: each foreign one's figure moves to its due day's
// rate, and its third party gets what that moves, so that an account settled in full owes nothing.
// A figure without its date was kept by an earlier release, also in a file whose reorganisation
// gave it the column first: every write of this one keeps both. A third party the linked
// application refuses is named with what it lacks; the others move all the same.
bool moveFiguresToTheDueDay(dao::Database& company, QStringList& refused)
{
    if (!company.tableExists(QStringLiteral("Echeance")) || !hasColumn(company, QStringLiteral("Echeance")))
        return false;
    const bool dated = company.tableDef(QStringLiteral("Echeance")).field(PostedFigureDateColumn());
    std::shared_ptr<dao::Database> db = recordServices().Database();
    const QString undated = QStringLiteral("FROM Echeance WHERE %1 IS NOT NULL AND %2 IS NULL")
                                .arg(PostedFigureColumn(), PostedFigureDateColumn());
    if (dated && !anyRow(*db, QStringLiteral("FROM Echeance WHERE %1 AND Echeance.%2 IS NOT NULL").arg(undatedCondition(), PostedFigureColumn())))
        return false;
    business::RecordTransaction transaction(recordServices().Transactions());
    if (!dated)
        company.appendField(QStringLiteral("Echeance"), dao::Field(PostedFigureDateColumn(), dao::dbDate));
    const QString euro = recordServices().CompanyCurrency();
    // Read under the lock: another station may have moved them meanwhile.
    eachRowByKey(*db,
        QStringLiteral("NumEch, TypeTiers, Provapp, Code, Compte, MontantDev, MontantInteret, CodeDevise, DateE, %1")
            .arg(PostedFigureColumn()),
        undated, QStringLiteral("NumEch"), [&](const std::map<QString, vb::Variant>& row) {
            const qint32 number = row.at(QStringLiteral("numech")).toLong();
            const vb::Variant dateE = row.at(QStringLiteral("datee"));
            const QString devise = textOf(row, "CodeDevise");
            if (!devise.isEmpty() && devise != euro) {
                std::optional<vb::Currency> figure;
                try {
                    figure = CompanyFigure(amountOf(row, "MontantDev") + amountOf(row, "MontantInteret"),
                        dateE.isDate() ? dateE : vb::Variant(), devise);
                } catch (const vb::RuntimeError&) {
                    // No rate at its due day yet: figured again at its next use.
                }
                const vb::Currency was = amountOf(row, PostedFigureColumn().data());
                if (figure && *figure != was) {
                    ClsReg::BalanceEffect at;
                    at.typeTiers = textOf(row, "TypeTiers");
                    at.provApp = textOf(row, "Provapp");
                    at.code = textOf(row, "Code");
                    at.compte = textOf(row, "Compte");
                    at.devise = euro;
                    if (!linkedBalancePosting().AddToLinkedBalance({ at.typeTiers, at.provApp, at.code, at.compte,
                            *figure - was, dateE.isDate() ? dateE.dateValue() : vb::Today(), euro }))
                        refused << PartyLackText(at, *figure - was);
                    KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), number, figure);
                }
            }
            db->Execute(QStringLiteral("PARAMETERS [pDate] DateTime, [pNumber] Long;\r\nUPDATE Echeance SET %1 = [pDate] WHERE NumEch = [pNumber]")
                            .arg(PostedFigureDateColumn()),
                // Never left without a date, so that it is moved once.
                { business::DateForField(dateE.isDate() ? dateE : vb::Variant(vb::Today())), vb::Variant(number) });
        });
    if (transaction.begun() && !transaction.commit())
        throw vb::RuntimeError(3260, QStringLiteral("Traitement non autorisé pour l'instant."));
    return true;
}

} // namespace

bool UpgradePostedFigures(dao::Database& company, QStringList* refused)
{
    QStringList lacking;
    const bool added = addPostedFigures(company);
    const bool moved = moveFiguresToTheDueDay(company, lacking);
    if (refused)
        *refused = lacking;
    return added || moved;
}

void DeclarePostedFigureIndexes()
{
    // Small (the undated rows alone), so that each due date written pays little for it.
    dao::DeclareSpeedIndex({ QStringLiteral("Echeance"), QStringLiteral("Undated"),
        { PostedFigureColumn(), QStringLiteral("provFic") }, undatedCondition() });
}

QString UpgradePostedFiguresAtOpening(dao::Database& company)
{
    try {
        QStringList refused;
        UpgradePostedFigures(company, &refused);
        if (refused.isEmpty())
            return {};
        return QStringLiteral("!#Le solde des tiers suivants n'a pu être mis à jour dans l'application liée :@")
            + refused.join(QLatin1Char('@')) + QStringLiteral("@@Corrigez leur solde dans l'application liée du montant indiqué.");
    } catch (const std::exception& e) {
        // Nothing of it is kept: the next opening tries again.
        return QStringLiteral("!#La mise à jour des soldes des tiers n'a pu se faire (") + QString::fromUtf8(e.what())
            + QStringLiteral(").@Elle sera reprise à la prochaine ouverture de la société.");
    }
}

} // namespace fo::receivables
