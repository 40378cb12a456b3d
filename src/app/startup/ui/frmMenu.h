// The main window: every other window lives inside it; loading, first activation and closing.
#pragma once
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/rights/ui/QtRightsMenuModel.h"
#include "app/startup/MenuPreferences.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/StartupEnvironment.h"
#include "core/ui/WindowServices.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMouseEvent;
class QToolButton;
class QWidget;

namespace fo::core {
class DatabaseTransactions;
class StationServices;
} // namespace fo::core

namespace fo::app {

class frmMenu : public QMainWindow, public core::MainWindowServices, public PreferencesParent {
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
    // "&Dossiers": the company choice, then the loading of a newly opened company.
    void MenuDossiers();
    // "&Quitter" of the main menu.
    void MenuQuitter();
    // The system shutting down or the task list closing the program; false refuses.
    bool QueryEndSession();
    // The session ends (SIGTERM): each question open is closed as Escape would, then the program
    // ends as "Quitter" does, without asking for confirmation.
    void EndBySystem();
    // The message bar (ShowStatusMessage).
    void ShowStatusMessage(const QString& text);
    QString statusMessage() const;

    // What the window manager reaches the main window through; registered while loaded.
    QWidget* mainWindow() const override { return const_cast<frmMenu*>(this); }
    // After a company opened or a window closed: the message bar, the menus of the company's
    // status and rights, then the last menu keys when toucheDef is given.
    void OuvreMenu() override;
    void OuvreMenu(const std::optional<QString>& toucheDef);
    // The exclusive options: 3 reorganisation, 56 export, 65 backup, 66 restore.
    void LanceOption(int numDroit, bool flMenu = false);
    // The preferences' say on the menus and icons, tooltips and the report outputs.
    void InitPreferences() override;
    // 0: the workstation's stored background; 1: let the user choose one and store it.
    void DefinitFond(int monChoix);
    // What follows a company opening, from the first activation and the company choice: status
    // 2 leaves the company menus disabled, otherwise rights, menus and the loading after opening.
    void AfterCompanyOpened();
    // Util 11 and 12, shown once a company is loaded.
    void ShowUtilityMenus();

    // The menus and icons.
    QAction* menuItem(const QString& menu, int index) const;
    QToolButton* icon(int index) const;
    int iconCount() const { return static_cast<int>(m_icons.size()); }
    // The theme file an icon's picture is read from.
    static QString iconPicturePath(int index);
    // Runs a menu item as its click does (rights checked first).
    void RunItem(const QString& menu, int index);
    void RunIcon(int index);
    // Every item that does something, in menu order (tests walk them).
    std::vector<MenuRef> actionItems() const;
    QString lastMenuKeys() const { return m_lastMenuKeys; }
    bool iconBarVisible() const;
    QtRightsMenuModel& rightsModel() { return m_rightsModel; }
    // The company is open and usable (not the status 2 of an opening passed over an error).
    static bool companyUsable();
    QLabel* messageBar() const override { return m_panMes; }
    QRect clientArea() const override;
    QMdiArea* windowArea() const override { return m_mdi; }

    QMdiArea* mdiArea() const { return m_mdi; }
    QMenu* fileMenu() const { return m_fileMenu; }
    bool firstActivationPending() const { return m_firstActivationPending; }
    // The first activation has run to its end: the program is working.
    bool working() const { return m_working; }
    bool isUnloaded() const { return m_unloaded; }
    core::StationServices* stationServices() const { return m_station.get(); }

    static QString resolutionWarningText(const QSize& size);
    static QString confirmQuitText();
    static QString calculatorErrorText();

signals:
    // The window was unloaded: the program ends.
    void unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The top menu an Alt+letter typed to watched opens; none when the key is not the menu bar's.
    QAction* topMenuForAltKey(QObject* watched, QEvent* event) const;
    void FirstActivation();
    void CheckScreenResolution();
    void Unload();
    // Closes the windows it hosts, each by its own rules; false while one of them is still open
    // (the close comes back once they have gone).
    bool closeHostedWindowsFirst();
    // Unloads at once, without the closing questions (start-up failures, no company).
    void EndProgram();
    void startRegistrationProgram();
    // The main window's place and size, kept per workstation in the application profile.
    void restorePlacement();
    void savePlacement();
    void bringInsideScreen();
    bool otherWindowOpen() const;
    void buildWindow();
    void buildMenus();
    void buildIconBar();
    QMenu* addTopMenu(int index, const QString& caption);
    QAction* addItem(QMenu* menu, const MenuRef& ref, const MenuRef& parent, const QString& caption,
        std::function<void()> action, const QString& shortcut = {});
    QMenu* addSubMenu(QMenu* menu, const MenuRef& ref, const MenuRef& parent, const QString& caption);
    void addSeparator(QMenu* menu, const MenuRef& ref, const MenuRef& parent);
    void runAction(const MenuRef& ref);
    void later(const QString& what);
    std::function<void()> listAction(const QString& listType, const QString& caption);
    std::function<void()> windowAction(const QString& name, const WindowParameters& parameters, const QString& caption);
    void setCompanyMenusEnabled(bool enabled);
    void setIconsEnabled(std::initializer_list<int> icons, bool enabled);
    void replayLastMenu();
    // A press beside the menus the program reopened goes to its target (true when taken).
    bool passPressBesideReopenedMenu(const QMouseEvent* press);
    static void postTo(QWidget* target, const QMouseEvent* mouse);
    QWidget* focusHost(QWidget* widget) const;
    void focusMoved(QWidget* now);
    void toggleIconBar();
    void applyRights();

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
    QtRightsMenuModel m_rightsModel;
    struct Item {
        QPointer<QAction> action;
        MenuRef parent;
        std::function<void()> run;
        QString keys; // the keys that reach it from the menu bar
    };
    std::map<MenuRef, Item> m_items;
    std::vector<MenuRef> m_order;
    std::vector<QToolButton*> m_icons;
    std::vector<MenuRef> m_iconItems; // the item an icon presses; menu "" for its own action
    QString m_lastMenuKeys;
    MenuRef m_lastItem;
    // The menus shown now were reopened by the program, not by the user's click.
    bool m_menuReopened = false;
    // A press beside them went on to this window; its release follows it.
    bool m_pressPassedOn = false;
    QPointer<QWidget> m_pressTarget;
    bool m_cashIconInFrancs = false;
    MenuPreferences m_preferences;
    bool m_firstActivationPending = true;
    QPointer<QWidget> m_hintWindow; // the window holding the focus, whose hint the bar may show
    bool m_hintWindowSet = false;
    bool m_working = false;
    bool m_closeChecked = false; // "&Quitter" already asked
    bool m_unloaded = false;
    bool m_askIdentifier = true;
    bool m_placedOnScreen = false;
};

} // namespace fo::app
