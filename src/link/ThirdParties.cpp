// Third parties of the linked applications, read through one field map per application.
#include "link/ThirdParties.h"

#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/LockRetry.h"

#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/data/DatabaseTransactions.h"
#include "core/errors/ErrorServices.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

namespace fo::link {

namespace {

using Member = QString DescTiers::*;

// Customers: columns C, G/S, T, R, E, P/O, A, L/M/U/Y/N; "" is no field.
struct CustomerRow {
    // The DescTiers field this row fills. The index into values comes from customerColumn.
    Member member;
    const char* values[8];
};

// fillCustomers writes every row's value for the chosen column, so an empty string clears that
// field for the application. Column 0, the accounting, seeks in Plancp and reads addresses from
// PlanTiers.
const CustomerRow customerRows[] = {
    { &DescTiers::TableTiers, { "Plancp", "Client", "Client", "Client", "Client", "ClientDef", "Client", "Client" } },
    { &DescTiers::IndexTiers, { "Compte", "Code", "Code", "Code", "Code", "Code", "Code", "Code" } },
    { &DescTiers::ChampCode, { "CodeGest", "Code", "Code", "Code", "Code", "Code", "Code", "Code" } },
    { &DescTiers::ChampCompte, { "Compte", "Compte", "Compte", "Compte", "Compte", "Compte", "Compte", "Compte" } },
    { &DescTiers::ChampNom, { "Nom", "FacNom", "Nom", "FacNom", "Nom", "Nom", "Nom", "Nom" } },
    { &DescTiers::ChampSolde, { "", "Solde", "Solde", "Solde", "Solde", "MontantEnCours", "Solde", "Solde" } },
    { &DescTiers::ChampExclusion, { "", "ExclureRelance", "", "ExclureRelance", "", "", "", "ExclureRelance" } },
    { &DescTiers::TableAdresse, { "PlanTiers", "Client", "Client", "Client", "Client", "ClientDef", "Client", "Client" } },
    { &DescTiers::IndexAdresse, { "Compte", "Code", "Code", "Code", "Code", "Code", "Code", "Code" } },
    { &DescTiers::ChampCivilite,
        { "Civilite", "FacCivilite", "Civilite", "FacCivilité", "Civilite", "Civilite", "Civilite", "Civilite" } },
    { &DescTiers::ChampPortable, { "", "FacPortable", "", "FacPortable", "", "", "", "FacPortable" } },
    { &DescTiers::ChampEMail, { "Internet", "FacEMail", "", "FacEmail", "", "", "", "FacEmail" } },
    { &DescTiers::ChampInterlocuteur,
        { "Interlocuteur", "FacInterloc", "FacCorres", "FacInterloc", "Interloc", "Interloc", "FacCorres", "FacCorres" } },
    { &DescTiers::ChampFamille, { "CodeFam", "FamilleClient", "", "FamilleClient", "", "Famille", "Famille", "Famille" } },
    { &DescTiers::ChampAdresse, { "Adresse", "FacAdr", "FacAdr", "FacAdr", "Adr", "Adr", "FacAdr", "FacAdr" } },
    { &DescTiers::ChampSuite,
        { "Suite", "FacSuiteAdr", "FacAdr1", "FacSuiteAdr", "SuiteAdr", "SuiteAdr", "FacAdr1", "FacAdr1" } },
    { &DescTiers::ChampCodePostal, { "Codep", "FacCp", "FacCp", "FacCp", "Cp", "Cp", "FacCp", "FacCp" } },
    { &DescTiers::ChampVille, { "Ville", "FacVille", "FacVille", "FacVille", "Ville", "Ville", "FacVille", "FacVille" } },
    { &DescTiers::ChampPays, { "Pays", "FacPays", "", "FacPays", "Pays", "Pays", "", "FacPays" } },
    { &DescTiers::ChampTelephone, { "Tel", "FacTel", "FacTel", "FacTel", "Tel", "Tel", "FacTel", "FacTel" } },
    { &DescTiers::ChampFax, { "Fax", "FacFax", "FacFax", "FacFax", "Fax", "Fax", "FacFax", "FacFax" } },
    { &DescTiers::ChampBanque,
        { "Banque", "Etablissement", "Etablissement", "Etablissement", "CodeBanque", "CodeBanque", "Etablissement",
            "Etablissement" } },
    { &DescTiers::ChampGuichet, { "Guichet", "Guichet", "Guichet", "Guichet", "Guichet", "Guichet", "Guichet", "Guichet" } },
    { &DescTiers::ChampCompteBqe,
        { "CompteBqe", "compteBanque", "CompteBanque", "compteBanque", "CompteBanque", "CompteBanque", "compteBanque",
            "compteBanque" } },
    { &DescTiers::ChampCleRib, { "Rib", "cleRib", "CleRib", "cleRib", "CleRib", "CleRib", "cleRib", "cleRib" } },
    { &DescTiers::ChampDomiciliation,
        { "Domi", "Domiciliation", "Dom", "Domiciliation", "Domiciliation", "Domiciliation", "Dom", "Domiciliation" } },
    { &DescTiers::ChampDevise, { "", "Devise", "Monnaie", "Devise", "CalculEuro", "CalculEuro", "Monnaie", "Monnaie" } },
    { &DescTiers::SqlListe,
        { "Select Plancp.Compte,PlanCp.Nom from PlanCp", "Select Client.Code,Client.FacNom from Client",
            "Select Client.Code,Client.Nom from Client", "Select Client.Code,Client.FacNom from Client",
            "Select Client.Code,Client.Nom from Client", "Select ClientDef.Code,ClientDef.Nom from ClientDef",
            "Select Client.Code, Client.Nom from Client", "Select Client.Code,Client.Nom from Client" } },
};

// Suppliers: columns G/S, R, P, E/O, A, L/M/U/Y/N.
struct SupplierRow {
    // The DescTiers field this row fills. The index into values comes from supplierColumn.
    Member member;
    const char* values[6];
};

// Only the fields that differ between applications are listed. fillSuppliers sets the address
// table, the indexes, the code, the account and the name before it applies these rows.
const SupplierRow supplierRows[] = {
    { &DescTiers::TableTiers, { "fournisseur", "fournisseur", "Fournisseur", "Fournisseur", "Fournisseur", "fournisseur" } },
    { &DescTiers::ChampSolde, { "MontantEnCours", "MontantEnCours", "MontantEnCours", "Solde", "Solde", "Solde" } },
    { &DescTiers::ChampCivilite, { "Civilite", "Civilite", "Civilite", "Civilite", "", "Civilite" } },
    { &DescTiers::ChampPortable, { "Portable", "Portable", "", "", "", "Portable" } },
    { &DescTiers::ChampEMail, { "EMail", "Email", "", "", "", "EMail" } },
    { &DescTiers::ChampInterlocuteur,
        { "Correspondant", "Correspondant", "Interloc", "Interloc", "Correspondant", "Correspondant" } },
    { &DescTiers::ChampFamille, { "FamilleFou", "FamilleFou", "", "", "", "FamilleFou" } },
    { &DescTiers::ChampAdresse, { "Adresse", "Adresse", "Adr", "Adr", "Adresse", "Adresse" } },
    { &DescTiers::ChampSuite, { "SuiteAdresse", "SuiteAdresse", "SuiteAdr", "SuiteAdr", "Adresse1", "Adresse1" } },
    { &DescTiers::ChampCodePostal, { "Cp", "Cp", "CP", "CP", "CodePostal", "Codepostal" } },
    { &DescTiers::ChampVille, { "Ville", "Ville", "Ville", "Ville", "Ville", "Ville" } },
    { &DescTiers::ChampPays, { "Pays", "Pays", "", "", "", "Pays" } },
    { &DescTiers::ChampTelephone, { "Telephone", "Telephone", "Tel", "Tel", "Telephone", "Telephone" } },
    { &DescTiers::ChampFax, { "Fax", "Fax", "Fax", "Fax", "Fax", "Fax" } },
    { &DescTiers::ChampBanque, { "Etablissement", "Etablissement", "", "", "", "Etablissement" } },
    { &DescTiers::ChampGuichet, { "Guichet", "Guichet", "", "", "", "Guichet" } },
    { &DescTiers::ChampCompteBqe, { "CompteBanque", "CompteBanque", "", "", "", "CompteBanque" } },
    { &DescTiers::ChampCleRib, { "CleRib", "CleRib", "", "", "", "CleRib" } },
    { &DescTiers::ChampDomiciliation, { "Domiciliation", "Domiciliation", "", "", "", "Domiciliation" } },
    { &DescTiers::ChampDevise, { "Devise", "Devise", "", "", "Monnaie", "Monnaie" } },
    { &DescTiers::SqlListe,
        { "Select Fournisseur.Code,Fournisseur.Nom from Fournisseur", "Select Fournisseur.Code,Fournisseur.Nom from Fournisseur",
            "Select Fournisseur.Code,Fournisseur.Nom from Fournisseur", "Select Fournisseur.Code,Fournisseur.Nom from Fournisseur",
            "Select Fournisseur.Code, Fournisseur.Nom from Fournisseur",
            "Select Fournisseur.Code,Fournisseur.Nom from Fournisseur" } },
};

// Gives the column of customerRows for a letter, and -1 for any other. A null QChar converts to 0
// and lands in the default. ReadThirdPartyRecord handles column 0 ('C') separately.
int customerColumn(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'C': return 0;
    case 'G': case 'S': return 1;
    case 'T': return 2;
    case 'R': return 3;
    case 'E': return 4;
    case 'P': case 'O': return 5;
    case 'A': return 6;
    case 'L': case 'M': case 'U': case 'Y': case 'N': return 7;
    default: return -1;
    }
}

// Gives the column of supplierRows for a letter. 'C' and 'T' get -1 here, so a supplier map is
// never built from this table for them.
int supplierColumn(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'G': case 'S': return 0;
    case 'R': return 1;
    case 'P': return 2;
    case 'E': case 'O': return 3;
    case 'A': return 4;
    case 'L': case 'M': case 'U': case 'Y': case 'N': return 5;
    default: return -1;
    }
}

