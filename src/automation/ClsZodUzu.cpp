// The automation class: its life, trace, company folders and reservations.
#include "automation/ClsZodUzu.h"

#include "platform/win/FileDoor.h"

#include "link/LinkHelpers.h"
#include "automation/AutomationHost.h"
#include "automation/BusNumbers.h"

#include "app/company/CompanyFolders.h"
#include "app/company/CompanySession.h"
#include "app/company/CompanyVersions.h"
#include "app/rights/Rights.h"
#include "app/startup/StartupServices.h"
#include "app/users/LoginSession.h"
#include "business/ClsJournal.h"
#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "platform/dao/Database.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"
#include "platform/win/PrivateProfile.h"
#include "platform/win/StaleFiles.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace fo::automation {

namespace {

// Served by the program: an option that needs the company alone is under way on it (this
// user's or another station's). The server's own opening asks the same of the company-choice
// task; here nothing is kept and nothing is shown to the user.
bool exclusiveOptionUnderWay(core::StationServices* station)
{
    if (!station)
        return false;
    core::TaskFile& tasks = station->tasks();
    const QString probe = QStringLiteral("X 4");
    tasks.SetOwnTaskEntry(QStringLiteral("-1"));
    // The exclusive tasks, and the backup, the restore and the user-defined fields, whose tasks
    // are plain numbers.
    const core::TaskRegistration registration = tasks.RegisterTask(probe, QStringLiteral("X \t7\t65\t66"));
    tasks.ClearOwnTaskEntry();
    if (registration.registered())
        tasks.UnregisterTask(probe);
    return registration.status == core::TaskRegistration::Status::Conflict;
}

const QString sectionAppClient = QStringLiteral("AppClient");

QString dataFolder()
{
    return core::programState().dataFolder;
}

// The client's folder as the company's shared profile records it: each station may reach the
// data folder by a path of its own, so a folder inside it is recorded from it ("OSTRAL"), which
// every station resolves through its own path.
QString recordedClientFolder(const QString& folder)
{
    const auto plain = [](QString path) { return QDir::cleanPath(path.replace(QLatin1Char('\\'), QLatin1Char('/'))); };
    const QString data = plain(dataFolder());
    const QString own = plain(folder);
    if (data.isEmpty() || !own.startsWith(data + QLatin1Char('/')))
        return folder;
    const QChar last = folder.isEmpty() ? QChar() : folder.back();
    return own.mid(data.size() + 1) + (last == QLatin1Char('\\') || last == QLatin1Char('/') ? QString(last) : QString());
}

QString lastComponent(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A company folder is one plain name inside the data folder: no separator, no drive, no dot
// folder, at most the eight characters of a company code.
// Only a name the company list and the openings take: a folder made under another name would be
// a company no opening reaches.
bool plainFolderName(const QString& name) { return app::IsCompanyCode(name); }

QString invalidFolderText(const QString& name)
{
    return QStringLiteral("Le nom de dossier « ") + name
        + QStringLiteral(" » est incorrect :@un dossier est un nom d'au plus 8 caractères, sans point, séparateur ni "
                         "espace autour.");
}

// Whether another program has the company database open: a database that cannot be opened for
// exclusive use, for any reason, counts as held.
QString heldElsewhere(const QString& folder)
{
    try {
        std::shared_ptr<dao::Database> db = core::OpenDatabase(folder + QStringLiteral("Vestrel.mdb"), true);
        core::CloseDatabase(db);
        return {};
    } catch (const vb::RuntimeError& e) {
        return e.description();
    }
}

// A file of the data folder whatever the case of its name on disk.
QString dataFile(const QString& name)
{
    const QStringList found = QDir(dataFolder()).entryList({ name }, QDir::Files);
    return dataFolder() + (found.isEmpty() ? name : found.first());
}

// The name on disk of the data folder's folder for this code, whatever its case; "" when there
// is none.
QString existingFolderName(const QString& code)
{
    const QString folder = app::CompanyFolderOf(dataFolder(), code);
    if (!folder.isEmpty())
        return lastComponent(folder);
    return QFileInfo(dataFolder() + code).isDir() ? code : QString();
}

bool removeFolder(const QString& path)
{
    // Only a real folder of the data folder, never what a link under its name leads to.
    return win::FileDoor(dataFolder()).removeTree(path).ok();
}

} // namespace

ClsZodUzu::ClsZodUzu()
    : m_rights(std::make_shared<app::OtherUserRights>())
{
    switch (AutomationHost::instance().attach(this)) {
    case AutomationHost::Attach::Ready:
        m_usable = true;
        break;
    case AutomationHost::Attach::InitFailed:
        m_meserreur = QStringLiteral("Erreur sur Qelinit");
        break;
    case AutomationHost::Attach::SlotFailed:
        m_texteErreur = QStringLiteral("Erreur sur initialisation des taches (InitTache)");
        m_meserreur = m_texteErreur;
        EcritTrace(QStringLiteral("tache"));
        break;
    }
}

ClsZodUzu::~ClsZodUzu()
{
    // A client that leaves without releasing its reservations would hold them for the program's
    // whole run.
    releaseReservations();
    openingEnds();
    AutomationHost::instance().detach(this);
}

void ClsZodUzu::openingStarts(const QString& folder)
{
    const std::shared_ptr<dao::Database>& database = app::companySession().companyDatabase();
    // Opened again as it stands, the objects handed out go on.
    if (m_opening && m_opening->open && m_opening->folder.compare(folder, Qt::CaseInsensitive) == 0
        && m_opening->database.lock() == database)
        return;
    openingEnds();
    m_opening = std::make_shared<CompanyOpening>(CompanyOpening { folder, true, database });
}

void ClsZodUzu::openingEnds()
{
    if (m_opening)
        m_opening->open = false;
    m_opening.reset();
}

void ClsZodUzu::releaseReservations()
{
    for (const auto& [typeDroit, idNum] : std::set<std::pair<long, long>>(m_reservations))
        EnleveTacheEchRgl(typeDroit, idNum);
    m_reservations.clear();
}

void ClsZodUzu::setAppClientRepert(const QString& folder)
{
    // Kept as given: on this system a folder's case is part of its name.
    m_appClientRepert = folder;
    if (!m_appClientRepert.isEmpty() && !m_appClientRepert.endsWith(QLatin1Char('\\'))
        && !m_appClientRepert.endsWith(QLatin1Char('/')))
        m_appClientRepert += QLatin1Char('\\');
}

void ClsZodUzu::setMultidevise(bool on)
{
    // A preference of the open company: only a client that opened it sets it; set before, it
    // waits for the client's opening.
    if (!requireCompany()) {
        m_multideviseWanted = on;
        return;
    }
    m_multideviseWanted.reset();
    if (app::startupServices().putPref)
        app::startupServices().putPref(QStringLiteral("E10"), on ? QStringLiteral("O") : QStringLiteral("N"));
}

void ClsZodUzu::applyWantedMultidevise()
{
    if (const std::optional<bool> wanted = std::exchange(m_multideviseWanted, std::nullopt))
        setMultidevise(*wanted);
}

QString ClsZodUzu::Meserreur() const
{
    return link::MarkLineBreaks(m_meserreur);
}

QString ClsZodUzu::AppMaitre() const
{
    if (Dossier().isEmpty())
        return {};
    return win::PrivateProfile(core::programState().companyProfile).read(sectionAppClient, QStringLiteral("Maitre"));
}

QString ClsZodUzu::RepertEXE() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
}

