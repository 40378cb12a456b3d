// The fax service: "FAX.MDB", the workstation's fax settings, the destination of the next fax,
// the fax output of the report run, the fax server that sends the mailings, and the checks of
// start-up and shutdown.
#pragma once
#include "dunning/FaxDatabase.h"
#include "dunning/FaxSending.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportServices.h"

#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace fo::dunning {

// A mailing being sent: by this user (empty) or by another one.
struct MailingInProgress {
    bool running = false;
    QString otherUser;
};

// One mailing fax less outstanding: "NbFax" of section "Mailing" lowered, never below 0.
void LowerMailingCount();

// The fax server's operations, as the program calls them.
class FaxServer {
public:
    virtual ~FaxServer() = default;
    virtual void InitDonneeFax(const QString& dataFolder, const QString& programPath) = 0;
    virtual void LanceTimer() = 0;
    virtual void ActiveFax() = 0;
    virtual void MiseEnVeille() = 0;
    virtual void Quit() = 0;
};

// The server of this program: on a station allowed to use the modem, a timer sends the queued
// faxes of the mailings through the transport and writes their results.
class QueueFaxServer final : public FaxServer {
public:
    QueueFaxServer(std::function<dao::Database*()> database, std::function<FaxSettings()> settings,
        std::function<QString()> station, FaxTransport& transport);
    ~QueueFaxServer() override;
    void InitDonneeFax(const QString& dataFolder, const QString& programPath) override;
    void LanceTimer() override;
    void ActiveFax() override;
    void MiseEnVeille() override;
    void Quit() override;

    // One round: the sendable mailing faxes sent, one "ResultatMailing" row each; the count.
    int Tick();
    // Called after each mailing fax, sent or not; by default lowers "NbFax" of section "Mailing".
    std::function<void()> faxDone = [] { LowerMailingCount(); };
    bool awake() const { return m_awake; }

private:
    std::function<dao::Database*()> m_database;
    std::function<FaxSettings()> m_settings;
    std::function<QString()> m_station;
    FaxTransport& m_transport;
    QString m_dataFolder;
    QTimer* m_timer = nullptr;
    bool m_awake = false;
    bool m_busy = false;
};

class FaxService : public report::ReportFaxService {
public:
    using Ask = std::function<int(const QString& text, const QString& title, const QString& buttons)>;

    FaxService();
    ~FaxService() override;

    // Opens "FAX.MDB" of the data folder, creating it when missing, and reaches the server.
    // The service stays off when the database cannot be opened.
    void InitFaxDatabase(const QString& dataFolder);
    // The same, the opening and the server's start put off until the service is first asked
    // anything that needs them (or OpenPendingFaxDatabase): the program's start does not wait.
    void InitFaxDatabaseAtFirstUse(const QString& dataFolder);
    void OpenPendingFaxDatabase() const;
    bool faxDatabasePending() const { return m_pending; }
    const QString& databasePath() const { return m_database; }
    dao::Database* database() const
    {
        OpenPendingFaxDatabase();
        return m_db.get();
    }
    const QString& dataFolder() const { return m_dataFolder; }

    void OpenFaxDatabase();
    void CloseFaxDatabase();

    bool switchedOff() const
    {
        OpenPendingFaxDatabase();
        return m_off;
    }
    void setSwitchedOff(bool off)
    {
        OpenPendingFaxDatabase();
        m_off = off;
    }

    // The workstation: its identifier and its profile of fax settings.
    void setStation(const QString& station, const QString& profile);
    QString station() const;
    // Where the identifier comes from once the station is known (it may be later than the
    // opening of the fax database); the identifier given to setStation when it answers "".
    void setStationSource(std::function<QString()> source) { m_stationSource = std::move(source); }
    const QString& profile() const { return m_profile; }
    FaxSettings settings() const;
    // "" when saved; otherwise the French reason nothing was.
    QString saveSettings(const FaxSettings& settings);

    // The transport of the faxes; a modem station without one gets HylaFAX's client.
    void setTransport(std::shared_ptr<FaxTransport> transport);
    FaxTransport& transport();
    void setServer(std::unique_ptr<FaxServer> server) { m_server = std::move(server); }
    FaxServer* server() const
    {
        OpenPendingFaxDatabase();
        return m_server.get();
    }

    // Where a running mailing is found, and how its pending faxes are marked not in progress.
    void setMailingProbe(std::function<MailingInProgress()> probe) { m_probe = std::move(probe); }
    void setStopPending(std::function<void()> stop) { m_stopPending = std::move(stop); }

    // True when the program may close: the service is off, no mailing runs, or the user
    // confirms its interruption (the pending faxes are then stopped and the server quits).
    bool StopMailing(const Ask& ask);
    static QString stopMailingText(const QString& otherUser = {});

    // The destination of the next fax.
    void SetFaxDestination(const QString& number, const QString& date, const QString& time,
        const QString& name, const QString& title, const QString& thirdParty = {});
    const FaxDestination& destination() const { return m_destination; }

    // Mailing state set by the dunning; the mailing window shows each destination.
    bool mailingRequested = false;
    bool mailingMode = false;
    std::function<void(const QString& number, const QString& name)> showMailingFax;
    // The mailing window, opened with the fax printer of a mailing and closed with it.
    std::function<void()> openMailingWindow;
    std::function<void()> closeMailingWindow;
    // The destination window of a fax print outside a mailing ("Paramètres d'envoi").
    std::function<bool(report::EditionRequest&)> askDestination;

    // The id of the fax being sent by the fax manager, 0 when none.
    long sendingFax = 0;

    // The report run's fax output.
    bool available() const override
    {
        OpenPendingFaxDatabase();
        return !m_off && m_db;
    }
    bool InstallFaxPrinter();
    void RemoveFaxPrinter();
    bool faxPrinterInstalled() const { return m_printerInstalled; }
    // The report run's printer while the fax printer stands in for it.
    const report::PrinterTriple& savedPrinter() const { return m_savedPrinter; }
    bool installFaxPrinter() override { return InstallFaxPrinter(); }
    void removeFaxPrinter() override { RemoveFaxPrinter(); }
    bool searchDestination(report::EditionRequest& request) override;
    void setFaxDestination(const report::EditionRequest& request) override;
    bool queue(const report::FaxQueueRow& row) override;
    bool mailing() const override { return mailingMode; }

private:
    void startFor(const QString& dataFolder);
    MailingInProgress runningMailing() const;
    void openAndStart();

    QString m_database;
    bool m_pending = false;
    QString m_dataFolder;
    QString m_station;
    QString m_profile;
    bool m_off = true;
    bool m_printerInstalled = false;
    report::PrinterTriple m_savedPrinter;
    std::unique_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_db;
    std::shared_ptr<FaxTransport> m_transport;
    std::unique_ptr<FaxServer> m_server;
    FaxDestination m_destination;
    std::function<MailingInProgress()> m_probe;
    std::function<void()> m_stopPending;
    std::function<QString()> m_stationSource;
};

// The program's fax service.
FaxService& faxService();

} // namespace fo::dunning