// The map is reset first, so neither field names nor values from an earlier letter survive. Only
// the accounting column sets BanqueSurAdresse to -1, which makes CopyThirdPartyValues read bank
// details from the address recordset.
void fillCustomers(DescTiers& map, int column)
{
    map = DescTiers();
    for (const CustomerRow& row : customerRows)
        map.*(row.member) = QString::fromUtf8(row.values[column]);
    map.BanqueSurAdresse = column == 0 ? -1 : 0;
}

// After the reset, the fields shared by all suppliers are set. The rows then fill the rest,
// TableTiers included. BanqueSurAdresse keeps the reset's value, so bank details are read from the
// main recordset.
void fillSuppliers(DescTiers& map, int column)
{
    map = DescTiers();
    map.TableAdresse = QStringLiteral("Fournisseur");
    map.IndexAdresse = QStringLiteral("Code");
    map.IndexTiers = QStringLiteral("Code");
    map.ChampCode = QStringLiteral("Code");
    map.ChampCompte = QStringLiteral("Compte");
    map.ChampNom = QStringLiteral("Nom");
    for (const SupplierRow& row : supplierRows)
        map.*(row.member) = QString::fromUtf8(row.values[column]);
}

// True only for a non-null recordset standing on a row. A failed seek, or a position before the
// first or after the last row, gives false.
bool onRecord(const dao::Recordset* rs)
{
    return rs && !rs->NoMatch() && !rs->BOF() && !rs->isEOF();
}