QString ClsZodUzu::Dossier() const
{
    return AutomationHost::instance().openFolder();
}

QString ClsZodUzu::NomDb() const
{
    const std::shared_ptr<dao::Database>& db = app::companySession().companyDatabase();
    return db ? core::programState().companyFolder + QStringLiteral("Vestrel.mdb") : QString();
}

long ClsZodUzu::OleTime(std::optional<long> value)
{
    // The wait of a busy server, the one that starts at 15 seconds.
    if (value)
        core::programState().automationBusyMs = static_cast<int>(*value);
    return core::programState().automationBusyMs;
}

long ClsZodUzu::GetNumVersion()
{
    return Dossier().isEmpty() ? 0 : app::ReadCompanyDataVersion(core::programState().companyCode);
}

QString ClsZodUzu::programTitle() const
{
    return core::appState().title;
}

void ClsZodUzu::fail(const QString& text)
{
    m_meserreur = text;
}

QString ClsZodUzu::TraceFile()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/fondral-ovardin/OLEERR.INI");
}

void ClsZodUzu::EcritTrace(const QString& text, bool numbered)
{
    const QString path = TraceFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The trace's folder is this machine's own: rewrites a killed process left go at the first trace.
    static QString cleaned;
    if (cleaned != QFileInfo(path).absolutePath()) {
        cleaned = QFileInfo(path).absolutePath();
        win::RemoveDeadTempFiles(cleaned, true);
    }
    win::PrivateProfile trace(path);
    const QString section = QStringLiteral("C-") + m_appClient;
    if (numbered) {
        ++m_traceCounter;
        trace.write(section, QStringLiteral("resultat ") + QStringLiteral(" %1").arg(m_traceCounter), text);
        return;
    }
    trace.write(section, QStringLiteral("sub-txt"), text);
    trace.write(section, QStringLiteral("Erreur"), m_meserreur);
    trace.write(section, QStringLiteral("ClientRep"), m_appClientRepert);
    trace.write(section, QStringLiteral("Dossier"), Dossier());
}

