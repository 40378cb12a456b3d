// The automation class on the session bus.
#include "automation/AutomationService.h"

#include "automation/AutomationHost.h"
#include "automation/AutomationRecord.h"
#include "automation/GuardedCalls.h"

#include "business/ClsJournal.h"
#include "automation/BusNumbers.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace fo::automation {

QString AutomationServiceName()
{
    return QStringLiteral("fr.kolventa.ClsZodUzu");
}

QString AutomationRootPath()
{
    return QStringLiteral("/fr/kolventa/ClsZodUzu");
}

QString AutomationInterface()
{
    return QStringLiteral("fr.kolventa.ClsZodUzu");
}

void RegisterAutomationTypes()
{
    // A function-local static runs the lambda once per process, so however many services are made,
    // RecordList is registered with the D-Bus type system a single time.
    static const bool registered = [] {
        qDBusRegisterMetaType<RecordList>();
        return true;
    }();
    (void)registered;
}

namespace {

QString amountText(vb::Currency amount)
{
    // Four decimals with a "." point, then trailing zeros are stripped, with the point when
    // nothing remains after it: 12.5 gives "12.5000", then "12.5"; 7 gives "7.0000", then "7"; 0
    // gives "0".
    return amount.toFixed(4, QLatin1Char('.')).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString dateText(const vb::Variant& value)
{
    // Null and Empty both come back as "", which the client reads as no date.
    if (value.isNull() || value.isEmpty())
        return {};
    // A stored day outside the program's dates is read as it is: raised, it would end the call.
    if (value.type() == vb::VarType::Date)
        return DateTextForClient(value.dateValue().serial());
    // Any other type is converted; a value that does not convert goes out as its own text instead
    // of letting the RuntimeError end the call.
    try {
        return DateTextForClient(value.toDate().serial());
    } catch (const vb::RuntimeError&) {
        return value.toString();
    }
}

// "" is no value; "yyyy-mm-dd" or "dd/mm/yyyy" within the program's dates. Anything else stays a
// text, which the queries refuse as no date.
vb::Variant dateArg(const QString& text)
{
    // Whitespace-only text counts as no value as well.
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<vb::Variant> date = DateFromClient(text, QString());
    // When the text is not read as a date, the string itself goes on, so the query receives text
    // and not a date.
    return date ? *date : vb::Variant(text);
}

vb::Variant textArg(const QString& text)
{
    // Empty text becomes an Empty variant, so the business call sees an absent argument rather
    // than "".
    return text.isEmpty() ? vb::Variant() : vb::Variant(text);
}

QVariant toDBus(const vb::Variant& v)
{
    // Maps a Variant to what the bus can carry: Empty and Null give an invalid QVariant, the
    // integer types int, the floating types double, amounts exact text, dates the client's date
    // text and any other type its string.
    switch (v.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null:
        return {};
    case vb::VarType::Boolean:
        return v.toBool();
    case vb::VarType::Integer:
    case vb::VarType::Long:
    case vb::VarType::Byte:
        // Long values are narrowed to int for the reply.
        return static_cast<int>(v.toLong());
    case vb::VarType::Single:
    case vb::VarType::Double:
        return v.toDouble();
    case vb::VarType::Currency:
        // Currency goes out as text so that no binary rounding of a double reaches the client.
        return amountText(v.toCurrency());
    case vb::VarType::Date:
        return dateText(v);
    default:
        return v.toString();
    }
}

} // namespace

QVariant ValueToDBus(const vb::Variant& value)
{
    return toDBus(value);
}

vb::Variant DateFromDBus(const QString& text)
{
    return dateArg(text);
}

QVariantMap RecordToMap(const dao::Recordset& rs)
{
    QVariantMap row;
    for (size_t i = 0; i < rs.Fields().size(); ++i) {
        const QVariant value = toDBus(rs.value(static_cast<int>(i)));
        // Null or empty fields give an invalid QVariant and are left out, so the client sees the
        // key missing rather than a null value.
        if (value.isValid())
            row.insert(rs.Fields()[i].Name, value);
    }
    return row;
}

namespace {

RecordList allRows(std::unique_ptr<dao::Recordset> rs)
{
    RecordList rows;
    // A null recordset gives an empty list; the callers send their own error reply before this.
    if (!rs)
        return rows;
    // Reads every row to the end, one map per row, in the recordset's order.
    for (; !rs->isEOF(); rs->MoveNext())
        rows << RecordToMap(*rs);
    return rows;
}

QString errorName()
{
    return QStringLiteral("fr.kolventa.ClsZodUzu.Error");
}

} // namespace

// Makes the method return value when fromOwner refuses, the error reply already sent; the
// brace-less if means it must stand alone as a statement.
#define FO_OWNER_ONLY(value)                                                                                            \
    if (!fromOwner())                                                                                                  \
    return value

AutomationClient::AutomationClient(const QString& owner, QDBusConnection connection, QString path, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
    , m_connection(std::move(connection))
    , m_path(std::move(path))
{
}

AutomationClient::~AutomationClient()
{
    // Each path is unregistered before its record goes to discard, so the bus no longer routes
    // calls to an object being deleted.
    for (auto& [path, record] : m_records) {
        m_connection.unregisterObject(path);
        AutomationRecord::discard(std::move(record));
    }
}

QDBusObjectPath AutomationClient::addRecord(const QString& name, std::unique_ptr<AutomationRecord> record)
{
    // The path is the client's path, the kind's name and a counter that only grows, e.g.
    // "<client>/Cls_Ech/1" then "<client>/cls_jou/2"; a released number is never reused.
    const QString path = m_path + QLatin1Char('/') + name + QLatin1Char('/') + QString::number(++m_nextRecord);
    // On failure the record is destroyed when the parameter leaves scope, and the caller receives
    // an error reply with the client's own path in place of a record.
    if (!m_connection.registerObject(path, record.get(), QDBusConnection::ExportAllSlots)) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("Objet non enregistré : ") + path);
        return QDBusObjectPath(m_path);
    }
    m_records.emplace(path, std::move(record));
    return QDBusObjectPath(path);
}