// Read only when the field is named and its value is not Null.
void readText(const dao::Recordset& rs, const QString& field, QString& target)
{
    // An empty field name means the application has no such field, so nothing is read and the
    // target keeps its value.
    if (field.isEmpty())
        return;
    const vb::Variant value = rs.value(field);
    // A Null value also leaves the target as it was, which is usually the empty string left by the
    // reset of the values.
    if (!value.isNull())
        target = value.toString();
}

// Compares the recordset's table name with the map's, case ignored. A null recordset never
// matches.
bool sameTable(const dao::Recordset* rs, const QString& table)
{
    return rs && rs->Name().compare(table, Qt::CaseInsensitive) == 0;
}

} // namespace

QString IncompatibleVersionText(const QString& letter, const QString& kindOrType)
{
    // For letter "P" and type "X" the text ends in "(PX)". The letter and the type are joined with
    // nothing between them.
    return QStringLiteral("!#Version non compatible avec ce type d'application (") + letter + kindOrType
        + QStringLiteral(")");
}

void ReadThirdPartyRecord(const QString& letter, const QString& type, DescTiers& map, bool showError)
{
    // Anything other than exactly one character after trimming becomes a null QChar, which no
    // branch below accepts.
    const QString upper = letter.trimmed().toUpper();
    const QChar source = upper.size() == 1 ? upper.at(0) : QChar();
    const bool customer = type == QLatin1String("C");
    const bool supplier = type == QLatin1String("F");
    const int column = customerColumn(source);

    // The accounting builds its customer map for both customers and suppliers: its table is the
    // chart of accounts, Plancp.
    if (source == QLatin1Char('C') && (customer || supplier)) {
        fillCustomers(map, 0);
        return;
    }
    // Requiring column > 0 leaves out 'C', handled above, and unknown letters (-1).
    if (column > 0 && customer) {
        fillCustomers(map, column);
        return;
    }
    // For example, "P" with "F" gets supplier column 2. "T" with "F" gets -1 and falls through to
    // the silent return.
    if (supplier && supplierColumn(source) >= 0) {
        fillSuppliers(map, supplierColumn(source));
        return;
    }
    // Letters whose other types are simply not theirs.
    if (!source.isNull() && (source == QLatin1Char('T') || QStringLiteral("GSLMUYN").contains(source)))
        return;
    // Any other pair lands here, for instance "P" with "X", "C" with "X" or the unknown letter
    // "Z". The map is left as it was. Under an automation server the message is only stored, never
    // shown.
    linkedAppState().MessageLien = IncompatibleVersionText(letter, type);
    if (showError && !core::appState().automationServer)
        core::errorServices().ShowMessage(linkedAppState().MessageLien, QStringLiteral("Lien Facture"));
}

