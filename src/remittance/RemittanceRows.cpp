// Rows of the selection grid.
#include "remittance/RemittanceRows.h"

#include "core/data/DataAccess.h"
#include "link/LinkedAppAccess.h"
#include "link/ThirdParties.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"
#include "remittance/RemittanceSelection.h"

namespace fo::remittance {

namespace {
// A field's value as text, read through core::FieldValue by its name.
QString rowText(const dao::Recordset& rs, const char* field)
{
    return core::FieldValue(rs, QLatin1String(field)).toString();
}
// A null or empty value gives no date; any other drops its time of day, so the grid and the row
// compare calendar days only.
std::optional<vb::Date> date(const dao::Recordset& rs, const char* field)
{
    const vb::Variant v = rs.value(QLatin1String(field));
    if (v.isNull() || v.isEmpty())
        return std::nullopt;
    return v.toDate().datePart();
}
} // namespace

ThirdPartyLookup LinkedThirdParties()
{
    // Each call reads the application's description of the third party, finds its record and
    // address, copies their values into that description and builds the name from them. Any
    // exception gives nullopt, so a failing link leaves the row without a name instead of stopping
    // the load.
    return [](const QString& provApp, const QString& typeTiers, const QString& code,
               const QString& compte) -> std::optional<ThirdPartyName> {
        try {
            link::DescTiers map;
            link::ReadThirdPartyRecord(provApp, typeTiers, map);
            std::unique_ptr<dao::Recordset> tiers, adresse;
            if (!link::FindThirdParty(provApp, typeTiers, code, compte, map, tiers, adresse))
                return std::nullopt;
            link::CopyThirdPartyValues(tiers.get(), adresse.get(), map);
            const link::ValeursTiers& v = map.Valeurs;
            return ThirdPartyName { v.ValNom, v.ValCodePostal, v.ValVille, v.ValAdresse, v.ValSuite, v.ValPays,
                v.ValCivilite, v.ValDomiciliation, v.ValBanque, v.ValGuichet, v.ValCompteBqe, v.ValCleRib,
                v.ValTelephone, v.ValFax, v.ValPortable, v.ValEMail, v.ValInterlocuteur, v.ValFamille };
        } catch (...) {
            return std::nullopt;
        }
    };
}

DocumentNameLookup LinkedInvoiceHeaders()
{
    return [](const QString& provApp, const QString& typeTiers,
               const QString& refDoc) -> std::optional<ThirdPartyName> {
        // Only application "G" has invoice headers here, and a payment without a document
        // reference has nothing to seek.
        if (provApp != QLatin1String("G") || refDoc.isEmpty())
            return std::nullopt;
        try {
            auto rs = link::OpenSourceAppRecordset(provApp,
                typeTiers == QLatin1String("F") ? QStringLiteral("EnteteFactureFournisseur")
                                                : QStringLiteral("EnteteFacture"));
            if (!rs)
                return std::nullopt;
            rs->setIndex(QStringLiteral("Code"));
            // An exact match on the "Code" index; when none is found, the row keeps the third
            // party's own name.
            rs->Seek(QStringLiteral("="), vb::Variant(refDoc));
            if (rs->NoMatch())
                return std::nullopt;
            // Takes the first of the given fields the table has, else "": a table that names its
            // postal code "CodePostal" rather than "CP" still fills it.
            auto field = [&](std::initializer_list<const char*> names) {
                for (const char* n : names)
                    if (rs->fieldIndex(QLatin1String(n)) >= 0)
                        return core::FieldValue(*rs, QLatin1String(n)).toString();
                return QString();
            };
            ThirdPartyName header;
            header.nom = field({ "Nom" });
            header.cp = field({ "CP", "CodePostal" });
            header.ville = field({ "Ville" });
            header.adresse = field({ "Adresse" });
            header.suite = field({ "Suite", "Adresse2" });
            header.pays = field({ "Pays" });
            header.civilite = field({ "Civilite" });
            return header;
        } catch (...) {
            return std::nullopt;
        }
    };
}

// The loop counts only the rows kept, so payments set aside in zeroAmounts never use up maxRows.
std::vector<RemittanceRow> LoadRemittanceRows(dao::Database& database, const QString& sql,
    const ThirdPartyLookup& lookup, int maxRows, const DocumentNameLookup& documents,
    std::vector<RemittanceRow>* zeroAmounts)
{
    std::vector<RemittanceRow> rows;
    auto rs = database.OpenRecordset(sql, dao::dbOpenSnapshot);
    QString lastKey;
    ThirdPartyName last;
    // The recordset's order is kept. A third party met again after another one is looked up anew,
    // since only the previous row's party is remembered.
    for (; !rs->isEOF() && int(rows.size()) < maxRows; rs->MoveNext()) {
        RemittanceRow r;
        r.numRgl = rs->value(QStringLiteral("NumRgl")).toLong();
        r.typeTiers = rowText(*rs, "TypeTiers");
        r.code = rowText(*rs, "Code");
        r.compte = rowText(*rs, "Compte");
        r.provApp = rowText(*rs, "Provapp");
        r.cheque = rowText(*rs, "Cheque");
        r.refDoc = rowText(*rs, "Refdoc");
        r.journal = rowText(*rs, "Journal");
        r.dateE = date(*rs, "DateE");
        r.dateR = date(*rs, "DateR");
        r.rib = JoinedRib(rowText(*rs, "Rib1"), rowText(*rs, "Rib2"), rowText(*rs, "Rib3"), rowText(*rs, "Rib4"));
        r.ref = rowText(*rs, "Refbancaire");
        r.domi = rowText(*rs, "Domi");
        r.amount = core::FieldValue(*rs, QStringLiteral("MontantDev")).toCurrency();
        r.acp = rowText(*rs, "Accept");
        // An empty acceptance is taken as "O".
        if (r.acp.isEmpty())
            r.acp = QStringLiteral("O");
        // The separator keeps the fields apart: code "A" with account "BC" gives a different key
        // from code "AB" with account "C".
        const QString key = r.code + QChar(1) + r.compte + QChar(1) + r.provApp + QChar(1) + r.typeTiers;
        if (key != lastKey) {
            lastKey = key;
            // Cleared before the lookup, so a party that is not found gets empty fields rather
            // than the previous party's.
            last = {};
            if (lookup)
                if (auto found = lookup(r.provApp, r.typeTiers, r.code, r.compte))
                    last = *found;
        }
        // The document header is applied to the row's copy only, so the next row of the same party
        // starts again from the party's own name.
        r.address = last;
        if (documents)
            if (auto header = documents(r.provApp, r.typeTiers, r.refDoc))
                ApplyDocumentHeader(r.address, *header);
        r.nom = r.address.nom;
        r.cp = r.address.cp;
        r.ville = r.address.ville;
        // Below half a cent the bank file would carry 0.
        if (zeroAmounts && r.amount.roundHalfUp(2).isZero())
            zeroAmounts->push_back(r);
        else
            rows.push_back(r);
    }
    return rows;
}

// With the default cap of 3000, up to 3001 rows are read. A 3001st row means the selection went
// further, so the rows are cut back to 3000 and capped is set. Zero amounts are passed through as
// they were found.
GridSelection LoadGridSelection(dao::Database& database, const QString& sql, const ThirdPartyLookup& lookup,
    const DocumentNameLookup& documents, int cap)
{
    GridSelection g;
    // One row more than the grid holds tells whether the selection went beyond it.
    g.rows = LoadRemittanceRows(database, sql, lookup, cap + 1, documents, &g.zeroAmounts);
    if (int(g.rows.size()) > cap) {
        g.rows.resize(size_t(cap));
        g.capped = true;
    }
    return g;
}

QStringList ZeroAmountAnomalies(const std::vector<RemittanceRow>& zeroAmounts)
{
    QStringList lines;
    // One line per payment set aside, naming its payer, its payment date as the grid shows it, and
    // its document reference.
    for (const RemittanceRow& r : zeroAmounts)
        lines << QStringLiteral("- Montant nul, règlement non proposé (") + r.nom + QStringLiteral(", le ")
                + GridDate(r.dateR) + QStringLiteral(", pièce ") + r.refDoc + QStringLiteral(")");
    return lines;
}

QString RowCapText(int cap)
{
    // %1 becomes the cap the grid stops at.
    return QStringLiteral("i#Seuls les %1 premiers règlements de la sélection sont affichés.@"
                          "Restreignez les critères pour remettre les suivants.")
        .arg(cap);
}

void ApplyDocumentHeader(ThirdPartyName& name, const ThirdPartyName& header)
{
    // Only the payer's identity and postal fields are copied; the bank, telephone and contact
    // fields keep the third party's values.
    name.nom = header.nom;
    name.cp = header.cp;
    name.ville = header.ville;
    name.adresse = header.adresse;
    name.suite = header.suite;
    name.pays = header.pays;
    name.civilite = header.civilite;
}

std::optional<QString> ThirdPartyItem(const ThirdPartyName& t, int item)
{
    // Only these numbers have a value; any other gives nullopt. That tells an item this function
    // does not know apart from a known field that is empty.
    switch (item) {
    case 32: return t.nom;
    case 33: return t.adresse;
    case 34: return t.suite;
    case 35: return t.cp;
    case 36: return t.ville;
    case 37: return t.domiciliation;
    case 38: return t.banque;
    case 39: return t.guichet;
    case 40: return t.compteBqe;
    case 41: return t.cleRib;
    case 42: return t.telephone;
    case 43: return t.fax;
    case 60: return t.civilite;
    case 61: return t.pays;
    case 62: return t.portable;
    case 63: return t.email;
    case 64: return t.interlocuteur;
    case 65: return t.famille;
    default: return std::nullopt;
    }
}

QString GridDate(const std::optional<vb::Date>& d)
{
    // A missing date shows as an empty cell.
    if (!d)
        return {};
    // Pads to two digits and truncates to two, so for 5 March 2024 the year is 2024 % 100 = 24 and
    // the result is "05/03/24".
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0'), true); };
    return two(vb::Day(*d)) + QLatin1Char('/') + two(vb::Month(*d)) + QLatin1Char('/') + two(vb::Year(*d) % 100);
}

} // namespace fo::remittance
