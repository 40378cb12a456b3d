// The backup and restore window.
#include "admin/ui/FrmSauveResto2.h"

#include "admin/backup/BackupMedia.h"
#include "admin/backup/BackupSchedule.h"
#include "admin/backup/RestoredBalancesHooks.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "business/RecordServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmInput.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/win/Launcher.h"
#include "transfer/TransferEnvironment.h"
#include "transfer/TransferParameters.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

// g_cancelled is set when the window closes other than at the run's own request. It is read by
// BackupWindowCancelled and by OpenBackupWindow, and each new window resets it along with
// g_openCompanyReplaced.
bool g_cancelled = false;
// The last run put restored data in the place of the open company's.
bool g_openCompanyReplaced = false;

std::shared_ptr<dao::Database> companyDatabase() { return app::companySession().companyDatabase(); }

// This is the caption of row 0 of the list: the standard method, which works on the medium typed
// or chosen in Drive1.
QString standardMethodName() { return QStringLiteral("Méthode standard"); }

} // namespace

bool BackupWindowCancelled() { return g_cancelled; }

// The engine's environment is built here: folders from the program state, message and input
// dialogs, company unload and reopen, media queries, profile reading, a process launcher and
// transfer folder lookups. The window adds its progress hooks afterwards.
BackupEnvironment programBackupEnvironment()
{
    const core::ProgramState& state = core::programState();
    BackupEnvironment env;
    env.dataRoot = state.dataFolder;
    // folderName is the last component of the company folder, or empty with no company open.
    // valider sets it again just before each run.
    env.folderName = state.companyOpen() ? QDir(state.companyFolder).dirName() : QString();
    env.executableName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    env.ask = [](const QString& text, const QString& title, const QString& buttons) { return core::ShowMessage(text, title, buttons); };
    // A non-validated input gives nullopt, so a cancel stays distinct from an empty answer.
    env.input = [](const QString& label, const QString& initial, const QString& title) -> std::optional<QString> {
        core::frmInput input;
        input.Saisie(label, initial, title);
        if (!input.validated())
            return std::nullopt;
        return input.text();
    };
    env.unloadCompany = [] { app::companySession().UnloadCompany(); };
    // The company is reopened only if the program state still has one open.
    env.openCompany = [] {
        if (core::programState().companyOpen())
            app::companySession().OpenCompany(false);
    };
    // This call receives the environment once the unload and open hooks are in place.
    ReconcileBalancesAroundRestores(env);
    env.mediumKind = BackupMedia::kindOf;
    env.freeSpace = BackupMedia::freeSpace;
    env.readProfile = [](const QString& section, const QString& key) { return core::ReadIni(section, key); };
    // A single static launcher serves every environment built here, and env holds only a pointer
    // to it.
    static win::ProcessLauncher launcher;
    env.launcher = &launcher;
    env.transferFolder = [] {
        // Any std::exception from the transfer settings yields an empty folder instead of reaching
        // the engine.
        try {
            return transfer::TransferFilesFolder(transfer::ProgramTransferEnvironment());
        } catch (const std::exception&) {
            return QString();
        }
    };
    env.companyTransferFolder = [](const QString& company) {
        try {
            return transfer::CompanyTransferFilesFolder(company, link::SourceAppTitle(QStringLiteral("C"), true));
        } catch (const std::exception&) {
            return QString();
        }
    };
    return env;
}

