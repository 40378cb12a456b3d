// Generation and dispatch of the user's Option menu.
#include "reportdesign/ui/FrmParamOption.h"

#include "core/ui/WindowManager.h"
#include "report/ui/ReportOutputWindows.h"

#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "core/ui/ShowMessage.h"
#include "platform/dao/Database.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace fo::reportdesign {

FrmParamOption::FrmParamOption(QObject* parent)
    : QObject(parent)
{
}

QMenu* FrmParamOption::findMenu() const
{
    if (m_menu)
        return m_menu;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(widget);
        if (!main || main->objectName() != QLatin1String("frmMenu"))
            continue;
        const QString name = QStringLiteral("Main") + QString::number(m_mainOption);
        if (auto* menu = main->menuBar()->findChild<QMenu*>(name))
            return menu;
        QMenu* menu = main->menuBar()->addMenu(QStringLiteral("&Options"));
        menu->setObjectName(name);
        return menu;
    }
    return nullptr;
}

void FrmParamOption::Pub_GenereOptionMenu()
{
    m_items.clear();
    if (const auto& company = app::companySession().companyDatabase())
        m_items = OptionMenu::read(*company);
    m_menu = findMenu();
    if (!m_menu)
        return;
    for (QAction* action : m_menu->actions())
        if (action->objectName().startsWith(QLatin1String("Option")))
            m_menu->removeAction(action), action->deleteLater();
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const OptionMenuItem& item = m_items[i];
        QAction* action = item.separator() ? m_menu->addSeparator() : m_menu->addAction(item.name);
        action->setObjectName(QStringLiteral("Option") + QString::number(i));
        if (!item.separator())
            connect(action, &QAction::triggered, this, [this, i] { Pub_AnalyseOption(i); });
    }
}

void FrmParamOption::Pub_AnalyseOption(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    win::ProcessLauncher processes;
    win::Launcher& launcher = m_launcher ? *m_launcher : processes;
    QString error;
    // A free report entry opens "Option Avancée" on its parameter set.
    const auto freeReport = [](const QString& set) {
        report::OpenAdvancedFreeReport(QStringLiteral("LIBRE"), set.toInt(), core::WindowManager::instance().mainWindow());
    };
    if (OptionMenu::run(m_items[index], launcher, freeReport, &error) == OptionMenu::Outcome::NotStarted)
        core::ShowMessage(QStringLiteral("!#L'option ne peut être lancée.@@") + error, m_items[index].name);
}

FrmParamOption& frmParamOption()
{
    static FrmParamOption instance;
    return instance;
}

void InstallOptionMenuServices()
{
    app::companyHooks().generateOptionMenu = [] {
        FrmParamOption& options = frmParamOption();
        options.setMainOption(OptionMenu::MainWindowOptions);
        options.Pub_GenereOptionMenu();
    };
}

} // namespace fo::reportdesign