QString ClsZodUzu::AjouteTacheEchRgl(long typeDroit, long idNum)
{
    static const int pairs[8][2] = { { 13, 14 }, { 14, 13 }, { 16, 17 }, { 17, 16 }, { 59, 61 }, { 61, 59 }, { 62, 63 },
        { 63, 62 } };
    if (typeDroit < 0 || typeDroit > 7) {
        m_meserreur = QStringLiteral("Type de réservation incorrect (") + QString::number(typeDroit) + QStringLiteral(").");
        return m_meserreur;
    }
    if (!WholeNumberFromClient(QVariant(qlonglong(idNum)), KeyNumberRange, QStringLiteral("IdNum"), &m_meserreur))
        return m_meserreur;
    if (!m_usable)
        return m_meserreur;
    // Without a company a reservation would be granted and held nowhere.
    if (!requireCompany())
        return m_meserreur;
    const int* pair = pairs[typeDroit];
    const QString refusal = app::ReserveRecordTask(pair[0], idNum, { pair[0], pair[1] });
    if (refusal.isEmpty())
        m_reservations.insert({ typeDroit, idNum });
    return refusal;
}

void ClsZodUzu::EnleveTacheEchRgl(long typeDroit, long idNum)
{
    static const int types[8] = { 13, 14, 16, 17, 59, 61, 62, 63 };
    if (typeDroit < 0 || typeDroit > 7 || !m_usable)
        return;
    // Only what this client was granted: the same entry may be the user's own or another
    // client's reservation on this station.
    if (m_reservations.erase({ typeDroit, idNum }) == 0)
        return;
    try {
        app::ReleaseRecordTask(types[typeDroit], idNum);
    } catch (const std::exception&) {
    }
}

QString ClsZodUzu::linkRefusal() const
{
    const std::pair<QString, QString> texts[] = {{QStringLiteral("Le nom client"), m_appClient},
        {QStringLiteral("Le répertoire client"), recordedClientFolder(m_appClientRepert)}};
    for (const auto& [what, text] : texts) {
        if (const win::Cp1252Bytes bytes = win::encodeCp1252(text); !bytes.ok())
            return what + QStringLiteral(" ") + text + QStringLiteral(" ne peut être enregistré :@") + bytes.refusal;
        if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
            return what + QStringLiteral(" ne peut pas contenir de fin de ligne.");
    }
    // A key the profile would not read back as written.
    if (m_appClient.contains(QLatin1Char('=')) || m_appClient.trimmed().startsWith(QLatin1Char('['))
        || m_appClient.trimmed().startsWith(QLatin1Char(';')))
        return QStringLiteral("Le nom client ") + m_appClient + QStringLiteral(" ne peut être enregistré.");
    return {};
}

bool ClsZodUzu::checkClient(bool flagCreation, const QString& dossier)
{
    const QString title = programTitle();
    if (m_appClient.isEmpty()) {
        m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué :")
            + QStringLiteral("@identifiant manquant (nom client)");
        EcritTrace(QStringLiteral("AppclientVide"));
        return false;
    }
    if (m_appClientRepert.isEmpty()) {
        m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué :")
            + QStringLiteral("@identifiant manquant (répertoire client)");
        EcritTrace(QStringLiteral("repclientVide"));
        return false;
    }
    // Both are recorded in the company's profile, Windows-1252 and one line per entry: one it
    // cannot carry would leave the link unrecorded, and the company open to any folder.
    if (const QString refusal = linkRefusal(); !refusal.isEmpty()) {
        m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué :@") + refusal;
        EcritTrace(QStringLiteral("LienIllisible"));
        return false;
    }
    if (m_utilisateurMachine.isEmpty() && !flagCreation) {
        m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué.")
            + QStringLiteral("@Le nom de l'utilisateur n'a pas été défini.");
        EcritTrace(QStringLiteral("utilVide"));
        return false;
    }
    if (dossier.trimmed().isEmpty()) {
        m_texteErreur = QStringLiteral("Veuillez établir le lien avec ") + title
            + QStringLiteral("@en indiquant le nom du dossier dans les renseignements généraux.");
        EcritTrace(QStringLiteral("DossierVide"));
        return false;
    }
    if (!plainFolderName(dossier)) {
        m_texteErreur = invalidFolderText(dossier);
        EcritTrace(QStringLiteral("DossierIncorrect"));
        return false;
    }
    return true;
}