QDBusObjectPath AutomationClient::Cls_Ech()
{
    FO_OWNER_ONLY(QDBusObjectPath(m_path));
    // When the client object refuses, the text it already holds in Meserreur becomes the error
    // reply and the client's path is returned.
    if (!m_object.mayHandOutRecords()) {
        replyFailure();
        return QDBusObjectPath(m_path);
    }
    return addRecord(QStringLiteral("Cls_Ech"),
        AutomationRecord::make(AutomationRecord::Kind::DueDate, m_object, m_owner));
}

QDBusObjectPath AutomationClient::Cls_Reg()
{
    FO_OWNER_ONLY(QDBusObjectPath(m_path));
    if (!m_object.mayHandOutRecords()) {
        replyFailure();
        return QDBusObjectPath(m_path);
    }
    return addRecord(QStringLiteral("Cls_Reg"),
        AutomationRecord::make(AutomationRecord::Kind::Payment, m_object, m_owner));
}

QDBusObjectPath AutomationClient::cls_jou()
{
    FO_OWNER_ONLY(QDBusObjectPath(m_path));
    if (!m_object.mayHandOutRecords()) {
        replyFailure();
        return QDBusObjectPath(m_path);
    }
    return addRecord(QStringLiteral("cls_jou"),
        AutomationRecord::make(AutomationRecord::Kind::Journal, m_object, m_owner));
}

void AutomationClient::ReleaseObject(const QDBusObjectPath& path)
{
    FO_OWNER_ONLY();
    // An unknown path, including one already released or one under another client, is ignored
    // without an error.
    auto found = m_records.find(path.path());
    if (found == m_records.end())
        return;
    // Unregistered first, then discarded, then erased from the map, so no call reaches the record
    // while it goes.
    m_connection.unregisterObject(found->first);
    AutomationRecord::discard(std::move(found->second));
    m_records.erase(found);
}

