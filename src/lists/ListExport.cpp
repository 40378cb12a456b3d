// Export of a list as shown.
#include "lists/ListExport.h"

#include "lists/ListFormat.h"
#include "lists/Workbooks.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileDoor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace fo::lists {

win::LateLibrary& workbookLibrary()
{
    static win::LateLibrary library(FO_XLSXWRITER_FILE);
    return library;
}

namespace {

bool shown(const ExportColumn& c)
{
    return c.width > 0;
}

bool isDefaultFormat(const QString& format)
{
    return format.trimmed().isEmpty() || format.trimmed().compare(QStringLiteral("Défaut"), Qt::CaseInsensitive) == 0;
}

bool isNumberType(int type)
{
    return type >= dao::dbByte && type <= dao::dbDouble;
}

} // namespace

std::optional<double> ShownNumber(const QString& text, bool* percent)
{
    QString digits = text;
    digits.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    static const QRegularExpression plain(QStringLiteral("^[-+]?\\d+(,\\d+)?(E[-+]?\\d+)?(%?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = plain.match(digits);
    if (!m.hasMatch())
        return std::nullopt;
    const bool isPercent = !m.captured(3).isEmpty();
    if (percent)
        *percent = isPercent;
    if (isPercent)
        digits.chop(1);
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return isPercent ? value / 100 : value;
}

namespace {

// The number picture a column is shown with; none for a coded list, a label or a date.
QString columnPicture(const ExportColumn& column)
{
    const QString format = ShownColumnFormat(column.format, column.type);
    if (format.startsWith(QLatin1Char('\'')) || format.startsWith(QLatin1Char('{')))
        return {};
    return vb::NumberPicture(format);
}

// One section in the workbook's syntax: digit places, separators, percent and exponents as
// they are; every other literal quoted, the workbook reading letters, "*", "_", "?" and "["
// as codes of its own. placed: whether the section has a digit place.
QString workbookSection(const QString& section, bool* placed)
{
    static const QString plain = QStringLiteral("0#.,% -+()/:$");
    QString out;
    QString literal;
    const auto flush = [&] {
        // A double quote cannot stand between the workbook's quotes: it is escaped outside them.
        if (!literal.isEmpty())
            out += QLatin1Char('"') + literal.replace(QLatin1Char('"'), QStringLiteral("\"\\\"\""))
                + QLatin1Char('"');
        literal.clear();
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            literal += section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < section.size())
                literal += section[++i];
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size()
            && QStringLiteral("+-0#").contains(section[i + 1])) {
            flush();
            // "E" without a sign shows the sign of a negative exponent only.
            const bool sign = section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-');
            out += QString(c.toUpper()) + (sign ? section[++i] : QLatin1Char('-'));
        } else if (!plain.contains(c)) {
            literal += c;
        } else {
            flush();
            if (c == QLatin1Char('0') || c == QLatin1Char('#'))
                *placed = true;
            out += c;
        }
    }
    flush();
    return out;
}

// The first figure of a shown text, without its sign: "(1 234,56 €)" gives 1234.56, and ",5"
// (a picture without a units' digit, "#.##") 0.5.
std::optional<double> firstFigure(const QString& text)
{
    static const QRegularExpression figure(QStringLiteral("(\\d[\\d \u00a0\u202f]*(,\\d+)?|,\\d+)(E[-+]?\\d+)?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = figure.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = m.captured(0);
    digits.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QString WorkbookNumberFormat(const ExportColumn& column)
{
    const QString picture = columnPicture(column);
    if (picture.isEmpty())
        return {};
    QStringList sections = vb::FormatSections(picture);
    // The fourth section is the runtime's for Null; the workbook's would be for texts.
    while (sections.size() > 3)
        sections.removeLast();
    // An empty section shows as the first one (a negative with its minus); in the workbook it
    // would hide the number.
    if (sections.size() >= 2 && sections[1].isEmpty())
        sections[1] = QLatin1Char('-') + sections[0];
    if (sections.size() >= 3 && sections[2].isEmpty())
        sections[2] = sections[0];
    bool placed = false;
    QStringList out;
    for (const QString& section : sections) {
        bool sectionPlaced = false;
        out << workbookSection(section, &sectionPlaced);
        placed = placed || (out.size() == 1 && sectionPlaced);
    }
    return placed ? out.join(QLatin1Char(';')) : QString();
}

namespace {

// The numbers of one column's shown texts: its picture is read once for all its rows.
class ShownNumbers {
public:
    explicit ShownNumbers(const ExportColumn& column)
        : m_number(isNumberType(column.type))
        , m_picture(m_number && !WorkbookNumberFormat(column).isEmpty() ? columnPicture(column) : QString())
    {
    }
    std::optional<double> of(const QString& text) const
    {
        if (!m_number || text.isEmpty())
            return std::nullopt;
        if (m_picture.isEmpty())
            return ShownNumber(text);
        // The number is the one the list's picture shows as this very text: its sign may be
        // parentheses or a section of its own, a percent or a thousands' scaling moves it.
        std::vector<double> candidates;
        if (const std::optional<double> figure = firstFigure(text))
            for (const double scale : { 1.0, 100.0, 1e-3, 1e-6 }) {
                candidates.push_back(*figure / scale);
                candidates.push_back(-*figure / scale);
            }
        candidates.push_back(0);
        for (const double candidate : candidates) {
            try {
                if (vb::Format(vb::Variant(candidate), m_picture) == text)
                    return candidate;
            } catch (const vb::RuntimeError&) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    bool m_number;
    QString m_picture;
};

} // namespace

std::optional<double> WorkbookNumber(const ExportColumn& column, const QString& text)
{
    return ShownNumbers(column).of(text);
}

QString ExportCellText(const ExportColumn& column, const vb::Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return {};
    // An exported date keeps its century unless the column asks for another picture.
    const QString format
        = column.type == dao::dbDate && isDefaultFormat(column.format) ? QStringLiteral("dd/mm/yyyy") : column.format;
    QString text = FormatListValue(value, column.type, format);
    // A note typed on several lines stays in its cell: a line end of any kind is one blank.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

int FixedWidthOf(const ExportColumn& column)
{
    switch (column.type) {
    case dao::dbByte:
        return 3;
    case dao::dbInteger:
        return 6;
    case dao::dbLong:
        return 11;
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        return 16;
    case dao::dbDate:
        return isDefaultFormat(column.format) || column.format.contains(QStringLiteral("yyyy"), Qt::CaseInsensitive)
            ? 10
            : 8;
    case dao::dbMemo:
        return 200;
    case dao::dbText:
        return column.size > 0 ? column.size : 100;
    default:
        return 10;
    }
}

namespace {

// Widths count the bytes written: one a character the file carries (any other refuses the file).
int writtenWidth(const QString& text)
{
    const win::Cp1252Bytes bytes = win::encodeCp1252(text);
    return bytes.ok() ? int(bytes.bytes.size()) : int(text.size());
}

} // namespace

std::vector<int> FixedWidths(const ExportTable& table)
{
    std::vector<int> widths;
    for (const ExportColumn& column : table.columns)
        widths.push_back(FixedWidthOf(column));
    // No value is ever cut: a column's own format (a month's name, a coded list's label) may
    // show more than its type's width, so every column widens to its longest value.
    for (const auto& row : table.rows)
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (shown(table.columns[c]))
                widths[c] = std::max(widths[c],
                    writtenWidth(ExportCellText(table.columns[c], c < row.size() ? row[c] : vb::Variant())));
    return widths;
}

QString ExportAsText(const ExportTable& table, ExportType type)
{
    QString out;
    const std::vector<int> widths = type == ExportFixedText ? FixedWidths(table) : std::vector<int>();
    for (const auto& row : table.rows) {
        QStringList cells;
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const ExportColumn& column = table.columns[c];
            if (!shown(column))
                continue;
            QString text = ExportCellText(column, c < row.size() ? row[c] : vb::Variant());
            if (type == ExportFixedText) {
                const int width = widths[c];
                text += QString(std::max(0, width - writtenWidth(text)), QLatin1Char(' '));
            } else if (type == ExportDelimitedText) {
                text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            } else {
                text.replace(QLatin1Char('\t'), QLatin1Char(' '));
            }
            cells << text;
        }
        const QString separator = type == ExportFixedText ? QString()
            : type == ExportDelimitedText                ? QStringLiteral(";")
                                                         : QStringLiteral("\t");
        out += cells.join(separator) + QStringLiteral("\r\n");
    }
    return out;
}

namespace {

// A write the system refused: a full disk, a read-only one or a missing right is said, naming the
// file; another cause keeps the usual text.
QString exportRefusal(int error, const QString& path, const QString& otherwise)
{
    if (win::IsDiskFullError(error) || win::IsReadOnlyError(error) || error == EACCES || error == EPERM)
        return QStringLiteral("!#") + win::FileReasonText(error, path) + QStringLiteral("@Export annulé.");
    return otherwise;
}

} // namespace

QString WriteExportTextFile(const QString& path, const QString& text)
{
    const QFileInfo target(path);
    // A link under the name is the door's to refuse, naming it.
    if (!target.absoluteDir().exists() || (target.isDir() && !target.isSymLink()))
        return QStringLiteral("!#Nom de fichier incorrect");
    // The file is Windows-1252: a character it lacks refuses the file, never written as "?".
    const win::Cp1252Bytes encoded = win::encodeCp1252(text);
    if (!encoded.ok())
        return QStringLiteral("!#Le fichier \"") + path + QStringLiteral("\" n'a pas été généré.@Ligne ")
            + QString::number(text.left(encoded.at).count(QLatin1Char('\n')) + 1) + QStringLiteral(" : ") + encoded.refusal
            + QStringLiteral("@Export annulé.");
    // Written beside it, flushed, then put in its place: a disk that takes part of it leaves the
    // older file whole.
    const win::IoStatus status = win::FileDoor(target.absolutePath()).replace(path, encoded.bytes);
    if (status.ok())
        return {};
    if (status.error == ELOOP || status.error == EINVAL || status.error == EXDEV || status.error == EEXIST)
        return QStringLiteral("!#") + status.message + QStringLiteral("@Export annulé.");
    return exportRefusal(status.error, path, QStringLiteral("!#Le fichier \"") + path + QStringLiteral("\" n'a pas été généré.@Export annulé."));
}

QString WriteExportWorkbook(const QString& path, const ExportTable& table, ExportType type)
{
    const QString failed = QStringLiteral("!#Le fichier \"") + path + QStringLiteral("\" n'a pas été généré.@Export annulé.");
    const QString linkFailed = type == ExportExcel5 ? QStringLiteral("!#Le lien avec Excel 5 ne peut pas être réalisé.")
                                                    : QStringLiteral("!#Le lien avec Excel 97 ne peut pas être réalisé.");
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return QStringLiteral("!#Nom de fichier incorrect");
    if (!workbookLibrary().available())
        return linkFailed + QStringLiteral("@La bibliothèque des classeurs (") + QString::fromStdString(workbookLibrary().fileName())
            + QStringLiteral(") est introuvable sur ce poste.");
    const QString temporary = target.absoluteDir().filePath(
        QStringLiteral(".") + target.fileName() + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp"));
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    errno = 0;
    lxw_workbook* workbook = FO_XLSX(workbook_new)(temporaryPath.constData());
    if (!workbook)
        return exportRefusal(errno, path, linkFailed);
    lxw_worksheet* sheet = FO_XLSX(workbook_add_worksheet)(workbook, nullptr);
    bool ok = sheet != nullptr;
    lxw_col_t col = 0;
    for (size_t c = 0; ok && c < table.columns.size(); ++c) {
        const ExportColumn& column = table.columns[c];
        if (!shown(column))
            continue;
        ok = FO_XLSX(worksheet_write_string)(sheet, 0, col, column.title.toUtf8().constData(), nullptr) == LXW_NO_ERROR;
        lxw_format* numberFormat = nullptr;
        if (const QString picture = isNumberType(column.type) ? WorkbookNumberFormat(column) : QString();
            ok && !picture.isEmpty()) {
            numberFormat = FO_XLSX(workbook_add_format)(workbook);
            if (numberFormat)
                FO_XLSX(format_set_num_format)(numberFormat, picture.toUtf8().constData());
        }
        const ShownNumbers numbers(column);
        lxw_row_t line = 2;
        for (const auto& row : table.rows) {
            if (!ok)
                break;
            // The workbook holds what the list shows: a number as read back from its shown text
            // (a column formatted "0" gives 1235, not 1234.56; "12,50%" gives 0.125), in the
            // list's format; a label shown for a code ("Débit", "Oui") as that text.
            const QString text = ExportCellText(column, c < row.size() ? row[c] : vb::Variant());
            lxw_error error = LXW_NO_ERROR;
            const std::optional<double> number = numbers.of(text);
            if (text.isEmpty()) {
            } else if (number) {
                error = FO_XLSX(worksheet_write_number)(sheet, line, col, *number, numberFormat);
            } else {
                error = FO_XLSX(worksheet_write_string)(sheet, line, col, text.toUtf8().constData(), nullptr);
            }
            ok = error == LXW_NO_ERROR;
            ++line;
        }
        ++col;
    }
    errno = 0;
    const bool closed = FO_XLSX(workbook_close)(workbook) == LXW_NO_ERROR;
    const int closeError = errno;
    if (!ok || !closed) {
        QFile::remove(temporary);
        return ok ? exportRefusal(closeError, path, failed) : linkFailed;
    }
    // Put in place through the folder's door: never over a link, a folder or a case twin.
    if (const win::IoStatus status = win::FileDoor(target.absolutePath()).renameOver(temporary, target.absoluteFilePath(), win::MarkOfFile(temporary));
        !status.ok()) {
        QFile::remove(temporary);
        return status.error == EXDEV || status.error == ELOOP || status.error == EEXIST || status.error == EINVAL
            ? QStringLiteral("!#") + status.message + QStringLiteral("@Export annulé.")
            : exportRefusal(status.error, path, failed);
    }
    return {};
}

bool IsProgramDatabase(dao::Database& database)
{
    return database.tableExists(QStringLiteral("DefSte"));
}

namespace {

QString bracketed(const QString& name)
{
    return jet::JetQuote::name(name).value_or(QString());
}

dao::TableDef exportDefinition(const QString& name, const ExportTable& table)
{
    dao::TableDef def;
    def.Name = name;
    QStringList used;
    for (const ExportColumn& column : table.columns) {
        if (!shown(column))
            continue;
        QString fieldName = column.field.isEmpty() ? column.title : column.field;
        QString unique = fieldName;
        for (int n = 1; used.contains(unique, Qt::CaseInsensitive); ++n)
            unique = fieldName + QString::number(n);
        used << unique;
        int type = column.type == 0 ? dao::dbText : column.type;
        if (type == dao::dbLongBinary || type == dao::dbBinary)
            type = dao::dbMemo;
        // A text column is as wide as its field, or as what it holds when that is longer (a
        // calculated column has no size): past 255 characters only a memo holds it.
        int size = 0;
        if (type == dao::dbText) {
            const size_t index = size_t(&column - table.columns.data());
            qsizetype longest = 0;
            for (const auto& row : table.rows)
                if (index < row.size() && !row[index].isNull() && !row[index].isEmpty())
                    longest = std::max(longest, vb::CStr(row[index]).size());
            size = std::max<int>(column.size > 0 ? column.size : 255, int(longest));
            if (size > 255) {
                type = dao::dbMemo;
                size = 0;
            }
        }
        dao::Field f(unique, type, size);
        f.AllowZeroLength = type == dao::dbText || type == dao::dbMemo;
        def.Fields.push_back(f);
    }
    return def;
}

} // namespace

QString WriteExportDatabaseTable(dao::Database& database, const QString& name, const ExportTable& table)
{
    const std::optional<QString> target = jet::JetQuote::name(name);
    if (name.trimmed().isEmpty() || !target)
        return QStringLiteral("!#Le nom n'a pas été saisi. Export annulé");
    if (IsProgramDatabase(database))
        return QStringLiteral("!#Cette base de données est une base Qel.@Elle ne peut être choisie comme destination...");
    const QString staging = QStringLiteral("Export~") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    dao::Workspace& ws = database.workspace();
    int depth = 0;
    try {
        dao::TableDef def = exportDefinition(staging, table);
        database.appendTableDef(def);
        auto rs = database.OpenRecordset(staging, dao::dbOpenTable);
        ws.BeginTrans();
        ++depth;
        int sinceCommit = 0;
        for (const auto& row : table.rows) {
            rs->AddNew();
            int f = 0;
            for (size_t c = 0; c < table.columns.size(); ++c) {
                if (!shown(table.columns[c]))
                    continue;
                const vb::Variant value = c < row.size() ? row[c] : vb::Variant::null();
                if (!value.isEmpty())
                    rs->setValue(f, value);
                ++f;
            }
            rs->Update();
            if (++sinceCommit > 50) {
                ws.CommitTrans();
                ws.BeginTrans();
                sinceCommit = 0;
            }
        }
        ws.CommitTrans();
        --depth;
        rs->Close();
        // Only now is the old table given up, in one transaction with the copy.
        ws.BeginTrans();
        ++depth;
        if (database.tableExists(name))
            database.deleteTableDef(name);
        def.Name = name;
        database.appendTableDef(def);
        QStringList names;
        for (const dao::Field& f : def.Fields)
            names << bracketed(f.Name);
        database.Execute(QStringLiteral("INSERT INTO ") + *target + QStringLiteral(" (") + names.join(QLatin1Char(','))
                + QStringLiteral(") SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + bracketed(staging),
            dao::dbFailOnError);
        ws.CommitTrans();
        --depth;
        database.deleteTableDef(staging);
    } catch (const vb::RuntimeError& e) {
        while (depth-- > 0)
            ws.Rollback();
        database.refresh();
        try {
            if (database.tableExists(staging))
                database.deleteTableDef(staging);
        } catch (const vb::RuntimeError&) {
        }
        return QStringLiteral("!#") + e.description() + QLatin1Char('\r') + QString::number(e.number());
    }
    return {};
}

QString ExportFileName(const QString& typed, ExportType type)
{
    const QString name = typed.trimmed();
    // The workbook is written in the current format: a name of the old one would lie about it.
    if ((type == ExportExcel5 || type == ExportExcel97) && name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return name + QLatin1Char('x');
    if (name.contains(QLatin1Char('.')))
        return name;
    if (type == ExportDatabase)
        return name + QStringLiteral(".mdb");
    if (type == ExportExcel5 || type == ExportExcel97)
        return name + QStringLiteral(".xlsx");
    return name;
}

bool ExportPathToTell(const QString& typed, const QString& path)
{
    return QDir::cleanPath(typed.trimmed()) != QDir::cleanPath(path);
}

QString ExportFilePath(const QString& typed, ExportType type, const QString& documentsFolder)
{
    const QString name = ExportFileName(typed, type);
    // The current folder is wherever the program was started from: the user would not find it.
    if (QDir::isAbsolutePath(name) || documentsFolder.isEmpty())
        return name;
    return QDir::cleanPath(QDir(documentsFolder).filePath(name));
}

} // namespace fo::lists
