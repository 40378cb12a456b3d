// Record class of a bank or cash journal (table "Journaux").
#pragma once

#include "RecordClass.h"
#include "platform/vb/Currency.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace fo::business {

class ClsJournal : public RecordClass {
public:
    ClsJournal();

    bool Init(const QString& id = {}, std::optional<int> flagInit = std::nullopt);
    bool Existe(const QString& id);
    bool Lit(const QString& id);
    bool Positionne(const QString& id);
    void Precedent();
    void SUIVANT();
    QString NextFreeCode(const QString& id);
    int Maj();
    bool Ecrit();
    bool Supprime(const QString& id = {}, bool fromList = false);
    void SupprimeFromQelListe(RecordList* list);
    void FromQELListe(RecordList* list, const QString& listType, int index) override;
    QString QelListeSql() const;
    // Checks a journal code typed in an entry field; the code is written back into it.
    bool InitIdSaisi(QString& code, QObject* parent, const vb::Variant& dateMvt = {},
        std::optional<bool> cashJournal = std::nullopt, bool noCreate = false);
    QString NomTable() const override { return QStringLiteral("Journaux"); }
    bool ready() const { return m_ready; }
    // Back to the state of a new object (the list's close button).
    void reset();

    QString vCode() const { return m_code; }
    void setVCode(const QString& v) { setField(m_code, v); }
    QString vNom() const { return m_nom; }
    void setVNom(const QString& v) { setField(m_nom, v); }
    QString VType() const { return m_type; }
    void setVType(const QString&) { setField(m_type, QStringLiteral("T")); }
    int vFlCaisse() const { return m_flCaisse; }
    void setVFlCaisse(int v) { setField(m_flCaisse, v != 0 ? -1 : 0); }
    int vFlContrepartie() const { return m_flContrepartie; }
    void setVFlContrepartie(int v) { setField(m_flContrepartie, v != 0 ? -1 : 0); }
    QString vNote() const { return m_note; }
    void setVNote(const QString& v) { setField(m_note, v); }
    QString vCmpt() const { return m_cmpt; }
    void setVCmpt(const QString& v) { setField(m_cmpt, v); }
    QString vDomi() const { return m_domi; }
    void setVDomi(const QString& v) { setField(m_domi, v); }
    // i = 1 bank, 2 branch, 3 account, 4 key.
    QString vRib(int i) const { return i >= 1 && i <= 4 ? m_rib[size_t(i - 1)] : QString(); }
    void setVRib(int i, const QString& v)
    {
        if (i >= 1 && i <= 4)
            setField(m_rib[size_t(i - 1)], v);
    }
    QString vEmet() const { return m_emet; }
    void setVEmet(const QString& v) { setField(m_emet, v); }
    QString vTranspac() const { return m_transpac; }
    void setVTranspac(const QString& v) { setField(m_transpac, v); }
    double vCheque() const { return m_cheque; }
    void setVCheque(double v) { setField(m_cheque, v); }
    QString vCarteParametreLCR() const { return m_cardLcr; }
    void setVCarteParametreLCR(const QString& v) { setField(m_cardLcr, v); }
    QString vCarteParametrePREL() const { return m_cardPrel; }
    void setVCarteParametrePREL(const QString& v) { setField(m_cardPrel, v); }
    QString vCarteParametreVIR() const { return m_cardVir; }
    void setVCarteParametreVIR(const QString& v) { setField(m_cardVir, v); }
    // The balance is only read.
    vb::Currency vSolde() const { return m_solde; }

protected:
    QString entryWindowName() const override { return QStringLiteral("frmjournal"); }
    bool continueAfterValidation() override;

private:
    // True when a payment names the journal (read under the caller's lock).
    bool usedByPayments(const QString& code) const;
    bool classeInit();
    void clearFields();
    void loadFrom(const dao::Recordset& rs);
    bool validate();
    void setDefaultJournalPreferences();
    QString noun() const;
    int majBody();
    int writeUnderLock(const QString& key, bool existed, int outcome, QString& refusal);
    void keepRead(const dao::Recordset& rs);
    bool changedSinceRead(const dao::Recordset& rs) const;

    bool m_ready = false;
    bool m_writeAttempted = false;
    QString m_positionKey;
    QString m_pendingMessage;

    QString m_code, m_nom, m_type, m_note, m_cmpt, m_domi, m_emet, m_transpac;
    int m_flCaisse = 0, m_flContrepartie = 0;
    std::array<QString, 4> m_rib;
    double m_cheque = 0;
    QString m_cardLcr, m_cardPrel, m_cardVir;
    vb::Currency m_solde;
    // The row as it was last read or written (no values: it was missing): a card read before
    // another station's change (a supplier run's cheque counter, a deletion, a creation) never
    // writes over it.
    std::optional<std::pair<QString, std::vector<vb::Variant>>> m_read;
};

} // namespace fo::business
