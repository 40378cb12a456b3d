// The report designer's place in the program.
#include "reportdesign/ui/ReportDesignInstall.h"

#include "reportdesign/ui/frmParam.h"

#include "reportdesign/ScriptText.h"
#include "reportdesign/StandardFiles.h"
#include "reportdesign/ui/ImportExport.h"
#include "reportdesign/ui/frmListeParam.h"
#include "reportdesign/ui/frmParamTexte.h"

#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/frmMenu.h"
#include "core/ui/WindowManager.h"

#include <QToolButton>

namespace fo::reportdesign {

void WireDesigner(frmParam& window)
{
    // The icon bar is set only when the main window is a frmMenu that has an icon 0; that icon's
    // parent widget is what is passed.
    core::MainWindowServices* main = core::WindowManager::instance().mainWindowServices();
    if (auto* menu = main ? qobject_cast<app::frmMenu*>(main->mainWindow()) : nullptr; menu && menu->icon(0))
        window.setBarreIcone(menu->icon(0)->parentWidget());
    frmParam* designer = &window;
    // The hooks are members of the window and capture its address, so they never outlive what they
    // point to.
    window.chooseParamSet = [designer](int mode, const QString& caption, const QString& button) {
        ParamListRequest request;
        // Mode 3 opens the list for deleting and any other mode opens it for choosing a set to
        // open.
        request.mode = mode == 3 ? ParamListMode::Delete : ParamListMode::Open;
        request.caption = caption;
        request.validateCaption = button;
        // After a deletion the designer refreshes its save-as state and edit menu, so they reflect
        // the set that was removed.
        request.afterDelete = [designer](const QString&, bool) {
            designer->document().refreshSaveAsEnabled();
            designer->UpdateEditMenu();
        };
        return ChooseParamSet(designer, request).tag();
    };
    window.editText = [designer](const QString& caption, QString& text, bool origin) {
        const DesignerDocument& doc = designer->document();
        return EditParamText(designer, caption, text, doc.typeCode(), doc.reportType().defaultScript, origin);
    };
    window.importExportHook = [designer](int mode) {
        const DesignerDocument& doc = designer->document();
        ImportExport(designer, mode, doc.typeCode(), doc.number());
    };
    DesignerDocument& doc = window.document();
    doc.standardClause = [designer](const QString& script) {
        const DesignerDocument& d = designer->document();
        return ScriptText::ScriptClauseOrigine(script, d.typeCode(), d.reportType().defaultScript,
                                               ScriptText::ReferenceParamDatabase());
    };
    // The previous catalogue function is kept as a fallback; the standard file is used whenever it
    // is found.
    const auto defaultCatalogue = doc.catalogueFile;
    doc.catalogueFile = [defaultCatalogue] {
        const QString found = StandardFile(report::RubricCatalogue::fileName());
        return found.isEmpty() ? defaultCatalogue() : found;
    };
}

void InstallReportDesignWindows()
{
    // Opening "frmParam" by name creates a designer that is already wired.
    app::NamedWindowRegistry::instance().add(QStringLiteral("frmParam"), [] {
        auto* window = new frmParam;
        WireDesigner(*window);
        return window;
    });
}

} // namespace fo::reportdesign