bool FindThirdParty(const QString& letter, const QString& type, const QString& code, const QString& account,
    DescTiers& map, std::unique_ptr<dao::Recordset>& rcsTiers, std::unique_ptr<dao::Recordset>& rcsAdresse,
    bool mainOnly)
{
    // Refills the map's field names and clears its values for the pair. Because showError is not
    // passed, an unmapped pair stays silent and keeps the map's previous tables.
    ReadThirdPartyRecord(letter, type, map);
    // The accounting finds its third parties by account number. Every other letter finds them by
    // code.
    const QString key = letter.toUpper() == QLatin1String("C") ? account : code;
    // A kept main recordset on another table is closed. The address recordset is closed with it
    // only when addresses are wanted and it too stands on another table.
    if (rcsTiers && !sameTable(rcsTiers.get(), map.TableTiers)) {
        core::CloseRecordset(rcsTiers);
        if (!mainOnly && rcsAdresse && !sameTable(rcsAdresse.get(), map.TableAdresse))
            core::CloseRecordset(rcsAdresse);
    }
    // With no key or no table there is no seek and the result is false. Recordsets that matched
    // the map's tables stay open.
    if (key.isEmpty() || map.TableTiers.isEmpty())
        return false;
    try {
        // Opened afresh on the letter's own database: "Client" is a table of several
        // applications, and a recordset kept from another letter would seek in the wrong one.
        core::CloseRecordset(rcsTiers);
        rcsTiers = OpenSourceAppRecordset(letter, map.TableTiers);
        if (!mainOnly) {
            core::CloseRecordset(rcsAdresse);
            rcsAdresse = OpenSourceAppRecordset(letter, map.TableAdresse);
        }
        // A main table that cannot be opened gives false. A null address recordset only skips the
        // address seek.
        if (!rcsTiers)
            return false;
        // The key is a value of the seek, never text of a statement.
        RetryWhileLocked([&] {
            // The index is set inside the retried lambda, so a lock met while setting it is
            // retried as well.
            rcsTiers->setIndex(map.IndexTiers);
            rcsTiers->Seek(QStringLiteral("="), key);
        });
        // A missing third party gives false, but the opened recordsets stay in the caller's
        // pointers.
        if (rcsTiers->NoMatch())
            return false;
        // The result of the address seek is not checked here. CopyThirdPartyValues tests it
        // through onRecord.
        if (!mainOnly && rcsAdresse) {
            RetryWhileLocked([&] {
                rcsAdresse->setIndex(map.IndexAdresse);
                rcsAdresse->Seek(QStringLiteral("="), key);
            });
        }
    } catch (const vb::RuntimeError&) {
        // Any runtime error gives false, a lock that outlasts RetryWhileLocked's timeout included.
        // Recordsets opened before the error stay with the caller.
        return false;
    }
    return true;
}

