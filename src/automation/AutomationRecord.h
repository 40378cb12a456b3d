// A record object (due date, payment or journal) handed to a linked program at a child path of
// its client object; only that program may use it.
#pragma once

#include "automation/ClsZodUzu.h"
#include "automation/RecordProperties.h"

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace fo::business {
class RecordClass;
}

namespace fo::automation {

class AutomationRecord : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "fr.kolventa.ClsZodUzu.Record")

public:
    using Kind = RecordKind;
    AutomationRecord(Kind kind, std::unique_ptr<business::RecordClass> record, QString owner, QObject* parent = nullptr);
    ~AutomationRecord() override;

    Kind kind() const { return m_kind; }

    // Deletes a record released by its client; one still waiting on a window of the program
    // goes once that call has returned.
    static void discard(std::unique_ptr<AutomationRecord> record);
    // A record object of the client, as the bus hands it out: bound to the client's opening of
    // the company (in both modes), its calls' errors caught where the bus delivers them.
    static std::unique_ptr<AutomationRecord> make(Kind kind, ClsZodUzu& client, QString owner);

public Q_SLOTS:
    // Loads the record of that number (due dates, payments) or code (journals).
    bool Init(const QString& id);
    // The fields of the loaded record as stored; empty when none is loaded.
    QVariantMap Values();
    bool Supprime();
    QString Meserreur();
    QString NomTable();

    // The v-properties: amounts as exact "." texts, dates "yyyy-mm-dd" ("" for none); written
    // from texts, numbers or booleans. An unknown or read-only name, or a value that does not
    // convert, is an error and changes nothing.
    QVariantMap Proprietes();
    QDBusVariant Propriete(const QString& name);
    bool SetPropriete(const QString& name, const QDBusVariant& value);
    // Several at once: all of them or none.
    bool SetProprietes(const QVariantMap& values);
    QString vRubSup(int index);
    bool SetVRubSup(int index, const QString& value);
    int vRubSupMax();
    int FlagInit();
    void SetMessage(bool on);

    // Loading by keys ("NumEch"/"NumRgl"/"Code", "ProvApp", "ProvFic", "TypeTiers", "NumGest",
    // "NumEcr", "Numero", "FlagInit", "FlagFacture"), writing: 1 refused, 2 written, 3 replaced.
    bool InitPar(const QVariantMap& keys);
    int Maj(bool majDuTiers);
    bool Ecrit(bool majDuTiers);

    // Reads of the linked programs, keyed as InitPar ("IdEch" the document, "CodeTiers" the
    // third party, "IdRgl" a payment's document).
    bool Existe(const QVariantMap& keys);
    bool Lit(const QVariantMap& keys);
    bool Positionne(const QVariantMap& keys);
    QDBusVariant NextFreeCode(const QVariantMap& keys);
    bool LitFirst(const QVariantMap& keys);
    // The due date after "NumEch" of the third party; numEch receives it.
    bool LitSuivante(const QVariantMap& keys, int& numEch);
    bool PositFirst(const QVariantMap& keys);
    bool InitFacture(const QVariantMap& keys);
    bool InitEch(const QVariantMap& keys);
    bool AddMajFacture(const QVariantMap& keys);
    bool VerifieEcheance();
    bool VerifieReglement();
    QString CauseNonModifOk(bool flagExiste);
    QString CauseNonPointageOk();

    // Walks of the payments (keyed as InitPar, "CodeTiers" the third party, "IdRgl" the
    // document, "RefDoc" its reference, "NumRgl" the payment walked from).
    bool LitSuivant(const QVariantMap& keys, int& numRgl);
    bool LitFirstDranvel(const QVariantMap& keys);
    bool SuivantDranvel(const QVariantMap& keys, int& numRgl);
    bool LitSuivantDranvel(const QVariantMap& keys, int& numRgl);
    // Moves every payment of one document to another ("AppProv", "CodeTiers", "TypeTiers",
    // "TypePieceOrig", "TypePieceDest", "NumGestOrig", "NumGestDest").
    bool BasculeVersAutrePiece(const QVariantMap& keys);
    // Neighbouring records: a journal in code order; a due date or payment before the loaded
    // one; SUIVANT of a due date or payment walks its third party ("NumEch"/"NumRgl" the one
    // walked from; number receives the next, 0 at the end).
    bool Precedent();
    bool SUIVANT(const QVariantMap& keys, int& number);

    // Members that open the program's windows. Served by the program with its windows they
    // open them (Affiche returns once its window is left); the automation server has none and
    // answers them with an error, the text also in Meserreur.
    bool Affiche();
    bool PrepareQelliste();
    // A journal code checked as typed in a field ("TypeJou" cash or bank, "FlagNoCreate"); the
    // code comes back as the second result. A code missing or of the other kind is false, the
    // reason in Meserreur; the creation offered only where the window can open.
    bool InitIdSaisi(const QString& code, const QVariantMap& keys, QString& codeOut);
    // The user-defined fields' labels and entry settings, one map each ("Position", "Libelle",
    // "TypeChamp", "Format", "Largeur", "Tag"); charWidth in twips, 0 for 120.
    QList<QVariantMap> RubSupInit(int charWidth);
    // Callbacks of this program's list windows: a client holds none, so they are refused.
    void FromQELListe(const QString& listType, int indexBouton);
    bool SupprimeFromQelListe();

    // Deletion with its options: the record "NumEch"/"NumRgl"/"Code" (the loaded one when
    // missing), "MAJDuTiers" (default true) and, for due dates, "Flagverif" (default true).
    bool SupprimePar(const QVariantMap& keys);
    void SetClientQel(bool on);
    // Ends the wait of Affiche as the window does (0 left, 1 validated).
    void SetIndexBouton(int index);
    QString QelListeSql();
    // Report messages: the record classes answer 0.
    int FROMQELIMPR();

    // Whether the process serving the bus has windows (not the automation server).
    static bool windowsAvailable();

protected:
    // A call ended by an error: its reason for the reply and Meserreur.
    void callFailed(const QString& reason);

private:
    bool refuseWindow(const QString& operation);

    // False, with an error reply, for another caller, or when the bound company is no longer
    // the open one (unless companyNeeded is false).
    bool fromOwner(bool companyNeeded = true);
    // The same, then every number and yes/no value among the keys checked against its range.
    bool fromOwner(const QVariantMap& keys);
    // After a load that found nothing and said nothing: the reason, for Meserreur.
    void notFound(const QString& id);
    // False, with an error reply, when the object is not of that kind.
    bool ofKind(Kind kind);
    bool refuse(const QString& text);

    Kind m_kind;
    std::unique_ptr<business::RecordClass> m_record;
    QString m_owner;
    // A refusal of this layer (it replaces the record's own unread text), read by Meserreur when
    // the record holds none.
    QString m_error;
    // The client's opening of the company the object was made in (none for an object made
    // outside the bus).
    std::shared_ptr<const ClsZodUzu::CompanyOpening> m_opening;
    // Calls that wait on a window (a nested event loop) and whether the client let the object go
    // meanwhile.
    int m_windowCalls = 0;
    bool m_discarded = false;
    friend class WindowCall;
};

} // namespace fo::automation
