// A record object (due date, payment or journal) handed to a linked program at a child path of
// its client object; only that program may use it.
#pragma once

#include "link/automation/RecordProperties.h"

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

private:
    bool fromOwner();
    // False, with an error reply, when the object is not of that kind.
    bool ofKind(Kind kind);
    bool refuse(const QString& text);

    Kind m_kind;
    std::unique_ptr<business::RecordClass> m_record;
    QString m_owner;
};

} // namespace fo::automation