// Seeks again in recordsets that FindThirdParty already opened, without reopening them. The map
// must already describe the same letter and type. The key follows the same rule: the account for
// "C", otherwise the code.
bool SeekThirdPartyAgain(const QString& letter, const QString& code, const QString& account, const DescTiers& map,
    dao::Recordset& rcsTiers, dao::Recordset* rcsAdresse)
{
    const QString key = letter.toUpper() == QLatin1String("C") ? account : code;
    if (key.isEmpty() || map.TableTiers.isEmpty())
        return false;
    try {
        // Setting the index again would drop the statements the recordset keeps for its seeks.
        const auto seek = [&](dao::Recordset& rs, const QString& index) {
            RetryWhileLocked([&] {
                // The comparison ignores case, so only a real change of index resets it.
                if (rs.Index().compare(index, Qt::CaseInsensitive) != 0)
                    rs.setIndex(index);
                rs.Seek(QStringLiteral("="), key);
            });
        };
        seek(rcsTiers, map.IndexTiers);
        if (rcsTiers.NoMatch())
            return false;
        // A null address recordset means only the main record is sought.
        if (rcsAdresse)
            seek(*rcsAdresse, map.IndexAdresse);
    } catch (const vb::RuntimeError&) {
        // As in FindThirdParty, any runtime error, a lasting lock included, becomes false.
        return false;
    }
    return true;
}

