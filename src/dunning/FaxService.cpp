// The fax service: its database, settings, destination, the report run's fax output and the
// server that sends the mailings.
#include "dunning/FaxService.h"

#include "core/data/Profiles.h"
#include "platform/dao/Recordset.h"
#include "report/engine/ReportEngine.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/win/Launcher.h"

#include <QDir>
#include <QTimer>

namespace fo::dunning {

namespace {
// A claim older than this was left by a stopped station.
constexpr double kStaleClaimDays = 1.0 / 24;
// The printer name given to the report engine, and also the key of its margins in the "Marges Qel"
// section.
const QString kFaxPrinter = QStringLiteral("Fax");
} // namespace

// A count that is missing or not a number reads as 0. For example, "3" becomes "2", and "0" stays
// "0".
void LowerMailingCount()
{
    const int left = core::ReadIni(QStringLiteral("Mailing"), QStringLiteral("NbFax")).trimmed().toInt();
    core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("NbFax"), QString::number(std::max(0, left - 1)));
}

// The callbacks are read at each use, so the server always sees the service's current database,
// settings and station.
QueueFaxServer::QueueFaxServer(std::function<dao::Database*()> database,
    std::function<FaxSettings()> settings, std::function<QString()> station, FaxTransport& transport)
    : m_database(std::move(database))
    , m_settings(std::move(settings))
    , m_station(std::move(station))
    , m_transport(transport)
{
}

QueueFaxServer::~QueueFaxServer()
{
    delete m_timer;
}

// Only the data folder is kept, for building the FaxSender's page paths.
void QueueFaxServer::InitDonneeFax(const QString& dataFolder, const QString& programPath)
{
    Q_UNUSED(programPath);
    m_dataFolder = dataFolder;
}

// The server is marked awake even without a modem. The timer is created once, with a 30-second
// interval, and only for a modem station.
void QueueFaxServer::LanceTimer()
{
    m_awake = true;
    if (!m_settings().hasModem())
        return;
    if (!m_timer) {
        m_timer = new QTimer;
        m_timer->setInterval(30000);
        QObject::connect(m_timer, &QTimer::timeout, [this] {
            try {
                Tick();
            } catch (...) {
                // The next round tries again; a failed round sends nothing twice.
            }
        });
    }
    m_timer->start();
}

void QueueFaxServer::ActiveFax()
{
    m_awake = true;
    if (dao::Database* db = m_database()) {
        FaxSender sender(*db, m_dataFolder, m_station(), m_transport);
        // Gives back claims older than one hour (1/24 of a day) and this station's own. Without an
        // open database nothing is recovered.
        sender.RecoverStaleClaims(vb::Date(vb::Now().serial() - kStaleClaimDays));
    }
}

// The timer keeps running, but Tick does nothing until the server is woken again.
void QueueFaxServer::MiseEnVeille()
{
    m_awake = false;
}

void QueueFaxServer::Quit()
{
    m_awake = false;
    if (m_timer)
        m_timer->stop();
}

// m_busy stops a timeout that fires while a send is waiting, with events flowing, from starting a
// second round.
int QueueFaxServer::Tick()
{
    dao::Database* db = m_database();
    const FaxSettings settings = m_settings();
    if (!m_awake || m_busy || !db || !settings.hasModem() || !settings.allows(m_station()))
        return 0;
    m_busy = true;
    int sent = 0;
    try {
        FaxSender sender(*db, m_dataFolder, m_station(), m_transport);
        // Only mailing rows are sent here. Ordinary queued faxes wait for the fax manager.
        for (long id : sender.Sendable(settings, true)) {
            auto row = db->OpenRecordset(
                QStringLiteral("SELECT * FROM ListeFax WHERE IdFax=") + jet::JetQuote::integer(id),
                dao::dbOpenSnapshot);
            if (row->isEOF())
                continue;
            // These fields are read before SendQueued, because it deletes the queue row. The
            // snapshot is closed before the row is deleted.
            const QString idTiers = FaxText(row->value("IdTiers"));
            const QString creator = FaxText(row->value("Concepteur"));
            const QString name = FaxText(row->value("NomTiers"));
            const QString title = FaxText(row->value("TitreFax"));
            row.reset();
            const FaxSendOutcome outcome = sender.SendQueued(id, settings);
            if (!outcome.claimed)
                continue;
            // A result row is written for every claimed fax, whether it was sent or failed. sent
            // therefore counts the faxes handled, not only those transmitted. Utilisateur is cut
            // to 20 characters.
            auto result = db->OpenRecordset(QStringLiteral("ResultatMailing"));
            result->AddNew();
            result->setValue("IdTiers", idTiers);
            result->setValue("Utilisateur", creator.left(20));
            result->setValue("NomTiers", name);
            result->setValue("TitreFax", title);
            result->setValue("Resultat", outcome.result);
            result->Update();
            ++sent;
            if (faxDone)
                faxDone();
        }
    } catch (...) {
        // The flag is cleared before rethrowing, so the timer's next round can run.
        m_busy = false;
        throw;
    }
    m_busy = false;
    return sent;
}

