// Set-up of the report runtime's devices.
#include "report/ui/ReportWindows.h"

#include "report/ReportServices.h"
#include "report/ScriptInterpreter.h"
#include "report/ui/ConvRubrWindow.h"
#include "report/ui/QtReportDevices.h"

#include "app/startup/ui/NamedWindows.h"
#include "core/ui/frmInput.h"

namespace fo::report {

void InstallReportWindows()
{
    static QtOutputDevices devices;
    static QtPrinterList printers;
    ReportServices& services = reportServices();
    services.devices = &devices;
    services.printers = &printers;
    ScriptInterpreter& script = scriptInterpreter();
    services.script = &script;
    // The prompts of a FORM block, one input box each; cancelling one refuses them all.
    script.askParameters = [](std::vector<EditionPrompt>& prompts) {
        for (EditionPrompt& p : prompts) {
            core::frmInput box;
            box.Saisie(p.label, p.answer, QStringLiteral("Saisie des paramètres d'édition"), true);
            if (!box.validated())
                return false;
            p.answer = box.text();
        }
        return true;
    };
    app::NamedWindowRegistry::instance().add(QStringLiteral("ConvRubr"), [] { return new ConvRubrWindow; });
}

} // namespace fo::report
