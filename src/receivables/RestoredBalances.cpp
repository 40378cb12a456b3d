#include "receivables/RestoredBalances.h"

#include "business/CodeTable.h"
#include "business/RecordServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/LinkedBalancePosting.h"
#include "receivables/PostedFigures.h"

#include <set>

namespace fo::receivables {

namespace {

bool sameBalance(const ClsReg::BalanceEffect& a, const ClsReg::BalanceEffect& b)
{
    return a.typeTiers == b.typeTiers && a.provApp == b.provApp && a.code == b.code && a.compte == b.compte
        && a.devise == b.devise;
}

bool sameEffect(const ClsReg::BalanceEffect& a, const ClsReg::BalanceEffect& b)
{
    return sameBalance(a, b) && a.amount == b.amount && a.date.isDate() == b.date.isDate()
        && (!a.date.isDate() || a.date.dateValue() == b.date.dateValue()) && a.posted == b.posted;
}

// What a due date counted, in the company's currency: as its write posted it when its row says so.
ClsReg::BalanceEffect inCompanyCurrency(ClsReg::BalanceEffect e)
{
    try {
        e.amount = e.posted ? *e.posted : CompanyFigure(e.amount, e.date, e.devise);
        e.devise = business::recordServices().CompanyCurrency();
    } catch (const vb::RuntimeError&) {
        // No rate at its date: the linked application converts it, or refuses it, as it comes.
    }
    return e;
}

QString partyText(const ClsReg::BalanceEffect& at, vb::Currency missing)
{
    return (at.typeTiers == QLatin1String("F") ? QStringLiteral("Fournisseur ") : QStringLiteral("Client "))
        + at.code.trimmed() + (at.provApp.isEmpty() ? QString() : QStringLiteral(" (") + at.provApp + QLatin1Char(')'))
        + QStringLiteral(" : ") + vb::Format(vb::Variant(missing), QStringLiteral("#,##0.00")) + QLatin1Char(' ') + at.devise;
}

bool postDueDate(vb::Currency amount, const ClsReg::BalanceEffect& at)
{
    return amount.isZero()
        || linkedBalancePosting().AddToLinkedBalance({ at.typeTiers, at.provApp, at.code, at.compte, amount,
            at.date.isDate() ? at.date.dateValue() : vb::Today(), at.devise });
}

template <typename Post>
void eachChange(const std::map<qint32, ClsReg::BalanceEffect>& before, const std::map<qint32, ClsReg::BalanceEffect>& after,
    const Post& post)
{
    std::set<qint32> numbers;
    for (const auto& [n, e] : before)
        numbers.insert(n);
    for (const auto& [n, e] : after)
        numbers.insert(n);
    for (qint32 n : numbers) {
        const auto b = before.find(n);
        const auto a = after.find(n);
        const ClsReg::BalanceEffect none;
        const ClsReg::BalanceEffect& from = b == before.end() ? none : b->second;
        const ClsReg::BalanceEffect& to = a == after.end() ? none : a->second;
        if (!sameEffect(from, to))
            post(from, to);
    }
}

} // namespace

PostedBalances ReadPostedBalances()
{
    PostedBalances posted;
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    // A company that cannot be read has not posted nothing: its balances would all be given back.
    if (!db)
        throw vb::RuntimeError(3420, QStringLiteral("Objet invalide ou n'est plus défini."));
    // A company without the tables has posted nothing.
    const QStringList tables = db->tableNames();
    if (tables.contains(QStringLiteral("Reglement"), Qt::CaseInsensitive))
        posted.payments = ClsReg().storedEffects();
    if (!tables.contains(QStringLiteral("Echeance"), Qt::CaseInsensitive))
        return posted;
    std::unique_ptr<dao::Recordset> dues = db->OpenRecordset(
        QStringLiteral("SELECT * FROM Echeance"),
        dao::dbOpenSnapshot);
    for (; !dues->isEOF(); dues->MoveNext()) {
        // The due dates of the remittances' own bills post nothing.
        if (business::FieldText(*dues, "provFic") == QLatin1String("R"))
            continue;
        ClsReg::BalanceEffect e;
        e.amount = business::FieldAmount(*dues, "MontantDev") + business::FieldAmount(*dues, "MontantInteret");
        e.devise = business::FieldText(*dues, "CodeDevise");
        e.date = business::FieldDateValue(*dues, "DateP");
        e.typeTiers = business::FieldText(*dues, "TypeTiers");
        e.provApp = business::FieldText(*dues, "Provapp");
        e.code = business::FieldText(*dues, "Code");
        e.compte = business::FieldText(*dues, "Compte");
        e.posted = StoredPostedFigure(*dues);
        posted.dueDates[business::FieldLong(*dues, "NumEch")] = e;
    }
    return posted;
}

QStringList PostRestoredBalances(const PostedBalances& replaced, const PostedBalances& restored)
{
    QStringList refused;
    ClsReg poster;
    eachChange(replaced.payments, restored.payments, [&](const ClsReg::BalanceEffect& from, const ClsReg::BalanceEffect& to) {
        if (poster.postEffectChangeOf(from, to))
            return;
        // What may stay unposted: the replaced payment's effect given back, the restored one's taken.
        if (!from.amount.isZero())
            refused << partyText(from, from.amount);
        if (!to.amount.isZero())
            refused << partyText(to, -to.amount);
    });
    eachChange(replaced.dueDates, restored.dueDates, [&](const ClsReg::BalanceEffect& replacedDue, const ClsReg::BalanceEffect& restoredDue) {
        const ClsReg::BalanceEffect from = inCompanyCurrency(replacedDue);
        const ClsReg::BalanceEffect to = inCompanyCurrency(restoredDue);
        if (sameBalance(from, to) && from.date.isDate() == to.date.isDate()
            && (!from.date.isDate() || from.date.dateValue() == to.date.dateValue())) {
            if (!postDueDate(to.amount - from.amount, to))
                refused << partyText(to, to.amount - from.amount);
            return;
        }
        if (!postDueDate(-from.amount, from))
            refused << partyText(from, -from.amount);
        if (!postDueDate(to.amount, to))
            refused << partyText(to, to.amount);
    });
    return refused;
}

} // namespace fo::receivables