FaxService::FaxService() = default;
FaxService::~FaxService() = default;

void FaxService::InitFaxDatabase(const QString& dataFolder)
{
    startFor(dataFolder);
    openAndStart();
}

// The file is opened only by the first call that needs it. Until then, m_off stays true.
void FaxService::InitFaxDatabaseAtFirstUse(const QString& dataFolder)
{
    startFor(dataFolder);
    m_pending = true;
}

// Called from const accessors. It opens the file once, and only when the late opening is still
// pending.
void FaxService::OpenPendingFaxDatabase() const
{
    if (m_pending)
        const_cast<FaxService*>(this)->openAndStart();
}

void FaxService::startFor(const QString& dataFolder)
{
    m_pending = false;
    m_dataFolder = dataFolder;
    m_database = QDir(dataFolder).filePath(QStringLiteral("FAX.MDB"));
    mailingRequested = false;
    mailingMode = false;
    // The service's workspace keeps what it opened: the previous fax database is closed, or each
    // start of the service would hold one more until the engine refuses to open it.
    if (m_db)
        m_db->Close();
    m_db.reset();
    // The service stays off until a successful opening.
    m_off = true;
}

void FaxService::openAndStart()
{
    m_pending = false;
    // The workspace is created once and reused across restarts. A failed opening leaves the
    // service off, with no server and no timer.
    try {
        if (!m_workspace)
            m_workspace = std::make_unique<dao::Workspace>();
        m_db = OpenOrCreateFaxDatabase(*m_workspace, m_database);
    } catch (...) {
        m_db.reset();
        return;
    }
    m_off = false;
    // The server is created once. Its callbacks reach this service, so it follows each newly
    // opened database.
    if (!m_server)
        m_server = std::make_unique<QueueFaxServer>(
            [this] { return m_db.get(); }, [this] { return settings(); }, [this] { return station(); },
            transport());
    m_server->InitDonneeFax(m_dataFolder, {});
    m_server->LanceTimer();
}

void FaxService::OpenFaxDatabase()
{
    OpenPendingFaxDatabase();
    if (m_off)
        return;
    // The server is woken, and stale claims are recovered, before the database is reopened below.
    if (m_server)
        m_server->ActiveFax();
    if (!m_db) {
        try {
            // Stopped before its late opening, the service has no workspace yet.
            if (!m_workspace)
                m_workspace = std::make_unique<dao::Workspace>();
            m_db = OpenOrCreateFaxDatabase(*m_workspace, m_database);
        } catch (...) {
            m_db.reset();
        }
    }
}

void FaxService::CloseFaxDatabase()
{
    OpenPendingFaxDatabase();
    if (m_off)
        return;
    if (m_server)
        m_server->MiseEnVeille();
    // m_off stays false, so a later OpenFaxDatabase reopens the same file.
    if (m_db) {
        m_db->Close();
        m_db.reset();
    }
}

void FaxService::setStation(const QString& station, const QString& profile)
{
    m_station = station;
    m_profile = profile;
}

