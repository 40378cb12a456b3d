// Cash remittances: the notes and coins of a currency, the count of a cash remittance and the
// Remise row that records it.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::remittance {

// Per currency: 12 notes, then 12 coins.
inline constexpr int DenominationCount = 24;
inline constexpr int NoteCount = 12;
inline const QString DenominationTable = QStringLiteral("PieceBillet");

struct Denomination {
    qint16 code = 0;
    QString label; // blank: the line is not used
    vb::Currency value;
    bool used() const { return !label.trimmed().isEmpty(); }
};
using Denominations = std::array<Denomination, DenominationCount>;

// Same label and, for a used line, same value: what the table would hold for either.
bool SameDenomination(const Denomination& a, const Denomination& b);

// The first code of a currency: 1 for the Francs, 25 for the Euros.
qint16 FirstDenominationCode(bool francs);

// The 24 codes of the currency in code order; a code missing from the table has a blank label.
Denominations LoadDenominations(dao::Database& database, bool francs);

// Writes the 24 codes of the currency in one station transaction, creating the missing rows; a
// blank label is saved with the value 0. False, with nothing written, on any failure.
// With the lines as the screen read them: a line the user left as read is not written back, so
// another station's change of it since stays; a line both changed is refused (conflicts gets its
// index, stored the table as it stands) and nothing is written.
bool SaveDenominations(const Denominations& lines, bool francs, QString* error = nullptr,
    const Denominations* read = nullptr, std::vector<int>* conflicts = nullptr, Denominations* stored = nullptr);

// Editing the notes and coins asks for its own right, whichever window reaches it.
inline constexpr int CoinLabelRight = 12;

// The counts typed for each line of a cash remittance.
class CashCount {
public:
    explicit CashCount(const Denominations& lines = {}) : m_lines(lines) { }

    const Denominations& lines() const { return m_lines; }
    bool anyUsed() const;
    // A line not used keeps 0 whatever is typed; a negative count is 0.
    void setCount(int line, qint32 count);
    qint32 count(int line) const;
    vb::Currency lineAmount(int line) const; // count x value
    // The sums are always computed again from the counts, rounded to the decimals given.
    vb::Currency total(int decimals) const;
    vb::Currency notesTotal(int decimals) const;
    vb::Currency coinsTotal(int decimals) const;
    void clear();

private:
    vb::Currency sum(int first, int last, int decimals) const;

    Denominations m_lines;
    std::array<qint32, DenominationCount> m_counts {};
};

// The items the document of a count asks for line k (1 to 12) of the notes and the coins:
// 200, 201, 202 the label, count and amount of note k; 203, 204, 205 the same for coin k; 206 and
// 207 the totals of the notes and the coins; 208 and 209 the value of note k and coin k. Label,
// count and value only for a line counted with a value; amounts rounded to the decimals given.
// Empty for any other item, or for the line items without a line k.
vb::Variant CashDocumentItem(const CashCount& count, int k, int item, int decimals);

struct CashRemittanceRequest {
    qint32 proposedNumber = 0;
    QString bank, cashJournal, currency;
    vb::Date date;
    vb::Currency amount;
    // Logged once the row is committed: option and detail.
    std::function<void(const QString& option, const QString& detail)> logAction;
};

struct CashRemittanceOutcome {
    bool done = false;
    qint32 number = 0; // the number recorded; another than proposed when that one was taken
    QString message; // "!#..." when not done
};

// Why the cash cannot go from that cash desk to that bank ("!#..."): each must be a journal of
// its kind. Empty when it can.
QString CashJournalsRefusal(dao::Database& database, const QString& bank, const QString& cashJournal);

// Remitting cash asks for its own right, whichever window reaches it.
inline constexpr int CashRemittanceRight = 24;

// Takes the number (the proposed one, or the next free one when it is taken) and inserts the
// Remise row of mode "E" in one station transaction; no payment is touched. The bank and cash
// desk are checked under the lock: another station may have deleted one since.
CashRemittanceOutcome RecordCashRemittance(const CashRemittanceRequest& request);

QString cashRemittanceFailedText();

} // namespace fo::remittance