// m_env is complete before the body runs. Both globals are reset so that they describe only this
// window's run.
FrmSauveResto2::FrmSauveResto2(QWidget* parent) : QWidget(parent, Qt::Dialog), m_env(programBackupEnvironment())
{
    setObjectName(QStringLiteral("FrmSauveResto2"));
    setAttribute(Qt::WA_DeleteOnClose);
    g_cancelled = false;
    g_openCompanyReplaced = false;
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    TxtOrigine = new QLabel(this);
    TxtOrigine->setObjectName(QStringLiteral("TxtOrigine"));
    // A removable medium mounted on the machine, or any folder the user types.
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setEditable(true);
    Drive1->setMinimumWidth(260);
    Parcourir = new QPushButton(QStringLiteral("Parcourir…"), this);
    Parcourir->setObjectName(QStringLiteral("Parcourir"));
    Parcourir->setAutoDefault(false);
    // browse does nothing while chooseFolder is empty, so the folder picker is reached only
    // through this function object.
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Choisir un dossier"), start);
    };
    connect(Parcourir, &QPushButton::clicked, this, &FrmSauveResto2::browse);
    top->addWidget(TxtOrigine);
    top->addWidget(Drive1, 1);
    top->addWidget(Parcourir);
    layout->addLayout(top);
    ListeMethode = new QListWidget(this);
    ListeMethode->setObjectName(QStringLiteral("ListeMethode"));
    layout->addWidget(ListeMethode);
    comment = new QLabel(this);
    comment->setObjectName(QStringLiteral("comment"));
    layout->addWidget(comment);
    Defaut = new fo::forms::StdCoche(this);
    Defaut->setObjectName(QStringLiteral("Defaut"));
    Defaut->setCaption(QStringLiteral("Défaut"));
    layout->addWidget(Defaut);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->hide();
    layout->addWidget(Progress);
    auto* row = new QHBoxLayout;
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, &FrmSauveResto2::valider);
    connect(Bouton[0], &QPushButton::clicked, this, [this] {
        // Quitter does nothing during a run, and closeEvent refuses the close as well.
        if (!m_running)
            close();
    });
    connect(ListeMethode, &QListWidget::currentRowChanged, this, &FrmSauveResto2::methodChanged);
    // A double-click acts as a click on Valider.
    connect(ListeMethode, &QListWidget::itemDoubleClicked, this, [this] { core::SimulateMouseClick(Bouton[1]); });
    connect(Defaut, &QCheckBox::clicked, this, &FrmSauveResto2::defaultToggled);

    m_env.setProgress = [this](int total) { SetProgress(total, 0); };
    m_env.doProgress = [this](int current, const QString& text) { DoProgress(current, text); };
    m_env.finProgress = [this] { FinProgress(); };
    // The engine polls m_interrupt through this hook; Escape sets it during a run.
    m_env.interrupted = [this] { return m_interrupt; };
    setTypeSR(m_typeSR);
}

FrmSauveResto2::~FrmSauveResto2() = default;

// Any type other than "2" is taken as "1", the backup: "" or "3" both give "1". Captions follow
// the result.
void FrmSauveResto2::setTypeSR(const QString& type)
{
    m_typeSR = type == QLatin1String("2") ? type : QStringLiteral("1");
    const bool backup = m_typeSR == QLatin1String("1");
    setWindowTitle(backup ? QStringLiteral("Sauvegarde") : QStringLiteral("Restauration"));
    TxtOrigine->setText(backup ? QStringLiteral(" Unité de sauvegarde : ") : QStringLiteral(" Unité de restauration : "));
}

void FrmSauveResto2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list is loaded at the first show only, when it is still empty; m_loading guards against
    // re-entry while loading.
    if (!m_loading && ListeMethode->count() == 0)
        loadWindow();
}

// Row 0 is always the standard method. Row r > 0 stands for the profile section m_sections[r - 1],
// so the two must be rebuilt together.
void FrmSauveResto2::fillMethods()
{
    ListeMethode->clear();
    m_sections.clear();
    ListeMethode->addItem(standardMethodName());
    for (const auto& [n, name] : BackupSchedule::methods(m_env.readProfile)) {
        ListeMethode->addItem(name);
        m_sections.push_back(n);
    }
}

void FrmSauveResto2::loadWindow()
{
    // With m_loading set, the methodChanged fired by setCurrentRow skips reading the stored
    // default. The explicit call at the end then runs with m_loading cleared.
    m_loading = true;
    if (auto db = companyDatabase())
        BackupSchedule::EnsureBackupScheduleTable(*db);
    fillMethods();
    Drive1->clear();
    Drive1->addItems(BackupMedia::backupPlaces());
    std::optional<BackupDefaults> defaults;
    if (auto db = companyDatabase())
        defaults = BackupSchedule::read(*db);
    int position = 0;
    if (defaults) {
        // The stored default row is clamped into the list: a stored 5 with three rows selects row
        // 2.
        position = qBound(0, defaults->defaut, ListeMethode->count() - 1);
        Defaut->setValue(defaults->defaut != 0);
        if (!defaults->unite.isEmpty())
            Drive1->setCurrentText(defaults->unite);
    }
    ListeMethode->setCurrentRow(position);
    m_loading = false;
    methodChanged();
}

