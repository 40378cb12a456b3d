// Company services of the start-up: the session and the choice window behind the main window.
#include "app/ui/CompanyStartup.h"

#include "app/CompanyLoading.h"
#include "app/CompanySession.h"
#include "app/StartupServices.h"
#include "app/ui/frmChoixSoc.h"
#include "app/ui/frmMenu.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"

#include <QApplication>
#include <QListWidget>

namespace fo::app {

namespace {

// Returns the first top-level frmMenu not marked unloaded, or null if there is none. Until the
// menu exists, the title hooks below therefore do nothing.
frmMenu* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<frmMenu*>(widget); menu && !menu->isUnloaded())
            return menu;
    return nullptr;
}

} // namespace

void InstallCompanyServices(StartupServices& services)
{
    CompanyHooks& hooks = companyHooks();
    // An ask hook installed earlier is kept, and only a missing one gets the message dialog.
    if (!hooks.ask)
        hooks.ask = [](const QString& text, const QString& title, const QString& buttons) {
            return core::ShowMessage(text, title, buttons);
        };
    hooks.rebuildTitle = [] {
        if (frmMenu* menu = mainWindow())
            menu->Titre();
    };
    // Matches windows by object name, ignoring case, not by type. Each matching title is cut at
    // its first " [", so "Menu [X]" becomes "Menu", and a title without " [" is left alone.
    hooks.removeCompanyFromTitle = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName().toUpper() != QLatin1String("FRMMENU"))
                continue;
            const QString title = widget->windowTitle();
            const int cut = title.indexOf(QStringLiteral(" ["));
            if (cut >= 0)
                widget->setWindowTitle(title.left(cut));
        }
    };

    services.openLastCompany = [] { companySession().OpenLastCompany(); };
    services.chooseCompany = [] {
        // The choice window lives on this lambda's stack, so the modal OpenWindow must return
        // before it is destroyed. Its parent is the main window, or null when there is none.
        frmChoixSoc window(companySession());
        window.Load();
        core::OpenWindow(mainWindow(), &window, window.LstSoc, core::openmode::Modal);
    };
    services.unloadCompany = [] { companySession().UnloadCompany(); };
    services.closeCompany = [] { companySession().CloseCompany(); };
    // Captures services by reference, so that StartupServices object must outlive every call of
    // this hook.
    services.traitementChargement = [&services] { TraitementChargement(companyHooks(), services); };
}

} // namespace fo::app
