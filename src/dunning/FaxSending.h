// Sending the queued faxes: the transport that transmits one page file, the claim that keeps two
// stations from sending one fax, and the attempts with their journal and error rows.
#pragma once

#include "dunning/FaxDatabase.h"

#include <deque>
#include <functional>
#include <optional>

namespace fo::win {
class Launcher;
}

namespace fo::dunning {

struct FaxJob {
    QString number; // prefix + digits
    QString pageFile; // absolute
    bool pageHeaders = false;
    QString port;
    // Asked while the transport waits on an outside server; true ends the job as cancelled.
    std::function<bool()> cancelled;
};

// code: 0 = sent, else a code of FaxErrorText.
struct FaxTransmission {
    int code = 32012;
    int speedCode = 0;
    int pages = 0;
    QString reason; // the fax server's own words on a failure, when it gave some
};

// The journal's result of a transmission: the text of its code, or the server's reason.
QString FaxResultText(const FaxTransmission& transmission);

class FaxTransport {
public:
    virtual ~FaxTransport() = default;
    // May throw; a throw is never a success.
    virtual FaxTransmission send(const FaxJob& job) = 0;
};

// For tests and stations without a modem: answers the scripted codes in turn (sent when none
// is left); a code of -1 throws.
class FakeFaxTransport final : public FaxTransport {
public:
    std::deque<int> codes;
    int speedCode = 3;
    int pages = 1;
    std::vector<FaxJob> jobs;
    std::function<void()> duringSend;
    FaxTransmission send(const FaxJob& job) override;
};

// The job id in the output of "sendfax" ("request id is 42 ..."); empty when there is none.
QString HylaFaxJobId(const QByteArray& sendfaxOutput);

// One job's line in the output of "faxstat" run with HylaFaxJobFormat.
struct HylaFaxJobState {
    bool found = false;
    QChar state; // D done, F failed, others still queued
    int pages = 0;
    QString status;
};
extern const QString HylaFaxJobFormat;
HylaFaxJobState HylaFaxFindJob(const QByteArray& faxstatOutput, const QString& jobId);

// HylaFAX's client: the page file converted to a 1-bit TIFF and given to "sendfax", then the
// job followed with "faxstat" until the server has transmitted it or given up; "sendfax" only
// says the server took the job. A job cancelled, or not ended in time, is removed with "faxrm".
class HylaFaxTransport final : public FaxTransport {
public:
    struct Programs {
        QString sendfax = QStringLiteral("sendfax");
        QString faxstat = QStringLiteral("faxstat");
        QString faxrm = QStringLiteral("faxrm");
    };
    HylaFaxTransport(win::Launcher& launcher, QString program = QStringLiteral("sendfax"));
    HylaFaxTransport(win::Launcher& launcher, Programs programs);
    FaxTransmission send(const FaxJob& job) override;

    int pollMs = 5000;
    int trackTimeoutMs = 30 * 60 * 1000;
    // Waits between two looks at the job; by default with the events flowing.
    std::function<void(int ms)> pause;

private:
    FaxTransmission follow(const QString& jobId, const FaxJob& job);
    // The job as faxstat lists it; none when faxstat gave no listing.
    std::optional<HylaFaxJobState> look(const QString& jobId);
    void remove(const QString& jobId);

    win::Launcher& m_launcher;
    Programs m_programs;
};

// The rows of a 1-bit PCX file, packed, 1 = black; empty when it is no such file.
struct MonoBits {
    int width = 0;
    int height = 0;
    QByteArray bits;
};
MonoBits DecodePcx(const QByteArray& pcx);

// A 1-bit PCX file as an uncompressed 1-bit TIFF (white is 0); empty when the file is no such PCX.
QByteArray PcxToTiff(const QByteArray& pcx);

struct FaxSendOutcome {
    bool claimed = false;
    bool sent = false;
    QString result;
    int attempts = 0;
};

// The page file a queue row names, when it is a plain file (or none yet) of the data folder's
// "FIC" folder, every link resolved; "" otherwise.
QString FaxPageFile(const QString& dataFolder, const QString& relative);

class FaxSender {
public:
    FaxSender(dao::Database& db, QString dataFolder, QString station, FaxTransport& transport);

    // Marks the queued fax as being sent by this station; false when another one has it.
    bool Claim(long idFax);
    void Release(long idFax);
    // Gives back the claims older than the cut-off and this station's own (left by a stop).
    int RecoverStaleClaims(vb::Date olderThan);
    // Queued faxes this station may send now, oldest planned first (mailings only: onlyMailing).
    std::vector<long> Sendable(const FaxSettings& settings, bool onlyMailing) const;

    // Sends a queued fax: journal row and page file deleted on success, error row (page file
    // kept) on failure; the queue row goes in both cases.
    FaxSendOutcome SendQueued(long idFax, const FaxSettings& settings);
    // Sends a failed fax again: success moves it to the journal, failure updates its error row.
    FaxSendOutcome ResendFailed(long idFax, const FaxSettings& settings);

    // Asked between attempts: a cancel ends the sending with "Emission annulée".
    std::function<bool()> cancelRequested;

    // Deletes a page file, only when it is a plain file of the data folder's "FIC" folder.
    bool DeletePageFile(const QString& relative) const;
    // The page file a queue row names, when it is a plain file (or none yet) of the "FIC" folder;
    // "" otherwise.
    QString PageFilePath(const QString& relative) const;

private:
    struct Attempts {
        QString result;
        int attempts = 0;
        FaxTransmission last;
        double seconds = 0;
    };
    Attempts attempt(const QString& number, const QString& pageFile, const FaxSettings& settings);
    void journal(const dao::Recordset& source, const Attempts& a);

    dao::Database& m_db;
    QString m_dataFolder;
    QString m_station;
    FaxTransport& m_transport;
};

} // namespace fo::dunning
