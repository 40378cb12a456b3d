// Spreading one payment over the open due dates of its third party: the rows, their state and
// settlement difference, the amount typed on a row, each accepted row written as a link, the
// refunded credit note of an overpayment and the reservation of the row being edited.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Variant.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Recordset;
}

namespace fo::receivables {

class ClsReg;

// The states a row shows (pictures 1 to 3).
namespace spreadstate {
constexpr int Open = 1;
constexpr int Partly = 2;
constexpr int Settled = 3;
} // namespace spreadstate

struct SpreadRow {
    qint32 numEch = 0; // -1: the cash-desk difference of a cash payment
    QString piece;
    QString libelle;
    vb::Variant dateP;
    vb::Variant dateE;
    QString devise;  // the due date's currency
    QString symbole; // its symbol
    vb::Currency mtDoc, mti, duDev, dejaPointe, resteDuDev, resteDu;
    vb::Currency pointe;    // part of the payment, payment currency ("MTPointe")
    vb::Currency pointeEch; // the same part, due date's currency ("PointeEch")
    vb::Currency boni, mali;
    QString typeEcart;
    int etat = spreadstate::Open;
    // Another station holds the due date, or the payment comes from the cash desk.
    bool readOnly = false;
    bool hasDifference() const { return !boni.isZero() || !mali.isZero(); }
};

// How the amount of a row was typed, as the window saw it.
struct AmountEntry {
    vb::Currency typed;
    vb::Currency valueOnEntry;
    int stateOnEntry = spreadstate::Open;
    bool prefilled = false;      // the window put the amount left in the cell
    bool solder = false;         // the focus went to "&Solder Echéance;F3"
    bool validatedByKey = false; // the key that validates a cell was pressed
    bool changed = false;        // the row already counts as changed
};

class SpreadingSession {
public:
    static constexpr int MaxRows = 10000;

    // The payment must outlive the session.
    explicit SpreadingSession(ClsReg& payment);
    ~SpreadingSession();
    SpreadingSession(const SpreadingSession&) = delete;
    SpreadingSession& operator=(const SpreadingSession&) = delete;

    // Reads the preferences, the tolerance and the rows, sorted on the due date; false (with the
    // message shown) when there is none.
    bool Load();

    ClsReg& payment() { return m_payment; }
    std::vector<SpreadRow>& rows() { return m_rows; }
    const SpreadRow& row(int index) const { return m_rows.at(size_t(index)); }
    SpreadRow& row(int index) { return m_rows.at(size_t(index)); }
    int rowCount() const { return int(m_rows.size()); }

    bool customer() const;
    // The payment is a cash-desk receipt: nothing can be spread by hand.
    bool fromCashDesk() const;
    QString currency() const { return m_currency; }
    QString currencyName() const { return m_currencyName; }
    QString currencySymbol() const { return m_currencySymbol; }
    vb::Date paymentDate() const { return m_date; }
    vb::Currency tolerance() const { return m_tolerance; }
    vb::Currency paymentAmount() const { return m_amount; }
    bool descending() const { return m_descending; }
    QString defaultType() const { return m_defaultType; }
    QString title() const;

    // Payment amount less what is matched and every row's difference; may be negative.
    vb::Currency LeftToSpread() const;
    // The same as shown: never below 0.
    vb::Currency LeftShown() const;

    // State and difference of a row; typed is the amount being typed in its cell.
    void EtatSolde(SpreadRow& row, std::optional<vb::Currency> typed = std::nullopt);

    // Reserves the row's due date for this station (releasing the previous one) and reads it
    // again when granted; false when refused: the row becomes read-only and refusal holds why.
    bool EnterRow(int index, QString* refusal = nullptr);
    void ReleaseRow();
    qint32 reservedDueDate() const { return m_reserved; }

    // The amount rule when the amount cell is left: true when the cell may be left. A question
    // refused keeps the cell.
    bool AmountLeft(int index, const AmountEntry& entry);
    // Writes the row as a link for the amount; false (reported, the row read again) when refused.
    bool WriteRow(int index, vb::Currency amount);

    // A new difference type typed in the cell (the type check on change): false refuses it and
    // puts "P" in the row.
    bool TypeTyped(int index, const QString& typed);
    // The difference type cell is left with a new type: the questions, the credit note; false
    // keeps the cell (the old type put back).
    bool TypeLeft(int index, const QString& oldType, const QString& newType);
    // The changed type is written when the row is left.
    bool typeChanged() const { return m_typeChanged; }
    void setTypeChanged(bool on) { m_typeChanged = on; }

    // The refunded credit note of an overpayment: created once, updated when its amount changed.
    bool CreditNote();

    // "&Valider;F2": logs and writes the payment; false when the write was refused.
    bool WritePayment();
    // The question asked on leaving with something left to spread: true to leave.
    bool MayLeave(const QString& title);

    // The third party's name, shown in the title.
    void setThirdPartyName(const QString& name) { m_name = name; }

    // What matched amount the stored links give the payment (read at Load and after each write).
    vb::Currency matched() const { return m_matched; }
    // How the window is closed when the payment object is about to hold another payment.
    void setCloser(std::function<void()> closer) { m_closer = std::move(closer); }
    // Closes every spreading open on the object (before the object is loaded with another
    // payment); true when one was open.
    static bool CloseOn(const ClsReg& payment);
    static bool OpenOn(const ClsReg& payment);
    // Closes every spreading open (the company is about to close its databases).
    static void CloseAll();

private:
    // "Trop perçu" on a row with nothing paid over: says so, and the row takes "P".
    bool overpaymentRefused(SpreadRow& row);
    bool readRow(SpreadRow& row, qint32 numEch);
    void fillRow(SpreadRow& row, const dao::Recordset& due, qint32 numEch);
    void settleRow(SpreadRow& row, vb::Currency mtRgl, vb::Currency mtEch);
    // The payment's difference type as stored.
    QString storedType() const;
    // What the stored links of the payment pay over their due dates, in its currency.
    vb::Currency storedOverpayment();
    QString refundNotesSql() const;
    // After a link of a refunded payment is written: its note of the overpayment before follows
    // the new one, or goes with the type; false (why said) when it cannot.
    bool refundFollows(vb::Currency before, QString* why);
    // The matched amount of the stored links, given to the object as well.
    void readMatched();
    vb::Currency toDueDate(vb::Currency amount, const QString& devise) const;
    vb::Currency toPayment(vb::Currency amount, const QString& devise) const;
    vb::Currency R(vb::Currency v) const;
    int ask(const QString& text, const QString& title, const QString& buttons) const;

    ClsReg& m_payment;
    std::vector<SpreadRow> m_rows;
    // The symbols of the due dates' other currencies, read once a loading.
    QHash<QString, QString> m_symbols;
    QString m_currency, m_currencyName, m_currencySymbol;
    vb::Date m_date;
    vb::Currency m_tolerance;
    vb::Currency m_amount;
    bool m_descending = false;
    QString m_defaultType;
    int m_decimals = 2;
    qint32 m_reserved = -1;
    bool m_typeChanged = false;
    bool m_discountRowsToDelete = false;
    // Rows pointed since the last line of the user's history.
    bool m_pointedUnlogged = false;
    QString m_name;
    qint32 m_numRgl = 0;
    vb::Currency m_matched;
    std::function<void()> m_closer;
};

// The amount in the company's display format.
QString SpreadAmountText(vb::Currency amount);

} // namespace fo::receivables
