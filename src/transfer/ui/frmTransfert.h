// "Transfert Comptable": the criteria of a transfer, its run, and the last records written.
#pragma once

#include "core/windows/ListWindowProtocol.h"
#include "report/ui/EditionFilterContext.h"
#include "transfer/TransferRun.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace fo::forms {
class StdBout;
class StdCoche;
class StdLabel;
class StdSais;
}

namespace fo::transfer {

class frmTransfert : public QWidget, public TransferProgress, public core::ListOwner {
    Q_OBJECT
public:
    explicit frmTransfert(QWidget* parent = nullptr);
    ~frmTransfert() override;

    // 1 shows the progress panel, 0 hides and clears it.
    void Aff_Form(int show) override;
    void Aff_Ecriture(const QString& date, const QString& account, const QString& label, const QString& debit,
        const QString& credit) override;
    void Aff_Transvase(int from, int to);
    void Aff_Rafraichit();
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    // "&Valider;F2".
    void Valider();
    // Rebuilds "Mode de Paiement:" for the third-party type, keeping the mode chosen when it remains.
    void RebuildModeList();
    TransferCriteria criteria() const;
    const TransferRunResult& lastRun() const { return m_lastRun; }

    // The environment of a run (the program's unless a test sets one).
    std::function<TransferEnvironment()> environment;

    fo::forms::StdSais* Saisie[10] = {};
    fo::forms::StdLabel* Texte[10] = {};
    fo::forms::StdCoche* Coche[2] = {};
    fo::forms::StdBout* Bouton[9] = {};
    // With remittances managed, says which dates the period chooses by: a remitted payment's
    // entries may be dated before the period.
    QLabel* NoteDates = nullptr;
    QWidget* PanelAffichage = nullptr;
    QLabel* DateTransfert[3] = {};
    QLabel* CompteTransfert[3] = {};
    QLabel* LibelleTransfert[3] = {};
    QLabel* DebitTransfert[3] = {};
    QLabel* CreditTransfert[3] = {};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString prefOf(const QString& key) const;
    void runGuarded(const std::function<void()>& action);

    bool m_remis = false;
    QWidget* m_lastCriterion = nullptr;
    TransferRunResult m_lastRun;
    bool m_running = false;
    // Saved criteria of the window and its filter on the journals.
    report::EditionFilterContext m_context;
};

// The payment-mode choice for a third-party type ("C", "F", else all): "T&out;" and the modes the
// preferences "MODRC"/"MODRF" + letter enable ("&Espèces" first), or every mode when none is set.
QString PaymentModeChoices(const QString& thirdPartyType, const std::function<QString(const QString&)>& getPref);

// The window's note on the dates that choose the remitted payments.
QString RemittedPaymentsDateNote();

} // namespace fo::transfer
