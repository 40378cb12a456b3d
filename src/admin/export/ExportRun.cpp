// The export run and its writers.
#include "admin/export/ExportRun.h"

#include "admin/export/ExportCriteria.h"
#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"
#include "lists/Workbooks.h"
#include "platform/win/FileDoor.h"
#include "report/script/JoinedSelect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>

namespace fo::admin {

namespace {

// A filter window's state text that names a field: without that window it cannot be read.
bool hasFilterTags(const QString& filtre)
{
    // Matches "Tag " with a digit 0 to 5, "=" and then any character but "|", so "Tag 2=Nom"
    // counts as a tag that names something while "Tag 2=|" does not.
    static const QRegularExpression tag(QStringLiteral("Tag [0-5]=[^|]"));
    return filtre.contains(tag);
}

// Appended by fail to every failure message, after the step's own text.
const QString notDone = QStringLiteral("@L'export n'a pu être effectué.");

// A write the system refused: a full disk, a read-only one or a missing right is said, naming the
// file; another cause keeps the usual text.
QString writeRefusal(int error, const QString& file, const QString& otherwise)
{
    // Only these causes get the door's file-naming text; any other errno, 0 included, gives back
    // the caller's fallback message unchanged.
    if (win::IsDiskFullError(error) || win::IsReadOnlyError(error) || error == EACCES || error == EPERM)
        return win::FileReasonText(error, file);
    return otherwise;
}

// A database (the company's own among them): an export never writes over one.
bool isDatabaseFile(const QString& path)
{
    // Compares the first 16 bytes with the SQLite header text and its closing NUL; a file that
    // cannot be opened, or is shorter, is not taken as a database.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

// A workbook written under a temporary name beside its target, put in place only when complete.
class Workbook {
public:
    // The door is built on the target's folder, so both names are checked and handled inside that
    // one folder; any refusal leaves m_book and m_sheet null, and isOpen is then false.
    explicit Workbook(const QString& target)
        : m_door(QFileInfo(target).absolutePath()), m_target(target), m_temporary(target + QStringLiteral(".tmp~"))
    {
        // A link under either name may lead out of the folder: never written through.
        for (const QString& place : {m_target, m_temporary})
            if (const win::IoStatus status = m_door.check(place); !status.ok()) {
                // The door's reason and message are kept for run, which prefers the message over
                // writeRefusal.
                m_error = status.error;
                m_refusal = status.message;
                return;
            }
        // A leftover temporary from an earlier run is cleared first; if it cannot be, the workbook
        // stays closed and m_own stays false, so the destructor leaves that file alone.
        if (const win::IoStatus status = m_door.removeOwn(m_temporary); !status.ok()) {
            m_error = status.error;
            m_refusal = status.message;
            return;
        }
        // From here the temporary name is this workbook's: removed at the end, placed or refused.
        m_own = true;
        // errno is cleared so that m_error reflects only this creation; a failure with errno unset
        // gives 0, the "unknown" reason.
        errno = 0;
        m_book = FO_XLSX(workbook_new)(QFile::encodeName(m_temporary).constData());
        m_error = m_book ? 0 : errno;
        if (m_book) {
            // One worksheet and one date format are made per workbook; value uses m_date for every
            // date cell.
            m_sheet = FO_XLSX(workbook_add_worksheet)(m_book, nullptr);
            m_date = FO_XLSX(workbook_add_format)(m_book);
            FO_XLSX(format_set_num_format)(m_date, "dd/mm/yyyy");
        }
    }
    // After commit m_book is null, so only an abandoned workbook is closed here; its temporary is
    // then removed, leaving any older target untouched.
    ~Workbook()
    {
        if (m_book)
            FO_XLSX(workbook_close)(m_book);
        if (m_own)
            m_door.removeOwn(m_temporary);
    }
    // True only when the library gave both a workbook and its sheet; run refuses to write
    // otherwise.
    bool isOpen() const { return m_sheet != nullptr; }
    // The system's reason of the last failure (0 when unknown).
    int error() const { return m_error; }
    // The door's refusal naming the file and its reason, or "".
    const QString& refusal() const { return m_refusal; }
    // The value is passed as UTF-8 bytes; row and column are zero-based, row 0 being the header
    // row.
    void text(int row, int column, const QString& value)
    {
        FO_XLSX(worksheet_write_string)(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toUtf8().constData(), nullptr);
    }
    // Null or empty values leave the cell blank rather than write 0 or an empty string.
    void value(int row, int column, const vb::Variant& v, int type)
    {
        if (v.isNull() || v.isEmpty())
            return;
        // A boolean is written as a true spreadsheet boolean, so -1 and any other non-zero value
        // both show as true.
        if (type == dao::dbBoolean) {
            FO_XLSX(worksheet_write_boolean)(m_sheet, lxw_row_t(row), lxw_col_t(column), v.toBool() ? 1 : 0, nullptr);
        } else if (type == dao::dbDate) {
            // The date is broken into its calendar and clock parts for the library's datetime
            // record; seconds go in as a double.
            const QDateTime d = vb::toQDateTime(v.toDate());
            lxw_datetime when {d.date().year(), d.date().month(), d.date().day(), d.time().hour(), d.time().minute(),
                double(d.time().second())};
            FO_XLSX(worksheet_write_datetime)(m_sheet, lxw_row_t(row), lxw_col_t(column), &when, m_date);
        } else if (ExportFormats::isNumeric(type)) {
            // A cell holds a double: the exact amount is given as its nearest double.
            FO_XLSX(worksheet_write_number)(m_sheet, lxw_row_t(row), lxw_col_t(column), v.toDouble(), nullptr);
        } else {
            // Any other type lands here as its text form.
            text(row, column, v.toString());
        }
    }
    // Closes the workbook and puts it in the place of the target.
    bool commit()
    {
        // errno is read right after the close, since the close is what writes the file to disk.
        errno = 0;
        const lxw_error e = FO_XLSX(workbook_close)(m_book);
        m_error = errno;
        // Nulling m_book keeps the destructor from closing the workbook a second time.
        m_book = nullptr;
        // A failed close leaves the temporary in place for the destructor to remove, and the
        // target unchanged.
        if (e != LXW_NO_ERROR)
            return false;
        // One rename over the old file: the target is the old workbook or the new one.
        const win::IoStatus status = m_door.renameOver(m_temporary, m_target, win::MarkOfFile(m_temporary));
        // A refused rename keeps the door's reason and message for run's failure text.
        if (!status.ok()) {
            m_error = status.error;
            m_refusal = status.message;
        }
        return status.ok();
    }

private:
    // The door stays bound to the target's folder for the whole life of the workbook, including
    // the destructor's removal.
    win::FileDoor m_door;
    QString m_target, m_temporary;
    QString m_refusal;
    // Set only once the temporary name has been checked and cleared; it guards every removal of
    // that name.
    bool m_own = false;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_date = nullptr;
    int m_error = 0;
};

// Thrown by a step with its message; the run then goes to its closing.
struct StepFailure {
    // The complete text shown to the user; fail adds the "!#" prefix and the closing sentence.
    QString message;
};

// The file is Windows-1252: a line holding a character it lacks is never written with a "?"
// (another text, and a fixed zone one byte short); the run stops naming the zone and record.
QByteArray carriedLine(const QString& line, const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>* values,
                       bool fiscal, int record)
{
    // The usual path: a line that encodes whole is returned as it is, and only a refused line is
    // searched zone by zone.
    const win::Cp1252Bytes bytes = win::encodeCp1252(line);
    if (bytes.ok())
        return bytes.bytes;
    // Each zone is encoded alone in column order, and the first one refused names the culprit: its
    // value, or its field name when values is null (the header).
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ExportColumn& c = columns[i];
        // Starts from the field name, so without values the header's names are what gets tested.
        std::optional<QString> zone = c.name;
        if (values)
            zone = fiscal ? ExportFormats::fiscalValue((*values)[i], c.type, c.length) : ExportFormats::zoneValue(c, (*values)[i]);
        // A zone that does not build is taken as encodable here; run reports those before a line
        // is ever made.
        if (const win::Cp1252Bytes z = win::encodeCp1252(zone.value_or(QString())); !z.ok())
            throw StepFailure {(values ? QStringLiteral("La valeur de la zone ") : QStringLiteral("Le nom de la zone ")) + c.name
                + (values ? QStringLiteral(" (enregistrement ") + QString::number(record) + QStringLiteral(") :@")
                          : QStringLiteral(" :@"))
                + z.refusal};
    }
    // When every zone encodes on its own, the refused character can only come from what joins
    // them, so the separator is blamed.
    throw StepFailure {QStringLiteral("Le séparateur :@") + bytes.refusal};
}

} // namespace

// Filled by prepare, then by openAccessTarget and run; it carries the source table and columns,
// the file or database path, and the open target database.
struct ExportRun::Target {
    // tableOf returns the stored spelling, used in the SQL and in every column reference.
    QString table; // the real name of the source table
    std::vector<ExportColumn> columns;
    // The SELECT list, "[table].[field]" items in the column order.
    QString fieldList;
    QString file; // kinds other than "A"
    // The database path until openAccessTarget replaces it with the target table's name.
    QString database; // kind "A"
    // Owns the session of the target database; its transaction wraps the appended rows.
    std::unique_ptr<dao::Workspace> workspace;
    std::shared_ptr<dao::Database> target;
};

// With no ask callback every question answers 0, which no check takes as "Oui", so each question
// ends as a refusal.
int ExportRun::ask(const QString& text, const QString& buttons, const QString& t) const
{
    return m_env.ask ? m_env.ask(text, t.isEmpty() ? title() : t, buttons) : 0;
}

// Used by run's failure paths; prepare's own refusals call ask directly with their own wording.
void ExportRun::fail(const QString& message) const
{
    ask(QStringLiteral("!#") + message + notDone);
}

// Example: " Exports\\a.txt" becomes "Exports/a.txt" and then "<company folder>/Exports/a.txt"; an
// absolute name, or any name when no company folder is set, is kept as typed.
QString ExportRun::absolute(const QString& name) const
{
    QString n = name.trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::isRelativePath(n) && !m_env.companyFolder.isEmpty() ? QDir(m_env.companyFolder).filePath(n) : n;
}

// Only a file directly in the company folder is judged; the folder is compared by canonical path,
// so links and ".." spellings of it count as the same folder.
bool ExportRun::namesCompanyFile(const QString& path) const
{
    // With no company folder, or one without a canonical path, the check always answers false.
    const QString folder = m_env.companyFolder.isEmpty() ? QString() : QDir(m_env.companyFolder).canonicalPath();
    const QFileInfo target(path);
    if (folder.isEmpty() || QDir(target.absolutePath()).canonicalPath() != folder)
        return false;
    // A file written beside one of these under another spelling of case makes a company whose
    // backup and restore refuse it.
    static const char* const own[] = {"Vestrel.mdb", "PrmEdt.mdb", "Date.mdb", "Ste.ini", "Ste.Dat", "StePref.Dat",
        "STE.JNL", "svg.dat"};
    // Example: "DATE.MDB" matches "Date.mdb" in the list above.
    const QString name = target.fileName();
    for (const char* file : own)
        if (name.compare(QLatin1String(file), Qt::CaseInsensitive) == 0)
            return true;
    // A different-case twin of any entry of the folder, listed or not, is also refused; the same
    // exact name is not refused by this loop.
    for (const QString& present : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (present != name && present.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The columns keep the selection's order, which is also the SELECT order and, for kind A, the
// target field order.
std::vector<ExportColumn> ExportRun::columns(const ExportDefinition& d, const QString& table)
{
    std::vector<ExportColumn> out;
    const dao::TableDef& def = m_env.company->tableDef(table);
    for (const QString& entry : d.champs) {
        // The first blank entry ends the selection; entries after it are ignored.
        if (entry.trimmed().isEmpty())
            break;
        const QString caption = FieldEntry::caption(entry);
        const QString name = ExportChecks::fieldOfCaption(*m_env.company, table, caption);
        // An unknown caption is reported and skipped, so the result can have fewer columns than
        // the list has entries, and be empty.
        if (name.isEmpty()) {
            ask(QStringLiteral("!#Le Champ ") + caption + QStringLiteral(" n'existe pas dans cette table"));
            continue;
        }
        ExportColumn c;
        c.name = name;
        c.type = def.field(name)->Type;
        // Length and format come from the entry, the type from the source field;
        // FieldEntry::length gives 0 for an unreadable length.
        c.length = FieldEntry::length(entry);
        c.format = FieldEntry::format(entry);
        out.push_back(c);
    }
    return out;
}

// Checks in a fixed order, stopping at the first refusal with out.focus set to the field to
// correct; only a true return lets run open anything.
bool ExportRun::prepare(const ExportDefinition& d, Target& t, ExportOutcome& out)
{
    const QString kind = d.typeExport;
    const bool access = kind == QLatin1String("A");
    const QString x = access ? QStringLiteral("de la table") : QStringLiteral("du fichier");
    if (d.table.trimmed().isEmpty()) {
        ask(QStringLiteral("!#Vous devez sélectionner le nom de la table à exporter."));
        out.focus = 1;
        return false;
    }
    // A name the database does not know is refused here, before any target is looked at.
    t.table = ExportChecks::tableOf(*m_env.company, d.table);
    if (t.table.isEmpty()) {
        ask(QStringLiteral("!#Le nom de la table n'est pas valide."));
        out.focus = 1;
        return false;
    }
    // The target-name check may ask to create a missing folder; answering anything but "Oui" makes
    // it refuse.
    if (const auto refusal = ExportChecks::checkTargetName(d, m_env.companyFolder, [this](const QString&) {
            return ask(QStringLiteral("?#Le repertoire saisi n'existe pas.@Voulez-vous le créer ?"), QStringLiteral("+&Oui;-&Non")) == 1;
        })) {
        // A refusal may come with no text (the folder question was declined), and then nothing
        // more is shown.
        if (!refusal->text.isEmpty())
            ask(refusal->text);
        out.focus = refusal->field;
        return false;
    }
    t.columns = columns(d, t.table);
    QStringList items;
    for (const ExportColumn& c : t.columns)
        items << QLatin1Char('[') + t.table + QStringLiteral("].[") + c.name + QLatin1Char(']');
    // A selection whose every caption was unknown also ends here, after the unknown-field
    // messages.
    if (items.isEmpty()) {
        ask(QStringLiteral("!#Veuillez sélectionner les zones à exporter."));
        out.focus = -1;
        return false;
    }
    t.fieldList = items.join(QStringLiteral(", "));
    // Fixed-width, delimited and fiscal outputs pad or cut each value to its length, so a zero
    // length would write nothing for that zone; workbook and database kinds are not held to this.
    if (kind == QLatin1String("P") || kind == QLatin1String("D") || kind == QLatin1String("F")) {
        for (const ExportColumn& c : t.columns)
            if (c.length <= 0) {
                ask(QStringLiteral("!#Vous devez saisir une longueur correcte@pour chaque zone sélectionnée à exporter."));
                out.focus = -1;
                return false;
            }
    }
    if (!access) {
        QString name = d.fichierExporte.trimmed();
        // Only the workbook kind gets a default extension, and only when the name has no dot at
        // all.
        if (kind == QLatin1String("E") && !name.contains(QLatin1Char('.')))
            name += QStringLiteral(".XLSX");
        t.file = absolute(name);
        const QFileInfo info(t.file);
        // A link, a case twin or a medium that refuses: told by the folder's door, naming the file.
        if (QFileInfo(info.absolutePath()).isDir())
            if (const win::IoStatus status = win::FileDoor(info.absolutePath()).checkWriting(t.file); !status.ok()) {
                ask(QStringLiteral("!#") + status.message + QStringLiteral("@L'export n'a pas pu être effectué."));
                out.focus = 3;
                return false;
            }
        // A directory, or a file whose folder does not exist, is refused under the same message.
        if (info.isDir() || !QFileInfo(info.absolutePath()).isDir()) {
            ask(QStringLiteral("!#Le nom ") + x + QStringLiteral(" n'est pas correct.@L'export n'a pas pu être effectué."));
            out.focus = 3;
            return false;
        }
        // An existing database, or a file of the company, is never overwritten whatever its name.
        if (isDatabaseFile(t.file) || namesCompanyFile(t.file)) {
            ask(QStringLiteral("!#Le nom ") + x + QStringLiteral(" n'est pas correct.@L'export n'a pas pu être effectué."));
            out.focus = 3;
            return false;
        }
        // A non-empty existing file is replaced only after the user confirms.
        if (info.exists() && info.size() > 0) {
            if (ask(QStringLiteral("?#") + t.file + QStringLiteral(" existe déjà.@Confirmez-vous la procédure d'exportation ?"),
                    QStringLiteral("+&Oui;-&Non"))
                != 1) {
                out.focus = 3;
                return false;
            }
        } else if (info.exists()) {
            // Only while it is still an empty plain file of that folder, never through a link.
            if (const win::IoStatus status = win::FileDoor(info.absolutePath()).remove(t.file, win::MarkOfBytes({})); !status.ok()) {
                ask(QStringLiteral("!#") + status.message + QStringLiteral("@L'export n'a pas pu être effectué."));
                out.focus = 3;
                return false;
            }
        }
        return true;
    }
    // Kind A: the target is a database file and its table name is read from fichierExporte later.
    QString base = d.nomAccess.trimmed();
    if (base.isEmpty()) {
        ask(QStringLiteral("!#Vous devez saisir le nom de la base réceptrice."));
        out.focus = 7;
        return false;
    }
    // Example: "Archive" becomes "Archive.MDB"; "Archive.db" is kept as typed.
    if (!base.contains(QLatin1Char('.')))
        base += QStringLiteral(".MDB");
    t.database = absolute(base);
    // The company's own database: its tables would get the rows a second time.
    if (namesCompanyFile(t.database)
        || (QFile::exists(t.database)
            && QFileInfo(t.database).canonicalFilePath() == QFileInfo(m_env.company->Name()).canonicalFilePath())) {
        ask(QStringLiteral("!#Le nom de la base ") + t.database + QStringLiteral(" n'est pas correct.@L'export n'a pas pu être effectué."));
        out.focus = 7;
        return false;
    }
    if (!QFile::exists(t.database)) {
        // A missing database is created empty and closed at once; openAccessTarget opens it again.
        if (ask(QStringLiteral("?#La base ") + t.database + QStringLiteral(" n'existe pas.@Voulez-vous la créer ? "), QStringLiteral("&Oui;-&Non")) != 1) {
            out.focus = 7;
            return false;
        }
        try {
            dao::Workspace ws;
            ws.CreateDatabase(t.database)->Close();
            ws.Close();
        } catch (const std::exception&) {
            fail(QStringLiteral("Le nom de la base ") + t.database + QStringLiteral(" n'est pas correct."));
            out.focus = 7;
            return false;
        }
    }
    return true;
}

// The target table copies each selected source field, so its layout matches the export column for
// column.
bool ExportRun::createAccessTable(const ExportDefinition& d, Target& t)
{
    const QString name = d.fichierExporte.trimmed();
    // Any of these characters, or a control character, refuses the table name before anything is
    // created.
    static const QString forbidden = QStringLiteral("[]`!.\"");
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 32) {
            ask(QStringLiteral("!#Le nom de la table est incorrect."));
            return false;
        }
    dao::TableDef def;
    def.Name = name;
    const dao::TableDef& source = m_env.company->tableDef(t.table);
    QStringList seen;
    for (const ExportColumn& c : t.columns) {
        // Two columns of the same field, in any case, could not both be created in one table.
        if (seen.contains(c.name, Qt::CaseInsensitive)) {
            ask(QStringLiteral("!#La structure de la nouvelle table est incorrecte.@Vérifiez que chaque zone apparaît une seule fois dans")
                + QStringLiteral("@la liste de sélection avec une longueur non nulle."));
            return false;
        }
        seen << c.name;
        // The field is copied from the source table; properties are cleared and the position reset
        // so the target orders fields as appended.
        dao::Field f = *source.field(c.name);
        f.Properties.clear();
        f.OrdinalPosition = 0;
        // Only text and memo fields keep the choice to hold zero-length strings.
        if (f.Type != dao::dbText && f.Type != dao::dbMemo)
            f.AllowZeroLength = false;
        def.Fields.push_back(f);
    }
    try {
        t.target->appendTableDef(def);
    } catch (const std::exception&) {
        ask(QStringLiteral("!#La structure de la nouvelle table est incorrecte.@Vérifiez que chaque zone apparaît une seule fois dans")
            + QStringLiteral("@la liste de sélection avec une longueur non nulle."));
        return false;
    }
    return true;
}

// Opens the database in a workspace of its own; open failures are thrown, while a declined or
// refused creation returns false.
bool ExportRun::openAccessTarget(const ExportDefinition& d, Target& t)
{
    const QString name = d.fichierExporte.trimmed();
    try {
        t.workspace = std::make_unique<dao::Workspace>();
        t.target = t.workspace->OpenDatabase(t.database);
    } catch (const std::exception&) {
        throw StepFailure {QStringLiteral("La base ") + t.database + QStringLiteral(" ne peut pas être ouverte.")};
    }
    QString real;
    // The table is looked up without regard to case; with several matches the last one listed is
    // kept.
    for (const QString& table : t.target->tableNames())
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            real = table;
    if (real.isEmpty()) {
        // The creation is asked under the title "Attention"; a "Non" or a failed creation ends the
        // run with no failure message of its own.
        if (ask(QStringLiteral("?#La table ") + name + QStringLiteral(" n'existe pas voulez vous la créer ? "), QStringLiteral("+&Oui;-&Non"),
                QStringLiteral("Attention"))
                != 1
            || !createAccessTable(d, t))
            return false;
        real = name;
    }
    const dao::TableDef& def = t.target->tableDef(real);
    // Rows are written by field index, so the target must have exactly the same fields, counted
    // and named in the same order, case aside.
    if (def.Fields.size() != t.columns.size())
        throw StepFailure {QStringLiteral("La table ") + name + QStringLiteral(" contient ") + QString::number(def.Fields.size())
            + QStringLiteral(" champs .@ Vous essayez d'en exporter ") + QString::number(t.columns.size())};
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (def.Fields[i].Name.compare(t.columns[i].name, Qt::CaseInsensitive) != 0)
            throw StepFailure {QStringLiteral("La structure de la table ") + name
                + QStringLiteral(" est différente@ du fichier que vous essayez d' exporter ")};
    t.database = real; // from here: the table's name in the target
    return true;
}

// Prepares, opens the writer of the kind, selects the rows with the filter and sort, writes them,
// then puts text and workbook output in place; a refusal before writing returns with prepared
// false.
ExportOutcome ExportRun::run(const ExportDefinition& d)
{
    ExportOutcome out;
    // With no company database the outcome stays at its defaults and no message is shown.
    if (!m_env.company)
        return out;
    Target t;
    if (!prepare(d, t, out))
        return out;
    out.prepared = true;
    const QString kind = d.typeExport;
    const bool access = kind == QLatin1String("A");
    const QString x = access ? QStringLiteral("de la table") : QStringLiteral("du fichier");
    // For kind A this is the database path; openAccessTarget later replaces t.database, not this
    // value.
    out.file = access ? t.database : t.file;

    // The text is gathered, then written beside the target and put in its place whole: a disk
    // that takes part of it leaves the older file, and says why.
    std::unique_ptr<QByteArray> text;
    std::unique_ptr<Workbook> book;
    std::unique_ptr<dao::Recordset> target;
    bool inTransaction = false;
    bool progressing = false;
    int written = 0;
    // Text output is only gathered in memory here; the file is written once, after the loop.
    const auto writeText = [&](const QByteArray& bytes) { text->append(bytes); };
    try {
        if (access) {
            if (!openAccessTarget(d, t))
                return out;
            // The target table is opened directly under its name as found in the target database.
            target = t.target->OpenRecordset(t.database, dao::dbOpenTable);
        } else if (kind == QLatin1String("E")) {
            // The workbook library is checked before the workbook is created, so a station without
            // it gets a message naming the library.
            if (!lists::workbookLibrary().available())
                throw StepFailure {QStringLiteral("Le fichier ") + t.file + QStringLiteral(" n'a pas été généré.@La bibliothèque des classeurs (")
                    + QString::fromStdString(lists::workbookLibrary().fileName()) + QStringLiteral(") est introuvable sur ce poste.")};
            book = std::make_unique<Workbook>(t.file);
            if (!book->isOpen())
                throw StepFailure {!book->refusal().isEmpty() ? book->refusal()
                        : writeRefusal(book->error(), t.file, QStringLiteral("Le fichier ") + t.file + QStringLiteral(" n'a pas été généré."))};
        } else {
            text = std::make_unique<QByteArray>();
        }

        const QString incoherent = QStringLiteral("Vérifiez la cohérence des filtres ou des tris définis.");
        std::optional<ExportCriteria> criteria;
        // Criteria come from the stored older form first, then from the filter window; a stored
        // filter with tags and no window yields none, which is refused as incoherent.
        if (ExportCriteria::isOlderForm(d.filtre, d.tris))
            criteria = ExportCriteria::build(*m_env.company, t.table, d.filtre, d.tris);
        else if (m_env.criteria)
            criteria = ExportCriteria::fromWindow(*m_env.company, t.table, m_env.criteria->where, m_env.criteria->order,
                                                  m_env.criteria->tags);
        else if (!hasFilterTags(d.filtre))
            criteria = ExportCriteria {};
        if (!criteria)
            throw StepFailure {incoherent};
        // The table name is bracketed and padded with blanks inside the FROM text.
        QString from = QStringLiteral(" [") + t.table + QStringLiteral("] ");
        // With criteria, the WHERE and ORDER BY texts are joined and checked by BuildJoinedSelect
        // against the FROM text; any non-empty answer is taken as a refusal.
        if (!criteria->where.isEmpty() || !criteria->order.isEmpty()) {
            QString expression = criteria->where + QStringLiteral(" , ") + criteria->order;
            static const QRegularExpression direction(QStringLiteral("\\b(ASC|DESC)\\b"), QRegularExpression::CaseInsensitiveOption);
            // Sort directions are blanked with four spaces so only field references remain to be
            // checked; "\b" keeps names that merely contain ASC or DESC.
            expression.replace(direction, QStringLiteral("    "));
            if (!report::BuildJoinedSelect(expression, from, *m_env.company).isEmpty())
                throw StepFailure {incoherent};
        }
        // Example: "SELECT [Clients].[Nom], [Clients].[Ville] FROM  [Clients]  WHERE ... ORDER BY
        // ... ;", the two clauses only when present.
        QString sql = QStringLiteral("SELECT ") + t.fieldList + QStringLiteral(" FROM ") + from;
        if (!criteria->where.isEmpty())
            sql += QStringLiteral(" WHERE ") + criteria->where;
        if (!criteria->order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + criteria->order;
        sql += QStringLiteral(" ;");
        std::unique_ptr<dao::Recordset> rs;
        try {
            // A snapshot holds the selected rows fixed while they are written; a query the
            // database refuses ends as the incoherent-criteria message.
            rs = m_env.company->OpenRecordset(sql, dao::dbOpenSnapshot);
        } catch (const std::exception&) {
            throw StepFailure {QStringLiteral("Vérifiez la cohérence des filtres ou des tris définis.")};
        }

        if (!rs->isEOF()) {
            const int n = int(t.columns.size());
            // The header line is made only for delimited output with the option set, and only when
            // rows exist.
            if (kind == QLatin1String("D") && d.enEntete) {
                int offending = -1;
                const auto header = ExportFormats::delimitedHeader(t.columns, d.separateur, &offending);
                if (!header)
                    throw StepFailure {QStringLiteral("Le nom de la zone ") + t.columns[offending].name
                        + QStringLiteral(" se confond avec le séparateur ") + ExportFormats::separatorOf(d.separateur)
                        + QStringLiteral(" :@choisissez un autre séparateur.")};
                writeText(carriedLine(*header + QStringLiteral("\r\n"), t.columns, nullptr, false, 0));
            }
            // The workbook's header row 0 gets the field names; data rows start at 1.
            if (book)
                for (int i = 0; i < n; ++i)
                    book->text(0, i, t.columns[i].name);
            // For kind A the appended rows form one transaction, rolled back on any failure below.
            if (access) {
                t.workspace->BeginTrans();
                inTransaction = true;
            }
            // Moving to the last row first makes RecordCount cover every row before progress
            // starts; then it returns to the first.
            rs->MoveLast();
            const int count = int(rs->RecordCount());
            rs->MoveFirst();
            if (m_env.setProgress)
                m_env.setProgress(count, 0);
            // From here a failure must also close the progress display.
            progressing = true;
            // Values are read by index, in the SELECT order, which is the column order.
            std::vector<vb::Variant> values(n);
            for (; !rs->isEOF(); rs->MoveNext()) {
                for (int i = 0; i < n; ++i)
                    values[i] = core::FieldValue(*rs, i);
                int offending = -1;
                if (access) {
                    // Fields are set by index, which openAccessTarget has matched name for name.
                    try {
                        target->AddNew();
                        for (int i = 0; i < n; ++i)
                            target->setValue(i, values[i]);
                        target->Update();
                    } catch (const std::exception&) {
                        // A row the target refused is passed over, and not counted.
                        target->CancelUpdate();
                        continue;
                    }
                } else if (kind == QLatin1String("P") || kind == QLatin1String("D")) {
                    const auto line = kind == QLatin1String("P")
                        ? ExportFormats::plainLine(t.columns, values, &offending)
                        : ExportFormats::delimitedLine(t.columns, values, d.separateur, d.suppression, &offending);
                    // A failed line is explained by testing its offending zone again: first a
                    // value too long for its length, then one holding the separator, and otherwise
                    // an edge that joins with it.
                    if (!line && !ExportFormats::zoneValue(t.columns[offending], values[offending]))
                        throw StepFailure {QStringLiteral("La valeur de la zone ") + t.columns[offending].name + QStringLiteral(" (enregistrement ")
                            + QString::number(written + 1) + QStringLiteral(")@ne tient pas en ")
                            + QString::number(t.columns[offending].length) + QStringLiteral(" caractères.")};
                    // Example: a blank separator gives "','", which is the text searched for in
                    // the offending value.
                    const QString s = ExportFormats::separatorOf(d.separateur);
                    if (!line && ExportFormats::zoneValue(t.columns[offending], values[offending])->contains(s))
                        throw StepFailure {QStringLiteral("La zone ") + t.columns[offending].name + QStringLiteral(" contient le séparateur ")
                            + s + QStringLiteral(" (enregistrement ") + QString::number(written + 1)
                            + QStringLiteral(") :@choisissez un autre séparateur.")};
                    // A value whose edge makes a separator with the next one: the line would be cut
                    // elsewhere when read back.
                    if (!line)
                        throw StepFailure {QStringLiteral("La valeur de la zone ") + t.columns[offending].name + QStringLiteral(" (enregistrement ")
                            + QString::number(written + 1) + QStringLiteral(")@se confond avec le séparateur ") + s
                            + QStringLiteral(" :@choisissez un autre séparateur.")};
                    // Each line ends with CR LF and is encoded before it is added; the record
                    // number counts written rows from 1.
                    writeText(carriedLine(*line + QStringLiteral("\r\n"), t.columns, &values, false, written + 1));
                } else if (kind == QLatin1String("F")) {
                    // A fiscal record carries its own field and record terminators, so no line end
                    // is added.
                    const auto record = ExportFormats::fiscalRecord(t.columns, values, &offending);
                    if (!record)
                        throw StepFailure {QStringLiteral("La valeur de la zone ") + t.columns[offending].name + QStringLiteral(" (enregistrement ")
                            + QString::number(written + 1) + QStringLiteral(")@est négative ou ne tient pas en ")
                            + QString::number(t.columns[offending].length) + QStringLiteral(" caractères.")};
                    // Encoded the same way, with zones rebuilt by fiscalValue when one character
                    // is refused.
                    writeText(carriedLine(*record, t.columns, &values, true, written + 1));
                } else {
                    // Workbook output: each column is written by its field type; a memo is cut to
                    // the entry's length with its CR characters removed.
                    for (int i = 0; i < n; ++i) {
                        const ExportColumn& c = t.columns[i];
                        if (c.type == dao::dbText)
                            book->text(written + 1, i, values[i].toString());
                        else if ((c.type >= dao::dbBoolean && c.type <= dao::dbDate) || c.type == dao::dbBinary)
                            book->value(written + 1, i, values[i], c.type);
                        else if (c.type == dao::dbMemo)
                            book->text(written + 1, i, values[i].toString().left(c.length).remove(QLatin1Char('\r')));
                        else
                            book->text(written + 1, i, QStringLiteral("Memo or Binary Data"));
                    }
                }
                // Refused rows of kind A skip this, so written counts only rows actually kept.
                ++written;
                if (m_env.doProgress)
                    m_env.doProgress(written);
            }
            // The transaction is committed only after the last row; a failure before this rolls
            // back all appended rows.
            if (inTransaction) {
                t.workspace->CommitTrans();
                inTransaction = false;
            }
            if (m_env.finProgress)
                m_env.finProgress();
            progressing = false;
        }
        // The snapshot is closed before the text or workbook is put in place.
        rs->Close();
        // The gathered text replaces the target in one step through the folder's door; a link,
        // invalid name or cross-device cause keeps the door's own message.
        if (text && written > 0)
            if (const win::IoStatus status = win::FileDoor(QFileInfo(t.file).absolutePath()).replace(t.file, *text); !status.ok())
                throw StepFailure {status.error == ELOOP || status.error == EINVAL || status.error == EXDEV
                        ? status.message
                        : writeRefusal(status.error, t.file, QStringLiteral("Le contenu ") + x + QStringLiteral(" ne peut être modifié."))};
        // The workbook is committed only when rows were written; otherwise its destructor drops
        // the temporary.
        if (book && written > 0 && !book->commit())
            throw StepFailure {!book->refusal().isEmpty() ? book->refusal()
                    : writeRefusal(book->error(), t.file, QStringLiteral("Le fichier ") + t.file + QStringLiteral(" n'a pas été généré."))};
    } catch (const StepFailure& failure) {
        // Both catches undo the same things: roll back an open transaction, close the progress
        // display, then show the failure.
        if (inTransaction)
            t.workspace->Rollback();
        if (progressing && m_env.finProgress)
            m_env.finProgress();
        fail(failure.message);
        return out;
    } catch (const std::exception& e) {
        if (inTransaction)
            t.workspace->Rollback();
        if (progressing && m_env.finProgress)
            m_env.finProgress();
        fail(QString::fromUtf8(e.what()));
        return out;
    }
    // Nothing selected: no file is made and an older one stays as it was.
    target.reset();
    // The target database is closed only after its recordset is released.
    if (t.target)
        t.target->Close();
    // Reached for an empty selection too: completed is true with written 0.
    out.completed = true;
    out.written = written;
    // The end message goes under the window title plus " Terminé", and the wording follows the
    // count.
    const QString endTitle = title() + QStringLiteral(" Terminé");
    if (written == 0)
        ask(QStringLiteral("!#Aucune donnée trouvée pour ces critères !"), {}, endTitle);
    else if (written == 1)
        ask(QStringLiteral("i#1 enregistrement généré."), {}, endTitle);
    else
        ask(QStringLiteral("i#") + QString::number(written) + QStringLiteral(" enregistrements générés."), {}, endTitle);
    return out;
}

} // namespace fo::admin
