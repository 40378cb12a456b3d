// The automation class the linked applications drive: one object per client, the program-wide
// open company shared between them, company-folder operations, reservations, record objects and
// the queries on third parties, due dates and payments. Nothing is ever shown: failures are
// texts read through Meserreur, steps go to the trace profile "OLEERR.INI".
#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace fo::app {
class OtherUserRights;
}
namespace fo::business {
class ClsJournal;
}
namespace fo::receivables {
class ClsEch;
class ClsReg;
} // namespace fo::receivables

namespace fo::automation {

class ClsZodUzu {
public:
    ClsZodUzu();
    ~ClsZodUzu();
    ClsZodUzu(const ClsZodUzu&) = delete;
    ClsZodUzu& operator=(const ClsZodUzu&) = delete;

    // False when the object's initialisation failed: its members then refuse to work.
    bool usable() const { return m_usable; }

    // Properties.
    void setAppClient(const QString& code) { m_appClient = code.toUpper(); }
    void setAppClientRepert(const QString& folder);
    void setUtilisateur(const QString& user) { m_utilisateur = user; }
    void setUtilisateurMachine(const QString& identifier) { m_utilisateurMachine = identifier; }
    void setMotdePasse(const QString& password) { m_motDePasse = password; }
    void setMultidevise(bool on);
    QString AppClient() const { return m_appClient; }
    QString AppClientRepert() const { return m_appClientRepert; }
    QString Meserreur() const;
    QString TitleExe() const { return QStringLiteral("Fondral Ovardin"); }
    QString AppMaitre() const;
    QString RepertEXE() const;
    QString Dossier() const;
    QString NomDb() const;

    long OleTime(std::optional<long> value = std::nullopt);
    long GetNumVersion();

    // Reservations of due dates (0 to 3) and payments (4 to 7): "" granted, else the refusal.
    QString AjouteTacheEchRgl(long typeDroit, long idNum);
    void EnleveTacheEchRgl(long typeDroit, long idNum);

    // Company folders.
    bool DossierOuvre(const QString& dossier, bool flagCreation);
    void DossierFerme();
    bool DossierSupprime();
    bool DossierRenomme(const QString& nom);
    QString DossierListe();
    bool DefinitMaitre();
    void DossierLien();
    void DossierLetRaisonSociale(const QString&) { }
    bool IsLienSupprimable(const QString&, bool) { return false; }

    // Whether record objects may be handed out now: only to a client that opened the company
    // open now, the user's when served by the program (Meserreur says why not).
    bool mayHandOutRecords();
    // This client's opening of the company, shared with the record objects it hands out: once
    // the company is closed or another opened, the opening is over and they refuse to work.
    struct CompanyOpening {
        QString folder;
        bool open = true;
        // The company as loaded then: closed and loaded again (by the user, a restore, a
        // reorganisation), it is no longer the one the objects read.
        std::weak_ptr<dao::Database> database;
    };
    std::shared_ptr<const CompanyOpening> opening() const { return m_opening; }
    // A call of this client ended by an error: its reason, for Meserreur.
    void setMeserreur(const QString& text) { m_meserreur = text; }

    // New record objects on the open company, messages off, their writes checked against the
    // rights of the user this client logged in, whichever process serves the bus.
    std::unique_ptr<receivables::ClsEch> Cls_Ech();
    std::unique_ptr<receivables::ClsReg> Cls_Reg();
    std::unique_ptr<business::ClsJournal> cls_jou();

