// The reorganisation window.
#include "admin/ui/frmUtiReorg.h"

#include "admin/reorganisation/ReorganisationRun.h"
#include "admin/reorganisation/StructureAlignment.h"
#include "admin/reorganisation/VersionUpgrade.h"
#include "app/preferences/PreferenceAccounts.h"
#include "link/CompanyRecord.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/startup/StartupServices.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "platform/vb/RuntimeError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace fo::admin {

namespace {

// The option whose task the window checks on opening and releases after a run, on close or in the
// destructor, whichever comes first.
constexpr int ReorganisationOption = 3;
// -1 means unset, so reorganisationOpeningStatus falls back to the open company's status. A forced
// opening sets it, a normal opening resets it, and the run may change it through
// env.setOpeningStatus.
int g_openingStatus = -1;
// Outlives the window, which deletes itself on close. Each run copies its result here, and
// forgetLastReorganisation clears it.
bool g_lastRunSucceeded = false;

// Callers treat an answer of 1 as the first button ("Oui" or "Confirmer"). The run gets this same
// function as env.ask, so its own questions look the same.
int askReorganisation(const QString& text, const QString& title, const QString& buttons)
{
    return core::ShowMessage(text, title, buttons);
}

// The run closes and replaces the company's files: never under a linked program served here.
bool refusedWhileCompanyHeld()
{
    if (!app::startupServices().CompanyHeldByLinkedProgram())
        return false;
    core::ShowMessage(ReorganisationRun::contextFailureText(), QStringLiteral("Réorganisation"));
    return true;
}

} // namespace

bool lastReorganisationSucceeded() { return g_lastRunSucceeded; }

void forgetLastReorganisation() { g_lastRunSucceeded = false; }

// Any value of 0 or more set by the reorganisation takes precedence over the session's status.
int reorganisationOpeningStatus() { return g_openingStatus >= 0 ? g_openingStatus : app::companySession().status(); }

frmUtiReorg::frmUtiReorg(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmUtiReorg"));
    setWindowTitle(QStringLiteral("Réorganisation des fichiers"));
    // Deleted once closed, so the run's result is kept in g_lastRunSucceeded and the task is
    // released by closeEvent or the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    Coche = new fo::forms::StdCoche(this);
    Coche->setObjectName(QStringLiteral("Coche"));
    Coche->setCaption(QStringLiteral("&Contrôle étendu (long)"));
    Avancement = new QLabel(QStringLiteral("Préparation ..."), this);
    Avancement->setObjectName(QStringLiteral("Avancement"));
    Avancement->setMinimumWidth(420);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->hide();
    // A 1×1 field that takes the focus: it is the initial focus target and where clicking Coche
    // sends the focus.
    Focus = new QLineEdit(this);
    Focus->setObjectName(QStringLiteral("Focus"));
    Focus->setFixedSize(1, 1);
    layout->addWidget(Coche);
    layout->addWidget(Avancement);
    layout->addWidget(Progress);
    layout->addWidget(Focus);
    auto* row = new QHBoxLayout;
    // Index 1 is Valider and index 0 is Quitter. closeEvent reads whether Bouton[0] is enabled to
    // tell whether a run is still under way.
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, &frmUtiReorg::valider);
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    connect(Coche, &QCheckBox::clicked, this, [this] { core::SetControlFocus(Focus); });
}

frmUtiReorg::~frmUtiReorg()
{
    // Every release clears m_taskHeld, so this release happens only when neither the run's end nor
    // closeEvent has released the task already.
    if (m_taskHeld)
        app::ReleaseTask(ReorganisationOption);
}

