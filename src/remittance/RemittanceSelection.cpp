// Remittance kinds, selection and checks.
#include "remittance/RemittanceSelection.h"

#include "remittance/EtebacLink.h"

#include "platform/dao/jet/JetQuote.h"
#include "platform/win/CodePage.h"

namespace fo::remittance {

namespace {
// Turns a value into a Jet text literal through JetQuote::text; the selection's text criteria
// (mode, currency, bank, cheque type) reach the SQL this way.
QString q(const QString& value)
{
    return jet::JetQuote::text(value);
}
} // namespace

// Chooses the window title from mode m and its subtype s, falling through to a default at each
// level: cheques with any s but "H" are "sur place", LCR with an unlisted s is Loi Dailly, and any
// mode not tested, "P" included, gets the direct debits title.
QString RemittanceTitle(const QString& m, const QString& s)
{
    if (m == QLatin1String("C"))
        return s == QLatin1String("H") ? QStringLiteral("Remise en banque de chèques hors place")
                                       : QStringLiteral("Remise en banque de chèques sur place");
    if (m == QLatin1String("B"))
        return QStringLiteral("Remise des règlements par Cartes bancaires");
    if (m == QLatin1String("E")) {
        if (s == QLatin1String("F"))
            return QStringLiteral("Remise en banque d'espèces (Francs)");
        if (s == QLatin1String("E"))
            return QStringLiteral("Remise en banque d'espèces (Euros)");
        return QStringLiteral("Remise en banque d'espèces (devises)");
    }
    if (m == QLatin1String("L")) {
        if (s == QLatin1String("E"))
            return QStringLiteral("LCR - Remise en banque à l'escompte");
        if (s == QLatin1String("V"))
            return QStringLiteral("LCR - Remise en banque à l'escompte en valeur");
        if (s == QLatin1String("C"))
            return QStringLiteral("LCR - Remise à l'encaissement, Crédit après échéances");
        if (s == QLatin1String("F"))
            return QStringLiteral("LCR - Remise à l'encaissement, Crédit Forfaitaire");
        return QStringLiteral("LCR - Remise en banque Cession Escompte, Loi Dailly");
    }
    if (m == QLatin1String("T"))
        return s == QLatin1String("E") ? QStringLiteral("Remise en banque de traites à l'escompte")
                                       : QStringLiteral("Remise en banque de traites à l'encaissement");
    if (m == QLatin1String("V"))
        return QStringLiteral("Remise en banque - Virements");
    return QStringLiteral("Remise en banque - Prélèvements");
}

// "R" shares the LCR title with "L", since the LCR selection also reads "R" payments; cash "E" and
// unknown modes fall to "Remises diverses".
QString SelectionTitle(const QString& m)
{
    if (m == QLatin1String("C"))
        return QStringLiteral("Remise de Chèques");
    if (m == QLatin1String("T"))
        return QStringLiteral("Remise de Traites");
    if (m == QLatin1String("L") || m == QLatin1String("R"))
        return QStringLiteral("Remise de L.C.R.");
    if (m == QLatin1String("B"))
        return QStringLiteral("Remise règlements effectués par Cartes bancaires");
    if (m == QLatin1String("V"))
        return QStringLiteral("Remise règlements effectués par Virements");
    if (m == QLatin1String("P"))
        return QStringLiteral("Remise règlements effectués par Prélèvements");
    return QStringLiteral("Remises diverses");
}

// Singular up to one: 1 gives "Remise de Chèques ( 1 Sélection ) ", 2 gives "Sélections", and 0
// stays singular.
QString SelectionCaption(const QString& m, int count)
{
    return SelectionTitle(m) + QStringLiteral(" ( ") + QString::number(count) + QStringLiteral(" Sélection")
        + (count > 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" ) ");
}

// Cash and transfers have fixed names; every other mode appends itself to "BQUEC", so "L" gives
// "BQUECL".
QString DefaultBankPreference(const QString& m)
{
    if (m == QLatin1String("E"))
        return QStringLiteral("BANQUEP");
    if (m == QLatin1String("V"))
        return QStringLiteral("BQUEFV");
    return QStringLiteral("BQUEC") + m;
}

// Only cash keeps its subtype in the report type, and only when it is not "F": ("E","E") gives
// "REMIEE", ("E","F") gives "REMIE", and ("C","H") gives "REMIC".
QString RemittanceReportType(const QString& m, const QString& s)
{
    if (m == QLatin1String("E") && s != QLatin1String("F"))
        return QStringLiteral("REMI") + m + s;
    return QStringLiteral("REMI") + m;
}

// The modes RemittanceAnomalies checks bank, subscriber, card and RIB for; any other mode returns
// no anomaly.
bool ModeHasBankDetails(const QString& m)
{
    return m == QLatin1String("L") || m == QLatin1String("R") || m == QLatin1String("V") || m == QLatin1String("P");
}

// Builds one WHERE of two bracketed halves joined by "or" for cheques: the opening "((" here stays
// open until the closing "))" below, and the cheque branch closes the first half and opens the
// second in between.
QString SelectionSql(const SelectionCriteria& c)
{
    const QString& m = c.typeModeP;
    // Not remitted yet, said once for both halves of the cheques' condition: the few such
    // payments are read through their index. The order is the one the third party's account
    // index gave when the whole ledger was read: customers before suppliers, by account.
    QString sql = QStringLiteral("Select Reglement.* From Reglement Where Reglement.NumRemise = 0 AND ((Reglement.FlImpaye = 0  AND "
                                 "(Reglement.NumRemise = 0)  AND ((FlAvoir = 0 )  OR (Reglement.TypeTiers=")
        + q(m == QLatin1String("V") ? QStringLiteral("F") : QStringLiteral("C")) + QStringLiteral(" AND FlAvoir=0 ))");
    sql += QStringLiteral(" AND Reglement.CodeDevise= ") + q(c.currency);
    // LCR also takes "R" payments, as stillSelected does in the run, so both agree on what the
    // grid may hold.
    if (m == QLatin1String("L"))
        sql += QStringLiteral(" AND (Reglement.modep = 'L' or Reglement.modep = 'R')");
    else
        sql += QStringLiteral(" AND Reglement.modep = ") + q(m);
    // Cheques, bills, or the option to include payments without a bank also take payments whose
    // Journal is empty; the run accepts an empty journal the same way when it checks them again.
    if (c.paymentsWithoutBank || m == QLatin1String("C") || m == QLatin1String("T"))
        sql += QStringLiteral(" AND (Reglement.Journal like ") + q(c.bank) + QStringLiteral(" or Reglement.Journal like '' )");
    else
        sql += QStringLiteral(" AND Reglement.Journal like ") + q(c.bank);
    // Compared on the day only, so a payment dated later on the remittance day is still read.
    sql += QStringLiteral(" AND Reglement.DateR  <= ") + jet::JetQuote::date(c.remittanceDate.datePart());
    // The caller's period clause, such as DateRangeClause builds, is added as it stands, without
    // quoting.
    if (!c.periodClause.isEmpty())
        sql += QStringLiteral(" AND ") + c.periodClause;
    // The second half takes supplier credit notes refunded by cheque in the same currency, not
    // unpaid and not remitted, with no bank, date, period or cheque type condition.
    if (m == QLatin1String("C"))
        sql += QStringLiteral(" AND Reglement.Hsplace = ") + q(c.typeRem)
            + QStringLiteral(" AND Reglement.TypeTiers = 'C') or (Reglement.CodeDevise= ") + q(c.currency)
            + QStringLiteral(" and (reglement.typetiers = 'F') and (reglement.flavoir = true) and (reglement.flrembourse "
                             "= true) and (reglement.modep = 'C') and (Reglement.FlImpaye = 0) AND "
                             "(Reglement.NumRemise = 0)");
    else if (m == QLatin1String("V"))
        sql += QStringLiteral(" AND Reglement.TypeTiers = 'F'");
    else
        sql += QStringLiteral(" AND Reglement.TypeTiers = 'C'");
    // Closes both halves; TypeTiers first puts customers "C" before suppliers "F", then the
    // account, then the payment number.
    sql += QStringLiteral(")) ORDER BY Reglement.TypeTiers, Reglement.Compte, Reglement.NumRgl");
    return sql;
}

// A missing bank gives one line and skips the issuer, subscriber and card checks, but the marked
// rows' RIBs are still checked through the caller's ribKeyValid.
QStringList RemittanceAnomalies(
    const RemittanceCheckInput& in, const std::function<bool(const QString& rib)>& ribKeyValid)
{
    QStringList problems;
    if (!ModeHasBankDetails(in.typeModeP))
        return problems;
    if (!in.bankLoaded) {
        problems << QStringLiteral("Code banque non renseigné.");
    } else {
        if (in.issuerRequired && in.issuer.trimmed().isEmpty())
            problems << QStringLiteral("- Code émetteur banque non renseigné.");
        // At most one subscriber line, in this order: empty, not encodable in Windows-1252, then
        // refused by NormalisedSubscriber.
        if (in.etebac) {
            if (in.subscriber.trimmed().isEmpty())
                problems << QStringLiteral("- Numéro d'abonné non renseigné.");
            else if (const win::Cp1252Bytes bytes = win::encodeCp1252(in.subscriber); !bytes.ok())
                problems << QStringLiteral("- Numéro d'abonné : ") + bytes.refusal;
            else if (!NormalisedSubscriber(in.subscriber))
                problems << QStringLiteral("- Numéro d'abonné de plus de %1 caractères.").arg(EtebacSubscriberLength);
            // The card's message names VIREMENT for "V", PRELEVEMENT for "P" and LCR for every
            // other mode with bank details.
            if (in.card.trimmed().isEmpty()) {
                if (in.typeModeP == QLatin1String("V"))
                    problems << QStringLiteral("- Carte paramètre VIREMENT non renseignée.");
                else if (in.typeModeP == QLatin1String("P"))
                    problems << QStringLiteral("- Carte paramètre PRELEVEMENT non renseignée.");
                else
                    problems << QStringLiteral("- Carte paramètre LCR non renseignée.");
            } else if (!NormalisedJournalCard(in.card)) {
                // Stored by a linked program: too long, a line end or a character the card lacks.
                problems << QStringLiteral("- Carte paramètre ")
                        + (in.typeModeP == QLatin1String("V")   ? QStringLiteral("VIREMENT")
                              : in.typeModeP == QLatin1String("P") ? QStringLiteral("PRELEVEMENT")
                                                                   : QStringLiteral("LCR"))
                        + QStringLiteral(" incorrecte (plus de %1 caractères, fin de ligne ou caractère hors Windows-1252).")
                              .arg(EtebacJournalCardLength);
            }
        }
    }
    // One line per marked row whose RIB fails, naming the third party and the payment date the row
    // carries.
    for (const auto& row : in.marked)
        if (!ribKeyValid(row.rib))
            problems << QStringLiteral("- R.I.B. erroné (") + row.nom + QStringLiteral(", le ") + row.dateR
                    + QStringLiteral(")");
    return problems;
}

// Zero-pads each trimmed part on the left to its width (5, 5, 11, 2), keeps only its first
// characters when longer, and writes zeros for a blank part: "3000", "12", "123", "7" give
// "03000000120000000012307". The four parts blank give an empty string, so a payment without a RIB
// compares equal to the grid's empty one.
QString JoinedRib(const QString& bank, const QString& branch, const QString& account, const QString& key)
{
    auto part = [](const QString& v, int n) {
        const QString t = v.trimmed();
        return t.isEmpty() ? QString() : t.rightJustified(n, QLatin1Char('0'), true);
    };
    if (bank.trimmed().isEmpty() && branch.trimmed().isEmpty() && account.trimmed().isEmpty() && key.trimmed().isEmpty())
        return {};
    return part(bank, 5).leftJustified(5, QLatin1Char('0')) + part(branch, 5).leftJustified(5, QLatin1Char('0'))
        + part(account, 11).leftJustified(11, QLatin1Char('0')) + part(key, 2).leftJustified(2, QLatin1Char('0'));
}

} // namespace fo::remittance

namespace fo::remittance {

// Filters on the due date DateE: one end missing gives <= or >=, reversed ends are swapped, two
// ends on the same day give "=", otherwise an inclusive between; from the 15th to the 3rd gives
// between the 3rd and the 15th.
QString DateRangeClause(std::optional<vb::Date> from, std::optional<vb::Date> to)
{
    using jet::JetQuote;
    const QString field = QStringLiteral("Reglement.DateE");
    if (!from && !to)
        return {};
    if (!from)
        return QStringLiteral("(") + field + QStringLiteral(" <= ") + JetQuote::date(to->datePart()) + QStringLiteral(")");
    if (!to)
        return QStringLiteral("(") + field + QStringLiteral(" >= ") + JetQuote::date(from->datePart()) + QStringLiteral(")");
    if (*from > *to)
        std::swap(from, to);
    if (from->datePart() == to->datePart())
        return QStringLiteral("(") + field + QStringLiteral(" = ") + JetQuote::date(from->datePart()) + QStringLiteral(")");
    return QStringLiteral("(") + field + QStringLiteral(" between ") + JetQuote::date(from->datePart())
        + QStringLiteral(" AND ") + JetQuote::date(to->datePart()) + QStringLiteral(")");
}

} // namespace fo::remittance
