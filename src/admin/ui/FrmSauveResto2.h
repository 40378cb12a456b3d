// The backup and restore window: the method (the standard one on a medium, or a user method),
// the medium, the default, and the progress of the run.
#pragma once

#include "admin/backup/BackupEngine.h"
#include "core/ui/WindowServices.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace fo::forms {
class StdBout;
class StdCoche;
} // namespace fo::forms

namespace fo::admin {

class FrmSauveResto2 : public QWidget, public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit FrmSauveResto2(QWidget* parent = nullptr);
    ~FrmSauveResto2() override;

    // "1" backup, "2" restore; set before the window is shown.
    void setTypeSR(const QString& type);
    QString TypeSR() const { return m_typeSR; }
    int helpTopic() const override { return m_typeSR == QLatin1String("2") ? 6073 : 6072; }
    QString TypeLecteur() const { return m_typeLecteur; }
    void setTypeLecteur(const QString& path) { m_typeLecteur = path; }
    void setTraitementEnCours(bool running) { m_running = running; }
    bool traitementEnCours() const { return m_running; }

    // The progress display of a run.
    void SetProgress(int total, int current = 0);
    void DoProgress(int current, const QString& text = {});
    void FinProgress();

    QLabel* TxtOrigine = nullptr;
    QComboBox* Drive1 = nullptr;
    // Chooses a folder for the standard method (the folder shown first); empty when cancelled.
    QPushButton* Parcourir = nullptr;
    std::function<QString(const QString& start)> chooseFolder;
    QListWidget* ListeMethode = nullptr;
    QLabel* comment = nullptr;
    fo::forms::StdCoche* Defaut = nullptr;
    QProgressBar* Progress = nullptr;
    fo::forms::StdBout* Bouton[2] = {nullptr, nullptr};

    // The environment of the runs: the open company, the program's questions and the window's
    // progress. Tests replace parts of it.
    BackupEnvironment& environment() { return m_env; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadWindow();
    void fillMethods();
    void methodChanged();
    void defaultToggled();
    void valider();
    void browse();

    QString m_typeSR = QStringLiteral("1");
    QString m_typeLecteur;
    bool m_running = false;
    bool m_interrupt = false;
    bool m_loading = false;
    bool m_closedByRun = false;
    int m_total = 0;
    int m_percent = -1;
    std::vector<int> m_sections; // section number of each user method, by list position - 1
    BackupEnvironment m_env;
};

// True when the user closed the last backup window rather than a run ending it.
bool BackupWindowCancelled();

// Options 65 (backup, "1") and 66 (restore, "2") of the main menu: the exclusive task, the
// window, waited for. For a restore, true when a run not cancelled put restored data in the
// place of the open company: the caller then closes the company and opens the company choice.
bool OpenBackupWindow(const QString& typeSR, bool taskHeldByCaller = false);

// The environment of the open company with the program's services (questions, input window,
// company closing and opening, media, profile, launcher).
BackupEnvironment programBackupEnvironment();

} // namespace fo::admin
