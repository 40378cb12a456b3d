// Settled amounts of due dates written on the Echeance table.
#include "DueDateSettlement.h"

#include "business/RecordServices.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

namespace {

std::unique_ptr<dao::Recordset> seekDueDate(qint32 numEch)
{
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!db || numEch <= 0)
        return nullptr;
    std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(QStringLiteral("Echeance"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("NumEch"));
    rs->Seek(QStringLiteral("="), vb::Variant(numEch));
    return rs->NoMatch() ? nullptr : std::move(rs);
}

vb::Currency amount(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    return v.isNull() ? vb::Currency() : v.toCurrency();
}

DueDateState stateOf(const dao::Recordset& rs)
{
    DueDateState s;
    s.found = true;
    s.montantDev = amount(rs, "MontantDev");
    s.montantInteret = amount(rs, "MontantInteret");
    s.montantRglDev = amount(rs, "montantRglDev");
    s.flrg = rs.value(QStringLiteral("flrg")).toBool();
    const vb::Variant devise = rs.value(QStringLiteral("CodeDevise"));
    s.codeDevise = devise.isNull() ? QString() : devise.toString();
    const auto text = [&rs](const char* field) {
        const vb::Variant v = rs.value(QLatin1String(field));
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    };
    s.typeTiers = text("TypeTiers");
    s.code = text("Code");
    s.compte = text("Compte");
    return s;
}

EcheanceSettlement defaultSettlement;
DueDateSettlement* current = &defaultSettlement;

} // namespace

DueDateState EcheanceSettlement::Load(qint32 numEch)
{
    std::unique_ptr<dao::Recordset> rs = seekDueDate(numEch);
    return rs ? stateOf(*rs) : DueDateState {};
}

namespace {

// Past what the due date asks, or settled against its direction (a credit note asks a negative
// amount): a refund never settles an invoice below zero. A due date lowered below what it already
// settles still gives back what is taken off it.
bool beyondDue(vb::Currency settled, vb::Currency due, vb::Currency delta)
{
    if (due.isNegative())
        return delta.isNegative() ? settled < due : delta > vb::Currency() && settled > vb::Currency();
    return delta > vb::Currency() ? settled > due : delta.isNegative() && settled.isNegative();
}

bool addSettled(dao::Recordset* rs, vb::Currency delta, DueDateState* after, bool checked = true)
{
    if (!rs)
        return false;
    rs->Edit();
    DueDateState s = stateOf(*rs);
    const int decimals = business::recordServices().CompanyDecimals();
    s.montantRglDev = core::RoundDecimals(s.montantRglDev + delta, decimals);
    // The due date's own check: never settled beyond what it asks.
    const vb::Currency due = core::RoundDecimals(s.montantDev + s.montantInteret, decimals);
    if (checked && beyondDue(s.montantRglDev, due, delta)) {
        rs->CancelUpdate();
        return false;
    }
    rs->setValue(QStringLiteral("montantRglDev"), vb::Variant(s.montantRglDev));
    if (core::UpdateRecord(*rs, true) != core::WriteOk)
        return false;
    if (after)
        *after = s;
    return true;
}

} // namespace

bool EcheanceSettlement::AddSettled(qint32 numEch, vb::Currency delta, DueDateState* after)
{
    return addSettled(seekDueDate(numEch).get(), delta, after);
}

bool EcheanceSettlement::GiveBack(qint32 numEch, vb::Currency amount)
{
    return addSettled(seekDueDate(numEch).get(), -amount, nullptr, false);
}

DueDateSettlement::Settled EcheanceSettlement::SettleIfFound(qint32 numEch, vb::Currency delta)
{
    // The edit starts from the row just sought: read again only when it may have changed since.
    std::unique_ptr<dao::Recordset> rs = seekDueDate(numEch);
    if (!rs)
        return Settled::Missing;
    return addSettled(rs.get(), delta, nullptr) ? Settled::Written : Settled::Refused;
}

DueDateSettlement::Settled EcheanceSettlement::SettleKnown(qint32 numEch, const DueDateState& known, vb::Currency delta)
{
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    const int decimals = business::recordServices().CompanyDecimals();
    const vb::Currency settled = core::RoundDecimals(known.montantRglDev + delta, decimals);
    const vb::Currency due = core::RoundDecimals(known.montantDev + known.montantInteret, decimals);
    // A refusal, or a row no longer as it was read, is for the reading path to decide.
    if (!db || !known.found || numEch <= 0 || beyondDue(settled, due, delta))
        return SettleIfFound(numEch, delta);
    try {
        db->Execute(QStringLiteral("PARAMETERS [pSettled] Currency, [pNumEch] Long, [pWas] Currency, [pDev] Currency, "
                                   "[pInteret] Currency;\r\nUPDATE Echeance SET montantRglDev = [pSettled] "
                                   "WHERE NumEch = [pNumEch] AND montantRglDev = [pWas] AND MontantDev = [pDev] "
                                   "AND MontantInteret = [pInteret]"),
            { vb::Variant(settled), vb::Variant(numEch), vb::Variant(known.montantRglDev), vb::Variant(known.montantDev),
                vb::Variant(known.montantInteret) });
        if (db->RecordsAffected() == 1)
            return Settled::Written;
    } catch (const vb::RuntimeError&) {
    }
    return SettleIfFound(numEch, delta);
}

DueDateSettlement& dueDateSettlement()
{
    return *current;
}

void setDueDateSettlement(DueDateSettlement* settlement)
{
    current = settlement ? settlement : &defaultSettlement;
}

} // namespace fo::receivables