QString FaxService::station() const
{
    // A non-empty name from the station source takes precedence over the stored one.
    if (m_stationSource)
        if (QString s = m_stationSource(); !s.isEmpty())
            return s;
    return m_station;
}

FaxSettings FaxService::settings() const
{
    // With no profile there is no port, so the station has no modem and sends only its own faxes.
    if (m_profile.isEmpty()) {
        FaxSettings none;
        none.allowed = u'/' + station() + u'/';
        return none;
    }
    return FaxSettings::Read(m_profile, station());
}

QString FaxService::saveSettings(const FaxSettings& settings)
{
    // Without a profile nothing is written, and the empty text reports no problem.
    return m_profile.isEmpty() ? QString() : settings.Write(m_profile);
}

void FaxService::setTransport(std::shared_ptr<FaxTransport> transport)
{
    m_transport = std::move(transport);
}

FaxTransport& FaxService::transport()
{
    // By default a HylaFAX transport is used. Its process launcher is shared by every service.
    if (!m_transport) {
        static win::ProcessLauncher launcher;
        m_transport = std::make_shared<HylaFaxTransport>(launcher);
    }
    return *m_transport;
}

QString FaxService::stopMailingText(const QString& otherUser)
{
    const QString who = otherUser.isEmpty()
        ? QStringLiteral("Vous avez demandé")
        : QStringLiteral("L'utilisateur '") + otherUser + QStringLiteral("' a demandé");
    return QStringLiteral("i#") + who
        + QStringLiteral(
            " l'envoi d'un mailing.@Ce traitement va être interrompu.@@Confirmez vous  l'interruption ?");
}

MailingInProgress FaxService::runningMailing() const
{
    MailingInProgress mailing;
    // A probe overrides the lookups below. Next comes this station's own request, then another
    // station's request recorded in "Mailing"/"Demande".
    if (m_probe) {
        mailing = m_probe();
    } else if (mailingRequested) {
        mailing.running = true;
    } else {
        // Another station's mailing sent through this station's modem stops with it.
        const QString other = core::ReadIni(QStringLiteral("Mailing"), QStringLiteral("Demande")).trimmed();
        const FaxSettings s = settings();
        if (!other.isEmpty() && s.hasModem() && s.allows(other)) {
            mailing.running = true;
            mailing.otherUser = other;
        }
    }
    return mailing;
}

bool FaxService::StopMailing(const Ask& ask)
{
    // Never opened, this station sent and queued nothing: with no mailing running there is
    // nothing to stop. The late opening is called off as well: the reorganisation takes the file
    // for itself, the closing ends the program, and the start's timer may fire after them.
    if (m_pending && !runningMailing().running) {
        m_pending = false;
        m_off = false;
    }
    OpenPendingFaxDatabase();
    if (m_off)
        return true;
    const MailingInProgress mailing = runningMailing();
    // Only a mailing in progress needs confirmation. Any answer other than 1 keeps the mailing and
    // the file open.
    if (mailing.running
        && ask(stopMailingText(mailing.otherUser), QStringLiteral("Télécopie"), QStringLiteral("&Oui;-+&Non"))
            != 1)
        return false;
    if (mailing.running && m_stopPending)
        m_stopPending();
    // A fax still marked as being sent is handed back to the queue. Errors are ignored, because
    // the file is about to close.
    if (sendingFax != 0 && m_db) {
        try {
            FaxSender(*m_db, m_dataFolder, station(), transport()).Release(sendingFax);
        } catch (...) {
        }
        sendingFax = 0;
    }
    // Closed too, or the reorganisation could never take the file for itself.
    if (m_db) {
        m_db->Close();
        m_db.reset();
    }
    if (m_server)
        m_server->Quit();
    return true;
}

void FaxService::SetFaxDestination(const QString& number, const QString& date, const QString& time,
    const QString& name, const QString& title, const QString& thirdParty)
{
    m_destination = MakeFaxDestination(number, date, time, name, title, thirdParty);
    // During a mailing, each new destination is shown with its number reduced to digits.
    if (mailingMode && showMailingFax)
        showMailingFax(m_destination.number, name);
}

