// Record class of a usual bank (table "BqUsuelle", list "LBQEUSU").
#pragma once

#include "RecordClass.h"

#include <optional>

namespace fo::business {

class ClsGroupe : public RecordClass {
public:
    ClsGroupe();

    // The list type comes first; an object of another type is initialised again.
    bool Init(const QString& listType, const QString& id = {}, std::optional<int> flagInit = std::nullopt);
    bool Existe(const QString& id);
    bool Lit(const QString& id);
    bool Positionne(const QString& id);
    void SetTypeClsBu() { m_listType = QStringLiteral("LBQEUSU"); }
    QString listType() const { return m_listType; }
    void Precedent();
    void SUIVANT();
    QString NextFreeCode(const QString& id);
    int Maj();
    bool Ecrit();
    void FromQELListe(RecordList* list, const QString& listType, int index) override;
    QString QelListeSql() const;
    // Checks a usual-bank code typed in an entry field; the code is written back into it.
    bool InitIdSaisi(const QString& listType, QString& code, QObject* parent);
    QString NomTable() const override { return QStringLiteral("BqUsuelle"); }
    bool ready() const { return m_ready; }
    void reset();

    QString vCode() const { return m_code; }
    void setVCode(const QString& v) { setField(m_code, v); }
    QString vNom() const { return m_nom; }
    void setVNom(const QString& v) { setField(m_nom, v); }

protected:
    QString entryWindowName() const override { return QStringLiteral("FrmFiches"); }
    bool continueAfterValidation() override;

private:
    bool classeInit(const QString& listType);
    int majBody();

    bool m_ready = false;
    QString m_listType;
    QString m_positionKey;
    QString m_noun;
    bool m_feminine = false;
    QString m_code;
    QString m_nom;
};

// The usual bank's name of a code ("" when none): what a two-letter code typed in a bank-name
// field becomes.
QString UsualBankName(const QString& code);

} // namespace fo::business
