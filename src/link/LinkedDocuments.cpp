// Documents of the linked applications, read through one field map per application and kind.
#include "link/LinkedDocuments.h"

#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/ThirdParties.h"

#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

namespace fo::link {

namespace {

using jet::JetQuote;

// The building-trade maps share their key fields and currency rule.
DescPiece buildingTradeMap(const QString& table)
{
    // All four key fields use "Code". "CalculEuro" has no '*', so ReadLinkedFields reads it as a
    // number: 0 gives "F", anything else "E".
    DescPiece m;
    m.TablePiece = table;
    m.IndexPiece = m.ChampCle = m.ChampCodePiece = m.ChampReference = QStringLiteral("Code");
    m.SpecDevise = QStringLiteral("CalculEuro");
    m.ChampEcheanceCree = QStringLiteral("EcheanceCreeDansFondra");
    return m;
}

std::optional<DescPiece> accountingMap(const QString& kind, const QString& type)
{
    // Only kind "E" with type "C" or "F" has a map; every other combination has none.
    if (kind != QLatin1String("E") || (type != QLatin1String("C") && type != QLatin1String("F")))
        return std::nullopt;
    const bool customer = type == QLatin1String("C");
    DescPiece m;
    m.TablePiece = QStringLiteral("Ecritures");
    m.IndexPiece = QStringLiteral("ReferenceCompte");
    m.ChampCle = m.ChampNumero = QStringLiteral("Numero");
    m.ChampReference = QStringLiteral("Reference");
    m.ChampComptePiece = QStringLiteral("Compte");
    m.ChampLibelle = QStringLiteral("LibManu");
    // The two spellings name the same field, because Jet field names ignore case.
    m.ChampDate = customer ? QStringLiteral("Date") : QStringLiteral("date");
    m.ChampMontantDevise = QStringLiteral("DevMontant");
    m.ChampMontant = QStringLiteral("Montant");
    // ReadLinkedFields cuts this text at '*', reads the row's "piece" field, and appends it as a
    // quoted literal to form the currency query sent to the accounting database.
    m.SpecDevise = QStringLiteral("Select Top 1 Devise from Ecrent Where ecrent.piece=*piece");
    // Credit rule: the product of Sens and Signe is -1 for a customer credit and 1 for a supplier
    // credit, as MatchRecordConditions evaluates it.
    m.ConditionAvoir = customer ? QStringLiteral("Sens*Signe=-1") : QStringLiteral("Sens*signe=1");
    if (customer) {
        m.ChampMarque = QStringLiteral("FlEch");
        m.ValeurMarque = vb::Variant(int32_t(-1));
    }
    m.SqlSelect = QStringLiteral("Select Ecritures.reference,Ecritures.piece,Ecritures.Compte,Ecritures.date,"
                                 "Ecritures.Montant,Ecritures.DevMontant,Ecritures.Journal,Ecritures.Numero from Ecritures ");
    // Customer rows are accounts starting with 41 whose Sens*Signe product is 1; supplier rows
    // start with 40 and have a product of -1. Either way the rows also need a non-empty Reference.
    m.SqlWhere = QStringLiteral("Ecritures.compte like '") + (customer ? QStringLiteral("41") : QStringLiteral("40"))
        + QStringLiteral("*' and (Ecritures.sens * ecritures.Signe) =") + (customer ? QStringLiteral("1") : QStringLiteral("-1"))
        + QStringLiteral(" and Reference<>\"\" ");
    return m;
}

std::optional<DescPiece> contractsMap(const QString& kind, const QString& type)
{
    // Only customer invoices (kind "F", type "C") are mapped for this application.
    if (kind != QLatin1String("F") || type != QLatin1String("C"))
        return std::nullopt;
    DescPiece m;
    m.TablePiece = QStringLiteral("EnteteFacture");
    m.IndexPiece = m.ChampCle = m.ChampReference = m.ChampCodePiece = QStringLiteral("Code");
    m.ChampDate = QStringLiteral("date");
    m.ChampMontantDevise = QStringLiteral("NetApayer");
    m.SpecDevise = QStringLiteral("Monnaie");
    // ';' joins tests that must all hold, and '|' separates alternatives: a type A document with a
    // positive net, or a type F with a negative net, is a credit.
    m.ConditionAvoir = QStringLiteral("Type=A;NetAPayer>0|Type=F;NetAPayer<0");
    m.ChampTiers = QStringLiteral("Client");
    m.ChampNomTiers = QStringLiteral("Nom");
    m.ChampEcheanceCree = QStringLiteral("EcheanceCreeDansFondra");
    m.SqlSelect = QStringLiteral("Select entetefacture.Code,entetefacture.Client,enteteFacture.nom,entetefacture.date,"
                                 "entetefacture.NetApayer from entetefacture ");
    m.SqlWhere = QStringLiteral(" entetefacture.EcheanceCreeDansFondra <> 0 And ((entetefacture.type = 'A' AND "
                                "enteteFacture.NetApayer<0) or (entetefacture.type = 'F' AND enteteFacture.NetApayer>0))");
    return m;
}

std::optional<DescPiece> buildingTradeDocumentMap(const QString& kind, const QString& type)
{
    const bool customer = type == QLatin1String("C");
    const bool supplier = type == QLatin1String("F");
    // Invoices exist for both customers and suppliers. Only the customer table gets a name field,
    // so a supplier invoice leaves ValTiersPiece's name unread.
    if (kind == QLatin1String("F") && (customer || supplier)) {
        DescPiece m = buildingTradeMap(customer ? QStringLiteral("Facture") : QStringLiteral("FactureFour"));
        m.ChampTiers = customer ? QStringLiteral("CodeClient") : QStringLiteral("CodeFou");
        if (customer)
            m.ChampNomTiers = QStringLiteral("Nom");
        m.ChampDate = QStringLiteral("Date");
        m.ChampMontantDevise = QStringLiteral("NetAPayer");
        m.ConditionAvoir = QStringLiteral("Avoir=-1");
        if (customer) {
            m.SqlSelect = QStringLiteral(
                "Select Facture.Code,Facture.CodeClient,Facture.nom,Facture.Date,Facture.NetApayer from Facture ");
            m.SqlWhere = QStringLiteral(" Facture.EcheanceCreeDansFondra <> 0 And ((Facture.Avoir = -1 AND "
                                        "Facture.NetAPayer<0) or (Facture.Avoir = 0 AND Facture.NetAPayer>0))");
        } else {
            m.SqlSelect = QStringLiteral(
                "Select Facturefour.Code,Facturefour.CodeFou,Facturefour.date,Facturefour.NetAPayer from Facturefour ");
            m.SqlWhere = QStringLiteral(" FactureFour.EcheanceCreeDansFondra <> 0 And ((Facturefour.Avoir = -1 AND "
                                        "Facturefour.NetAPayer<0) or (Facturefour.Avoir = 0 AND Facturefour.NetAPayer>0))");
        }
        return m;
    }
    // Quotes exist only for customers, and orders (kind "C") only for suppliers.
    if (kind == QLatin1String("D") && customer) {
        const QString t = QStringLiteral("Devis");
        DescPiece m = buildingTradeMap(t);
        m.ChampTiers = QStringLiteral("CodeClient");
        m.ChampNomTiers = QStringLiteral("Nom");
        m.ChampDate = QStringLiteral("date");
        m.ConditionAvoir = QStringLiteral("Avoir=-1");
        m.SqlSelect = QStringLiteral("SELECT ") + t + QStringLiteral(".Code,") + t + QStringLiteral(".CodeClient,") + t
            + QStringLiteral(".nom,") + t + QStringLiteral(".date,") + t + QStringLiteral(".NetAPayer  FROM ") + t;
        m.SqlWhere = QStringLiteral(" ") + t + QStringLiteral(".EcheanceCreeDansFondra <> 0");
        return m;
    }
    if (kind == QLatin1String("C") && supplier) {
        const QString t = QStringLiteral("CmdFou");
        // No credit condition is set, and MatchRecordConditions returns false for an empty one, so
        // an order is never a credit.
        DescPiece m = buildingTradeMap(t);
        m.ChampTiers = QStringLiteral("CodeFou");
        m.ChampDate = QStringLiteral("date");
        m.ChampMontantDevise = QStringLiteral("NetAPayer");
        m.SqlSelect = QStringLiteral("SELECT ") + t + QStringLiteral(".Code,") + t + QStringLiteral(".CodeFou,") + t
            + QStringLiteral(".date,") + t + QStringLiteral(".NetAPayer  FROM ") + t;
        m.SqlWhere = QStringLiteral(" ") + t + QStringLiteral(".EcheanceCreeDansFondra <> 0");
        return m;
    }
    return std::nullopt;
}

// The applications whose databases are never opened: their document tables, keyed by kind and
// type ("*" any type). Only the table and its key are known to us; nothing reads them.
struct TableOnly {
    // Kind, type ("*" matches any type, empty included) and table name, compared as Latin-1 text.
    const char* kind;
    const char* type;
    const char* table;
};

const TableOnly gestionTables[] = {
    { "R", "*", "EnteteReleve" },
    { "F", "C", "EnteteFacture" },
    { "F", "F", "EnteteFactureFournisseur" },
    { "D", "C", "EnteteDevis" },
    { "D", "F", "EnteteDevisFournisseur" },
    { "C", "C", "EnteteCdeClient" },
    { "C", "F", "EnteteCdeFournisseur" },
    { "B", "C", "EnteteblClient" },
    { "B", "F", "EnteteReceptionFournisseur" },
};
const TableOnly counterTables[] = {
    { "D", "C", "ComptoirEnteteDevis" },
    { "C", "C", "ComptoirEnteteCommande" },
    { "B", "C", "ComptoirEnteteBl" },
    { "F", "C", "ComptoirEnteteFacture" },
};
const TableOnly garageTables[] = {
    { "F", "C", "Entete Facture" },
    { "F", "F", "EntFou" },
    { "O", "C", "Entete OR" },
    { "A", "C", "Entete Facture Cpt" },
    { "V", "C", "Entete Devis Cpt" },
    { "C", "C", "Entete Commande Client Cpt" },
    { "B", "C", "Entete BL Cpt" },
};
const TableOnly tradeTables[] = {
    { "R", "*", "EnteteReleve" },
    { "F", "C", "Entete Facture" },
    { "F", "F", "EntFou" },
    { "U", "F", "EntFou" },
};

template <size_t N>
std::optional<DescPiece> tableOnlyMap(const TableOnly (&tables)[N], const QString& kind, const QString& type)
{
    // The first entry in array order whose kind and type match wins. Table names with spaces are
    // kept exactly as written.
    for (const TableOnly& t : tables) {
        if (kind != QLatin1String(t.kind))
            continue;
        if (QLatin1String(t.type) != QLatin1String("*") && type != QLatin1String(t.type))
            continue;
        DescPiece m;
        m.TablePiece = QString::fromUtf8(t.table);
        m.IndexPiece = m.ChampCle = m.ChampCodePiece = m.ChampReference = QStringLiteral("Code");
        return m;
    }
    return std::nullopt;
}

bool isTextField(const dao::Recordset& rs, const QString& field)
{
    // A field the recordset does not have counts as non-text, so its value is compared as a
    // number.
    const int index = rs.fieldIndex(field);
    if (index < 0)
        return false;
    const int type = rs.Fields()[static_cast<size_t>(index)].Type;
    return type == dao::dbText || type == dao::dbMemo;
}

bool holds(const vb::Variant& comparison)
{
    // A Null comparison, as from a Null field, counts as not holding.
    return !comparison.isNull() && comparison.toBool();
}

bool matchCondition(const dao::Recordset& rs, const QString& condition)
{
    QChar op;
    int at = -1;
    // The operators are searched in the order '=', '>', '<'; the first one present splits the
    // condition, wherever it stands. Example: "Sens*Signe=-1" splits at '=' into field
    // "Sens*Signe" and text "-1".
    for (QChar candidate : { QLatin1Char('='), QLatin1Char('>'), QLatin1Char('<') }) {
        at = condition.indexOf(candidate);
        if (at >= 0) {
            op = candidate;
            break;
        }
    }
    // A condition with no operator raises error 13 with the condition's text.
    if (at < 0)
        throw vb::RuntimeError(13, QStringLiteral("Condition incorrecte : ") + condition);
    const QString field = condition.left(at);
    const QString text = condition.mid(at + 1);
    vb::Variant left;
    vb::Variant right;
    const int star = field.indexOf(QLatin1Char('*'));
    // A '*' in the field multiplies the numeric values of the two fields, so a Null counts as 0.
    // The right side is then always numeric.
    if (star >= 0) {
        left = vb::Variant(core::NumericValue(rs.value(field.left(star))) * core::NumericValue(rs.value(field.mid(star + 1))));
        right = vb::Variant(core::NumericValue(vb::Variant(text)));
    } else {
        left = rs.value(field);
        // For a text field the right side stays text, so "Type=A" compares with "A". Otherwise the
        // text is converted to a number.
        right = isTextField(rs, field) ? vb::Variant(text) : vb::Variant(core::NumericValue(vb::Variant(text)));
    }
    if (op == QLatin1Char('='))
        return holds(vb::opEq(left, right));
    if (op == QLatin1Char('>'))
        return holds(vb::opGt(left, right));
    return holds(vb::opLt(left, right));
}

} // namespace

bool LinkedDocumentSql(const QString& letter, const QString& kind, const QString& type, DescPiece& map, bool showError)
{
    std::optional<DescPiece> filled;
    bool silentWhenMissing = false;
    // The letter is matched without regard to case, but the message below uses it as given.
    const QString l = letter.toUpper();
    if (l == QLatin1String("C")) {
        filled = accountingMap(kind, type);
    } else if (l == QLatin1String("T")) {
        filled = contractsMap(kind, type);
        // Letters T, P, E, O and A return false silently for an unmapped kind and type. C, G, S,
        // the LMUYNR letters and unknown letters set MessageLien, and show it when showError is
        // set.
        silentWhenMissing = true;
    } else if (l == QLatin1String("P") || l == QLatin1String("E")) {
        filled = buildingTradeDocumentMap(kind, type);
        silentWhenMissing = true;
    } else if (l == QLatin1String("G") || l == QLatin1String("S")) {
        filled = tableOnlyMap(gestionTables, kind, type);
    } else if (l == QLatin1String("O")) {
        filled = tableOnlyMap(counterTables, kind, type);
        silentWhenMissing = true;
    } else if (l == QLatin1String("A")) {
        filled = tableOnlyMap(garageTables, kind, type);
        silentWhenMissing = true;
    } else if (l.size() == 1 && QStringLiteral("LMUYNR").contains(l)) {
        filled = tableOnlyMap(tradeTables, kind, type);
    }
    if (!filled) {
        if (silentWhenMissing)
            return false;
        linkedAppState().MessageLien = IncompatibleVersionText(letter, kind);
        if (showError)
            core::errorServices().ShowMessage(linkedAppState().MessageLien, QStringLiteral("Lien Facture"));
        return false;
    }
    // The whole map is replaced, and the values are reset so that nothing read from a previous
    // document remains.
    map = *filled;
    map.Valeurs = ValeursPiece();
    return true;
}

void ReadLinkedFields(const dao::Recordset& rs, DescPiece& map)
{
    ValeursPiece& v = map.Valeurs;
    auto text = [&rs](const QString& field) {
        if (field.isEmpty())
            return QString();
        const vb::Variant value = rs.value(field);
        return value.isNull() ? QString() : value.toString();
    };
    if (!map.ChampNumero.isEmpty()) {
        const vb::Variant n = rs.value(map.ChampNumero);
        // A Null number gives 0.
        v.ValNumeroPiece = n.isNull() ? 0 : n.toLong();
    }
    if (!map.ChampCodePiece.isEmpty())
        v.ValCodePiece = text(map.ChampCodePiece);
    if (!map.ChampReference.isEmpty())
        v.ValReference = text(map.ChampReference);
    if (!map.ChampDate.isEmpty())
        v.ValDatePiece = rs.value(map.ChampDate);
    if (!map.ChampTiers.isEmpty())
        v.ValTiersPiece = text(map.ChampTiers);
    if (!map.ChampComptePiece.isEmpty())
        v.ValComptePiece = text(map.ChampComptePiece);
    if (!map.ChampLibelle.isEmpty())
        v.ValLibelle = text(map.ChampLibelle);

    // The currency is cleared first. When the accounting database is closed or the query finds
    // nothing, the company currency applies.
    v.ValDevisePiece.clear();
    const int star = map.SpecDevise.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        std::shared_ptr<dao::Database> accounting = linkedAppState().DbAppC;
        if (accounting) {
            // The document's own value goes in as a literal, never as SQL text.
            const QString sql = map.SpecDevise.left(star) + JetQuote::value(rs.value(map.SpecDevise.mid(star + 1)));
            std::unique_ptr<dao::Recordset> currency = accounting->OpenRecordset(sql, dao::dbOpenSnapshot);
            // Only the first column of the first row is used; an empty or Null result leaves the
            // currency empty.
            if (!currency->isEOF() && !currency->value(0).isNull())
                v.ValDevisePiece = currency->value(0).toString();
        }
    } else if (!map.SpecDevise.isEmpty()) {
        v.ValDevisePiece = core::NumericValue(rs.value(map.SpecDevise)) == 0 ? QStringLiteral("F") : QStringLiteral("E");
    }
    if (v.ValDevisePiece.isEmpty())
        v.ValDevisePiece = companySettings().DeviseSociete;