bool ClsZodUzu::checkLink(const QString& dossier)
{
    const QString profile = dataFolder() + dossier + QStringLiteral("/Ste.ini");
    QString recorded = win::PrivateProfile(profile).read(sectionAppClient, m_appClient);
    if (recorded.isEmpty())
        return true;
    const QString recordedLast = lastComponent(recorded);
    if (recordedLast.compare(lastComponent(m_appClientRepert), Qt::CaseInsensitive) == 0)
        return true;
    m_texteErreur = QStringLiteral("Le lien avec Le dossier ") + dossier + QStringLiteral(" du Fondral ")
        + QStringLiteral("@n'a pu être effectué. Ce dossier est actuellement lié ")
        + QStringLiteral("@au dossier de Comptabilité ") + recordedLast + QStringLiteral(", du répertoire@")
        + m_appClientRepert;
    EcritTrace(QStringLiteral("Lienincorrect"));
    return false;
}

bool ClsZodUzu::checkUserOfOpenCompany()
{
    const std::shared_ptr<dao::Database>& db = app::companySession().companyDatabase();
    if (!db)
        return false;
    // The user's own login session stays theirs: this checks the client's user, nothing more.
    const app::LoginResult login = app::companySession().CheckGivenUser(*db, m_utilisateur, m_motDePasse);
    if (!login.accepted) {
        m_texteErreur = QStringLiteral("Le lien avec ") + programTitle() + QStringLiteral(" n'a pu être effectué :")
            + QStringLiteral("@Utilisateur ou mot de passe incorrect.");
        EcritTrace(QStringLiteral("utilisateur refuse"));
        return false;
    }
    // The server's rights are those of the user who opened the company: another user would work
    // under rights that are not theirs.
    const QString opener = core::programState().currentUser;
    if (!AutomationHost::instance().servedByProgram() && login.user.compare(opener, Qt::CaseInsensitive) != 0) {
        m_texteErreur = QStringLiteral("Le lien avec ") + programTitle() + QStringLiteral(" n'a pu être effectué :")
            + QStringLiteral("@le dossier est ouvert sous l'utilisateur ") + opener
            + QStringLiteral(" par un autre programme lié.");
        EcritTrace(QStringLiteral("utilisateur autre"));
        return false;
    }
    m_rights->logIn(login.user, login.rightsText, m_motDePasse);
    return true;
}

