// One bank remittance: the number, the stamping of every marked payment, the bank file and the
// Remise row, all or nothing.
#pragma once

#include "remittance/BankFileLayouts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::remittance {

// What the bank link sends: the file and the exchange's parameters.
struct BankFileDelivery {
    QString path; // full path of the file written
    QString action; // "L" for CFONB bills, "V" for every other file
    QString subscriber; // the bank journal's subscriber number
    QString card; // the 80-character card: root and the journal's card of the mode
    QString title; // "Fondral - LCR", "Fondral - Virement", "Fondral - Prélèvement"
};

// Hands the finished file to the bank link (ETEBAC). False, with the link's text, cancels the
// remittance.
class BankFileHandOver {
public:
    virtual ~BankFileHandOver() = default;
    virtual bool handOver(const BankFileDelivery& delivery, QString& error) = 0;
};

// The exchange of a finished file: action and title by layout, the card of the mode.
BankFileDelivery MakeBankFileDelivery(BankFileKind kind, const QString& modeP, const QString& path,
    const QString& subscriber, const QString& journalCard);

struct RemittanceRequest {
    qint32 proposedNumber = 0;
    QString modeP, typeRem, bank, currency;
    vb::Date remittanceDate;
    BankFileKind fileKind = BankFileKind::None;
    // The file's parameters; remittanceDate, modeP, typeRem and currency are taken from above.
    BankFileParameters file;
    QString folder; // where the bank file goes
    std::vector<RemittanceLine> lines; // the marked rows, in grid order
    BankFileHandOver* handOver = nullptr;
    // For the bank link: the bank journal's subscriber number and its card of the mode.
    QString subscriber, journalCard;
    // Logged after the stamping: option and detail ("Création Remise", "Remise N° ...").
    std::function<void(const QString& option, const QString& detail)> logAction;
    // Called once committed, before the file gets its name (tests stop a station here).
    std::function<void()> committed;
};

struct RemittanceOutcome {
    // The remittance is committed: its number, stamps and Remise row stand.
    bool done = false;
    // Committed, but the bank link refused the file: the file stays for another try, or the
    // remittance is cancelled (handOverError holds the link's text).
    bool handOverFailed = false;
    QString handOverError;
    BankFileDelivery delivery;
    qint32 number = 0;
    vb::Currency total;
    QString filePath; // the file written, empty for modes without one
    std::vector<qint32> stamped;
    // Payments left out: gone, already remitted, changed (mode, bank, currency, dates, amount, bank
    // details) or marked unpaid by another station since the grid read them.
    std::vector<qint32> leftOut;
    QString message; // for the user ("!#...", "i#..."), empty when there is nothing to say
};

// The right of a mode: card "B" 25, cheques "C" 26, LCR "L" 27, bills "T" 28, transfers "V" 29,
// direct debits "P" 30, cash "E" 24; 0 for any other text.
int RemittanceModeRight(const QString& modeP);

// The number after the highest one; from an empty table, or after 99999999, the lowest free one.
qint32 GetNumeroremise(dao::Database& database);
bool RemittanceNumberExists(dao::Database& database, qint32 number);

// Refused, with nothing written, without the mode's right as it stands now (it may have been
// withdrawn since the window opened).
// Runs inside one station transaction of the record services' company database. A failure
// leaves no payment stamped, no Remise row and no file; the payments another station remitted
// in the meantime, and payments of amount 0, are left out of the remittance and of its file.
// The file goes to the bank link only once the remittance is committed: the bank never holds a
// file whose payments are still free.
RemittanceOutcome RunRemittance(const RemittanceRequest& request);

// The values the layout cannot write, one anomaly line each naming the payment (or the bank)
// and the zone; empty when the whole file can be written.
QStringList BankFileProblems(
    BankFileKind kind, const BankFileParameters& parameters, const std::vector<RemittanceLine>& lines);

// The hand-over failure's text and the question that offers to send again or cancel.
QString handOverFailureText(const QString& linkText);
QString handOverChoiceText(const QString& linkText, qint32 number, const QString& path);

// The texts of the run.
QString remittanceErrorText();
QString nothingLeftText();

} // namespace fo::remittance