bool AutomationClient::fromOwner(bool dataNeeded)
{
    // A local call is always taken as the owner's; a bus call is matched by its sender's name
    // against the owner recorded when Connect made this client.
    if (calledFromDBus() && message().service() != m_owner) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Cet objet appartient à un autre client."));
        return false;
    }
    // With dataNeeded false, as Meserreur uses, the host's busy text is not consulted, so the last
    // error stays readable while the data is busy.
    const QString busy = dataNeeded ? AutomationHost::instance().busyText() : QString();
    if (busy.isEmpty())
        return true;
    // A local caller gets false without any reply.
    if (calledFromDBus())
        sendErrorReply(errorName(), busy);
    return false;
}

void AutomationClient::callFailed(const QString& reason)
{
    // The text is stored in the client object first, so the reply and a later Meserreur give the
    // same words.
    m_object.setMeserreur(CallFailureText(reason));
    if (calledFromDBus())
        sendErrorReply(errorName(), m_object.Meserreur());
}

void AutomationClient::replyFailure()
{
    // Unlike callFailed, sends the text the business object has already set, without making a new
    // one.
    if (calledFromDBus())
        sendErrorReply(errorName(), m_object.Meserreur());
}


void AutomationClient::SetAppClient(const QString& code)
{
    FO_OWNER_ONLY();
    m_object.setAppClient(code);
}
void AutomationClient::SetAppClientRepert(const QString& folder)
{
    FO_OWNER_ONLY();
    m_object.setAppClientRepert(folder);
}
void AutomationClient::SetUtilisateur(const QString& user)
{
    FO_OWNER_ONLY();
    m_object.setUtilisateur(user);
}
void AutomationClient::SetUtilisateurMachine(const QString& identifier)
{
    FO_OWNER_ONLY();
    m_object.setUtilisateurMachine(identifier);
}
void AutomationClient::SetMotdePasse(const QString& password)
{
    FO_OWNER_ONLY();
    m_object.setMotdePasse(password);
}
void AutomationClient::SetMultidevise(bool on)
{
    FO_OWNER_ONLY();
    m_object.setMultidevise(on);
}
QString AutomationClient::Meserreur()
{
    if (!fromOwner(false))
        return {};
    return m_object.Meserreur();
}
QString AutomationClient::TitleExe()
{
    return m_object.TitleExe();
}
QString AutomationClient::AppMaitre()
{
    FO_OWNER_ONLY({});
    return m_object.AppMaitre();
}
QString AutomationClient::RepertEXE()
{
    return m_object.RepertEXE();
}
QString AutomationClient::Dossier()
{
    FO_OWNER_ONLY({});
    return m_object.Dossier();
}
QString AutomationClient::NomDb()
{
    FO_OWNER_ONLY({});
    return m_object.NomDb();
}
int AutomationClient::OleTime(int value)
{
    FO_OWNER_ONLY(0);
    // A value of zero or less is passed as no value; the result is narrowed to int.
    return static_cast<int>(m_object.OleTime(value > 0 ? std::optional<long>(value) : std::nullopt));
}
int AutomationClient::GetNumVersion()
{
    FO_OWNER_ONLY(0);
    return static_cast<int>(m_object.GetNumVersion());
}
QString AutomationClient::AjouteTacheEchRgl(int typeDroit, int idNum)
{
    FO_OWNER_ONLY({});
    return m_object.AjouteTacheEchRgl(typeDroit, idNum);
}
void AutomationClient::EnleveTacheEchRgl(int typeDroit, int idNum)
{
    FO_OWNER_ONLY();
    m_object.EnleveTacheEchRgl(typeDroit, idNum);
}
bool AutomationClient::DossierOuvre(const QString& dossier, bool flagCreation)
{
    FO_OWNER_ONLY(false);
    return m_object.DossierOuvre(dossier, flagCreation);
}
void AutomationClient::DossierFerme()
{
    FO_OWNER_ONLY();
    m_object.DossierFerme();
}
bool AutomationClient::DossierSupprime()
{
    FO_OWNER_ONLY(false);
    return m_object.DossierSupprime();
}
bool AutomationClient::DossierRenomme(const QString& nom)
{
    FO_OWNER_ONLY(false);
    return m_object.DossierRenomme(nom);
}
QString AutomationClient::DossierListe()
{
    FO_OWNER_ONLY({});
    return m_object.DossierListe();
}
bool AutomationClient::DefinitMaitre()
{
    FO_OWNER_ONLY(false);
    return m_object.DefinitMaitre();
}
void AutomationClient::DossierLien()
{
    FO_OWNER_ONLY();
    m_object.DossierLien();
}
void AutomationClient::DossierLetRaisonSociale(const QString& nom)
{
    m_object.DossierLetRaisonSociale(nom);
}
bool AutomationClient::IsLienSupprimable(const QString& dossier, bool flagCreation)
{
    return m_object.IsLienSupprimable(dossier, flagCreation);
}