bool FaxService::InstallFaxPrinter()
{
    if (!available())
        return false;
    report::ReportEngine& engine = report::reportEngine();
    // Installed twice (a mailing, then its runs): the first saved printer is the one to restore.
    if (!m_printerInstalled)
        m_savedPrinter = engine.printer();
    report::PrinterTriple fax;
    fax.name = kFaxPrinter;
    // Without a modem port, "0" is used. When several listed printers are named "Fax", the driver
    // of the last one is kept.
    fax.port = settings().port.isEmpty() ? QStringLiteral("0") : settings().port;
    if (report::PrinterList* printers = report::reportServices().printers)
        for (const report::PrinterTriple& p : printers->printers())
            if (p.name == kFaxPrinter)
                fax.driver = p.driver;
    engine.setPrinter(fax);
    // The fax pages need a margin of at least 2; the other margins stay.
    QStringList margins = core::ReadIni(QStringLiteral("Marges Qel"), kFaxPrinter).split(u',');
    bool number = false;
    const int first = margins.value(0).trimmed().toInt(&number);
    // A missing or non-numeric first value, or a value of 2 or less, is written as "2". For
    // example, "1,5,5,5" becomes "2,5,5,5", while "3,5,5,5" is left as it is.
    if (!number || first <= 2) {
        margins[0] = QStringLiteral("2");
        core::WriteIni(QStringLiteral("Marges Qel"), kFaxPrinter, margins.join(u','));
    }
    m_printerInstalled = true;
    if (mailingMode && openMailingWindow)
        openMailingWindow();
    return true;
}

void FaxService::RemoveFaxPrinter()
{
    // Called without an installation, this does nothing, so the saved printer is never overwritten
    // with an empty one.
    if (!m_printerInstalled)
        return;
    if (mailingMode && closeMailingWindow)
        closeMailingWindow();
    report::reportEngine().setPrinter(m_savedPrinter);
    m_savedPrinter = {};
    m_printerInstalled = false;
}

bool FaxService::searchDestination(report::EditionRequest& request)
{
    // During a mailing, the request already carries its destination, and no one is asked.
    if (mailingMode) {
        setFaxDestination(request);
        return true;
    }
    if (!askDestination)
        return false;
    if (!askDestination(request))
        return false;
    request.NumFax = m_destination.number;
    request.NomTiers = m_destination.name;
    // "dd/mm/yyyy hh:nn" splits into date and time. A date alone leaves HeureEnv empty, and an
    // empty when leaves both empty.
    const QStringList when = m_destination.when.split(u' ');
    request.DateEnv = when.value(0);
    request.HeureEnv = when.value(1);
    return true;
}

void FaxService::setFaxDestination(const report::EditionRequest& request)
{
    SetFaxDestination(
        request.NumFax, request.DateEnv, request.HeureEnv, request.NomTiers, request.Titre, request.IDTiers);
}

bool FaxService::queue(const report::FaxQueueRow& row)
{
    OpenPendingFaxDatabase();
    if (!m_db)
        return false;
    NewQueuedFax fax;
    fax.number = FaxDigits(row.NumFax);
    // An invalid creation time becomes now. An invalid planned time leaves none, and QueueFax then
    // sends at the creation time.
    fax.created = row.DateHeureCreat.isValid() ? vb::fromQDateTime(row.DateHeureCreat) : vb::Now();
    if (row.DateHeureEnv.isValid())
        fax.planned = vb::fromQDateTime(row.DateHeureEnv);
    fax.station = row.Concepteur.isEmpty() ? station() : row.Concepteur;
    fax.pageFile = row.FichierPCX;
    fax.thirdParty = row.IDTiers;
    fax.name = row.NomTiers;
    fax.title = row.TitreFax;
    // Queued during a mailing, the row is flagged so the modem station's Tick sends it.
    fax.mailing = mailingMode;
    try {
        QueueFax(*m_db, fax);
    } catch (...) {
        return false;
    }
    return true;
}

FaxService& faxService()
{
    // Built on first call, and then shared by every caller.
    static FaxService service;
    return service;
}

} // namespace fo::dunning