bool ClsZodUzu::DossierOuvre(const QString& dossier, bool flagCreation)
{
    AutomationHost& host = AutomationHost::instance();
    m_meserreur.clear();
    m_texteErreur.clear();
    bool result = false;
    try {
        if (!m_usable) {
            m_texteErreur = QStringLiteral("Erreur sur Qelinit");
            m_meserreur = m_texteErreur;
            return false;
        }
        const QString open = host.openFolder();
        if (!open.isEmpty() && !dossier.isEmpty() && open.compare(dossier, Qt::CaseInsensitive) == 0) {
            if (host.servedByProgram() && exclusiveOptionUnderWay(host.station())) {
                m_texteErreur = QStringLiteral("Une autre tache est en cours sur le dossier.");
                EcritTrace(QStringLiteral("DossierExclusif"));
                m_meserreur = m_texteErreur;
                return false;
            }
            // Another client's or the user's opening is no pass for this one: its link and its
            // user count.
            result = checkClient(flagCreation, dossier) && checkLink(open) && checkUserOfOpenCompany();
            if (result) {
                host.hold(this, open);
                openingStarts(open);
                m_heldFolder = open;
                applyWantedMultidevise();
                EcritTrace(QStringLiteral("G_Dossierdossier"));
            } else {
                m_meserreur = m_texteErreur;
            }
            return result;
        }
        if (host.servedByProgram()) {
            // The user's company is never closed or switched under them.
            if (dossier.isEmpty()) {
                DossierFerme();
                EcritTrace(QStringLiteral("dossiervide"));
                return true;
            }
            m_texteErreur = programCompanyText(dossier, open);
            EcritTrace(QStringLiteral("DossierProgramme"));
            m_meserreur = m_texteErreur;
            return false;
        }
        if (!open.isEmpty() && host.heldByOthers(this)) {
            m_texteErreur = QStringLiteral("Le dossier ") + open
                + QStringLiteral(" est ouvert par un autre programme lié :@il ne peut être fermé sous lui.");
            EcritTrace(QStringLiteral("DossierOccupe"));
            m_meserreur = m_texteErreur;
            return false;
        }
        DossierFerme();
        if (dossier.isEmpty()) {
            EcritTrace(QStringLiteral("dossiervide"));
            return true;
        }
        result = checkClient(flagCreation, dossier);
        const QString title = programTitle();
        // A restore killed between its renames leaves the company aside: put back before looking.
        if (result)
            app::RepairCompanyFolders(dataFolder());
        // The company as spelled on disk: a code in other letters names the same company, never
        // a second folder beside it.
        const QString folder = result ? existingFolderName(dossier) : QString();
        bool created = false;
        if (result) {
            if (folder.isEmpty()) {
                if (flagCreation) {
                    result = created = CreeDossier(dossier);
                } else {
                    m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué.")
                        + QStringLiteral("@Le répertoire ") + dossier + QStringLiteral(" n'existe pas.")
                        + QStringLiteral("@Veuillez rétablir le chemin avec ") + title;
                    EcritTrace(QStringLiteral("Repertinexistant"));
                    result = false;
                }
            } else if (!app::FileExistsInFolder(dataFolder() + folder, app::companyDatabaseName())) {
                // Another program's folder (the master application's) is no company: refused
                // before anything is written into it.
                m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué.")
                    + QStringLiteral("@Le répertoire ") + folder + QStringLiteral(" n'est pas un dossier de ") + title + QLatin1Char('.');
                EcritTrace(QStringLiteral("DossierSansBase"));
                result = false;
            } else {
                result = checkLink(folder);
            }
        }
        const QString opened = folder.isEmpty() ? dossier : folder;
        // A company made by this call goes again when it cannot be opened.
        auto dropCreated = [&] {
            if (created && !result)
                removeFolder(dataFolder() + opened);
        };
        if (result && !m_utilisateurMachine.isEmpty()) {
            core::StationServices* station = host.station();
            if (!station || !station->identity().RegisterStation(m_utilisateurMachine)) {
                m_texteErreur = QStringLiteral("Le poste ") + m_utilisateurMachine + QStringLiteral(" n'a pu être initialisé.");
                EcritTrace(QStringLiteral("postephy"));
                result = false;
                dropCreated();
            }
        }
        if (result) {
            EcritTrace(QStringLiteral("av ouvre"));
            host.setOpenFolder(opened);
            // Reservations and exclusive tasks are entries of this company.
            if (core::StationServices* station = host.station())
                station->tasks().SetTaskCompany(opened);
            const int status = app::companySession().OpenCompanyAs(opened, m_utilisateur, m_motDePasse);
            if (status != app::CompanyOpened) {
                DossierFerme();
                m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué :")
                    + QStringLiteral("@Erreur sur l'ouverture du dossier ") + opened;
                EcritTrace(QStringLiteral("ouveture nook"));
                result = false;
                dropCreated();
            } else {
                host.hold(this, opened);
                openingStarts(opened);
                m_rights->logIn(core::programState().currentUser, app::loginSession().rightsText, m_motDePasse);
                applyWantedMultidevise();
                EcritTrace(QStringLiteral("Ok"));
                win::PrivateProfile profile(core::programState().companyProfile);
                profile.write(sectionAppClient, m_appClient, recordedClientFolder(m_appClientRepert));
                if (profile.read(sectionAppClient, QStringLiteral("Maitre")).isEmpty())
                    profile.write(sectionAppClient, QStringLiteral("Maitre"), m_appClient);
            }
        }
    } catch (const std::exception& e) {
        const auto* runtime = dynamic_cast<const vb::RuntimeError*>(&e);
        m_texteErreur = runtime ? QString::number(runtime->number()) + QLatin1Char(' ') + runtime->description()
                                : QString::fromUtf8(e.what());
        result = false;
    }
    EcritTrace(QStringLiteral("Fin dossier ouvre ") + host.openFolder() + (result ? QStringLiteral("Vrai") : QStringLiteral("Faux")),
        true);
    if (!result)
        m_meserreur = m_texteErreur;
    return result;
}

