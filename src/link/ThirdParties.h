// Customers and suppliers of the linked applications: field maps per source letter, finding a
// third party, reading its values and posting to its balance.
#pragma once

#include "platform/dao/Recordset.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>

namespace fo::link {

struct ValeursTiers {
    QString ValCompte, ValNom;
    bool ValExclusion = false;
    QString ValAdresse, ValSuite, ValCodePostal, ValVille, ValPays, ValTelephone, ValFax;
    QString ValBanque, ValGuichet, ValCompteBqe, ValCleRib, ValDomiciliation;
    QString ValCivilite, ValPortable, ValEMail, ValInterlocuteur, ValFamille;
};

// Where an application keeps its third parties; an empty field name means nothing is read.
struct DescTiers {
    QString ChampCivilite, ChampPortable, ChampEMail, ChampInterlocuteur, ChampFamille;
    QString TableTiers, IndexTiers, ChampCode, ChampCompte, ChampNom, ChampSolde, ChampExclusion;
    QString TableAdresse, IndexAdresse;
    QString ChampAdresse, ChampSuite, ChampCodePostal, ChampVille, ChampTelephone, ChampFax, ChampPays;
    int BanqueSurAdresse = 0; // -1: bank details in the address table
    QString ChampBanque, ChampGuichet, ChampCompteBqe, ChampCleRib, ChampDomiciliation;
    QString ChampDevise;
    QString SqlListe;
    ValeursTiers Valeurs;
};

// Fills the map for the letter and the type ("C" or "F") and empties its values. A combination
// outside the maps sets MessageLien (shown under "Lien Facture" with showError) and leaves the
// map as it was; for T with a type other than "C", and for G, S, L, M, U, Y, N with one other
// than "C" and "F", it changes nothing, silently.
void ReadThirdPartyRecord(const QString& letter, const QString& type, DescTiers& map, bool showError = false);
QString IncompatibleVersionText(const QString& letter, const QString& kindOrType);

// Seeks the third party by its account (letter C) or code, leaving rcsTiers (and, unless
// mainOnly, rcsAdresse) on it. The recordsets are the caller's, reused from call to call.
bool FindThirdParty(const QString& letter, const QString& type, const QString& code, const QString& account,
    DescTiers& map, std::unique_ptr<dao::Recordset>& rcsTiers, std::unique_ptr<dao::Recordset>& rcsAdresse,
    bool mainOnly = false);

// The same seek on the recordsets that FindThirdParty left open for the same letter and map: a
// report reading one third party per line seeks instead of opening the tables each time.
bool SeekThirdPartyAgain(const QString& letter, const QString& code, const QString& account, const DescTiers& map,
    dao::Recordset& rcsTiers, dao::Recordset* rcsAdresse);

void CopyThirdPartyValues(dao::Recordset* rcsTiers, dao::Recordset* rcsAdresse, DescTiers& map);

// The currency the third party on which rs stands keeps its accounts in, from the map's currency
// field: a yes/no field is the Euro flag ("E" or "F"), a text field the currency's code; the
// company's currency without either.
QString ThirdPartyCurrency(const dao::Recordset& rs, const DescTiers& map);

// Adds the amount, converted into the third party's currency at the date, to its balance field
// in the linked application; amount holds the converted value afterwards. The map must be filled
// for (letter, type). Nothing is posted for letter C or a map without balance field (true).
//
// The write is one level of the workspace transaction: inside a caller's transaction it becomes
// durable with the caller's commit and is undone by the caller's rollback; alone it is its own.
// A caller's transaction is a station transaction (BeginTransaction), which keeps two stations
// from reading the same balance and then each waiting on the other to write it.
bool AddToLinkedBalance(const QString& type, const QString& letter, const QString& code, const QString& account,
    DescTiers& map, vb::Currency& amount, const vb::Variant& date, const QString& currency);

// The civility to print before a third party's name: none when the name already starts with it
// ("M. et Mme Martin"), so that it is not written twice.
QString CivilityBeforeName(const QString& civility, const QString& name);

} // namespace fo::link
