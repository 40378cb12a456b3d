// The main window's life: loading, first activation, closing questions and unloading.
#include "app/startup/ui/frmMenu.h"
#include "app/startup/ui/ProgramIcon.h"

#include "app/company/CompanyFolders.h"
#include "app/rights/Rights.h"
#include "app/shared/ui/MousePointer.h"
#include "app/startup/MenuAccessKeys.h"
#include "core/state/AppState.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "core/stations/StationWaitDialog.h"
#include "core/windows/WindowGeometry.h"
#include "core/stations/WorkspaceTransactions.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/frmMessage.h"
#include "core/ui/frmProgression.h"
#include "core/ui/WindowHost.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalWait.h"
#include "platform/win/Launcher.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace fo::app {

frmMenu::frmMenu(StartupEnvironment& environment)
    : m_env(environment)
    , m_services(*environment.services)
{
    setObjectName(QStringLiteral("frmMenu"));
    QApplication::setWindowIcon(programIcon());
    buildWindow();
    core::messageEnvironment().owner = this;
    // The session ending asks as the system's shutdown did.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!m_unloaded && !QueryEndSession())
            manager.cancel();
    });
}

frmMenu::~frmMenu()
{
    // The hosted windows belong to their owners: they outlive the area.
    core::releaseHostedWindows(m_mdi);
    if (core::messageEnvironment().owner == this)
        core::messageEnvironment().owner = nullptr;
    if (core::programState().stationServices == m_station.get())
        core::programState().stationServices = nullptr;
    if (core::WindowManager::instance().mainWindowServices() == this)
        core::WindowManager::instance().setMainWindow(nullptr);
    if (rights().menuModel() == &m_rightsModel)
        rights().setMenuModel(nullptr);
}

void frmMenu::buildWindow()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_picDecor = new QWidget(central);
    m_picDecor->setObjectName(QStringLiteral("PicDecor"));
    auto* decor = new QHBoxLayout(m_picDecor);
    auto* logo = new QLabel(core::appState().title, m_picDecor);
    logo->setObjectName(QStringLiteral("PanLogo"));
    QFont bold = logo->font();
    bold.setBold(true);
    logo->setFont(bold);
    auto* messages = new QWidget(m_picDecor);
    messages->setObjectName(QStringLiteral("PanMessage"));
    auto* lines = new QVBoxLayout(messages);
    lines->setContentsMargins(0, 0, 0, 0);
    m_panMes1 = new QLabel(messages);
    m_panMes1->setObjectName(QStringLiteral("PanMes1"));
    m_panMes = new QLabel(messages);
    m_panMes->setObjectName(QStringLiteral("PanMes"));
    lines->addWidget(m_panMes1);
    lines->addWidget(m_panMes);
    decor->addWidget(logo);
    decor->addWidget(messages, 1);
    column->addWidget(m_picDecor);

    m_iconePanel = new QWidget(central);
    m_iconePanel->setObjectName(QStringLiteral("IconePanel"));
    m_iconePanel->hide();
    column->addWidget(m_iconePanel);

    m_mdi = new QMdiArea(central);
    column->addWidget(m_mdi, 1);
    setCentralWidget(central);

    buildMenus();
    buildIconBar();
    resize(1024, 700);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    qApp->installEventFilter(this);
}

QAction* frmMenu::topMenuForAltKey(QObject* watched, QEvent* event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return nullptr;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys typed in this window or a window it hosts; a pop-up menu keeps its own letters.
    if (key->modifiers() != Qt::AltModifier || key->key() < Qt::Key_A || key->key() > Qt::Key_Z || !widget
        || widget->window() != this)
        return nullptr;
    QList<QAction*> tops;
    QStringList captions;
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->isVisible() && a->isEnabled()) {
            tops << a;
            captions << a->text();
        }
    const int found = MenuAccessKeys::captionFor(captions, QChar(key->key()));
    return found < 0 ? nullptr : tops.at(found);
}

