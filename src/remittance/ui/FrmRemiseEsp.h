// "Remise d'Espèces": the notes and coins counted for a cash remittance in Francs or Euros, its
// recording through the parameters window and its document.
#pragma once

#include "remittance/CashRemittance.h"
#include "remittance/ui/CashDocument.h"
#include "report/engine/ReportHost.h"

#include <QWidget>
#include <array>
#include <memory>

class QLabel;

namespace fo::forms {
class StdSais;
}

namespace fo::remittance {

class FrmRemiBqe;

class FrmRemiseEsp : public QWidget, public report::ReportHost {
    Q_OBJECT
public:
    // FParent: the parameters window, read for the bank, cash desk, number, date, currency and
    // the document's parameters.
    explicit FrmRemiseEsp(FrmRemiBqe& FParent);
    ~FrmRemiseEsp() override;

    // False when the denominations table has no label (the window is then closed).
    bool loaded() const { return m_loaded; }
    // Line 0 to 23: the count field, hidden on a line without label.
    fo::forms::StdSais* Saisie(int line) const { return m_saisie[size_t(line)]; }
    QLabel* Libelle(int line) const { return m_libelle[size_t(line)]; }
    QLabel* MtRemise() const { return m_total; }
    QLabel* Caisse() const { return m_caisse; }
    const CashCount& counts() const { return m_count; }
    qint32 recordedNumber() const { return m_number; }
    // The document of the remittance recorded, which its preview calls back.
    std::shared_ptr<CashDocument> document() const { return m_document; }

    // Leaving a count field: the line amount and the total.
    void countLeft(int line);
    // "&Valider;F2": the total from every count field as typed, the confirmation, the row, the
    // document. Nothing is printed when the row could not be recorded.
    void Valider();

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void readCounts();
    void showTotal();
    QString movementText() const;
    void printDocument(const QString& output);

    FrmRemiBqe& m_parent;
    bool m_francs = false;
    bool m_loaded = false;
    CashCount m_count;
    // The counts recorded: a document run again after its copies cleared them prints these.
    CashCount m_recorded;
    std::shared_ptr<CashDocument> m_document;
    std::array<fo::forms::StdSais*, DenominationCount> m_saisie {};
    std::array<QLabel*, DenominationCount> m_libelle {};
    std::array<QLabel*, DenominationCount> m_montant {};
    QLabel* m_caisse = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_unit = nullptr;
    qint32 m_number = 0;
    int m_current = 0; // the document's current line, 1 to 12; 0 none
    int m_copies = 0;
    QString m_cashName, m_bankName;
};

} // namespace fo::remittance