bool frmUtiReorg::Reorganisation(bool forceTest, bool flagIcone, bool taskHeldByCaller)
{
    // Forced at a company's loading, the window opens all the same: its run checks again.
    if (!forceTest && refusedWhileCompanyHeld())
        return false;
    // The right, against any work of another program on the company: this station's own entries
    // (the caller's task among them) are no conflict. The entry it writes is the option's task;
    // a caller holding it already keeps its own.
    if (!app::CheckOptionAccess(ReorganisationOption, QStringLiteral("{")))
        return false;
    // A caller that holds the task has the option's task released here and m_taskHeld stays false,
    // so this window never releases it later. Otherwise the window owns the release.
    if (taskHeldByCaller)
        app::ReleaseTask(ReorganisationOption);
    else
        m_taskHeld = true;
    // Forced: the extended check is ticked and locked, and the opening status reads
    // CompanyOpenedAfterError until the run changes it.
    if (forceTest) {
        Coche->setValue(1);
        Coche->setEnabled(false);
        g_openingStatus = app::CompanyOpenedAfterError;
    } else {
        // Clears any status a previous forced opening left behind.
        g_openingStatus = -1;
        if (askReorganisation(QStringLiteral("!#Avant de procéder à la réorganisation de vos données,")
                    + QStringLiteral("@il est préférable d'effectuer par mesure de sécurité ")
                    + QStringLiteral("@une sauvegarde sur un nouveau jeu de disquettes.") + QStringLiteral("@@Confirmez-vous la réorganisation ?"),
                QStringLiteral("Réorganisation"), QStringLiteral("&Oui;+-&Non"))
            != 1) {
            // Not running and Quitter enabled, so closeEvent accepts the close and releases a held
            // task.
            close();
            return false;
        }
    }
    const core::ProgramState& state = core::programState();
    Avancement->setText(QStringLiteral("Réorganisation : [") + state.companyCode + QStringLiteral("] ") + state.companyName.trimmed());
    if (flagIcone)
        app::startupServices().OuvreMenu();
    core::CenterForm(this);
    core::OpenWindow(core::WindowManager::instance().mainWindow(), this, Focus, core::openmode::Modal);
    return true;
}

void frmUtiReorg::valider()
{
    // ModalWait::yield processes events during the run, so a second click on Valider could
    // otherwise start a nested run.
    if (m_running)
        return;
    if (askReorganisation(QStringLiteral("?#Confirmez-vous la réorganisation de la société@") + core::programState().companyName.trimmed() + QStringLiteral(" ?"),
            QStringLiteral("Réorganisation"), QStringLiteral("&Confirmer;+-&Annuler"))
        != 1)
        return;
    // A linked program may have opened the company since the window opened.
    if (refusedWhileCompanyHeld())
        return;
    // The run updates the bar through env.progress.
    Progress->show();
    runReorganisation();
}

// Builds the callbacks through which ReorganisationRun reports text and progress, asks questions,
// and unloads and reopens the company. The folder values are copied from the program state at call
// time.
ReorganisationEnvironment frmUtiReorg::environment()
{
    const core::ProgramState& state = core::programState();
    ReorganisationEnvironment env;
    env.dataRoot = state.dataFolder;
    env.companyFolder = state.companyFolder;
    env.companyCode = state.companyCode;
    // Read through the accessor each time, so a status set by setOpeningStatus during the run is
    // seen.
    env.openingStatus = [] { return reorganisationOpeningStatus(); };
    env.setOpeningStatus = [](int status) { g_openingStatus = status; };
    env.ask = askReorganisation;
    env.avancement = [this](const QString& text, bool failure) {
        Avancement->setText(text);
        // A failure shows white on red; any later non-failure text clears the style.
        Avancement->setStyleSheet(failure ? QStringLiteral("color: white; background: red;") : QString());
    };
    env.progress = [this](int maximum, int value) {
        Progress->setMaximum(maximum);
        Progress->setValue(value);
    };
    env.status = [](const QString& text) { core::ShowStatusMessage(text); };
    env.processEvents = [] { fo::forms::ModalWait::yield(); };
    env.closeDatabases = [] { app::companySession().UnloadCompany(); };
    // Reopens only if the program state still shows a company open.
    env.reopenDatabases = [] {
        if (core::programState().companyOpen())
            app::companySession().OpenCompany(false);
    };
    env.stopMailing = [] { return app::startupServices().StopMailing(); };
    env.initFaxDatabase = [] { app::startupServices().InitFaxDatabase(); };
    env.upgradeStandardEditionParams = [data = state.dataFolder, folder = state.companyFolder](int, QString* error) {
        return UpgradeCompanyParams(data, folder, error);
    };
    // The journal preferences and complementary names steps are only flagged here.
    // runReorganisation runs them after the run, once the company is open again.
    env.upgradeForVersion = [this, data = state.dataFolder, folder = state.companyFolder](int old, QString* error) {
        CompanyUpgradeHooks hooks;
        hooks.fillModeJournalPrefs = [this] { m_pendingJournalPrefs = true; };
        hooks.loadComplementaryNames = [this] { m_pendingComplementaryNames = true; };
        hooks.status = [](const QString& text) { core::ShowStatusMessage(text); };
        return UpgradeCompanyData(data, folder, old, hooks, error);
    };
    return env;
}