bool frmMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The release of a press passed on beside the reopened menus would go to a menu closed for
    // it, or nowhere: it follows the press.
    if (event->type() == QEvent::MouseButtonRelease && m_pressPassedOn) {
        m_pressPassedOn = false;
        postTo(m_pressTarget, static_cast<QMouseEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && m_menuReopened) {
        // The pointer passing over a title while the reopened menu was shown opened that title's
        // menu; the toolkit would close it again on the click that the user meant to open it.
        if (!QApplication::activePopupWidget()) {
            m_menuReopened = false;
        } else if (watched == menuBar()) {
            m_menuReopened = false;
            const auto* press = static_cast<QMouseEvent*>(event);
            QAction* title = menuBar()->actionAt(press->position().toPoint());
            if (title && title == menuBar()->activeAction() && title->menu() && title->menu()->isVisible())
                return true;
        } else if (qobject_cast<QMenu*>(watched) && passPressBesideReopenedMenu(static_cast<QMouseEvent*>(event))) {
            return true;
        }
    }
    // The menu bar's letters win over those of the buttons of a hosted window.
    if (QAction* top = topMenuForAltKey(watched, event)) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            menuBar()->setActiveAction(top);
        return true;
    }
    // The old window's hint goes as the focus leaves it, before the new field shows its own.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            focusMoved(QApplication::focusWidget());
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmMenu::passPressBesideReopenedMenu(const QMouseEvent* press)
{
    // The shown menus receive every press while they are up; one on the menus or on the menu bar
    // is theirs.
    const QPoint at = press->globalPosition().toPoint();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w) && w->isVisible() && w->geometry().contains(at))
            return false;
    if (menuBar()->rect().contains(menuBar()->mapFromGlobal(at)))
        return false;
    QWidget* target = QApplication::widgetAt(at);
    if (!target || target->window() != this)
        return false;
    // A press elsewhere in this window, which the menus would take only to close: they close,
    // and the press goes where the user aimed, as if no menu had been shown.
    m_menuReopened = false;
    for (int left = 8; left > 0 && QApplication::activePopupWidget(); --left) {
        QWidget* popup = QApplication::activePopupWidget();
        popup->setAttribute(Qt::WA_NoMouseReplay);
        popup->close();
    }
    m_pressTarget = target;
    postTo(target, press);
    m_pressPassedOn = true;
    return true;
}

void frmMenu::postTo(QWidget* target, const QMouseEvent* mouse)
{
    if (!target)
        return;
    const QPointF local = target->mapFromGlobal(mouse->globalPosition());
    QCoreApplication::postEvent(target,
        new QMouseEvent(mouse->type(), local, local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
            mouse->modifiers(), mouse->pointingDevice()));
}

