// The operations of other subsystems that start-up and shutdown call, filled in at start-up by
// the libraries that own them. Each empty slot does what the program does with nothing set up.
#pragma once
#include <QString>
#include <functional>

namespace fo::core {
class IdentifierPrompt;
}

namespace fo::app {

struct StartupServices {
    // Fax service (dunning): prepare the fax database when the main window loads.
    // Empty: nothing to prepare, the fax service is off.
    std::function<void()> initFaxDatabase;
    // Fax service: wake it after an exclusive option, put it to sleep before the export.
    // Empty: the fax service is off.
    std::function<void()> openFaxDatabase;
    std::function<void()> closeFaxDatabase;
    // Fax service: may the program close? Empty: yes, no mailing can be running.
    std::function<bool()> stopMailing;
    // Linked applications: is the company folder free of other programs (CheckFolderNotInUse)?
    // Empty: yes, no other program of the family shares it.
    std::function<bool()> checkFolderNotInUse;
    // Linked applications: make the automation class reachable by the linked programs (the
    // program's registration). Empty: the registration program of the host system is started.
    std::function<void()> registerAutomationService;
    // Linked applications: serve the automation class from this program while its main window
    // is loaded (the record objects' windows then open here), and stop before the company
    // closes. Empty: the linked programs are served by the automation server alone.
    std::function<void()> serveAutomation;
    std::function<void()> stopAutomation;
    // Linked applications: does a linked program served by this program hold the open company
    // (opened by it and not closed since)? The options that need the company alone then refuse.
    // Empty: no, nothing is served here.
    std::function<bool()> companyHeldByLinkedProgram;
    // Data administration: offer today's planned backup. Empty: no backup plan, nothing asked.
    std::function<void()> checkScheduledBackup;
    // Data administration: reorganise the company (force, icon). Empty: nothing done.
    std::function<void(bool force, bool icon)> reorganisation;
    // Report runtime: stop the output in progress. Empty: clears the program's printing flags.
    std::function<void()> abortPrinting;

    // Rights: register the map of menus, icons, windows and list buttons. Empty: no map.
    std::function<void()> registerRightsMap;
    // Rights: disable icons and top menus until a company is open. Empty: menus stay as built.
    std::function<void()> disableMainMenus;
    // Rights: enable the menus by the user's rights. Empty: menus stay as they are.
    std::function<void()> applyRightsToMenus;
    // Rights: empty the caches. Empty: nothing cached.
    std::function<void()> clearRightsTable;

    // Tips: the tip of the day (startup mode). Empty: no tips file, nothing shown.
    std::function<void(bool startup)> showTipOfTheDay;

    // Company: open the last company ("/DERSOC:" or "DerSoc"). Empty: nothing recorded, none opened.
    std::function<void()> openLastCompany;
    // Company: the choice window, modal, waited for. Empty: nothing to choose, none opened.
    std::function<void()> chooseCompany;
    // Company: close its tables and databases. Empty: the program's company fields are cleared.
    std::function<void()> unloadCompany;
    // Company: last-company mark and every database closed. Empty: the company fields are cleared.
    std::function<void()> closeCompany;

    // Main window: the icon bar's pictures and tooltips. Empty: the icon bar stays empty.
    std::function<void()> loadIcons;
    // Main window: the name of the open company's linked application (icon 13's tooltip).
    // Empty, or an empty name: the tooltip stays as it is.
    std::function<QString()> linkedApplicationName;
    // Main window: build the menus after a company opened, load after opening, background,
    // end of a wait state. Empty: nothing to do.
    std::function<void()> ouvreMenu;
    std::function<void()> traitementChargement;
    std::function<void(int mode)> definitFond;
    std::function<void()> hidePleaseWait;
    // Periods: hide the floating period window when the main window is minimised. Empty: none shown.
    std::function<void()> hidePeriodWindow;

    // Preferences of the open company. Empty: "" (no company, every preference at its empty value).
    std::function<QString(const QString& code)> getPref;
    // Stores a preference of the open company. Empty: nothing stored.
    std::function<void(const QString& code, const QString& value)> putPref;

    // The users window that names an unidentified computer. None: the computer stays unidentified.
    core::IdentifierPrompt* identifierPrompt = nullptr;

    void InitFaxDatabase() const;
    void OpenFaxDatabase() const;
    void CloseFaxDatabase() const;
    bool StopMailing() const;
    void CheckScheduledBackup() const;
    bool CheckFolderNotInUse() const;
    bool CompanyHeldByLinkedProgram() const;
    void Reorganisation(bool force, bool icon) const;
    void AbortPrinting() const;
    void RegisterRightsMap() const;
    void DisableMainMenus() const;
    void ApplyRightsToMenus() const;
    void ClearRightsTable() const;
    void ShowTipOfTheDay(bool startup) const;
    void OpenLastCompany() const;
    void ChooseCompany() const;
    void UnloadCompany() const;
    void CloseCompany() const;
    void LoadIcons() const;
    void OuvreMenu() const;
    void TraitementChargement() const;
    void DefinitFond(int mode) const;
    void HidePleaseWait() const;
    void HidePeriodWindow() const;
    QString GetPref(const QString& code) const;
};

// The program's services, filled by the executable before Main runs.
StartupServices& startupServices();

} // namespace fo::app
