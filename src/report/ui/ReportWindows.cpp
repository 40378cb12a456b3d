// Set-up of the report runtime's devices.
#include "report/ui/ReportWindows.h"

#include "report/engine/ReportServices.h"
#include "report/script/ScriptInterpreter.h"
#include "report/ui/ConvRubrWindow.h"
#include "report/ui/QtReportDevices.h"

#include "app/company/CompanyHooks.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/errors/ErrorServices.h"
#include "core/ui/frmInput.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace fo::report {

QString ChoosePdfFile(QWidget* parent, const QString& suggested)
{
    // The dialog adds the extension itself, so that a name typed without it is asked about before
    // the document replaces the file of that name.
    const QFileInfo proposed(suggested);
    QFileDialog dialog(parent, QStringLiteral("Enregistrer le document"), proposed.absolutePath(),
        QStringLiteral("Documents PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposed.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void InstallReportWindows()
{
    static QtOutputDevices devices;
    static QtPrinterList printers;
    ReportServices& services = reportServices();
    services.devices = &devices;
    // A program without a screen (the automation server) has nobody to ask: it keeps the
    // suggested name.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        devices.choosePdfFile = [](const QString& suggested) { return ChoosePdfFile(QApplication::activeWindow(), suggested); };
    services.printers = &printers;
    ScriptInterpreter& script = scriptInterpreter();
    services.script = &script;
    // The prompts of a FORM block, one input box each; cancelling one refuses them all.
    script.askParameters = [](std::vector<EditionPrompt>& prompts) {
        for (EditionPrompt& p : prompts) {
            const QString type = p.type.trimmed().left(3).toUpper();
            const bool date = type == QLatin1String("DAT") || type == QLatin1String("2");
            while (true) {
                core::frmInput box;
                box.Saisie(p.label, p.answer, QStringLiteral("Saisie des paramètres d'édition"), true);
                if (!box.validated())
                    return false;
                p.answer = box.text();
                if (!date || p.answer.trimmed().isEmpty())
                    break;
                // A date is read as everywhere else, then given back written out in full.
                if (const std::optional<vb::Date> d = vb::parseDate(p.answer)) {
                    p.answer = vb::Format(vb::Variant(*d), QStringLiteral("dd/mm/yyyy"));
                    break;
                }
                core::errorServices().ShowMessage(QStringLiteral("!#La date saisie est incorrecte."));
            }
        }
        return true;
    };
    // The script's lists read the company's tables: they go before its databases close.
    app::CompanyHooks& hooks = app::companyHooks();
    auto unloaded = hooks.companyUnloaded;
    hooks.companyUnloaded = [unloaded] {
        scriptInterpreter().ScriptKeywordTable();
        if (unloaded)
            unloaded();
    };
    app::NamedWindowRegistry::instance().add(QStringLiteral("ConvRubr"), [] { return new ConvRubrWindow; });
}

} // namespace fo::report