// For a user method, the comment shows the method's Sauvegarde or Restauration folder, after
// SubstituteFolderName, when its Standard key starts with '1'. Otherwise it shows a fixed caption.
// The medium controls are enabled only on the standard row.
void FrmSauveResto2::methodChanged()
{
    const int position = ListeMethode->currentRow();
    // During a run the list holds progress text, so changes of row are ignored.
    if (position < 0 || m_running)
        return;
    const bool user = position > 0;
    if (user) {
        const int section = m_sections[size_t(position - 1)];
        const QString key = QStringLiteral("Méthode ") + QString::number(section);
        const QString kind = m_env.readProfile ? m_env.readProfile(key, QStringLiteral("Standard")) : QString();
        BackupEngine engine(m_env);
        comment->setText(kind.startsWith(QLatin1Char('1'))
                ? engine.SubstituteFolderName(m_env.readProfile(key, m_typeSR == QLatin1String("1") ? QStringLiteral("Sauvegarde") : QStringLiteral("Restauration")))
                : QStringLiteral("Méthode personnalisée avancée"));
    }
    TxtOrigine->setVisible(!user);
    Drive1->setEnabled(!user);
    Parcourir->setEnabled(!user);
    comment->setVisible(user);
    Progress->hide();
    if (m_loading)
        return;
    std::optional<BackupDefaults> defaults;
    if (auto db = companyDatabase())
        defaults = BackupSchedule::read(*db);
    // Defaut is checked when the shown row is the stored default; with no stored row, only row 0
    // counts.
    Defaut->setValue(defaults ? position == defaults->defaut : position == 0);
}

void FrmSauveResto2::defaultToggled()
{
    // A checked box stores the current row as default, an unchecked one stores 0, each with the
    // current medium text.
    if (auto db = companyDatabase())
        BackupSchedule::writeDefaults(*db, Defaut->value() ? ListeMethode->currentRow() : 0, Drive1->currentText(),
            business::recordServices().Transactions());
}

// For a run the method controls are hidden or disabled, and the list is reused for progress text.
// m_percent is set to -1 so that the first DoProgress always sets the bar.
void FrmSauveResto2::SetProgress(int total, int)
{
    comment->hide();
    TxtOrigine->hide();
    Defaut->hide();
    Drive1->setEnabled(false);
    Parcourir->setEnabled(false);
    Bouton[0]->setEnabled(false);
    Bouton[1]->setEnabled(false);
    ListeMethode->clear();
    Progress->show();
    Progress->setValue(0);
    m_total = total;
    m_percent = -1;
}

void FrmSauveResto2::DoProgress(int current, const QString& text)
{
    // The wait cursor is pushed once per run; FinProgress pops every level.
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!text.isEmpty()) {
        ListeMethode->clear();
        ListeMethode->addItem(text);
    }
    // With a total of zero, neither a percentage nor the wait step is done.
    if (m_total == 0)
        return;
    // The 64-bit product avoids overflow before the division: 150 of 400 gives 37. The result is
    // clamped to 0 to 100.
    const int percent = qBound(0, int(qint64(current) * 100 / m_total), 100);
    if (percent != m_percent) {
        m_percent = percent;
        Progress->setValue(percent);
    }
    fo::forms::ModalWait::yield();
}

// The methods are reloaded because the run used the list for text, and row 0 is selected again.
void FrmSauveResto2::FinProgress()
{
    Bouton[0]->setEnabled(true);
    Bouton[1]->setEnabled(true);
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    Defaut->show();
    fillMethods();
    ListeMethode->setCurrentRow(0);
    methodChanged();
}

void FrmSauveResto2::browse()
{
    if (m_running || !chooseFolder)
        return;
    const QString current = Drive1->currentText().trimmed();
    // The picker starts in the home folder when the medium is empty. An empty or "." result after
    // cleanPath means nothing was chosen.
    const QString chosen = QDir::cleanPath(chooseFolder(current.isEmpty() ? QDir::homePath() : current));
    if (chosen.isEmpty() || chosen == QLatin1String("."))
        return;
    // A new folder is added to the choices once, then shown.
    if (Drive1->findText(chosen) < 0)
        Drive1->addItem(chosen);
    Drive1->setCurrentText(chosen);
}