    auto amount = [&rs](const QString& field) {
        if (field.isEmpty())
            return vb::Currency();
        const vb::Variant value = rs.value(field);
        vb::Currency c = value.isNull() ? vb::Currency() : value.toCurrency();
        // Amounts are taken as absolute values; the sign of a credit is carried by ValAvoir
        // instead.
        return c.isNegative() ? -c : c;
    };
    vb::Currency a = amount(map.ChampMontantDevise);
    const vb::Currency b = amount(map.ChampMontant);
    // The company-currency amount is converted only when the document-currency amount is zero.
    // Example: Montant -100, DevMontant 0, both currencies E: the amount becomes 100 unchanged. A
    // failed conversion raises error 5.
    if (a.isZero() && !b.isZero()) {
        const std::optional<vb::Currency> converted
            = linkServices().ConvertAmount(b, v.ValDatePiece, companySettings().DeviseSociete, v.ValDevisePiece, {});
        if (!converted)
            throw vb::RuntimeError(5, QStringLiteral("Conversion impossible de ") + companySettings().DeviseSociete
                    + QStringLiteral(" en ") + v.ValDevisePiece);
        a = *converted;
    }
    v.ValMontantPiece = a;
    v.ValAvoir = MatchRecordConditions(rs, map.ConditionAvoir);
}