QWidget* frmMenu::focusHost(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub->widget() ? sub->widget() : sub;
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

void frmMenu::focusMoved(QWidget* now)
{
    if (!now)
        return;
    QWidget* host = focusHost(now);
    // A field's hint belongs to its window: leaving that window, or its closing, takes the hint
    // away; a message over the window keeps it.
    if (m_hintWindowSet && host != m_hintWindow.data()) {
        bool inside = false;
        for (QWidget* w = now; w && m_hintWindow; w = w->parentWidget())
            inside = inside || w == m_hintWindow.data();
        if (inside)
            return;
        ShowStatusMessage({});
    }
    m_hintWindow = host;
    m_hintWindowSet = host && host != this;
}

bool frmMenu::Load()
{
    try {
        core::WindowManager::instance().setMainWindow(this);
        if (!core::messageEnvironment().showHelp)
            core::messageEnvironment().showHelp = [](QWidget* window, int topic) { core::ShowHelp(window, topic); };
        SetHourglass(true);
        m_firstActivationPending = true;
        Titre();

        core::programState().currentUser.clear();
        m_services.LoadIcons();

        core::InitEnvironment init
            = core::InitEnvironment::defaults(core::stationState().commandLine, m_env.programFolder);
        init.automationServer = core::appState().automationServer;
        init.ask = [](const QString& text, const QString& title, const QString& buttons) {
            return core::ShowMessage(text, title, buttons);
        };
        init.failureMessage = [this](const QString& text, const QString& title) {
            QApplication::beep();
            m_env.systemMessage(text, title);
        };
        if (m_env.adjustInit)
            m_env.adjustInit(init);
        if (!core::ApplicationInitializer(init).InitApplication())
            return false;
        // What a station killed in a restore or a rewrite of "Ste.Dat" left in the companies.
        RepairCompanyFolders(core::programState().dataFolder);

        m_services.InitFaxDatabase();
        m_services.RegisterRightsMap();

        core::DatabaseTransactions* transactions = m_env.databaseTransactions;
        if (!transactions) {
            m_ownTransactions
                = std::make_unique<core::WorkspaceTransactions>(dao::DBEngine::instance().Workspaces());
            transactions = m_ownTransactions.get();
        }
        core::StationWaiter& waiter = m_env.stationWaiter ? *m_env.stationWaiter : core::programStationWaiter();
        core::MessageSink& messages = m_env.stationMessages ? *m_env.stationMessages : core::programMessages();
        m_station = std::make_unique<core::StationServices>(
            core::stationState(), waiter, *transactions, messages, m_services.identifierPrompt);
        core::programState().stationServices = m_station.get();
        // Without a slot the program goes on: only the task checks are then unavailable.
        m_station->tasks().InitTache();

        m_station->identity().IdentifyWorkstation(m_askIdentifier, false);
        DefinitFond(0);
        restorePlacement();

        m_services.DisableMainMenus();
        if (!core::appState().automationServer) {
            startRegistrationProgram();
            if (m_services.serveAutomation)
                m_services.serveAutomation();
        }
        return true;
    } catch (const std::exception& error) {
        SetHourglass(false);
        m_env.systemMessage(QStringLiteral("Erreur Menu (FL) : ") + QString::fromUtf8(error.what()), {});
        return false;
    }
}

namespace {

const QString placeKey = QStringLiteral("FenetrePrincipale");

QString stationSection()
{
    return QStringLiteral("Poste : ") + core::stationState().stationNumber;
}

} // namespace

void frmMenu::restorePlacement()
{
    if (core::programState().dataFolder.isEmpty())
        return;
    bool maximised = false;
    const auto place = core::WindowGeometry::parsePlace(core::ReadIni(stationSection(), placeKey), &maximised);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A place kept on a larger screen comes back inside this one, title bar included.
    const QRect area = screen ? screen->availableGeometry().marginsRemoved(core::ExpectedFrameMargins(this)) : QRect();
    if (place && !area.isEmpty())
        setGeometry(core::WindowGeometry::fitInside(*place, area));
    else if (!area.isEmpty()) // never placed: most of the screen, room for the windows it hosts
        setGeometry(core::WindowGeometry::fitInside(
            core::WindowGeometry::centredIn(area.size() - QSize(32, 48), area), area));
    if (maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void frmMenu::bringInsideScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || isMaximized() || isFullScreen())
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    if (area.contains(outer))
        return;
    const QSize decoration = outer.size() - size();
    resize(size().boundedTo(area.size() - decoration));
    move(core::WindowGeometry::clampInside(QRect(outer.topLeft(), frameGeometry().size()), area).topLeft());
}

void frmMenu::savePlacement()
{
    if (core::programState().dataFolder.isEmpty() || !isVisible() || isMinimized())
        return;
    const QRect place = isMaximized() ? normalGeometry() : geometry();
    core::WriteIni(stationSection(), placeKey, core::WindowGeometry::placeText(place, isMaximized()));
}

void frmMenu::startRegistrationProgram()
{
    if (m_services.registerAutomationService) {
        m_services.registerAutomationService();
        return;
    }
    win::LaunchRequest request;
    request.program = core::programState().programFolder + QStringLiteral("Qelcls.exe");
    request.arguments = { QStringLiteral("/Kolventa.clszoduzu") };
    request.wait = false;
    // The registration program belongs to the host system; its absence stops nothing.
    m_env.launcher->launch(request);
}

void frmMenu::Titre()
{
    const core::ProgramState& state = core::programState();
    QString title = core::appState().title;
    if (companyUsable())
        title += QStringLiteral(" [") + state.companyName + QLatin1Char(']');
    setWindowTitle(title);
}

void frmMenu::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Its frame is known once shown: the whole window, title bar included, comes inside.
    if (!m_placedOnScreen) {
        m_placedOnScreen = true;
        QTimer::singleShot(0, this, [this] { bringInsideScreen(); });
    }
    if (m_firstActivationPending)
        QTimer::singleShot(0, this, [this] {
            if (m_firstActivationPending && !m_unloaded)
                FirstActivation();
        });
}

