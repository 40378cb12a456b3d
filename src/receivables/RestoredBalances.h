// The third parties' balances of the linked applications after a restore: the company's due
// dates and payments post to them as they are written, so the data a restore brings back must
// take back what the replaced data had posted and post what it holds.
#pragma once

#include "receivables/ClsReg.h"

#include <QStringList>
#include <map>
#include <optional>

namespace fo::receivables {

struct PostedBalances {
    // By number: what each payment takes off its balance, what each due date adds to it.
    std::map<qint32, ClsReg::BalanceEffect> payments;
    std::map<qint32, ClsReg::BalanceEffect> dueDates;
};

// One line naming a third party's balance and what it lacks ("Client CLI1 : 20,00 E").
QString PartyLackText(const ClsReg::BalanceEffect& at, vb::Currency missing);

// What the open company's due dates and payments have posted; atDocumentDate: its due dates read
// at their document's date, as the releases before the due day's figures posted them.
PostedBalances ReadPostedBalances(bool atDocumentDate = false);

// Posts what goes from the replaced data to the restored data, item by item. The third parties
// whose balance could not be posted, one line each with the amount their balance still lacks;
// empty when every balance agrees with the restored data.
QStringList PostRestoredBalances(const PostedBalances& replaced, const PostedBalances& restored);

// What the replaced data posted, and what the restored data posts, noted in the restored company's
// database (its file, closed) before it takes the company's place: the restore's postings are owed
// from that moment, and the note goes with the postings' own commit, so that a station killed in
// between leaves them to the next opening, never posted twice; the writes made meanwhile post
// themselves, never counted by the note. Throws when the note could not be written.
void NotePendingBalances(const QString& databasePath, const PostedBalances& replaced);
// Drops any such note from a database file (closed) that is taking another's place.
void DropPendingBalances(const QString& databasePath);
// On the open company: posts what goes from the noted data to the company's and drops the note,
// all in one transaction. nullopt without a note; else the third parties left apart (as
// PostRestoredBalances). Throws when the company or the transaction could not be had.
std::optional<QStringList> PostPendingBalances();

} // namespace fo::receivables
