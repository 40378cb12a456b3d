// The main window: every other window lives inside it; loading, first activation and closing.
#pragma once
#include "app/startup/ui/StartupEnvironment.h"
#include "core/ui/WindowServices.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QWidget;

namespace fo::core {
class DatabaseTransactions;
class StationServices;
} // namespace fo::core

namespace fo::app {

class frmMenu : public QMainWindow, public core::MainWindowServices {
    Q_OBJECT
public:
    explicit frmMenu(StartupEnvironment& environment);
    ~frmMenu() override;

    // The loading of the window; false when the program must end (its message already shown).
    bool Load();
    // Rebuilds the title: the application's title, and " [" + company + "]" while one is open.
    void Titre();
    // True when the program may end.
    bool ConfirmQuit();
    // Starts the calculator of the preferences "Z1" (command line) and "Z2" (keys).
    void Calculatrice();
    // After a child window closed: normal pointer and an empty message bar.
    void ActivateMenu();
    // "&Quitter" of the main menu.
    void MenuQuitter();
    // The system shutting down or the task list closing the program; false refuses.
    bool QueryEndSession();
    // The message bar (ShowStatusMessage).
    void ShowStatusMessage(const QString& text);
    QString statusMessage() const;

    // What the window manager reaches the main window through; registered while loaded.
    QWidget* mainWindow() const override { return const_cast<frmMenu*>(this); }
    void OuvreMenu() override;
    QLabel* messageBar() const override { return m_panMes; }
    QRect clientArea() const override;

    QMdiArea* mdiArea() const { return m_mdi; }
    QMenu* fileMenu() const { return m_fileMenu; }
    bool firstActivationPending() const { return m_firstActivationPending; }
    bool isUnloaded() const { return m_unloaded; }
    core::StationServices* stationServices() const { return m_station.get(); }

    static QString resolutionWarningText(const QSize& size);
    static QString confirmQuitText();
    static QString calculatorErrorText();

signals:
    // The window was unloaded: the program ends.
    void unloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FirstActivation();
    void CheckScreenResolution();
    void Unload();
    // Unloads at once, without the closing questions (start-up failures, no company).
    void EndProgram();
    void startRegistrationProgram();
    bool otherWindowOpen() const;
    void buildWindow();

    StartupEnvironment& m_env;
    const StartupServices& m_services;
    std::unique_ptr<core::DatabaseTransactions> m_ownTransactions;
    std::unique_ptr<core::StationServices> m_station;
    QMdiArea* m_mdi = nullptr;
    QWidget* m_picDecor = nullptr;
    QLabel* m_panMes1 = nullptr;
    QLabel* m_panMes = nullptr;
    QWidget* m_iconePanel = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_iconBarAction = nullptr;
    bool m_firstActivationPending = true;
    bool m_closeChecked = false; // "&Quitter" already asked
    bool m_unloaded = false;
    bool m_askIdentifier = true;
};

} // namespace fo::app