// The values are emptied first, so a null main recordset leaves them all empty. The name and the
// account are read directly, without readText, so every filled map names those two fields.
void CopyThirdPartyValues(dao::Recordset* rcsTiers, dao::Recordset* rcsAdresse, DescTiers& map)
{
    ValeursTiers& values = map.Valeurs;
    values = ValeursTiers();
    if (!rcsTiers)
        return;
    // With BanqueSurAdresse at -1 (accounting), bank details come from the address recordset.
    // Otherwise they come from the main one. Either may be null or off a row, which onRecord
    // catches below.
    dao::Recordset* bank = map.BanqueSurAdresse == -1 ? rcsAdresse : rcsTiers;

    values.ValNom = rcsTiers->value(map.ChampNom).toString();
    values.ValCompte = rcsTiers->value(map.ChampCompte).toString();
    // On the chart of accounts these six fields are skipped. For the accounting they are read from
    // PlanTiers in the address block.
    const bool chart = rcsTiers->Name().compare(QLatin1String("Plancp"), Qt::CaseInsensitive) == 0;
    if (!chart) {
        readText(*rcsTiers, map.ChampCivilite, values.ValCivilite);
        readText(*rcsTiers, map.ChampPays, values.ValPays);
        readText(*rcsTiers, map.ChampPortable, values.ValPortable);
        readText(*rcsTiers, map.ChampEMail, values.ValEMail);
        readText(*rcsTiers, map.ChampInterlocuteur, values.ValInterlocuteur);
        readText(*rcsTiers, map.ChampFamille, values.ValFamille);
    }
    if (!map.ChampExclusion.isEmpty()) {
        const vb::Variant excluded = rcsTiers->value(map.ChampExclusion);
        // A Null exclusion counts as not excluded.
        values.ValExclusion = !excluded.isNull() && excluded.toBool();
    }
    // Skipped when no address recordset was passed or its seek found nothing. The address fields
    // then stay empty.
    if (onRecord(rcsAdresse)) {
        readText(*rcsAdresse, map.ChampAdresse, values.ValAdresse);
        readText(*rcsAdresse, map.ChampSuite, values.ValSuite);
        readText(*rcsAdresse, map.ChampCodePostal, values.ValCodePostal);
        readText(*rcsAdresse, map.ChampVille, values.ValVille);
        readText(*rcsAdresse, map.ChampTelephone, values.ValTelephone);
        readText(*rcsAdresse, map.ChampFax, values.ValFax);
        // On PlanTiers, the values read here replace those from the main recordset whenever the
        // field is named and not Null.
        if (rcsAdresse->Name().compare(QLatin1String("PlanTiers"), Qt::CaseInsensitive) == 0) {
            readText(*rcsAdresse, map.ChampCivilite, values.ValCivilite);
            readText(*rcsAdresse, map.ChampPays, values.ValPays);
            readText(*rcsAdresse, map.ChampEMail, values.ValEMail);
            readText(*rcsAdresse, map.ChampInterlocuteur, values.ValInterlocuteur);
            readText(*rcsAdresse, map.ChampPortable, values.ValPortable);
            readText(*rcsTiers, map.ChampFamille, values.ValFamille);
        }
    }
    // For the accounting this is the address recordset, so bank details are empty when no address
    // was sought.
    if (onRecord(bank)) {
        readText(*bank, map.ChampBanque, values.ValBanque);
        readText(*bank, map.ChampGuichet, values.ValGuichet);
        readText(*bank, map.ChampCompteBqe, values.ValCompteBqe);
        readText(*bank, map.ChampCleRib, values.ValCleRib);
        readText(*bank, map.ChampDomiciliation, values.ValDomiciliation);
    }
}

// Returns a currency code for the third party's current row. It is the company's currency when the
// map names no currency field or the table lacks it.
QString ThirdPartyCurrency(const dao::Recordset& rs, const DescTiers& map)
{
    const QString company = companySettings().DeviseSociete;
    const int index = map.ChampDevise.isEmpty() ? -1 : rs.fieldIndex(map.ChampDevise);
    if (index < 0)
        return company;
    // By the field's kind, not by the master: a company whose master is the accounting or the
    // contracts may post to the building trade's customers, and the other way round.
    const int type = rs.Fields()[static_cast<size_t>(index)].Type;
    const vb::Variant value = rs.value(index);
    // A text field holds the code itself. A blank or Null value gives the company's currency.
    if (type == dao::dbText || type == dao::dbMemo) {
        const QString code = core::NullToText(value).toString().trimmed();
        return code.isEmpty() ? company : code;
    }
    // Any other field kind is read as a flag: non-zero gives "E", and zero or Null gives "F". For
    // example, CalculEuro = 1 gives "E".
    return !value.isNull() && core::NumericValue(value) != 0 ? QStringLiteral("E") : QStringLiteral("F");
}

