// Export of a list as shown: the clipboard text, fixed-width and delimited text files, a table of
// a database and workbooks. Targets are replaced only once the new content is complete.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::lists {

enum ExportType {
    ExportClipboard = 0,
    ExportFixedText = 1,
    ExportDelimitedText = 2,
    ExportDatabase = 3,
    ExportExcel5 = 4,
    ExportExcel97 = 5,
};

struct ExportColumn {
    QString field; // the list field's name
    QString title;
    QString format;
    int type = 0; // dao type code
    int size = 0; // text size
    double width = 0; // 0 or less: hidden, never exported
};

// The columns and the rows the list visits (the marked rows, else all), values unchanged.
struct ExportTable {
    std::vector<ExportColumn> columns;
    std::vector<std::vector<vb::Variant>> rows;
};

// The value formatted with the column's format, Null as "", CR LF inside turned into a blank.
QString ExportCellText(const ExportColumn& column, const vb::Variant& value);
// The number a shown text stands for ("1 234,50", "12,50%" as 0.125); none for any other text
// (a label shown for a code, a month's name).
std::optional<double> ShownNumber(const QString& text, bool* percent = nullptr);
// The column's format as a workbook number format, which shows the number as the list does
// (a currency after it, a negative in parentheses); "" when it has none there.
QString WorkbookNumberFormat(const ExportColumn& column);
// The number a workbook cell of the column holds for the text the list shows: the one the
// column's format shows as that text; none for a text (a label shown for a code).
std::optional<double> WorkbookNumber(const ExportColumn& column, const QString& text);
// Width of a fixed-width column by its type.
int FixedWidthOf(const ExportColumn& column);
// The widths of a fixed-width export: by type, each widened to its column's longest value.
std::vector<int> FixedWidths(const ExportTable& table);
// The text of the clipboard (TAB), fixed-width or delimited (";", values between double quotes,
// inner double quotes doubled) export; each row ends with CR LF.
QString ExportAsText(const ExportTable& table, ExportType type);

// Each writer returns an empty text when done, else the message to show (message notation).
// The text in Windows-1252, written beside the target and then put in its place.
QString WriteExportTextFile(const QString& path, const QString& text);
// An .xlsx workbook: titles in row 1, row 2 empty, the rows from row 3; as the list shows them:
// numeric fields as the number read from their formatted text, the others as that text.
QString WriteExportWorkbook(const QString& path, const ExportTable& table, ExportType type);
// A table of that name in the database, with one field per shown column; the rows are written
// into a table of their own first and the old table is replaced only once they all are.
QString WriteExportDatabaseTable(dao::Database& database, const QString& name, const ExportTable& table);

// A database of the program itself (a company's, which holds DefSte) is never a destination.
bool IsProgramDatabase(dao::Database& database);
// "name.mdb" for a name without an extension; ".xlsx" for workbooks.
QString ExportFileName(const QString& typed, ExportType type);
// The file a typed name stands for: ExportFileName, a name without a folder (or with a relative
// one) taken in documentsFolder, never in the process's current folder.
QString ExportFilePath(const QString& typed, ExportType type, const QString& documentsFolder);
// Whether the file written is not the one typed (a folder or the workbook's extension added):
// the user is then told the name of the file.
bool ExportPathToTell(const QString& typed, const QString& path);

} // namespace fo::lists
