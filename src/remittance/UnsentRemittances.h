// Committed remittances whose file the bank link did not take and that the user left for later:
// the company profile keeps what the exchange needs, so that any station sends the file
// afterwards, and each opening of the company says what is still waiting.
#pragma once

#include "platform/win/ByteLockFile.h"
#include "remittance/RemittanceRun.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::remittance {

struct UnsentRemittance {
    qint32 number = 0;
    BankFileDelivery delivery;
    // Noted by the run before its hand-over and never settled: the station died before the link
    // answered, so the bank may have the file already.
    bool interrupted = false;
};

void RememberUnsentFile(qint32 number, const BankFileDelivery& delivery, bool interrupted = false);
void ForgetUnsentFile(qint32 number);
// The keys of the waiting files' notes ("Remise-<n>").
QStringList UnsentNoteKeys();
// A cancellation reads the note while the number is still its own, and forgets it afterwards
// only while unchanged: a remittance given the number since may have noted a file of its own.
QString UnsentFileNote(qint32 number);
void ForgetUnsentFile(qint32 number, const QString& note);

// The remittances waiting, by number; the note of one no longer in Remise (cancelled by a
// station that did not know it, or by an older version) is dropped.
std::vector<UnsentRemittance> UnsentRemittances(dao::Database& database);

// Said at the opening of the company; empty when nothing waits.
QString UnsentAtOpeningText(const std::vector<UnsentRemittance>& unsent);

// One waiting file handed to the bank again, under its sending lock and only while still noted,
// so that two stations never both send it. linkError: the link's text when Refused.
// Foreign: the note names another file than the remittance's own; nothing is sent (linkError says it).
enum class WaitingFileSending { Sent, SentElsewhere, Cancelled, Busy, Missing, Refused, Foreign };
// noted: the file was noted as waiting (a note gone since means another station sent it).
WaitingFileSending SendWaitingFile(dao::Database& database, const UnsentRemittance& unsent, BankFileHandOver& link,
    QString& linkError, bool noted = true);
QString missingWaitingFileText(const UnsentRemittance& unsent);
QString foreignWaitingFileText(const UnsentRemittance& unsent);

struct RemittanceInfo;
// "Plus tard" after a refused sending: the file stays noted for a later sending only while the
// remittance is still the one this station made and nobody sent its file meanwhile (or sends it
// now); nothing is written, the run noted it already.
enum class LaterSending { Noted, SentElsewhere, Cancelled, Busy };
LaterSending LeaveFileForLater(dao::Database& database, const RemittanceInfo& made, const std::vector<qint32>& stamped);
QString laterSendingText(LaterSending outcome, qint32 number, const QString& path);

// "Renvoi des fichiers non transmis": each waiting file is offered in turn and, when accepted,
// handed to the link again; sent, its note goes. ask(text, buttons) answers 1 for the first
// button; show(text) tells.
void ResendUnsentFiles(dao::Database& database, BankFileHandOver& link,
    const std::function<int(const QString& text, const QString& buttons)>& ask,
    const std::function<void(const QString& text)>& show);

// Held while a remittance's waiting file is handed to the bank, by every station that sends or
// cancels it: the bank is handed the file once, and never the file of a remittance cancelled
// meanwhile. The system drops it when its holder dies.
class UnsentFileSending {
public:
    explicit UnsentFileSending(qint32 number);
    // Another station sends that remittance's file now.
    bool busyElsewhere() const { return m_busy; }

private:
    win::ByteLockFile m_lock;
    bool m_busy = false;
};

QString sendingElsewhereText(qint32 number);

inline const QString resendTitle = QStringLiteral("Renvoi des fichiers");

} // namespace fo::remittance