void FrmSauveResto2::valider()
{
    // Nothing runs without an open company or while a run is in progress. The right checked is 66
    // for type "2" and 65 otherwise.
    if (m_running || !core::programState().companyOpen())
        return;
    // The right as it stands now: another station may have withdrawn it since the opening.
    if (!app::CheckRightGranted(m_typeSR == QLatin1String("2") ? 66 : 65))
        return;
    const int position = ListeMethode->currentRow();
    if (position < 0)
        return;
    // The method is found again by the name the list shows: another station's deletion moves the
    // later methods down, and the section read with the list would run another method.
    int section = -1;
    if (position > 0) {
        const QString name = ListeMethode->item(position)->text();
        section = BackupSchedule::sectionOf(m_env.readProfile, name);
        if (section < 0) {
            core::ShowMessage(QStringLiteral("!#La méthode ") + name + QStringLiteral(" n'existe plus."), windowTitle());
            fillMethods();
            ListeMethode->setCurrentRow(0);
            return;
        }
    }
    // The default and the medium are stored before the run, whichever method is chosen.
    if (auto db = companyDatabase())
        BackupSchedule::writeDefaults(*db, Defaut->value() ? position : 0, Drive1->currentText(),
            business::recordServices().Transactions());
    const QString drive = Drive1->currentText().trimmed();
    m_env.folderName = QDir(core::programState().companyFolder).dirName();
    BackupEngine engine(m_env);
    engine.setTypeSR(m_typeSR);
    m_running = true;
    m_interrupt = false;
    if (m_typeSR == QLatin1String("1")) {
        // The marker is created before a backup and deleted after it, for both the standard method
        // and user methods.
        engine.createMarker();
        if (position == 0) {
            // The standard backup target is the medium with '/' appended, or empty: "E:" gives
            // "E:/".
            m_typeLecteur = drive.isEmpty() ? QString() : drive + QLatin1Char('/');
            engine.SauveDisk(engine.sourceFolder(), m_typeLecteur);
        } else {
            engine.RunBackupOrRestore(section);
        }
        engine.deleteMarker();
    } else {
        if (position == 0) {
            // A standard restore uses the trimmed medium text as typed, with no '/' added.
            m_typeLecteur = drive;
            engine.RestaureDisk(drive, engine.sourceFolder());
        } else {
            engine.RunBackupOrRestore(section);
        }
    }
    m_running = false;
    // A refused restore, or one into a new folder, leaves the open company as it was.
    if (!engine.isBackup() && !engine.restoredFolder().isEmpty()
        && QDir::cleanPath(engine.restoredFolder()) == QDir::cleanPath(engine.sourceFolder()))
        g_openCompanyReplaced = true;
    // m_closedByRun keeps closeEvent from counting this close as a cancel.
    if (engine.closeRequested()) {
        m_closedByRun = true;
        close();
    }
}

void FrmSauveResto2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // During an advanced method, Esc stops it before its next command.
        if (m_running)
            m_interrupt = true;
        // Esc presses "&Quitter" through the key handling, never closes directly.
        core::FormKeyDown(this, event->key(), event->modifiers());
        event->accept();
        return;
    }
    // Enter presses Valider only outside a run.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_running) {
        core::SimulateMouseClick(Bouton[1]);
        event->accept();
        return;
    }
    if (!core::FormKeyDown(this, event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

void FrmSauveResto2::closeEvent(QCloseEvent* event)
{
    // A close during a run is refused. Any close not requested by the run marks the window as
    // cancelled.
    if (m_running) {
        event->ignore();
        return;
    }
    if (!m_closedByRun)
        g_cancelled = true;
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

// The right is checked, and the task is taken unless the caller already holds it; the modal window
// is then shown. The result is true only for a restore whose run closed the window and whose
// restored folder is the open company's.
bool OpenBackupWindow(const QString& typeSR, bool taskHeldByCaller)
{
    const int option = typeSR == QLatin1String("2") ? 66 : 65;
    if (!app::CheckRightGranted(option))
        return false;
    if (!taskHeldByCaller && !app::CheckTaskAllowed(option))
        return false;
    auto* window = new FrmSauveResto2(core::WindowManager::instance().mainWindow());
    window->setTypeSR(typeSR);
    core::RestoreFormPosition(window);
    core::OpenWindow(core::WindowManager::instance().mainWindow(), window, window->ListeMethode, core::openmode::Modal);
    // The task is released only when it was taken here.
    if (!taskHeldByCaller)
        app::ReleaseTask(option);
    return typeSR == QLatin1String("2") && !g_cancelled && g_openCompanyReplaced;
}

} // namespace fo::admin
