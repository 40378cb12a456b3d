// Supplier payment letters: "FrmLettre" holds the criteria of a run (cheque letters, bills of
// exchange or transfer orders), "FrmLettre2" the due dates found, to choose from.
#pragma once

#include "app/startup/ui/NamedWindows.h"
#include "core/windows/ListWindowProtocol.h"
#include "receivables/SupplierLetters.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QListWidget;

namespace fo::forms {
class StdBout;
class StdCoche;
class StdLabel;
class StdSais;
}

namespace fo::receivables {

class FrmLettre2;

class FrmLettre : public QWidget, public app::NamedWindow, public core::ListOwner {
    Q_OBJECT
public:
    explicit FrmLettre(QWidget* parent = nullptr);
    ~FrmLettre() override;

    void setParameter(const QString& name, const QString& value) override;
    QString parameter(const QString& name) const override;
    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    int TypeEdition() const { return m_kind.typeEdition; }
    void setTypeEdition(int type);
    // "&Valider;F2": the checks, then GetEcheance. False after a refusal.
    bool Valider();
    // The open due dates of the criteria into FrmLettre2, which is shown.
    void GetEcheance();
    // The host side of the report; 11 starts the run with the output ARG(0).
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG);
    // Message 12: an amount of the due date being printed (or the given value) in Euro.
    vb::Variant convertedAmount(const std::vector<vb::Variant>& ARG);
    void CocheEcrChanged();
    void ReadGrouping();

    SupplierLetterRun& run() { return m_run; }
    FrmLettre2* choice() const { return m_choice; }
    const GenerationReport& lastGeneration() const { return m_lastGeneration; }
    QString output() const;
    int chosenParam() const;

    std::array<fo::forms::StdSais*, 10> Saisie {};
    std::array<fo::forms::StdLabel*, 10> Texte {};
    fo::forms::StdCoche* CocheEcr = nullptr;
    QListWidget* lstParam = nullptr;
    std::array<fo::forms::StdBout*, 6> Bouton {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fillParameterSets();
    void runGuarded(const QString& tag, const std::function<void()>& action);
    LetterRunSettings settingsFromFields() const;
    // Whether a field the payments take differs from what Valider checked.
    bool paymentFieldsChanged() const;

    LetterKind m_kind;
    SupplierLetterRun m_run;
    QPointer<FrmLettre2> m_choice;
    GenerationReport m_lastGeneration;
    QString m_pickField;
    std::unique_ptr<LetterCriteria> m_criteria;
    QPointer<QWidget> m_lastField;
    bool m_defaultLoaded = false;
};

class FrmLettre2 : public QWidget {
    Q_OBJECT
public:
    explicit FrmLettre2(FrmLettre* parent);

    FrmLettre* FormeParent() const { return m_parent; }
    void fill(const std::vector<LetterLine>& lines);
    int count() const;
    bool Selection(int line) const;
    // Whether the line of that due date is chosen.
    bool SelectedDueDate(qint32 numEch) const;
    void setSelection(int line, bool on);
    // "&Selection;F9" / "&Désélection;F9".
    void ToggleSelection();
    // "&Valider;F2": hides the list and prints when a line is chosen.
    void Valider();

    QListWidget* List = nullptr;
    fo::forms::StdBout* Bouton[3] = {};

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<FrmLettre> m_parent;
    bool m_all = false;
};

// Registers "FrmLettre" (parameter "TypeEdition": 0, 1 or 2) with the main menu's windows.
void InstallSupplierLetterWindows();

} // namespace fo::receivables
