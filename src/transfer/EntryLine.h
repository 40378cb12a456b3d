// One prepared accounting line, as the work table "TMPECR" holds it.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QString>
#include <vector>

namespace fo::transfer {

struct EntryLine {
    QString journal;
    QString reference; // the last 8 characters at most
    QString compte;
    QString libelleCompte;
    QString libmanu;
    vb::Date date;
    vb::Currency debit, credit; // company currency
    vb::Currency debitDev, creditDev; // the line's currency
    double cours = 0;
    qint32 idRgl = 0; // payment number, or remittance number when flRemise
    qint32 piece = 0;
    QString devise;
    bool flRemise = false;
    QString codeTiers;
    QString nomTiers;
};

using EntryLines = std::vector<EntryLine>;

// The order of the work table's index JournalDatePiece; lines equal on the key keep their order.
void SortJournalDatePiece(EntryLines& lines);

// The amount as the transfer files write it: to the cent, half away from zero. The preparation
// balances its pieces on these, so that a payment of 10,005 cannot leave a piece off by a cent.
inline vb::Currency AmountAsWritten(vb::Currency amount)
{
    return amount.round(2);
}

// Pieces whose written (line-currency) debits and credits differ, in piece order.
std::vector<qint32> UnbalancedPieces(const EntryLines& lines);

} // namespace fo::transfer