bool AutomationClient::MisAJourTiers(const QString& appProv, const QString& typeTiers, const QString& typePiece,
    const QString& codeTiers, const QString& soldeTiers, const QString& dateMvt, const QString& deviseMvt,
    QString& convertedAmount, QString& letter)
{
    FO_OWNER_ONLY(false);
    // The balance must parse as a Currency; otherwise the call ends with InvalidArgs before
    // anything is updated.
    const std::optional<vb::Currency> amount = vb::Currency::parse(soldeTiers);
    if (!amount) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Montant incorrect : ") + soldeTiers);
        return false;
    }
    vb::Currency value = *amount;
    // letter is seeded with appProv and returned as the call leaves it; value likewise goes back,
    // as exact text, in convertedAmount.
    letter = appProv;
    const bool done = m_object.MisAJourTiers(letter, typeTiers, typePiece, codeTiers, value, dateArg(dateMvt), deviseMvt);
    // The converted amount is sent even when done is false.
    convertedAmount = amountText(value);
    return done;
}

bool AutomationClient::Tiers_GetBalanceAgee(const QString& appProv, const QString& typeTiers, const QString& idTiers,
    const QString& d1, QString& mtDu0, QString& mtDu1, QString& mtDu2, QString& mtDu3)
{
    FO_OWNER_ONLY(false);
    vb::Currency due[4];
    // The four amounts are filled by the call and sent as exact texts only when it succeeds;
    // otherwise only the error reply goes out.
    if (!m_object.Tiers_GetBalanceAgee(due[0], due[1], due[2], due[3], appProv, typeTiers, idTiers, dateArg(d1))) {
        replyFailure();
        return false;
    }
    mtDu0 = amountText(due[0]);
    mtDu1 = amountText(due[1]);
    mtDu2 = amountText(due[2]);
    mtDu3 = amountText(due[3]);
    return true;
}

RecordList AutomationClient::Tiers_GetRcsPointages(const QString& appProv, const QString& typeTiers,
    const QString& idTiers, const QString& d1, const QString& d2, bool flagEncaiss)
{
    FO_OWNER_ONLY({});
    std::unique_ptr<dao::Recordset> rs = m_object.Tiers_GetRcsPointages(
        appProv, typeTiers, textArg(idTiers), dateArg(d1), dateArg(d2), vb::Variant(flagEncaiss));
    // After an error reply the empty list from allRows is still returned, but QtDBus sends the
    // error in place of it.
    if (!rs)
        replyFailure();
    return allRows(std::move(rs));
}

RecordList AutomationClient::Tiers_GetRcsEncaiss(const QString& appProv, const QString& typeTiers,
    const QString& idTiers, const QString& d1, const QString& d2)
{
    FO_OWNER_ONLY({});
    std::unique_ptr<dao::Recordset> rs
        = m_object.Tiers_GetRcsEncaiss(appProv, typeTiers, textArg(idTiers), dateArg(d1), dateArg(d2));
    if (!rs)
        replyFailure();
    return allRows(std::move(rs));
}

