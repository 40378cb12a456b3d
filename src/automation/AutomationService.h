// The automation class offered to the linked programs on the session bus: a root object hands
// each client its own object path, released when the client leaves the bus.
#pragma once

#include "automation/ClsZodUzu.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <map>
#include <memory>

class QDBusServiceWatcher;

namespace fo::automation {

class AutomationRecord;

using RecordList = QList<QVariantMap>;

// Names on the bus.
QString AutomationServiceName();
QString AutomationRootPath();
QString AutomationInterface();

// One client's object: every call must come from the client that asked for it.
class AutomationClient : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "fr.kolventa.ClsZodUzu.Client")

public:
    AutomationClient(const QString& owner, QDBusConnection connection, QString path, QObject* parent = nullptr);
    ~AutomationClient() override;
    const QString& owner() const { return m_owner; }
    ClsZodUzu& object() { return m_object; }

public Q_SLOTS:
    void SetAppClient(const QString& code);
    void SetAppClientRepert(const QString& folder);
    void SetUtilisateur(const QString& user);
    void SetUtilisateurMachine(const QString& identifier);
    void SetMotdePasse(const QString& password);
    void SetMultidevise(bool on);
    QString Meserreur();
    QString TitleExe();
    QString AppMaitre();
    QString RepertEXE();
    QString Dossier();
    QString NomDb();
    int OleTime(int value);
    int GetNumVersion();

    QString AjouteTacheEchRgl(int typeDroit, int idNum);
    void EnleveTacheEchRgl(int typeDroit, int idNum);

    bool DossierOuvre(const QString& dossier, bool flagCreation);
    void DossierFerme();
    bool DossierSupprime();
    bool DossierRenomme(const QString& nom);
    QString DossierListe();
    bool DefinitMaitre();
    void DossierLien();
    void DossierLetRaisonSociale(const QString& nom);
    bool IsLienSupprimable(const QString& dossier, bool flagCreation);

    // New record objects at child paths of this client, until released or the client leaves.
    QDBusObjectPath Cls_Ech();
    QDBusObjectPath Cls_Reg();
    QDBusObjectPath cls_jou();
    void ReleaseObject(const QDBusObjectPath& path);

    // Amounts travel as exact texts with a "." ("1234.5"), dates as "yyyy-mm-dd" ("" for none).
    bool MisAJourTiers(const QString& appProv, const QString& typeTiers, const QString& typePiece,
        const QString& codeTiers, const QString& soldeTiers, const QString& dateMvt, const QString& deviseMvt,
        QString& convertedAmount, QString& letter);
    bool Tiers_GetBalanceAgee(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const QString& d1, QString& mtDu0, QString& mtDu1, QString& mtDu2, QString& mtDu3);
    RecordList Tiers_GetRcsPointages(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const QString& d1, const QString& d2, bool flagEncaiss);
    RecordList Tiers_GetRcsEncaiss(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const QString& d1, const QString& d2);
    bool Tiers_DelaiPaiement(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const QString& d1, const QString& d2, int& delaiPrevu, int& delaiReel);
    int Tiers_GetNbreImpaye(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const QString& d1, const QString& d2);
    QString Tiers_GetlastDateRgl(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const QString& d1, const QString& d2);
    bool IsEcheancesModifiables(const QString& appProv, const QString& idProvFic, const QString& idTiers,
        const QString& idEch, const QString& numEch);
    bool IsTiersSupprimable(const QString& typeTiers, const QString& idTiers, const QString& appProv);
    bool EcheancesSuppr(const QString& appProv, const QString& idProvFic, const QString& idTiers,
        const QString& idEch, bool flagVerif, bool majDuTiers);
    bool ExisteAcompte(const QString& appProv, const QString& idProvFic, const QString& idTiers,
        const QString& idNumGest);

protected:
    // A call ended by an error: its reason for the reply and Meserreur.
    void callFailed(const QString& reason);

private:
    // False (and an access-denied reply) for a caller other than the owner; false (and an error
    // reply) while the user's program is busy in a transaction, unless no data is needed.
    bool fromOwner(bool dataNeeded = true);
    // A D-Bus error reply carrying the object's last failure.
    void replyFailure();

    QDBusObjectPath addRecord(const QString& name, std::unique_ptr<AutomationRecord> record);

    QString m_owner;
    QDBusConnection m_connection;
    QString m_path;
    int m_nextRecord = 0;
    ClsZodUzu m_object;
    std::map<QString, std::unique_ptr<AutomationRecord>> m_records; // by path
};

// The root object: Connect gives the caller its own object, kept while it stays on the bus.
class AutomationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "fr.kolventa.ClsZodUzu")

public:
    explicit AutomationService(QDBusConnection connection, QObject* parent = nullptr);
    ~AutomationService() override;

    // Registers the root object and takes the service name; false with the bus's reason.
    bool start(QString* error = nullptr);
    int clientCount() const { return static_cast<int>(m_clients.size()); }

public Q_SLOTS:
    QDBusObjectPath Connect();
    void Disconnect();

private:
    void release(const QString& owner);

    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_ownsName = false;
    int m_next = 0;
    struct Entry {
        QString path;
        std::unique_ptr<AutomationClient> client;
    };
    std::map<QString, Entry> m_clients; // by the owner's unique bus name
};

// Values of a record as D-Bus values; Null fields are left out.
QVariantMap RecordToMap(const dao::Recordset& rs);
// One value as the bus carries it (amounts as exact "." texts, dates "yyyy-mm-dd"); invalid for
// Null and Empty.
QVariant ValueToDBus(const vb::Variant& value);
// A date from a client: "" is none, "yyyy-mm-dd" or "dd/mm/yyyy"; another text stays a text.
vb::Variant DateFromDBus(const QString& text);
void RegisterAutomationTypes();

// The activation file of the service for the running program ("Exec" = program + arguments), in
// the user's D-Bus services folder; the path written, "" on failure.
QString InstallAutomationService(const QString& program, const QStringList& arguments = {});
QString AutomationServiceFile(const QString& program, const QStringList& arguments);

} // namespace fo::automation