bool MatchRecordConditions(const dao::Recordset& rs, const QString& condition)
{
    // An empty condition never matches, so a map without a credit rule gives false.
    if (condition.isEmpty())
        return false;
    // Groups are tried in order and any one that holds returns true; within a group the first
    // failing part stops it. Example: "Type=A;NetAPayer>0|Type=F;NetAPayer<0" with Type F and
    // NetAPayer -50 fails the first group at Type and passes the second.
    for (const QString& group : condition.split(QLatin1Char('|'))) {
        bool all = true;
        for (const QString& part : group.split(QLatin1Char(';'))) {
            if (!matchCondition(rs, part)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

std::optional<bool> SettledAmountsQuery(const QString& letter, const std::optional<QString>& provFic,
    const std::optional<QString>& type, const std::optional<QString>& numGest, const std::optional<qint32>& numEcr,
    const std::optional<qint32>& numEch, QString* error)
{
    // The third-party type defaults to "C". The kind defaults to "E" only in the entry-number
    // branch below.
    const QString typeTiers = type.value_or(QStringLiteral("C"));
    QString kind = provFic.value_or(QString());
    QString sql = QStringLiteral("Select * from Echeance where Echeance.MontantRglDev <> 0 AND TypeTiers = ")
        + JetQuote::text(typeTiers);
    if (!letter.isEmpty())
        sql += QStringLiteral(" and Provapp = ") + JetQuote::text(letter);
    // With numGest the query filters on the management number. Otherwise it filters on the entry
    // number (0 when none is given) and, optionally, the due-date number.
    if (numGest) {
        sql += QStringLiteral(" AND ProvFic = ") + JetQuote::text(kind) + QStringLiteral(" AND Numgest = ")
            + JetQuote::text(*numGest) + QStringLiteral(" ORDER BY TypeTiers,ProvFic,NumGest ");
    } else {
        if (kind.isEmpty())
            kind = QStringLiteral("E");
        sql += QStringLiteral(" AND ProvFic = ") + JetQuote::text(kind) + QStringLiteral(" AND NumEcr = ")
            + JetQuote::integer(numEcr.value_or(0));
        if (numEch)
            sql += QStringLiteral(" AND NumEch = ") + JetQuote::integer(*numEch);
        sql += QStringLiteral(" ORDER BY TypeTiers,ProvFic,NumEcr ");
    }
    try {
        std::shared_ptr<dao::Database> db = core::dataAccessSettings().companyDatabase;
        if (!db)
            throw vb::RuntimeError(3420, QStringLiteral("Aucun dossier ouvert."));
        std::unique_ptr<dao::Recordset> rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        // True when no row with a settled amount matches, false when at least one does.
        return rs->isEOF();
    } catch (const vb::RuntimeError& e) {
        // Any runtime error, including no open company (3420), gives nullopt and the error's
        // description when error is given.
        if (error)
            *error = e.description();
        return std::nullopt;
    }
}

} // namespace fo::link