void frmMenu::FirstActivation()
{
    m_firstActivationPending = false;
    forms::ModalWait::yield();

    if (!m_station || !m_station->identity().IdentifyWorkstation(false, true)) {
        EndProgram();
        return;
    }
    DefinitFond(0);
    SetHourglass(false);
    m_services.ShowTipOfTheDay(true);

    m_services.OpenLastCompany();
    if (!core::programState().companyOpen()) {
        m_services.ChooseCompany();
        if (!core::programState().companyOpen()) {
            EndProgram();
            return;
        }
    }
    Titre();

    const bool iconBar = m_services.GetPref(QStringLiteral("MNUICO")) != QLatin1String("N");
    m_iconePanel->setVisible(iconBar);
    m_iconBarAction->setChecked(iconBar);

    CheckScreenResolution();

    if (core::programState().companyStatus == 3)
        m_services.ApplyRightsToMenus();
    else
        AfterCompanyOpened();
    m_working = true;
    if (m_env.working)
        m_env.working(*this);
}

QString frmMenu::resolutionWarningText(const QSize& size)
{
    return QStringLiteral(
               "i#Pour une utilisation optimale du logiciel nous vous conseillons@de paramétrer votre "
               "écran avec une résolution minimale@de 800x600 pixels.@Avec votre résolution actuelle (")
        + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height())
        + QStringLiteral(") certains affichages pourront être tronqués.");
}

void frmMenu::CheckScreenResolution()
{
    QSize size;
    if (m_env.screenSize)
        size = m_env.screenSize();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = screen->size();
    if (size.width() < 800 || size.height() < 600)
        core::ShowMessage(resolutionWarningText(size), QStringLiteral("Halvern - Paramétrage écran"),
            QStringLiteral("-+&OK"));
}

QString frmMenu::confirmQuitText()
{
    return QStringLiteral("?#Nous vous rappelons que par mesure de sécurité,")
        + QStringLiteral("@vous devez effectuer une sauvegarde de vos données.")
        + QStringLiteral("@@Confirmez-vous la sortie du logiciel ?");
}

bool frmMenu::ConfirmQuit()
{
    if (!companyUsable() || m_services.GetPref(QStringLiteral("Q1")) != QLatin1String("O")
        || core::appState().automationServer)
        return true;
    m_services.CheckScheduledBackup();
    return core::ShowMessage(confirmQuitText(), core::appState().title, QStringLiteral("&Oui;+-&Non")) == 1;
}

QString frmMenu::calculatorErrorText()
{
    return QStringLiteral("!#La ligne de commande est invalide.") + QStringLiteral("@")
        + QStringLiteral("@Veuillez redefinir le lien avec la calculatrice")
        + QStringLiteral("@Windows (Cf Option Initialisation/préférences),")
        + QStringLiteral("@ou bien contactez votre distributeur.");
}

void frmMenu::Calculatrice()
{
    const QStringList parts = QProcess::splitCommand(m_services.GetPref(QStringLiteral("Z1")));
    bool started = false;
    if (!parts.isEmpty()) {
        win::LaunchRequest request;
        request.program = parts.first();
        request.arguments = parts.mid(1);
        request.wait = false;
        started = m_env.launcher->launch(request).started;
    }
    // "Z2" was a key sequence typed into the calculator's window; no portable way exists to type
    // into another program's window, so the calculator simply opens.
    if (!started)
        core::ShowMessage(calculatorErrorText(), QStringLiteral("Attention"));
}

void frmMenu::ActivateMenu()
{
    SetHourglass(false);
    ShowStatusMessage({});
    replayLastMenu();
}

void frmMenu::ShowStatusMessage(const QString& text)
{
    m_panMes->setText(text);
}

QString frmMenu::statusMessage() const
{
    return m_panMes->text();
}

QRect frmMenu::clientArea() const
{
    return QRect(m_mdi->mapToGlobal(QPoint(0, 0)), m_mdi->size());
}

