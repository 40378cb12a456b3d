// Printer by name and printer modes.
#include "report/outputs/PrinterChoice.h"

#include "core/errors/ErrorServices.h"
#include "core/data/Profiles.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"

namespace fo::report {

void PrinterModeSetting(EditionRequest& request, const PrinterTriple& printer)
{
    PrinterTriple current = printer;
    // Without a printer name, the default printer's mode is used. With neither, the request is
    // left as it is.
    if (current.name.isEmpty() && reportServices().printers)
        current = reportServices().printers->defaultPrinter();
    if (current.name.isEmpty())
        return;
    const QString section = QStringLiteral("Modes Imprimantes");
    QString mode = core::ReadIni(section, current.name).trimmed().toUpper();
    // A printer with no entry gets "Auto" written for it, and is treated as automatic.
    if (mode.isEmpty()) {
        core::WriteIni(section, current.name, QStringLiteral("Auto"));
        mode = QStringLiteral("AUTO");
    }
    if (mode == QLatin1String("AUTO"))
        return;
    const QString asked = request.TypeSortie.trimmed().toUpper();
    const QChar first = mode.at(0);
    if ((asked == QLatin1String("I") || asked == QLatin1String("R"))
        && (first == QLatin1Char('I') || first == QLatin1Char('R')))
        request.TypeSortie = QString(first);
}

bool Selectionne(const QString& name, PrinterTriple* chosen)
{
    QString wanted = name;
    QString port;
    // "name,port" splits at the first comma. For example, "HP, LPT1:" looks for a name starting
    // with "HP" on port "LPT1:".
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        wanted = name.left(comma);
        port = name.mid(comma + 1).trimmed();
    }
    wanted = wanted.trimmed();
    if (PrinterList* list = reportServices().printers) {
        for (const PrinterTriple& p : list->printers()) {
            // Names match by prefix and ports as a whole, both ignoring case. The first match in
            // list order wins.
            if (!p.name.startsWith(wanted, Qt::CaseInsensitive))
                continue;
            if (!port.isEmpty() && p.port.compare(port, Qt::CaseInsensitive) != 0)
                continue;
            *chosen = p;
            return true;
        }
    }
    // On failure, chosen is left untouched and the message names the printer and port asked for.
    QString text = QStringLiteral("!#Imprimante \"") + wanted + QLatin1Char('"');
    if (!port.isEmpty())
        text += QStringLiteral(" sur le port \"") + port + QLatin1Char('"');
    text += QStringLiteral(" non trouvée.");
    core::errorServices().ShowMessage(text, QStringLiteral("Erreur"));
    return false;
}

QString ProgressCaption(const QString& output, const QString& title, const PrinterTriple& printer)
{
    const QString letter = output.trimmed().toUpper();
    QString text;
    // Saving ("V") puts the title unquoted. Printing quotes it only when it is not blank.
    if (letter == QLatin1String("V")) {
        text = QStringLiteral("Sauvegarde du document ") + title.trimmed();
    } else {
        text = QStringLiteral("Impression du document");
        if (!title.trimmed().isEmpty())
            text += QStringLiteral(" \"") + title.trimmed() + QLatin1Char('"');
    }
    // For example, output "I", title "Factures" and printer "PDF" with no port give: Impression du
    // document "Factures" sur l'imprimante "PDF".
    text += letter == QLatin1String("T") ? QStringLiteral(" sur fax ") : QStringLiteral(" sur l'imprimante ");
    // A file printer without a port is named alone, not "PDF ()".
    text += QLatin1Char('"') + printer.name;
    if (!printer.port.trimmed().isEmpty())
        text += QStringLiteral(" (") + printer.port + QLatin1Char(')');
    return text + QLatin1Char('"');
}

PrinterTriple PrinterOfRun()
{
    // The run's own printer is used, or the default printer when it has no name.
    PrinterTriple printer = reportEngine().printer();
    if (printer.name.isEmpty() && reportServices().printers)
        printer = reportServices().printers->defaultPrinter();
    return printer;
}

} // namespace fo::report