bool AutomationClient::Tiers_DelaiPaiement(const QString& appProv, const QString& typeTiers, const QString& idTiers,
    const QString& d1, const QString& d2, int& delaiPrevu, int& delaiReel)
{
    FO_OWNER_ONLY(false);
    // No error reply here: a false result comes back with delaiPrevu and delaiReel as the call
    // left them.
    return m_object.Tiers_DelaiPaiement(delaiPrevu, delaiReel, appProv, typeTiers, idTiers, dateArg(d1), dateArg(d2));
}

int AutomationClient::Tiers_GetNbreImpaye(const QString& appProv, const QString& typeTiers, const QString& idTiers,
    const QString& d1, const QString& d2)
{
    FO_OWNER_ONLY(0);
    const std::optional<long> count = m_object.Tiers_GetNbreImpaye(appProv, typeTiers, idTiers, dateArg(d1), dateArg(d2));
    // An empty optional means failure and is told by an error reply; a count of zero is a normal
    // answer.
    if (!count) {
        replyFailure();
        return 0;
    }
    return static_cast<int>(*count);
}

QString AutomationClient::Tiers_GetlastDateRgl(const QString& appProv, const QString& typeTiers, const QString& idTiers,
    const QString& d1, const QString& d2)
{
    FO_OWNER_ONLY({});
    // A null or empty date comes back as "".
    return dateText(m_object.Tiers_GetlastDateRgl(appProv, typeTiers, idTiers, dateArg(d1), dateArg(d2)));
}

bool AutomationClient::IsEcheancesModifiables(const QString& appProv, const QString& idProvFic, const QString& idTiers,
    const QString& idEch, const QString& numEch)
{
    FO_OWNER_ONLY(false);
    // Every argument passes through textArg, so an empty string reaches the call as an absent
    // value.
    return m_object.IsEcheancesModifiables(
        textArg(appProv), textArg(idProvFic), textArg(idTiers), textArg(idEch), textArg(numEch));
}

bool AutomationClient::IsTiersSupprimable(const QString& typeTiers, const QString& idTiers, const QString& appProv)
{
    FO_OWNER_ONLY(false);
    return m_object.IsTiersSupprimable(typeTiers, idTiers, textArg(appProv));
}

bool AutomationClient::EcheancesSuppr(const QString& appProv, const QString& idProvFic, const QString& idTiers,
    const QString& idEch, bool flagVerif, bool majDuTiers)
{
    FO_OWNER_ONLY(false);
    // The two flags are passed as Boolean variants.
    return m_object.EcheancesSuppr(textArg(appProv), textArg(idProvFic), textArg(idTiers), textArg(idEch),
        vb::Variant(flagVerif), vb::Variant(majDuTiers));
}

bool AutomationClient::ExisteAcompte(const QString& appProv, const QString& idProvFic, const QString& idTiers,
    const QString& idNumGest)
{
    FO_OWNER_ONLY(false);
    return m_object.ExisteAcompte(textArg(appProv), textArg(idProvFic), textArg(idTiers), textArg(idNumGest));
}

#undef FO_OWNER_ONLY

AutomationService::AutomationService(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    // Done in the constructor, before start, so that list replies can be marshalled as soon as any
    // client connects.
    RegisterAutomationTypes();
}

AutomationService::~AutomationService()
{
    // The name goes first, so that the bus starts a new server for the next client.
    if (m_ownsName)
        m_connection.unregisterService(AutomationServiceName());
    // release erases the entry it is given, so the loop restarts from begin() each time; each
    // client's destructor then unregisters and discards its records.
    while (!m_clients.empty())
        release(m_clients.begin()->first);
    // The root object goes last, once no client paths remain below it.
    m_connection.unregisterObject(AutomationRootPath());
}