void frmMenu::MenuQuitter()
{
    m_lastItem = {};
    m_lastMenuKeys.clear();
    if (!ConfirmQuit() || !m_services.StopMailing())
        return;
    m_closeChecked = true;
    close();
}

bool frmMenu::otherWindowOpen() const
{
    if (!core::visibleFrames(m_mdi).isEmpty())
        return true;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        if (w != this && w->isVisible() && w->isWindow() && w->windowType() != Qt::ToolTip
            && w->windowType() != Qt::Popup && w->windowType() != Qt::SplashScreen)
            return true;
    }
    return false;
}

bool frmMenu::QueryEndSession()
{
    if (otherWindowOpen()) {
        core::ShowMessage(QStringLiteral("!#Application encore active..."));
        return false;
    }
    if (!m_services.StopMailing())
        return false;
    m_closeChecked = true;
    close();
    return true;
}

namespace {
bool runInProgress()
{
    // Hosted or on its own: any progress window shown.
    const auto widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* w) {
        return w->isVisible() && qobject_cast<const core::frmProgression*>(w);
    });
}
} // namespace

void frmMenu::EndBySystem()
{
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        // A question's own wait ends once it is closed: the program ends after it has returned.
        // A question with a choice is left to the user: its Escape may be an answer that writes
        // (a letter confirmed as printed). Nothing ends under a run that shows its progress.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* message = qobject_cast<core::frmMessage*>(modal);
            if (!message || message->buttons().size() <= 1)
                modal->close();
            return;
        }
        if (runInProgress())
            return;
        poll->deleteLater();
        if (m_unloaded || !m_services.StopMailing())
            return;
        EndProgram();
    });
    poll->start();
}

void frmMenu::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        m_services.HidePeriodWindow();
        return;
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        m_services.HidePleaseWait();
        return;
    }
    // Give the active child window's control its focus back.
    if (QMdiSubWindow* child = m_mdi->activeSubWindow())
        if (QWidget* control = child->focusWidget(); control && control->isEnabled() && control->isVisible())
            control->setFocus();
}

void frmMenu::closeEvent(QCloseEvent* event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    m_lastItem = {};
    m_lastMenuKeys.clear();
    if (!m_closeChecked) {
        if (isMinimized())
            showNormal();
        if (!ConfirmQuit() || !m_services.StopMailing()) {
            event->ignore();
            return;
        }
    }
    m_closeChecked = false;
    if (!closeHostedWindowsFirst()) {
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}

bool frmMenu::closeHostedWindowsFirst()
{
    core::closeHostedWindows(m_mdi);
    if (core::visibleFrames(m_mdi).isEmpty())
        return true;
    // An entry window leaves once the wait of its record is over, after this call: the program
    // ends when they have all gone. One that refused to close keeps the program open.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    auto tries = std::make_shared<int>(0);
    connect(poll, &QTimer::timeout, this, [this, poll, tries] {
        if (core::visibleFrames(m_mdi).isEmpty()) {
            poll->deleteLater();
            if (!m_unloaded) {
                m_closeChecked = true;
                close();
            }
        } else if (++*tries > 25) {
            poll->deleteLater();
        }
    });
    poll->start();
    return false;
}

void frmMenu::EndProgram()
{
    m_closeChecked = true;
    if (isVisible())
        close();
    else
        Unload();
}

void frmMenu::Unload()
{
    if (m_unloaded)
        return;
    m_lastMenuKeys.clear();
    m_lastItem = {};
    savePlacement();
    SetHourglass(true);
    ShowStatusMessage(QStringLiteral("Quitter ") + core::appState().title + QStringLiteral(" ..."));
    // The linked programs go before the company they work in.
    if (m_services.stopAutomation)
        m_services.stopAutomation();
    m_services.UnloadCompany();
    m_services.ClearRightsTable();
    if (m_station)
        m_station->release();
    m_services.CloseCompany();
    Titre();
    SetHourglass(false);
    if (core::WindowManager::instance().mainWindowServices() == this)
        core::WindowManager::instance().setMainWindow(nullptr);
    m_unloaded = true;
    emit unloaded();
}

} // namespace fo::app