// Adds amount, converted into the third party's currency and rounded, to its balance field in a
// write of its own. Maps without a balance field, and the accounting, return true with nothing
// written. amount is overwritten with the converted value even when the write then fails.
bool AddToLinkedBalance(const QString& type, const QString& letter, const QString& code, const QString& account,
    DescTiers& map, vb::Currency& amount, const vb::Variant& date, const QString& currency)
{
    if (map.ChampSolde.isEmpty() || letter.toUpper() == QLatin1String("C"))
        return true;
    const CompanySettings& settings = companySettings();
    QString partyCurrency = settings.DeviseSociete;
    // none stays null: with mainOnly set, FindThirdParty never opens an address recordset.
    std::unique_ptr<dao::Recordset> party, none;
    // Keep the map's other values: the seek refills only its field names.
    const ValeursTiers kept = map.Valeurs;
    const bool found = FindThirdParty(letter, type, code, account, map, party, none, true);
    // The map's values are restored here whether or not the seek succeeded.
    map.Valeurs = kept;
    if (!found) {
        core::CloseRecordset(party);
        return false;
    }
    bool written = false;
    dao::Workspace& workspace = core::dataAccessSettings().Workspace();
    // The transaction depth before the write, kept so the rollback below undoes only the levels
    // this write opened.
    const int level = workspace.transactionLevel();
    try {
        partyCurrency = ThirdPartyCurrency(*party, map);
        const std::optional<vb::Currency> converted
            = linkServices().ConvertAmount(amount, date, currency, partyCurrency, letter);
        // A failed conversion returns false without touching the balance.
        if (!converted) {
            core::CloseRecordset(party);
            return false;
        }
        // Rounded once, here: the sum's own rounding would add a cent the caller never hears of.
        amount = core::RoundDecimals(*converted, settings.NbDecimales);
        const bool silent = core::appState().automationServer;
        // EditRecord and UpdateAndCommit report through their results. Under an automation server
        // they are asked to stay silent.
        if (core::EditRecord(*party, silent) == core::WriteOk) {
            const vb::Variant old = party->value(map.ChampSolde);
            // A Null balance starts from zero.
            const vb::Currency balance = old.isNull() ? vb::Currency() : old.toCurrency();
            // With a balance of 100.00 and an amount of 12.35, 112.35 is written, rounded to
            // NbDecimales.
            party->setValue(map.ChampSolde, core::RoundDecimals(balance + amount, settings.NbDecimales));
            written = core::UpdateAndCommit(*party, silent) == core::WriteOk;
        }
    } catch (const vb::RuntimeError& e) {
        written = false;
        // Its reason for the caller, which writes with its messages off (a full disk is said so).
        core::lastRefusedWrite() = { e.number(), e.description() };
        // Only the level of this write goes: the caller's transaction stays the caller's.
        try {
            // Errors raised while cancelling or rolling back are swallowed, so the recorded reason
            // stays the first error's.
            if (party->EditMode() != dao::dbEditNone)
                party->CancelUpdate();
            if (workspace.transactionLevel() > level)
                workspace.Rollback();
        } catch (const vb::RuntimeError&) {
        }
    }
    // Reached after both success and a caught error, so the recordset is closed on both paths.
    core::CloseRecordset(party);
    return written;
}

// Returns "" when the trimmed name already starts with the civility as a whole word, so it is not
// printed twice. Otherwise it returns the civility untrimmed. For example, "SARL" with "SARL
// Atelier" gives "", while "SARL" with "SARLAT" gives "SARL". An empty civility is returned as it
// is.
QString CivilityBeforeName(const QString& civility, const QString& name)
{
    const QString c = civility.trimmed();
    const QString n = name.trimmed();
    if (!c.isEmpty() && n.startsWith(c, Qt::CaseInsensitive) && (n.size() == c.size() || n.at(c.size()).isSpace()))
        return {};
    return civility;
}

} // namespace fo::link
