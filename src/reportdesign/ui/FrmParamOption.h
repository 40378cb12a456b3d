// The user's Option menu in the main window: its entries generated from the table and their run.
#pragma once

#include "reportdesign/OptionMenu.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <vector>

namespace fo::reportdesign {

class FrmParamOptionWindow;

class FrmParamOption : public QObject {
    Q_OBJECT
public:
    explicit FrmParamOption(QObject* parent = nullptr);

    // The top menu the entries are generated into (1006: the main window's "&Options").
    void setMainOption(int option) { m_mainOption = option; }
    int MainOption() const { return m_mainOption; }
    // Where the entries go; when none is set, the main window's top menu of MainOption.
    void setMenu(QMenu* menu) { m_menu = menu; }
    // Tests: the launcher and the host of the entries' runs (none: the program's).
    void setHost(OptionMenuHost* host) { m_host = host; }

    // Rebuilds the entries from table OptionMenu of the open company.
    void Pub_GenereOptionMenu();
    // Runs the entry of the tag (type "#" action); true when it was started.
    bool Pub_AnalyseOption(const QString& tag);

    const std::vector<OptionMenuItem>& items() const { return m_items; }
    QMenu* menu() const { return m_menu; }

private:
    QMenu* findMenu() const;

    int m_mainOption = OptionMenu::MainWindowOptions;
    QPointer<QMenu> m_menu;
    OptionMenuHost* m_host = nullptr;
    OptionMenu m_runs;
    std::vector<OptionMenuItem> m_items;
};

// The program's one instance, and its wiring into the company loading and the main window.
FrmParamOption& frmParamOption();
// Opens the editing window when the right and the task allow it; nullptr otherwise.
FrmParamOptionWindow* OpenOptionMenuWindow(QWidget* opener);
void InstallOptionMenuServices();

} // namespace fo::reportdesign