bool ClsZodUzu::CreeDossier(const QString& dossier)
{
    const QString title = programTitle();
    const QString target = dataFolder() + dossier;
    // Built beside its final place under a dotted name (never listed), then renamed: a failure
    // leaves no half-made company behind.
    const QString building = dataFolder() + QStringLiteral(".") + dossier + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    bool result = QDir().mkpath(building);
    if (!result) {
        m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué.")
            + QStringLiteral("@Le dossier ") + dossier + QStringLiteral(" n'a pu être crée.");
    } else {
        m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être créé.")
            + QStringLiteral("@La copie des fichiers maîtres ne peut s'effectuer.");
        result = QFile::copy(dataFile(QStringLiteral("Vestrel.mdb")), building + QStringLiteral("/Vestrel.mdb"))
            && QFile::copy(dataFile(QStringLiteral("PrmEdt.mdb")), building + QStringLiteral("/PrmEdt.mdb"))
            && QFile::copy(dataFile(app::SteDat::referenceFileName()), building + QStringLiteral("/Ste.Dat"));
        if (result) {
            win::PrivateProfile profile(building + QStringLiteral("/Ste.ini"));
            result = profile.write(sectionAppClient, m_appClient, recordedClientFolder(m_appClientRepert)).ok()
                && profile.write(sectionAppClient, QStringLiteral("Maitre"), m_appClient).ok();
        }
        if (result && !QDir().rename(building, target)) {
            m_texteErreur = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué.")
                + QStringLiteral("@Le dossier ") + dossier + QStringLiteral(" n'a pu être crée.");
            result = false;
        }
        if (!result)
            removeFolder(building);
    }
    if (result)
        core::programState().companyProfile = target + QStringLiteral("/Ste.ini");
    else
        m_meserreur = m_texteErreur;
    EcritTrace(QStringLiteral("Fin dossier cree") + (result ? QStringLiteral("Vrai") : QStringLiteral("Faux")), true);
    return result;
}

QString ClsZodUzu::programCompanyText(const QString& dossier, const QString& open) const
{
    const QString title = programTitle();
    const QString start = QStringLiteral("Le lien avec ") + title + QStringLiteral(" n'a pu être effectué :");
    const QString advice = QStringLiteral("@Ouvrez le dossier ") + dossier + QStringLiteral(" dans ") + title
        + QStringLiteral(", ou quittez ") + title + QStringLiteral(" pour que le dossier s'ouvre sans lui.");
    if (open.isEmpty())
        return start + QStringLiteral("@aucun dossier n'est ouvert dans ") + title + QLatin1Char('.') + advice;
    return start + QStringLiteral("@le dossier ") + open + QStringLiteral(" est ouvert dans ") + title
        + QStringLiteral(" ; il n'est ni fermé ni changé pour un programme lié.") + advice;
}

void ClsZodUzu::DossierFerme()
{
    AutomationHost& host = AutomationHost::instance();
    // Reservations are entries of the company being left.
    releaseReservations();
    host.release(this);
    m_heldFolder.clear();
    openingEnds();
    m_rights->logOut();
    // The company stays open while another client of this process works in it, and always when
    // it is the user's.
    if (!host.servedByProgram() && !host.heldByOthers(this) && !host.openFolder().isEmpty()) {
        app::companySession().UnloadCompany();
        core::programState().companyCode.clear();
        host.setOpenFolder(QString());
    }
    EcritTrace(QStringLiteral("Fin dossier Ferme --"), true);
}