void frmUtiReorg::runReorganisation()
{
    Bouton[0]->setEnabled(false);
    Bouton[1]->setEnabled(false);
    Coche->setEnabled(false);
    m_running = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ReorganisationRun run(environment());
    // A ticked Coche (non-zero value) asks the run for the extended check.
    m_succeeded = run.run(Coche->value() != 0);
    // If FillModeJournalPrefs throws, LoadComplementaryNames is skipped. The error is reported and
    // the window goes on.
    if (core::programState().companyOpen()) {
        try {
            if (m_pendingJournalPrefs)
                app::FillModeJournalPrefs();
            if (m_pendingComplementaryNames)
                link::LoadComplementaryNames(false);
        } catch (const vb::RuntimeError& error) {
            core::ReportError(error, QStringLiteral("Reorg (MAJ)"));
        }
    }
    // Cleared even when no company is open, so flagged steps never carry over to another run.
    m_pendingJournalPrefs = m_pendingComplementaryNames = false;
    g_lastRunSucceeded = m_succeeded;
    QApplication::restoreOverrideCursor();
    m_running = false;
    // On failure the bar keeps its last value, and the label keeps whatever the run last showed.
    if (m_succeeded) {
        Progress->setValue(0);
        Progress->hide();
        QApplication::beep();
    }
    // The task is released as soon as the run ends, not at close.
    if (m_taskHeld) {
        app::ReleaseTask(ReorganisationOption);
        m_taskHeld = false;
    }
    // A window runs once: "&Valider" stays disabled.
    Bouton[0]->setEnabled(true);
    core::SetControlFocus(Bouton[0]);
}

// Reads the structure of the data folder's reference database and closes it before dropping tables
// from the open company database. Nothing happens when no company database is loaded.
void frmUtiReorg::EffaceTablesTemporaires()
{
    const core::ProgramState& state = core::programState();
    const auto& company = app::companySession().companyDatabase();
    if (!company)
        return;
    try {
        dao::Workspace ws;
        auto reference = ws.OpenDatabase(state.dataFolder + QStringLiteral("Vestrel.mdb"), false, true);
        const dao::Structure structure = StructureAlignment::readStructure(*reference);
        reference->Close();
        ws.Close();
        // Any std::exception from opening, reading or dropping ends this step without a message.
        StructureAlignment::EffaceTablesTemporaires(*company, structure);
    } catch (const std::exception&) {
    }
}

void frmUtiReorg::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed and never reaches QWidget's default handling. Other keys go to
    // FormKeyDown first, and only unhandled ones go to the base class.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (!core::FormKeyDown(this, event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

void frmUtiReorg::closeEvent(QCloseEvent* event)
{
    // Quitter stays disabled for the whole run, so both tests refuse a close while the run is
    // under way. The warning passes no button list.
    if (m_running || !Bouton[0]->isEnabled()) {
        event->ignore();
        askReorganisation(QStringLiteral("!#Impossible de quitter pour l'instant !@Une réorganisation des fichiers est en cours..."),
            QStringLiteral("Avertissement"), {});
        return;
    }
    if (m_taskHeld) {
        app::ReleaseTask(ReorganisationOption);
        m_taskHeld = false;
    }
    // The window manager is told before QWidget accepts the close and, through WA_DeleteOnClose,
    // deletes the window.
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

} // namespace fo::admin
