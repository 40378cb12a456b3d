// What the due-date entry window shows besides the record's own fields.
#include "DueDateEntry.h"

#include "business/RecordServices.h"
#include "core/data/ValueHelpers.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

namespace fo::receivables {

using vb::Currency;
using vb::Variant;

DueDateTotals ComputeDueDateTotals(Currency montantDev, Currency montantInteret, Currency montantRglDev, int decimals)
{
    DueDateTotals t;
    t.totalDu = core::RoundDecimals(montantDev + montantInteret, decimals);
    t.resteDu = core::RoundDecimals(montantDev + montantInteret - montantRglDev, decimals);
    // Any non-zero settled amount locks the due date, a negative one too.
    t.locked = !montantRglDev.isZero();
    return t;
}

// With no database or a due-date number of zero or less, the list is empty and nothing is queried.
// The inner join leaves out links whose payment row is gone.
std::vector<LinkedPayment> LinkedPayments(qint32 numEch)
{
    std::vector<LinkedPayment> rows;
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!db || numEch <= 0)
        return rows;
    std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(
        QStringLiteral("SELECT Reglement.NumRgl, Reglement.DateR, Reglement.DateE, Reglement.ModeP, Reglement.MontantDev, "
                       "Reglement.CodeDevise, Lien.MontantECh FROM Lien INNER JOIN Reglement ON Lien.NumRgl = "
                       "Reglement.NumRgl WHERE Lien.NumEch = ")
            + jet::JetQuote::integer(numEch) + QStringLiteral(" ORDER BY Reglement.NumRgl"),
        dao::dbOpenSnapshot);
    // Both readers capture rs by reference, so each call reads the row MoveNext has reached. Null
    // or empty values give a zero amount or an empty text.
    const auto money = [&](const char* f) {
        const Variant v = rs->value(QLatin1String(f));
        return v.isNull() || v.isEmpty() ? Currency() : v.toCurrency();
    };
    const auto text = [&](const char* f) {
        const Variant v = rs->value(QLatin1String(f));
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    };
    for (; !rs->isEOF(); rs->MoveNext()) {
        LinkedPayment p;
        p.numRgl = rs->value(QStringLiteral("NumRgl")).toLong();
        p.dateR = rs->value(QStringLiteral("DateR"));
        p.dateE = rs->value(QStringLiteral("DateE"));
        p.modeP = text("ModeP");
        p.montantDev = money("MontantDev");
        p.montantEch = money("MontantECh");
        p.codeDevise = text("CodeDevise");
        rows.push_back(p);
    }
    return rows;
}

// A title lookup that throws leaves the title empty, so the origin then starts with the kind text,
// or with a space.
QString DueDateOrigin(const QString& provApp, const QString& provFic, const QString& kindName)
{
    QString title;
    try {
        title = link::SourceAppTitle(provApp, true);
    } catch (const vb::RuntimeError&) {
        title.clear();
    }
    // For the cash desk "S", the kind name passed in is ignored: D, C and B are named here, and
    // every other kind reads "Ticket".
    if (provApp == QLatin1String("S")) {
        if (provFic == QLatin1String("D"))
            return title + QStringLiteral(" Devis");
        if (provFic == QLatin1String("C"))
            return title + QStringLiteral(" Commande");
        if (provFic == QLatin1String("B"))
            return title + QStringLiteral(" Bon Livraison");
        return title + QStringLiteral(" Ticket");
    }
    return title + QLatin1Char(' ') + kindName;
}

} // namespace fo::receivables