    // Third parties, due dates and payments.
    bool MisAJourTiers(QString& appProv, const QString& typeTiers, const QString& typePiece, const QString& codeTiers,
        vb::Currency& soldeTiers, const vb::Variant& dateMvt, const QString& deviseMvt);
    // False (amounts 0 and Meserreur set) when the walk failed midway.
    bool Tiers_GetBalanceAgee(vb::Currency& mtDu0, vb::Currency& mtDu1, vb::Currency& mtDu2, vb::Currency& mtDu3,
        const QString& appProv, const QString& typeTiers, const QString& idTiers, const vb::Variant& d1 = {});
    std::unique_ptr<dao::Recordset> Tiers_GetRcsPointages(const QString& appProv, const QString& typeTiers,
        const vb::Variant& idTiers, const vb::Variant& d1 = {}, const vb::Variant& d2 = {},
        const vb::Variant& flagEncaiss = {});
    std::unique_ptr<dao::Recordset> Tiers_GetRcsEncaiss(const QString& appProv, const QString& typeTiers,
        const vb::Variant& idTiers, const vb::Variant& d1 = {}, const vb::Variant& d2 = {});
    bool Tiers_DelaiPaiement(int& delaiPrevu, int& delaiReel, const QString& appProv, const QString& typeTiers,
        const QString& idTiers, const vb::Variant& d1, const vb::Variant& d2 = {});
    // nullopt on error (Meserreur set), never a count of 0 that was not counted.
    std::optional<long> Tiers_GetNbreImpaye(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const vb::Variant& d1, const vb::Variant& d2 = {});
    vb::Variant Tiers_GetlastDateRgl(const QString& appProv, const QString& typeTiers, const QString& idTiers,
        const vb::Variant& d1, const vb::Variant& d2 = {});
    bool IsEcheancesModifiables(const vb::Variant& appProv, const vb::Variant& idProvFic = {},
        const vb::Variant& idTiers = {}, const vb::Variant& idEch = {}, const vb::Variant& numEch = {});
    bool IsTiersSupprimable(const QString& typeTiers, const QString& idTiers, const vb::Variant& appProv);
    bool EcheancesSuppr(const vb::Variant& appProv, const vb::Variant& idProvFic = {}, const vb::Variant& idTiers = {},
        const vb::Variant& idEch = {}, const vb::Variant& flagVerif = {}, const vb::Variant& majDuTiers = {});
    bool ExisteAcompte(const vb::Variant& appProv, const vb::Variant& idProvFic = {}, const vb::Variant& idTiers = {},
        const vb::Variant& idNumGest = {});

    // The payments query behind the two recordset members; its SQL text (for the trace and tests).
    std::unique_ptr<dao::Recordset> RequeteReglements(const QString& appProv, const QString& typeTiers,
        const vb::Variant& idTiers, const vb::Variant& d1, const vb::Variant& d2, bool flagEncaiss, bool grouped);
    static QString PaymentsQuerySql(const QString& letter, const QString& typeTiers, const QString& idTiers,
        const vb::Variant& d1, const vb::Variant& d2, bool remis, bool remCB, bool grouped);

    // The trace profile: "OLEERR.INI" in the user's state folder.
    static QString TraceFile();

private:
    void EcritTrace(const QString& text, bool numbered = false);
    bool CreeDossier(const QString& dossier);
    bool checkClient(bool flagCreation, const QString& dossier);
    // Why the client's name or folder cannot be recorded in the company's profile ("" when it can).
    QString linkRefusal() const;
    bool checkLink(const QString& dossier);
    bool checkUserOfOpenCompany();
    bool requireCompany();
    void releaseReservations();
    void applyWantedMultidevise();
    // The refusal of a folder other than the user's (served by the program).
    QString programCompanyText(const QString& dossier, const QString& open) const;
    QString letterOf(const QString& appProv) const;
    QString programTitle() const;
    void fail(const QString& text);

    bool m_usable = false;
    QString m_utilisateur, m_utilisateurMachine, m_motDePasse;
    QString m_meserreur, m_texteErreur;
    QString m_appClient, m_appClientRepert;
    int m_traceCounter = 0;
    // Served by the program: the user's company this client opened ("" before or after).
    QString m_heldFolder;
    // Multidevise set before this client opened the company, applied once it has.
    std::optional<bool> m_multideviseWanted;
    // The user this client logged in, shared with the record objects it handed out.
    std::shared_ptr<app::OtherUserRights> m_rights;
    std::shared_ptr<CompanyOpening> m_opening;
    void openingStarts(const QString& folder);
    void openingEnds();
    // The reservations granted to this client, released when it goes.
    std::set<std::pair<long, long>> m_reservations;
};

} // namespace fo::automation