bool ClsZodUzu::DossierSupprime()
{
    AutomationHost& host = AutomationHost::instance();
    const QString folder = host.openFolder();
    if (folder.isEmpty()) {
        m_meserreur = QStringLiteral("Pas de dossier à supprimer.");
        return false;
    }
    if (host.servedByProgram()) {
        m_meserreur = QStringLiteral("!#Suppression du dossier ") + folder + QStringLiteral(" impossible : il est ouvert dans ")
            + programTitle() + QLatin1Char('.');
        return false;
    }
    // Only through this client's own opening, its link and user checked.
    if (!requireCompany())
        return false;
    if (host.heldByOthers(this)) {
        m_meserreur = QStringLiteral("Une autre tache est en cours sur le dossier.");
        return false;
    }
    core::StationServices* station = host.station();
    if (station)
        station->tasks().SetTaskCompany(folder);
    if (!app::CheckTaskAllowed(4)) {
        m_meserreur = QStringLiteral("Une autre tache est en cours sur le dossier.");
        return false;
    }
    bool result = false;
    const QString path = dataFolder() + folder;
    // Refused, the company is opened again; failing that, the client is told and holds nothing:
    // a folder held but not loaded could be neither used nor opened again.
    auto reopen = [&] {
        if (app::companySession().OpenCompany() == app::CompanyOpened)
            return;
        m_meserreur += QStringLiteral("@Le dossier ") + folder + QStringLiteral(" n'a pu être rouvert.");
        DossierFerme();
    };
    app::companySession().UnloadCompany();
    const QString held = heldElsewhere(path + QLatin1Char('/'));
    if (!held.isEmpty()) {
        m_meserreur = QStringLiteral("!#Suppression du dossier ") + folder
            + QStringLiteral(" impossible : il est ouvert par un autre programme.@") + held;
        reopen();
    } else if (!QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
        m_meserreur = QStringLiteral("!#Suppression du dossier ") + folder + QStringLiteral(" impossible.");
        reopen();
    } else {
        // Moved aside first, so that the folder is either whole or gone.
        const QString aside = dataFolder() + QStringLiteral(".") + folder + QStringLiteral("-suppr-")
            + QUuid::createUuid().toString(QUuid::Id128).left(8);
        if (!QDir().rename(path, aside)) {
            m_meserreur = QStringLiteral("!#Suppression du dossier ") + folder
                + QStringLiteral(" impossible : il n'a pu être déplacé.");
            reopen();
        } else {
            removeFolder(aside);
            core::programState().companyCode.clear();
            host.release(this);
            host.setOpenFolder(QString());
            m_meserreur = QStringLiteral("!#");
            result = true;
        }
    }
    app::ReleaseTask(4);
    return result;
}

bool ClsZodUzu::DossierRenomme(const QString& nom)
{
    AutomationHost& host = AutomationHost::instance();
    const QString name = nom.toUpper();
    const QString open = host.openFolder().toUpper();
    bool result = false;
    core::StationServices* station = host.station();
    if (open.isEmpty() || name.isEmpty() || name == open) {
        m_meserreur = QStringLiteral("Erreur Renomme : RAF");
    } else if (!plainFolderName(name)) {
        m_meserreur = invalidFolderText(nom);
    } else if (host.servedByProgram()) {
        m_meserreur = QStringLiteral("Le dossier ") + host.openFolder() + QStringLiteral(" est ouvert dans ") + programTitle()
            + QStringLiteral(" : il ne peut être renommé.");
    } else if (!requireCompany()) {
        // Only through this client's own opening (Meserreur says so).
    } else if (host.heldByOthers(this)) {
        m_meserreur = QStringLiteral("Tache non autorisée");
    } else {
        const QString oldName = host.openFolder();
        if (station)
            station->tasks().SetTaskCompany(oldName);
        const bool oldAllowed = app::CheckTaskAllowed(4);
        if (oldAllowed)
            app::ReleaseTask(4);
        bool newAllowed = false;
        if (oldAllowed) {
            if (station)
                station->tasks().SetTaskCompany(name);
            newAllowed = app::CheckTaskAllowed(4);
        }
        if (!oldAllowed || !newAllowed) {
            m_meserreur = QStringLiteral("Tache non autorisée");
        } else {
            const bool unloaded = static_cast<bool>(app::companySession().companyDatabase());
            if (unloaded)
                app::companySession().UnloadCompany();
            const QString held = heldElsewhere(dataFolder() + oldName + QLatin1Char('/'));
            // In whatever letters it is spelled on disk.
            if (QFileInfo::exists(dataFolder() + name) || !existingFolderName(name).isEmpty()) {
                m_meserreur = QStringLiteral("Le répertoire ") + name + QStringLiteral(" existe déjà");
            } else if (!held.isEmpty()) {
                m_meserreur = QStringLiteral("Le dossier ") + oldName
                    + QStringLiteral(" est ouvert par un autre programme : il ne peut être renommé.@") + held;
            } else if (!QDir().rename(dataFolder() + oldName, dataFolder() + name)) {
                m_meserreur = QStringLiteral("Le dossier ") + oldName + QStringLiteral(" n'a pu être renommé en ") + name
                    + QStringLiteral(".");
            } else {
                host.setOpenFolder(name);
                if (host.held())
                    host.hold(this, name);
                core::programState().companyCode = name;
                result = true;
            }
            if (unloaded) {
                const QString code = host.openFolder();
                if (app::companySession().OpenCompanyAs(code, m_utilisateur, m_motDePasse) != app::CompanyOpened) {
                    // Told, and nothing left that the client could take for its open company.
                    m_meserreur = (result ? QStringLiteral("Le dossier ") + oldName + QStringLiteral(" a été renommé en ")
                                          + name + QStringLiteral(", mais ")
                                          : m_meserreur + QStringLiteral("@Le dossier ") + code + QStringLiteral(" "))
                        + QStringLiteral("n'a pu être rouvert.");
                    result = false;
                    DossierFerme();
                }
            }
            // Loaded again by this call: under its old name (the rename refused) the objects go on
            // in the same company; under its new one they are over, new ones read it as it is now.
            if (host.heldBy(this)) {
                if (m_opening && m_opening->open && m_opening->folder.compare(host.openFolder(), Qt::CaseInsensitive) == 0)
                    m_opening->database = app::companySession().companyDatabase();
                else
                    openingStarts(host.openFolder());
            }
            app::ReleaseTask(4);
        }
    }
    if (station)
        station->tasks().SetTaskCompany(host.openFolder());
    return result;
}

