// The export of a list from its options menu.
#include "ListOutput.h"

#include "app/rights/Rights.h"
#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/frmInput.h"
#include "frmQELListe.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace fo::lists {

namespace {

// A single chooser shared by every export, kept as a function-local static so that
// setExportFileChooser can swap it out. The default save dialog does not confirm overwriting
// because the export asks its own question about replacing afterwards.
ExportFileChooser& chooser()
{
    static ExportFileChooser c = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getSaveFileName(
            parent, title, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    };
    return c;
}

// The input box titled "Export"; nullopt when cancelled.
std::optional<QString> askName(QWidget* parent, const QString& prompt, const QString& fileFilter = {})
{
    // The browse button is added only when a file filter is given. It goes through chooser(), so a
    // replaced chooser answers it as well. The text is returned untrimmed, and callers trim it
    // themselves.
    core::frmInput input(parent);
    if (!fileFilter.isEmpty())
        input.setBrowser([fileFilter](QWidget* owner, const QString&) {
            return chooser()(owner, QStringLiteral("Export"), fileFilter);
        });
    input.Saisie(prompt, QString(), QStringLiteral("Export"));
    if (!input.validated())
        return std::nullopt;
    return input.text();
}

// Where a file name typed without a folder goes: the user's documents, made when missing.
QString documentsFolder()
{
    // If the platform gives no documents location, the home folder is used instead. mkpath creates
    // the folder so that a bare file name can still be written.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return folder;
}

// Returns true only when the first button, "&Oui", answers 1. "&Non" or closing the box counts as
// refusal.
bool confirmReplace(const QString& text)
{
    return core::ShowMessage(text, QStringLiteral("Avertissement"), QStringLiteral("&Oui;-+&Non")) == 1;
}

// The list's display and the pointer come back however the export ends.
class SuspendedList {
public:
    // The list's display is suspended and the wait cursor pushed here. The destructor undoes both
    // in reverse order, including when an exception unwinds the export.
    explicit SuspendedList(frmQELListe& list)
        : m_list(list)
    {
        m_list.SynchroAff(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~SuspendedList()
    {
        QApplication::restoreOverrideCursor();
        m_list.SynchroAff(true);
    }

private:
    frmQELListe& m_list;
};

// canonicalFilePath is empty for a missing file, so both files must exist. Otherwise two missing
// paths would compare equal as two empty strings.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// The data folder holds the companies' and the program's databases: none is a destination.
bool insideDataFolder(const QString& path)
{
    // The destination's folder and the data folder are compared in canonical form. Adding the '/'
    // keeps a sibling out: with root /home/u/data, the path /home/u/data2/x.mdb has dir
    // /home/u/data2, which is neither equal to the root nor starts with /home/u/data/. A folder
    // that does not exist canonicalises to empty and is not inside.
    const QString folder = core::programState().dataFolder;
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !root.isEmpty() && (dir == root || dir.startsWith(root + QLatin1Char('/')));
}

void exportToDatabase(frmQELListe& list)
{
    // Each refused database (the list's own, one that fails to open, or a program database) sends
    // the user back to the chooser. An empty path from a cancelled dialog ends the export.
    for (;;) {
        QString path = chooser()(&list, QStringLiteral("Export"), QStringLiteral("Bases Access (*.MDB *.mdb);;Tous (*)"));
        if (path.isEmpty())
            return;
        path = ExportFileName(path, ExportDatabase);
        // The program's own databases are never a destination, whatever their content.
        const std::shared_ptr<dao::Database> own = list.GetDb();
        if ((own && sameFile(own->Name(), path)) || insideDataFolder(path)) {
            core::ShowMessage(QStringLiteral(
                "!#Cette base de données est une base Qel.@Elle ne peut être choisie comme destination..."));
            continue;
        }
        dao::Workspace ws;
        std::shared_ptr<dao::Database> db;
        try {
            // An existing file is opened and a missing one is created. If this fails, the message
            // shows the error's description and, on the next line, its number.
            db = QFileInfo::exists(path) ? ws.OpenDatabase(path) : ws.CreateDatabase(path);
        } catch (const vb::RuntimeError& e) {
            core::ShowMessage(QStringLiteral("!#") + e.description() + QLatin1Char('\r') + QString::number(e.number()),
                QStringLiteral("Export"));
            continue;
        }
        // This checks the database's content, so it catches a program database that was copied
        // outside the data folder.
        if (IsProgramDatabase(*db)) {
            core::ShowMessage(QStringLiteral(
                "!#Cette base de données est une base Qel.@Elle ne peut être choisie comme destination..."));
            continue;
        }
        const std::optional<QString> name = askName(&list, QStringLiteral("Nom de la table à générer"));
        if (!name)
            return;
        if (name->trimmed().isEmpty()) {
            core::ShowMessage(QStringLiteral("!#Le nom n'a pas été saisi. Export annulé"), QStringLiteral("Erreur"));
            return;
        }
        // Confirmation is asked only when the trimmed name is already a table. A refusal ends the
        // export without writing.
        if (db->tableExists(name->trimmed())
            && !confirmReplace(QStringLiteral(
                "?#Cette table existe déjà.@Son contenu actuel sera perdu.@Confirmez-vous l'export ?")))
            return;
        SuspendedList suspended(list);
        const QString message = WriteExportDatabaseTable(*db, name->trimmed(), CollectExportTable(list));
        if (!message.isEmpty())
            core::ShowMessage(message, QStringLiteral("Export"));
        return;
    }
}

void exportToFile(frmQELListe& list, ExportType type)
{
    for (;;) {
        // Workbook types get the Excel filter in the browser, and every other type gets only
        // "Tous".
        const bool workbook = type == ExportExcel5 || type == ExportExcel97;
        const std::optional<QString> typed = askName(&list, QStringLiteral("Nom du fichier à générer"),
            workbook ? QStringLiteral("Classeurs Excel (*.xls *.XLS);;Tous (*)") : QStringLiteral("Tous (*)"));
        if (!typed)
            return;
        if (typed->trimmed().isEmpty()) {
            core::ShowMessage(QStringLiteral("!#Le nom n'a pas été saisi. Export annulé"), QStringLiteral("Erreur"));
            return;
        }
        // Whether the name has a folder is judged on the name as ExportFileName completes it for
        // this type. A relative name is placed in the documents folder.
        const bool inDocuments = !QDir::isAbsolutePath(ExportFileName(*typed, type));
        const QString path = ExportFilePath(*typed, type, inDocuments ? documentsFolder() : QString());
        if (QFileInfo::exists(path)
            && !confirmReplace(QStringLiteral("?#Le fichier \"") + path
                + QStringLiteral("\" existe déjà.@Son contenu actuel sera perdu.@Confirmez-vous l'export ?")))
            return;
        // The inner scope ends the suspension before any message is shown, so the list is drawn
        // again and the normal cursor is back while the user reads it.
        QString message;
        {
            SuspendedList suspended(list);
            const ExportTable table = CollectExportTable(list);
            message = type == ExportExcel5 || type == ExportExcel97 ? WriteExportWorkbook(path, table, type)
                                                                    : WriteExportTextFile(path, ExportAsText(table, type));
        }
        // On success, the path is shown when the file went to documents, or when ExportPathToTell
        // says the typed name and the real path differ enough to tell the user.
        if (message.isEmpty()) {
            // The name gave no folder, or another extension: the user is told which file it is.
            if (inDocuments || ExportPathToTell(*typed, path))
                core::ShowMessage(QStringLiteral("Le fichier \"") + QDir::toNativeSeparators(path)
                        + QStringLiteral("\" a été généré."),
                    QStringLiteral("Export"));
            return;
        }
        core::ShowMessage(message, QStringLiteral("Export"));
        // Only the incorrect-name message asks for a name again; any other failure ends the export
        // after its message.
        if (message != QLatin1String("!#Nom de fichier incorrect"))
            return;
    }
}

} // namespace

namespace {
// This is empty until setListPrinter installs one, and PrintListWithModel then refuses with a
// message.
ListPrinter& printer()
{
    static ListPrinter p;
    return p;
}
} // namespace

void setListPrinter(ListPrinter p)
{
    printer() = std::move(p);
}

void PrintListWithModel(frmQELListe& list)
{
    // The rights check comes first. The view is then settled so that the row count and the
    // printing both use the stored view.
    if (!app::CheckListPrint(list.GetType()))
        return;
    // The printed view is the stored one.
    list.settleBuiltInView();
    if (list.NbrTotal() == 0) {
        core::ShowMessage(QStringLiteral("!#Impression impossible : la liste est vide."), QStringLiteral("Impression"));
        return;
    }
    if (!printer()) {
        core::ShowMessage(QStringLiteral("!#L'impression des listes n'est pas disponible."), QStringLiteral("Impression"));
        return;
    }
    printer()(list);
}

void setExportFileChooser(ExportFileChooser c)
{
    chooser() = std::move(c);
}

ExportTable CollectExportTable(frmQELListe& list)
{
    // Without a recordset, the table has neither columns nor rows.
    ExportTable table;
    dao::Recordset* rs = list.GetRcs();
    if (!rs)
        return table;
    const std::vector<dao::Field>& fields = rs->Fields();
    for (const ListColumn& c : list.columns()) {
        ExportColumn column;
        // A column whose field index lies outside the recordset keeps an empty field name and size
        // 0. The size is taken only for text fields.
        if (c.field >= 0 && c.field < int(fields.size())) {
            column.field = fields[size_t(c.field)].Name;
            column.size = fields[size_t(c.field)].Type == dao::dbText ? fields[size_t(c.field)].Size : 0;
        }
        column.title = c.title;
        column.format = c.format;
        column.type = c.type;
        // The width comes from the column's drawn bounds, for example left 10 and right 110 give
        // 100.
        column.width = c.right - c.left;
        table.columns.push_back(column);
    }
    // Not by the rows' keys: a view need not select them.
    list.forEachListedRow([&](dao::Recordset& row) {
        std::vector<vb::Variant> values;
        for (const ListColumn& c : list.columns())
            values.push_back(row.value(c.field));
        table.rows.push_back(std::move(values));
    });
    return table;
}

void ExportList(int type, frmQELListe& list)
{
    // Without the print right, no export type runs, not even the clipboard copy.
    if (!app::CheckListPrint(list.GetType()))
        return;
    switch (type) {
    case ExportClipboard: {
        QString text;
        {
            // The suspension ends with this block, before the clipboard is written. Empty text
            // leaves the clipboard as it was.
            SuspendedList suspended(list);
            text = ExportAsText(CollectExportTable(list), ExportClipboard);
        }
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        break;
    }
    case ExportFixedText:
    case ExportDelimitedText:
    case ExportExcel5:
    case ExportExcel97:
        exportToFile(list, ExportType(type));
        break;
    case ExportDatabase:
        exportToDatabase(list);
        break;
    // Any type outside the listed ones does nothing.
    default:
        break;
    }
}

} // namespace fo::lists
