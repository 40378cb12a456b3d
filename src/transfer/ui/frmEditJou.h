// "Edition Comptable": the accounting journal a transfer would write, printed without
// transferring anything.
#pragma once

#include "core/windows/ListWindowProtocol.h"
#include "report/engine/ReportHost.h"
#include "report/ui/EditionFilterContext.h"
#include "transfer/JournalEdition.h"

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

namespace fo::forms {
class StdBout;
class StdCoche;
class StdLabel;
class StdSais;
}

namespace fo::transfer {

class frmEditJou : public QWidget, public report::ReportHost, public core::ListOwner {
    Q_OBJECT
public:
    explicit frmEditJou(QWidget* parent = nullptr);
    ~frmEditJou() override;

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    // "&Valider;F2".
    void Valider();
    TransferCriteria criteria() const;
    int chosenParam() const;
    const JournalEditionOutcome& lastPreparation() const { return m_last; }
    report::EditionFilterContext& filterContext() { return m_context; }

    // The environment of a run (the program's unless a test sets one).
    std::function<TransferEnvironment()> environment;
    // The report run (the runtime's unless a test sets one): true when something was printed.
    std::function<bool(const QString& type, int number, const QString& output, report::ReportHost& host)> runEdition;

    fo::forms::StdSais* Saisie[9] = {};
    fo::forms::StdLabel* Texte[10] = {};
    fo::forms::StdCoche* Coche[2] = {};
    fo::forms::StdBout* Bouton[5] = {};
    QListWidget* lstParam = nullptr;
    // With remittances managed, says which dates the period chooses the remitted payments by.
    QLabel* NoteDates = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void runGuarded(const std::function<void()>& action);
    void fillParameterSets();

    bool m_remis = false;
    QWidget* m_lastCriterion = nullptr;
    JournalEditionOutcome m_last;
    QString m_suffix;
    bool m_running = false;
    report::EditionFilterContext m_context;
};

} // namespace fo::transfer
