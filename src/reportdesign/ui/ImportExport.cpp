// Import and export of parameter sets through a library.
#include "reportdesign/ui/ImportExport.h"

#include "app/company/CompanySession.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/frmInput.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/RuntimeError.h"
#include "report/archive/EditionArchive.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportServices.h"
#include "report/layouts/RubricCatalogue.h"
#include "reportdesign/ParamLibrary.h"
#include "reportdesign/StandardFiles.h"
#include "reportdesign/ui/frmListeParam.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace fo::reportdesign {

namespace {

const QString ExportTitle = QStringLiteral("Export de paramétrage");
const QString ImportTitle = QStringLiteral("Import de paramétrage(s)");
const QString ImportOneTitle = QStringLiteral("Import de paramétrage");
const QString ProblemTitle = QStringLiteral("Import/Export de paramétrage");

// Tests replace this; an empty function means the real file dialog is used.
LibraryFileChooser& fileChooser()
{
    static LibraryFileChooser chooser;
    return chooser;
}

// The folder is kept for the life of the process, so each choice starts where the previous library
// was.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

// The report services' parameter database comes first and the company session's is the fallback;
// the result is null when neither is open.
std::shared_ptr<dao::Database> companyParams()
{
    std::shared_ptr<dao::Database> db = report::reportServices().paramDatabase;
    return db ? db : app::companySession().paramDatabase();
}

// The program that writes and reads libraries, as the archive library names it.
QString programName()
{
    return report::archiveServices().program;
}

QString defaultName()
{
    return QStringLiteral("PrmExp.") + ParamLibrary::Extension();
}

// Import needs an existing file. Export may name a new or an existing one, and overwriting is not
// confirmed here.
QString dialogFile(QWidget* parent, bool import, const QString& proposed)
{
    const QString title = import ? QStringLiteral("Sélection de la bibliothèque de paramétrage(s)")
                                 : QStringLiteral("Sélection/création de la bibliothèque de paramétrage(s)");
    const QString filter = QStringLiteral("Fichiers ") + ParamLibrary::Extension() + QStringLiteral(" (*.")
        + ParamLibrary::Extension() + QStringLiteral(" *.fep *.FEP)");
    if (import)
        return QFileDialog::getOpenFileName(parent, title, proposed, filter);
    return QFileDialog::getSaveFileName(
        parent, title, proposed, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

// The library's path; "" when the choice was given up.
QString chooseLibrary(QWidget* parent, bool import)
{
    // On first use the choice starts in the company folder, or in the data folder when no company
    // folder is set.
    if (lastFolder().isEmpty()) {
        const core::ProgramState& state = core::programState();
        lastFolder() = state.companyFolder.isEmpty() ? state.dataFolder : state.companyFolder;
    }
    while (true) {
        const QString proposed = QDir(lastFolder()).filePath(defaultName());
        const QString path
            = fileChooser() ? fileChooser()(parent, import, proposed) : dialogFile(parent, import, proposed);
        // A blank or whitespace-only path counts as cancelled.
        if (path.trimmed().isEmpty())
            return {};
        const QFileInfo info(path);
        // A name without extension is taken as it is.
        if (!info.suffix().isEmpty()
            && info.suffix().compare(ParamLibrary::Extension(), Qt::CaseInsensitive) != 0) {
            if (core::ShowMessage(QStringLiteral("!#La bibliothèque de paramétrage(s) doit être de type@")
                        + ParamLibrary::Extension() + QStringLiteral(" ! Renouveler la sélection ?"),
                    QStringLiteral("Sélection Bibliothèque Import/Export"), QStringLiteral("+&Oui;-&Non"))
                != 1)
                return {};
            continue;
        }
        // A library to import that does not exist ends the choice with "".
        if (import && !info.exists())
            return {};
        lastFolder() = info.absolutePath();
        return info.absoluteFilePath();
    }
}

// Export: checks that the set still exists, opens the library, asks before overwriting and then
// reports success. Without a database or a type it returns silently.
void exportSet(QWidget* parent, const QString& type, int number)
{
    const std::shared_ptr<dao::Database> company = companyParams();
    if (!company || type.isEmpty())
        return;
    const QString path = chooseLibrary(parent, false);
    if (path.isEmpty())
        return;
    try {
        if (!report::EditionParamStore(*company).EditionParamExists(type, number)) {
            core::ShowMessage(
                QStringLiteral("!#Le paramétrage courant a été supprimé !@Impossible d'effectuer l'export."),
                ExportTitle);
            return;
        }
    } catch (const vb::RuntimeError& e) {
        // Runtime errors are reported with their number under the problem title.
        core::ShowMessage(
            QStringLiteral("!#Problème durant l'Import/Export (%1)").arg(e.number()), ProblemTitle);
        return;
    }
    QString message;
    std::unique_ptr<ParamLibrary> library
        = ParamLibrary::openForExport(path, *company, programName(), &message);
    if (!library) {
        // A message starting with "!#Problème" is titled as a problem; any other is titled as an
        // export.
        core::ShowMessage(
            message, message.startsWith(QLatin1String("!#Problème")) ? ProblemTitle : ExportTitle);
        return;
    }
    try {
        // An existing set in the library is overwritten only when the answer is 1.
        if (library->contains(type, number)
            && core::ShowMessage(QStringLiteral("!#Ce paramétrage existe déjà !@Écraser ?"), ExportTitle,
                   QStringLiteral("+&Oui;-&Non"))
                != 1)
            return;
        // A refused write was reported by the record writer.
        if (library->exportSet(*company, type, number) != core::WriteOk)
            return;
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(
            QStringLiteral("!#Problème durant l'Import/Export (%1)").arg(e.number()), ProblemTitle);
        return;
    }
    // The library is released before the success message is shown.
    library.reset();
    core::ShowMessage(QStringLiteral("i#Paramétrage exporté avec succès."), ExportTitle);
}

// The name of the imported set; false when cancelled.
bool askName(const QString& proposed, QString* name)
{
    // Asks until a usable name is accepted or input is cancelled. Names are cut to 50 characters,
    // and a refused name is offered again.
    QString current = proposed;
    while (true) {
        core::frmInput input;
        input.txt->setMaxLength(50);
        input.Saisie(
            QStringLiteral("Nom du paramétrage"), current.left(50), QStringLiteral("Enregistrer sous..."));
        if (!input.validated())
            return false;
        current = input.text();
        // A blank name would give a set that the list can never hand back to open.
        if (current.trimmed() == NewParamSetName() || current.trimmed().isEmpty()) {
            core::ShowMessage(QStringLiteral("!#Impossible d'utiliser ce nom..."), QStringLiteral("Erreur"));
            continue;
        }
        *name = current;
        return true;
    }
}

// The lines shown to the user before a script that changes data is let in.
bool acceptExecuteLines(const QString& script)
{
    // Without any EXECUTE line the script is accepted without asking. At most 10 lines are shown;
    // a line longer than 80 characters is cut to 77 plus "...", and one more "..." marks any lines
    // beyond 10.
    const QStringList lines = ParamLibrary::ExecuteLines(script);
    if (lines.isEmpty())
        return true;
    QStringList shown;
    for (const QString& line : lines.mid(0, 10))
        shown << (line.size() > 80 ? line.left(77) + QStringLiteral("...") : line);
    if (lines.size() > 10)
        shown << QStringLiteral("...");
    return core::ShowMessage(QStringLiteral("!#Le script de ce paramétrage modifie des données (EXECUTE) :@@")
                   + shown.join(QLatin1Char('@')) + QStringLiteral("@@Importer ce paramétrage ?"),
               ImportOneTitle, QStringLiteral("&Oui;+-&Non"))
        == 1;
}

// Import: choose a library, pick a set in it, confirm its script, name it, find a free number,
// then write it into the company's parameters.
void importSet(QWidget* parent)
{
    const std::shared_ptr<dao::Database> company = companyParams();
    if (!company)
        return;
    const QString path = chooseLibrary(parent, true);
    if (path.isEmpty())
        return;
    QString message;
    std::unique_ptr<ParamLibrary> library = ParamLibrary::openForImport(path, programName(), &message);
    if (!library) {
        core::ShowMessage(
            message, message.startsWith(QLatin1String("!#Problème")) ? ProblemTitle : ImportTitle);
        return;
    }
    try {
        ParamListRequest request;
        request.mode = ParamListMode::Import;
        request.caption = QStringLiteral("Importer");
        request.validateCaption = QStringLiteral("&Valider;F2");
        request.importRows = library->rows();
        // The list window shows the library's rows; giving up returns without a message.
        const ParamSetChoice choice = ChooseParamSet(parent, request);
        if (!choice.chosen())
            return;
        LibraryParamSet set;
        if (!library->readSet(choice.type, choice.number, &set, &message)) {
            core::ShowMessage(message, ImportOneTitle);
            return;
        }
        if (!acceptExecuteLines(set.script))
            return;
        QString name;
        if (!askName(set.name, &name))
            return;
        const auto type
            = report::RubricCatalogue::readType(StandardFile(report::RubricCatalogue::fileName()), set.type);
        // The maximum comes from the catalogue's report type, or 99 when that type is not found.
        const int maximum = type ? type->maximumSets() : 99;
        const int number = ParamLibrary::ImportNumber(
            report::EditionParamStore(*company).NumbersOfType(set.type), maximum);
        // ImportNumber returns 0 when no number up to the maximum is left for this type.
        if (number == 0) {
            core::ShowMessage(
                QStringLiteral(
                    "!#Ce type d'édition comprend déjà %1 paramétrage(s), son maximum.@Import impossible !")
                    .arg(maximum),
                ImportOneTitle);
            return;
        }
        // A refused write was reported by the record writer.
        if (library->importSet(*company, set, number, name) != core::WriteOk)
            return;
    } catch (const vb::RuntimeError& e) {
        core::ShowMessage(
            QStringLiteral("!#Problème durant l'Import/Export (%1)").arg(e.number()), ProblemTitle);
        return;
    }
    library.reset();
    core::ShowMessage(QStringLiteral("i#Paramétrage(s) importé(s) avec succès."), ImportTitle);
}

} // namespace

// Passing an empty function brings back the real file dialogs.
void setLibraryFileChooser(LibraryFileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void ImportExport(QWidget* parent, int typeIE, const QString& typPar, int numPar)
{
    // 0 imports and any other value exports, with the type in upper case; for example, "fac"
    // becomes "FAC".
    if (typeIE == 0)
        importSet(parent);
    else
        exportSet(parent, typPar.toUpper(), numPar);
}

} // namespace fo::reportdesign
