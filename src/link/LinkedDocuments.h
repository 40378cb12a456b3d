// Documents of the linked applications: field maps per letter, kind and type of third party,
// reading one document, the small condition language of the maps and the settled-amount check.
#pragma once

#include "platform/dao/Recordset.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <optional>

namespace fo::link {

struct ValeursPiece {
    qint32 ValNumeroPiece = 0;
    QString ValCodePiece, ValReference;
    vb::Variant ValDatePiece;
    QString ValTiersPiece, ValComptePiece, ValLibelle;
    bool ValAvoir = false;
    QString ValDevisePiece;
    vb::Currency ValMontantPiece;
};

// Where an application keeps one kind of document; an empty field name means nothing is read.
struct DescPiece {
    QString TablePiece, IndexPiece, ChampCle, ChampNumero, ChampCodePiece, ChampReference, ChampDate;
    QString ChampTiers, ChampComptePiece, ChampNomTiers, ChampLibelle;
    QString ConditionAvoir;
    QString SpecDevise;
    QString ChampMontantDevise, ChampMontant;
    QString ChampEcheanceCree;
    QString ChampMarque;
    vb::Variant ValeurMarque;
    QString SqlSelect, SqlWhere;
    ValeursPiece Valeurs;
};

// Fills the map for the letter, the document kind and the type of third party and empties its
// values. A combination outside the maps sets MessageLien for C, G, S, L, M, U, Y, N, R and
// unknown letters (shown once under "Lien Facture" with showError); for T, O, P, E and A it
// leaves the map as it was, silently. True when the map was filled.
bool LinkedDocumentSql(const QString& letter, const QString& kind, const QString& type, DescPiece& map,
    bool showError = false);

// Reads the document on which rs (on TablePiece of the linked database) stands. Errors (a
// mapped field missing from the table) are the caller's.
void ReadLinkedFields(const dao::Recordset& rs, DescPiece& map);

// "field=value;field>value|..." on the current row: any group, all of its conditions. An empty
// text is never true. A condition on a missing field raises to the caller.
bool MatchRecordConditions(const dao::Recordset& rs, const QString& condition);

// True when no due date of the document carries a settled amount. A failed query is an error
// (nullopt), not "nothing settled".
std::optional<bool> SettledAmountsQuery(const QString& letter, const std::optional<QString>& provFic = {},
    const std::optional<QString>& type = {}, const std::optional<QString>& numGest = {},
    const std::optional<qint32>& numEcr = {}, const std::optional<qint32>& numEch = {},
    QString* error = nullptr);

} // namespace fo::link
