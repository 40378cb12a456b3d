// The Option menu's runtime side: the menu items built from OptionMenu and the run of one.
#pragma once

#include "reportdesign/OptionMenu.h"

#include <QObject>
#include <QPointer>
#include <QMenu>
#include <vector>

class QMainWindow;

namespace fo::reportdesign {

class FrmParamOption : public QObject {
    Q_OBJECT
public:
    explicit FrmParamOption(QObject* parent = nullptr);

    // The menu the items are generated into (1006: the main window's "&Options").
    void setMainOption(int option) { m_mainOption = option; }
    int MainOption() const { return m_mainOption; }
    // Where the items go; when none is set, the main window's "&Options" menu (made when absent).
    void setMenu(QMenu* menu) { m_menu = menu; }
    void setLauncher(win::Launcher* launcher) { m_launcher = launcher; }

    // Rebuilds the items Option from table OptionMenu of the open company.
    void Pub_GenereOptionMenu();
    // Runs the option of item index (from 0).
    void Pub_AnalyseOption(int index);

    const std::vector<OptionMenuItem>& items() const { return m_items; }
    QMenu* menu() const { return m_menu; }

private:
    QMenu* findMenu() const;

    int m_mainOption = OptionMenu::MainWindowOptions;
    QPointer<QMenu> m_menu;
    win::Launcher* m_launcher = nullptr;
    std::vector<OptionMenuItem> m_items;
};

// The program's one instance, and its wiring into the company loading.
FrmParamOption& frmParamOption();
void InstallOptionMenuServices();

} // namespace fo::reportdesign
