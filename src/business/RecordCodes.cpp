// Checks of the codes of due dates and payments.
#include "business/RecordCodes.h"

#include "business/CodeTable.h"
#include "platform/dao/Recordset.h"

namespace fo::business {

QString UnknownThirdPartyType(const QString& typeTiers)
{
    if (typeTiers.isEmpty() || typeTiers == QLatin1String("C") || typeTiers == QLatin1String("F"))
        return {};
    return QStringLiteral("Le type de tiers '") + typeTiers
        + QStringLiteral("' n'existe pas :@C (client) ou F (fournisseur).");
}

QString UnknownPaymentMode(const QString& modeP)
{
    // Cheque, bank card, cash, direct debit, transfer, bills on magnetic medium, on paper, drawn.
    static const QString modes = QStringLiteral("CBEPVLRT");
    if (modeP.isEmpty() || (modeP.size() == 1 && modes.contains(modeP.at(0))))
        return {};
    return QStringLiteral("Le mode de paiement '") + modeP + QStringLiteral("' n'existe pas.");
}

QString UnknownJournal(const QString& code)
{
    if (code.isEmpty())
        return {};
    std::unique_ptr<dao::Recordset> rs = OpenCodeTable(QStringLiteral("Journaux"));
    if (SeekCode(*rs, code))
        return {};
    return QStringLiteral("La banque (la caisse) '") + code + QStringLiteral("' n'existe pas.");
}

} // namespace fo::business