bool AutomationService::start(QString* error)
{
    // A bus that failed to connect is reported with its last error message.
    if (!m_connection.isConnected()) {
        if (error)
            *error = m_connection.lastError().message();
        return false;
    }
    if (!m_connection.registerObject(AutomationRootPath(), this, QDBusConnection::ExportAllSlots)) {
        if (error)
            *error = m_connection.lastError().message();
        return false;
    }
    // Set up before the name is taken; Connect adds each owner, and when that owner leaves the bus
    // it is released as a Disconnect would do.
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) { release(name); });
    // Never queued nor taken from its owner: a program already serving keeps its clients.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken
        = m_connection.interface()->registerService(AutomationServiceName(), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply gives the bus's error text; a valid one other than ServiceRegistered means
    // another process holds the name. m_ownsName then stays false, so the destructor does not
    // unregister a name it never held.
    if (!taken.isValid() || taken.value() != QDBusConnectionInterface::ServiceRegistered) {
        if (error)
            *error = taken.isValid() ? QStringLiteral("le nom est déjà pris sur le bus") : taken.error().message();
        return false;
    }
    m_ownsName = true;
    return true;
}

QDBusObjectPath AutomationService::Connect()
{
    // Local callers share the key "local"; a second Connect from the same sender finds its entry
    // and gets the same path back, so one bus connection has one client object.
    const QString owner = calledFromDBus() ? message().service() : QStringLiteral("local");
    auto found = m_clients.find(owner);
    if (found != m_clients.end())
        return QDBusObjectPath(found->second.path);
    // Client paths are the root plus "/c" and a growing counter: the first is "<root>/c1", the
    // next "<root>/c2".
    const QString path = AutomationRootPath() + QStringLiteral("/c") + QString::number(++m_next);
    Entry entry { path, std::make_unique<GuardedCalls<AutomationClient>>(owner, m_connection, path) };
    // The GuardedCalls wrapper is the object put on the bus; if registration fails the entry is
    // destroyed on return, the owner is not watched, and the root path comes back with the error.
    if (!m_connection.registerObject(path, entry.client.get(), QDBusConnection::ExportAllSlots)) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("Objet client non enregistré : ") + path);
        return QDBusObjectPath(AutomationRootPath());
    }
    // From here on, the owner leaving the bus releases this entry.
    m_watcher->addWatchedService(owner);
    m_clients.emplace(owner, std::move(entry));
    return QDBusObjectPath(path);
}

void AutomationService::Disconnect()
{
    // Only a bus call has a sender; a local Disconnect does nothing, so the "local" entry goes
    // only with the service.
    if (calledFromDBus())
        release(message().service());
}

void AutomationService::release(const QString& owner)
{
    auto found = m_clients.find(owner);
    if (found == m_clients.end())
        return;
    // The path is unregistered before the entry is erased, and erasing it destroys the client,
    // which in turn releases its records.
    m_connection.unregisterObject(found->second.path);
    // m_watcher stays null when start failed before making it; release is still reached from the
    // destructor then.
    if (m_watcher)
        m_watcher->removeWatchedService(owner);
    m_clients.erase(found);
}

QString AutomationServiceFile(const QString& program, const QStringList& arguments)
{
    // The Exec line is the program, the switch, then the given arguments, in that order.
    QStringList exec { program };
    exec << QStringLiteral("--automation") << arguments;
    for (QString& part : exec)
        if (part.contains(QLatin1Char(' ')))
            part = QLatin1Char('"') + part + QLatin1Char('"');
    // The file holds the "[D-BUS Service]" group with the Name the bus activates and the Exec line
    // that starts the server.
    return QStringLiteral("[D-BUS Service]\nName=") + AutomationServiceName() + QStringLiteral("\nExec=")
        + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

QString InstallAutomationService(const QString& program, const QStringList& arguments)
{
    // The data folder follows XDG_DATA_HOME, else ~/.local/share, and the file goes in its
    // dbus-1/services folder, where the session bus looks for services it can start.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = data + QStringLiteral("/dbus-1/services/");
    // An empty path is returned on each failure: the folder, the open or the commit.
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + AutomationServiceName() + QStringLiteral(".service");
    const QByteArray text = AutomationServiceFile(program, arguments).toUtf8();
    // Written at every start: the disk's wait is spent only on a change.
    if (QFile stored(path); stored.size() == text.size() && stored.open(QIODevice::ReadOnly) && stored.readAll() == text)
        return path;
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return file.commit() ? path : QString();
}

} // namespace fo::automation