QString ClsZodUzu::DossierListe()
{
    QString result;
    const QDir data(dataFolder());
    for (const QFileInfo& entry : data.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.fileName().contains(QLatin1Char('.')))
            continue;
        bool ok = false;
        const QStringList lines = app::SteDat::read(entry.absoluteFilePath() + QStringLiteral("/Ste.Dat"), &ok);
        if (!ok || lines.isEmpty() || lines.first().isEmpty())
            continue;
        result += entry.fileName() + QLatin1Char(' ') + lines.first() + QChar(255);
    }
    return result;
}

bool ClsZodUzu::DefinitMaitre()
{
    if (m_appClient.isEmpty() || Dossier().isEmpty() || !requireCompany())
        return false;
    const win::IoStatus status
        = win::PrivateProfile(core::programState().companyProfile).write(sectionAppClient, QStringLiteral("Maitre"), m_appClient);
    if (!status.ok())
        m_meserreur = status.message;
    return status.ok();
}

void ClsZodUzu::DossierLien()
{
    if (!requireCompany())
        return;
    if (!m_appClient.isEmpty() && !Dossier().isEmpty()) {
        const win::IoStatus status = win::PrivateProfile(core::programState().companyProfile)
                                         .write(sectionAppClient, m_appClient, recordedClientFolder(m_appClientRepert));
        if (!status.ok())
            m_meserreur = status.message;
    }
}

bool ClsZodUzu::requireCompany()
{
    if (!app::companySession().companyDatabase()) {
        m_meserreur = QStringLiteral("Aucun dossier n'est ouvert.");
        return false;
    }
    const AutomationHost& host = AutomationHost::instance();
    if (!host.servedByProgram()) {
        // Another client's opening is no pass: each client's link and user are its own to check.
        if (host.heldBy(this))
            return true;
        m_meserreur = QStringLiteral("Aucun dossier n'est ouvert pour ce programme lié : appelez d'abord DossierOuvre.");
        return false;
    }
    // The user's company is reached only through this client's own checks, and only while it
    // is the one the client opened.
    if (m_heldFolder.isEmpty()) {
        m_meserreur = QStringLiteral("Aucun dossier n'est ouvert pour ce programme lié : appelez d'abord DossierOuvre.");
        return false;
    }
    if (host.openFolder().compare(m_heldFolder, Qt::CaseInsensitive) != 0) {
        m_meserreur = QStringLiteral("Le dossier ") + m_heldFolder + QStringLiteral(" n'est plus ouvert dans ")
            + programTitle() + QLatin1Char('.');
        return false;
    }
    // As for the record objects: a call let in by a message of the user's work would join that
    // work's transaction and go back with its rollback, though told done.
    if (const QString busy = host.busyText(); !busy.isEmpty()) {
        m_meserreur = busy;
        return false;
    }
    return true;
}

bool ClsZodUzu::mayHandOutRecords()
{
    return requireCompany();
}

std::unique_ptr<receivables::ClsEch> ClsZodUzu::Cls_Ech()
{
    auto object = std::make_unique<receivables::ClsEch>();
    object->SetMessage(false);
    object->setRightsCheck([rights = m_rights](int right) { return rights->granted(right); });
    return object;
}

std::unique_ptr<receivables::ClsReg> ClsZodUzu::Cls_Reg()
{
    auto object = std::make_unique<receivables::ClsReg>();
    object->SetMessage(false);
    object->setRightsCheck([rights = m_rights](int right) { return rights->granted(right); });
    return object;
}

std::unique_ptr<business::ClsJournal> ClsZodUzu::cls_jou()
{
    auto object = std::make_unique<business::ClsJournal>();
    object->SetMessage(false);
    object->setRightsCheck([rights = m_rights](int right) { return rights->granted(right); });
    return object;
}

} // namespace fo::automation
