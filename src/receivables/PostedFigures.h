// What a due date or a payment counted on its third party's balance, in the company's currency,
// kept with its row by the write that posted it: a rate corrected since never changes what its
// deletion or its next write gives back.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::receivables {

// The column, on Echeance and Reglement; empty while the row's last write posted nothing.
QLatin1String PostedFigureColumn();

// The column of Echeance telling the day whose rate its figure was taken at (its due day); a file
// without it holds figures taken at the document's date.
QLatin1String PostedFigureDateColumn();

// The figure the row current in rs holds; nothing when it holds none or the file has no column.
std::optional<vb::Currency> StoredPostedFigure(const dao::Recordset& rs);

// An amount of a currency at a date, in the company's currency, rounded as the balance takes it.
vb::Currency CompanyFigure(vb::Currency amount, const vb::Variant& date, const QString& devise);

// Stores (or empties) the figure of one row of Echeance or Reglement; nothing on a file without
// the column.
void KeepPostedFigure(const QString& table, const QString& keyField, qint32 number, std::optional<vb::Currency> figure);

// The column of Lien holding what a cash-desk difference raised the link's due date by.
QLatin1String CashDeskRaiseColumn();

// A file made before the columns: they are added, and each row of Echeance and Reglement gets what
// its write would have posted, at the rate of its date. A file whose due dates were posted at their
// document's date is then brought to their due day's: each foreign due date posts what that moves
// its figure by; a third party whose balance the linked application refuses is named in refused
// with what it lacks, the others moved all the same. A file whose reorganisation added the columns
// empty is upgraded as one without them. True when the file was upgraded.
bool UpgradePostedFigures(dao::Database& company, QStringList* refused = nullptr);

// The indexes that let each opening tell, without reading the due dates, whether one was left
// without its figure or its date.
void DeclarePostedFigureIndexes();

// The upgrade as the opening runs it: the message to show, empty when it went through whole
// (what the linked application refused, or why the upgrade failed and is left to the next opening).
QString UpgradePostedFiguresAtOpening(dao::Database& company);

} // namespace fo::receivables
