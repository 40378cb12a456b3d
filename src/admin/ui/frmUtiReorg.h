// The reorganisation window: "&Contrôle étendu (long)", the step under way and its progress.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace fo::forms {
class StdBout;
class StdCoche;
} // namespace fo::forms

namespace fo::admin {

struct ReorganisationEnvironment;

class frmUtiReorg : public QWidget {
    Q_OBJECT
public:
    explicit frmUtiReorg(QWidget* parent = nullptr);
    ~frmUtiReorg() override;

    // Asks first unless forced, then shows the window (modal: returns once it has closed).
    // False when the right, the task or the user said no.
    bool Reorganisation(bool forceTest = false, bool flagIcone = false, bool taskHeldByCaller = false);
    // Drops the work tables of the open company database that the reference lacks.
    void EffaceTablesTemporaires();

    bool running() const { return m_running; }
    bool succeeded() const { return m_succeeded; }

    fo::forms::StdCoche* Coche = nullptr;
    QLabel* Avancement = nullptr;
    QProgressBar* Progress = nullptr;
    QLineEdit* Focus = nullptr;
    fo::forms::StdBout* Bouton[2] = {nullptr, nullptr};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void valider();
    void runReorganisation();
    ReorganisationEnvironment environment();

    bool m_running = false;
    bool m_succeeded = false;
    // Upgrade steps of other subsystems, run on the company once it is open again.
    bool m_pendingJournalPrefs = false;
    bool m_pendingComplementaryNames = false;
    bool m_taskHeld = false;
};

// The company-opening status as the reorganisation leaves it: 2 while forced, 3 once a forced
// run succeeded; the open company's own status otherwise.
int reorganisationOpeningStatus();
// Whether the last run of a reorganisation window succeeded (the window is gone by then).
bool lastReorganisationSucceeded();
void forgetLastReorganisation();

} // namespace fo::admin
