// The user's Option menu in the main window, its run and its set-up.
#include "reportdesign/ui/FrmParamOption.h"

#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/rights/RightsTasks.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "report/ui/ReportOutputWindows.h"
#include "reportdesign/ui/FrmParamOptionWindow.h"

#include <QMainWindow>
#include <QMenuBar>
#include <signal.h>

namespace fo::reportdesign {

namespace {

// The program's side of an entry's run.
class ProgramOptionHost final : public OptionMenuHost {
public:
    // Prefers the window manager's launcher when one is set, and otherwise falls back to this
    // host's own process launcher.
    win::Launcher& launcher() override
    {
        if (win::Launcher* set = core::WindowManager::instance().launcher())
            return *set;
        return m_processes;
    }
    bool optionRightGranted() override
    {
        if (app::RightGranted(OptionMenu::OptionRight))
            return true;
        // On a refused right, the forbidden-rights text is shown before returning false, so
        // callers only need to stop.
        core::ShowMessage(app::RightsTasks::forbiddenText(), QStringLiteral("Droit d'accès"));
        return false;
    }
    bool openFreeReport(const QString& reportType, int number) override
    {
        return report::OpenAdvancedFreeReport(
                   reportType, number, core::WindowManager::instance().mainWindow())
            != nullptr;
    }
    void showMessage(const QString& text, const QString& title) override { core::ShowMessage(text, title); }
    // Signal 0 sends nothing: kill only checks that the process exists and can be signalled. Ids
    // of 0 or below are refused first, because kill would read them as process groups.
    bool running(qint64 processId) override { return processId > 0 && ::kill(pid_t(processId), 0) == 0; }

private:
    win::ProcessLauncher m_processes;
};

// A function-local static, built on first use and shared by every FrmParamOption that has no host
// of its own.
ProgramOptionHost& programHost()
{
    static ProgramOptionHost host;
    return host;
}

} // namespace

FrmParamOption::FrmParamOption(QObject* parent)
    : QObject(parent)
{
}

// Returns the cached menu if there is one. Otherwise it looks in the main window's menu bar for a
// child named "Main" plus m_mainOption; for example, option 3 finds "Main3". Returns null when the
// main window is not a QMainWindow.
QMenu* FrmParamOption::findMenu() const
{
    if (m_menu)
        return m_menu;
    auto* main = qobject_cast<QMainWindow*>(core::WindowManager::instance().mainWindow());
    if (!main)
        return nullptr;
    return main->menuBar()->findChild<QMenu*>(QStringLiteral("Main") + QString::number(m_mainOption));
}

void FrmParamOption::Pub_GenereOptionMenu()
{
    m_items.clear();
    // With no company database, the list stays empty, so the old entries are still removed below
    // and the menu is hidden.
    if (const auto& company = app::companySession().companyDatabase())
        m_items = OptionMenu::read(*company);
    if (m_items.size() > std::size_t(OptionMenu::MaxEntries))
        m_items.resize(OptionMenu::MaxEntries);
    m_menu = findMenu();
    if (!m_menu)
        return;
    // Only actions named "Option…" are removed, so other entries of the menu survive. deleteLater
    // lets an action whose triggered signal is running finish first.
    for (QAction* action : m_menu->actions())
        if (action->objectName().startsWith(QLatin1String("Option")))
            m_menu->removeAction(action), action->deleteLater();
    int created = 0;
    for (const OptionMenuItem& item : m_items) {
        QAction* action = item.separator() ? m_menu->addSeparator() : m_menu->addAction(item.name);
        // Separators are numbered too, so the names Option1 to OptionN follow the entry positions.
        action->setObjectName(QStringLiteral("Option") + QString::number(++created));
        action->setData(item.tag());
        if (!item.separator()) {
            const QString tag = item.tag();
            connect(action, &QAction::triggered, this, [this, tag] { Pub_AnalyseOption(tag); });
        }
    }
    m_menu->menuAction()->setVisible(created > 0);
}

bool FrmParamOption::Pub_AnalyseOption(const QString& tag)
{
    // Uses the host set on this object if there is one, otherwise the program-wide host.
    return m_runs.analyse(tag, m_host ? *m_host : programHost());
}

FrmParamOption& frmParamOption()
{
    static FrmParamOption instance;
    return instance;
}

FrmParamOptionWindow* OpenOptionMenuWindow(QWidget* opener)
{
    return qobject_cast<FrmParamOptionWindow*>(
        app::NamedWindowRegistry::instance().open(opener, QStringLiteral("FrmParamOption")));
}

void InstallOptionMenuServices()
{
    app::companyHooks().generateOptionMenu = [] {
        FrmParamOption& options = frmParamOption();
        // The main option is set before generating, since findMenu needs it to name the menu.
        options.setMainOption(OptionMenu::MainWindowOptions);
        options.Pub_GenereOptionMenu();
    };
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmParamOption"), []() -> QWidget* {
        // The window gives the task back when it goes.
        if (!app::CheckOptionAccess(OptionMenu::EditTask))
            return nullptr;
        // Returns null when the access check fails, so no window is opened.
        auto* window = new FrmParamOptionWindow;
        window->setTaskHeld(true);
        return window;
    });
}

} // namespace fo::reportdesign
