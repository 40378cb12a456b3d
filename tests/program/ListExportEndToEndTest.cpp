// The customer payments list exported from the running program, its view showing a date with
// its own format and an amount rounded by "0": the files hold what the list shows.
#include "MenuLists.h"
#include "RunningProgram.h"

#include "core/ui/frmInput.h"
#include "lists/ViewStore.h"
#include "lists/ui/ListOutput.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/StdBout.h"
#include "platform/win/CodePage.h"
#include "core/ui/WindowHost.h"
#include "lists/ListFormat.h"
#include "lists/ui/frmPopupMenu.h"
#include "platform/vb/Format.h"
#include "support/WorkbookCells.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Runs the program on the demo company; each test sets answer to handle the boxes the export
// opens.
class ListExportEndToEndTest : public fotest::RunningProgram { };

// Opens the list of code LRGLC, then returns the first visible list window after waiting up to 5
// seconds for its query and row count; the wait's result is ignored, so a list not ready by then
// is still returned, and null comes only from a failed opening or no visible list.
fo::lists::frmQELListe* openPaymentsList(fo::app::frmMenu& menu)
{
    if (!fo::lists::OpenListByCode(&menu, "LRGLC"))
        return nullptr;
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* list = qobject_cast<fo::lists::frmQELListe*>(w); list && !list->isHidden()) {
            (void)QTest::qWaitFor([list] { return !list->GetRequete().isEmpty() && list->countFinished(); }, 5000);
            return list;
        }
    return nullptr;
}

// Prints one entry of the zip archive through the unzip tool; an empty result comes from a missing
// tool, a missing entry or 20 seconds passing.
QString workbookEntry(const QString& archive, const QString& entry)
{
    QProcess p;
    p.start("unzip", { "-p", archive, entry });
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The process's home replaced for the test, so that the user's documents folder is a new one.
class ScopedHomeFolder {
public:
    // Saves HOME and XDG_CONFIG_HOME, points HOME at the given folder and unsets XDG_CONFIG_HOME
    // so that user folders derive from the new home.
    explicit ScopedHomeFolder(const QString& home)
        : m_home(qgetenv("HOME"))
        , m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Puts both variables back; an empty saved value unsets the variable, so one that was set but
    // empty ends unset.
    ~ScopedHomeFolder()
    {
        qputenv("HOME", m_home);
        if (m_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }

private:
    QByteArray m_home, m_config;
};

// Names typed without a folder must land in the documents folder of the user's home, and the text
// and workbook files must hold the date and amount as the list shows them.
TEST_F(ListExportEndToEndTest, FilesTypedWithoutAFolderHoldWhatTheListShowsInTheDocumentsFolder)
{
    QTemporaryDir home;
    const QString documents = home.filePath("Documents");
    ScopedHomeFolder scoped(home.path());
    QString typed;
    QStringList messages;
    // The name box gets typed; a box with text whose title is the program's title is left alone,
    // every other one is recorded and answered with its button at position 1.
    answer = [&](QWidget* w) {
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            input->txt->setText(typed);
            input->btnValider->click();
            return true;
        }
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    // Stays -1 if the run stops before counting, which the checks after the run catch.
    long rows = -1;
    QString dateTitle;
    run([&](fo::app::frmMenu& menu) {
        fo::lists::frmQELListe* list = openPaymentsList(menu);
        ASSERT_TRUE(list);
        // The list's first date and amount of the payments table, by their place in the view.
        int dateColumn = -1, amountColumn = -1;
        QString dateField, amountField;
        const auto& fields = list->GetRcs()->Fields();
        // Only visible columns (right past left) fed from the Reglement table are considered; the
        // first date and the first currency column are kept with their field names.
        for (size_t i = 0; i < list->columns().size(); ++i) {
            const fo::lists::ListColumn& c = list->columns()[i];
            const fo::dao::Field& f = fields[size_t(c.field)];
            if (c.right <= c.left || f.SourceTable.compare("Reglement", Qt::CaseInsensitive) != 0)
                continue;
            if (c.type == fo::dao::dbDate && dateColumn < 0) {
                dateColumn = int(i);
                dateField = f.SourceField;
                dateTitle = c.title;
            } else if (c.type == fo::dao::dbCurrency && amountColumn < 0) {
                amountColumn = int(i);
                amountField = f.SourceField;
            }
        }
        ASSERT_GE(dateColumn, 0);
        ASSERT_GE(amountColumn, 0);
        // The view's id is read before closing, to edit its formats in the database.
        const int view = list->IdVue();
        list->close();
        auto& db = *company();
        // Every customer payment gets the same date and amount, so each exported line must show
        // the same text; the Access date literal reads month, day, year.
        db.Execute(QString("UPDATE Reglement SET [%1] = #11/20/2026#, [%2] = 1234.56 WHERE TypeTiers = 'C'")
                       .arg(dateField, amountField));
        {
            // Formats holds one entry per column; missing entries are added empty up to the larger
            // index before the two are set.
            auto rs = db.OpenRecordset(QString("SELECT Formats FROM SysVues WHERE ID = %1").arg(view), fo::dao::dbOpenDynaset);
            ASSERT_FALSE(rs->isEOF());
            QStringList formats = fo::lists::SplitViewEntries(rs->value(0).isNull() ? QString() : rs->value(0).toString());
            while (formats.size() <= std::max(dateColumn, amountColumn))
                formats << QString();
            formats[dateColumn] = "dddd dd mmmm yyyy";
            // Format "0" rounds to a whole number: 1234.56 shows as 1235.
            formats[amountColumn] = "0";
            rs->Edit();
            rs->setValue(0, fo::vb::Variant(fo::lists::JoinViewEntries(formats)));
            rs->Update();
        }
        // Reopened so that the list reads the edited formats.
        list = openPaymentsList(menu);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->columns()[size_t(dateColumn)].format, "dddd dd mmmm yyyy");
        rows = list->NbrTotal();
        // Typed with its extension for the text file and without one for the workbook, which then
        // must be named with .xlsx.
        typed = "reglements.txt";
        fo::lists::ExportList(fo::lists::ExportFixedText, *list);
        typed = "reglements";
        fo::lists::ExportList(fo::lists::ExportExcel97, *list);
        list->close();
    });
    ASSERT_GT(rows, 0);
    // Neither file may land in the current folder, where a name without a folder would otherwise
    // point.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("reglements.txt")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("reglements.xlsx")));
    // The user is told where the files went.
    EXPECT_TRUE(messages.filter(QDir(documents).filePath("reglements.txt")).size() == 1) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.filter(QDir(documents).filePath("reglements.xlsx")).size() == 1) << messages.join("\n").toStdString();

    // Fixed width: the whole date and the rounded amount on every line, every line as long.
    QFile text(QDir(documents).filePath("reglements.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
    // The text file is read as code page 1252 in CRLF lines, empty lines dropped.
    const QStringList lines = fo::win::fromCp1252(text.readAll()).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), rows);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains("vendredi 20 novembre 2026")) << line.toStdString();
        EXPECT_TRUE(line.contains("1235")) << line.toStdString();
        // Fixed width: every line as long as the first.
        EXPECT_EQ(line.size(), lines.first().size());
    }

    // The workbook: the shown date as text, the amount as the number shown (1235, not 1234.56).
    const QString workbook = QDir(documents).filePath("reglements.xlsx");
    const QString sheet = workbookEntry(workbook, "xl/worksheets/sheet1.xml");
    const QString strings = workbookEntry(workbook, "xl/sharedStrings.xml");
    ASSERT_FALSE(sheet.isEmpty()) << "no workbook at " << workbook.toStdString();
    EXPECT_TRUE(strings.contains(dateTitle));
    EXPECT_TRUE(strings.contains("<t>vendredi 20 novembre 2026</t>")) << strings.toStdString();
    // The amount is stored as the number shown, once per row: 1235, not 1234.56.
    EXPECT_EQ(sheet.count("<v>1235</v>"), rows) << sheet.toStdString();
}

// The file name is asked over the list, in a box wide enough for a path, whose browse button
// offers the workbooks and fills the name with the one chosen.
TEST_F(ListExportEndToEndTest, TheFileNameIsAskedOverTheListWithABrowseButton)
{
    // The name box must stand over the list, be at least 350 wide, and its browse button must
    // offer workbooks and fill in the path chosen.
    QTemporaryDir out;
    const QString chosen = out.filePath("choisi.xlsx");
    QString offeredFilter;
    // The chooser is replaced so no file dialog opens: it records the filter offered and returns
    // the chosen path.
    fo::lists::setExportFileChooser([&](QWidget*, const QString&, const QString& filter) {
        offeredFilter = filter;
        return chosen;
    });
    QRect box, listFrame;
    bool browseShown = false;
    QString filledIn;
    // Records the box's frame and browse button, clicks browse to fill the name with the chosen
    // path, then validates.
    answer = [&](QWidget* w) {
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            box = input->frameGeometry();
            browseShown = input->btnParcourir->isVisible();
            input->btnParcourir->click();
            filledIn = input->txt->text();
            input->btnValider->click();
            return true;
        }
        if (messageText(w).isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    run([&](fo::app::frmMenu& menu) {
        fo::lists::frmQELListe* list = openPaymentsList(menu);
        ASSERT_TRUE(list);
        // The list's outer frame in screen coordinates, to compare with the box's frame.
        QWidget* frame = fo::core::outerWindow(list);
        listFrame = QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
        fo::lists::ExportList(fo::lists::ExportExcel97, *list);
        list->close();
    });
    // No chooser is left behind for the tests after this one.
    fo::lists::setExportFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    EXPECT_TRUE(browseShown);
    EXPECT_TRUE(offeredFilter.contains("*.xls")) << offeredFilter.toStdString();
    EXPECT_EQ(filledIn, chosen);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_GE(box.width(), 350);
    // The box is centred on the list within 3 pixels and its top-left corner lies inside the
    // list's frame.
    EXPECT_LE(std::abs(box.center().x() - listFrame.center().x()), 3) << box.center().x() << " " << listFrame.center().x();
    EXPECT_TRUE(listFrame.contains(box.topLeft())) << listFrame.top() << " " << box.top();
}

// Every list window of the menus exported to a workbook, an amount column formatted by the user
// with a currency after it and one with its negatives in parentheses: each number the list
// shows is a number of the workbook, shown by its cell's format as the list shows it; each other
// text is the text shown.
TEST_F(ListExportEndToEndTest, EveryListOfTheMenusReachesTheWorkbookAsItShows)
{
    QTemporaryDir out;
    QString typed, format;
    answer = [&](QWidget* w) {
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            // The format box, titled "Format", gets the current format; any other input box gets
            // the file name.
            input->txt->setText(w->windowTitle() == "Format" ? format : typed);
            input->btnValider->click();
            return true;
        }
        if (messageText(w).isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    int numbers = 0, exported = 0;
    run([&](fo::app::frmMenu& menu) {
        for (const fotest::MenuList& l : fotest::MenuLists) {
            fo::lists::frmQELListe* list = fotest::OpenMenuList(menu, l);
            ASSERT_TRUE(list) << l.name;
            // The user's own formats on the first two amount columns.
            std::vector<fo::lists::ListColumn> columns = list->columns();
            // One format puts a currency sign after the figure, the other shows negatives in
            // parentheses.
            const char* userFormats[] = { "#,##0.00 €", "#,##0.00;(#,##0.00)" };
            int formatted = 0;
            // The first two visible currency columns get a format through the popup menu's format
            // command, each answered with the format set just before.
            for (size_t c = 0; c < columns.size() && formatted < 2; ++c)
                if (columns[c].type == fo::dao::dbCurrency && columns[c].right > columns[c].left) {
                    format = QString::fromUtf8(userFormats[formatted++]);
                    list->optionCommand(fo::lists::frmPopupMenu::PresFormat, int(c));
                }
            // Read again so that the loop below uses the formats just given.
            columns = list->columns();
            typed = out.filePath(QString::fromLatin1(l.name) + ".xlsx");
            fo::lists::ExportList(fo::lists::ExportExcel97, *list);
            const std::map<QString, fotest::WorkbookCell> cells = fotest::ReadWorkbookCells(typed);
            ASSERT_FALSE(cells.empty()) << l.name << ": " << shown.join("\n").toStdString();
            ++exported;
            auto rows = list->GetDb()->OpenRecordset(list->GetRequete(), fo::dao::dbOpenSnapshot);
            // Data rows start at row 3 of the sheet; r follows the recordset row by row.
            for (int r = 3; !rows->isEOF(); rows->MoveNext(), ++r) {
                // Only visible columns take a sheet column, so hidden ones leave no gap in the
                // letters.
                int column = 0;
                for (const fo::lists::ListColumn& c : columns) {
                    if (c.right <= c.left)
                        continue;
                    const QString ref = fotest::WorkbookColumn(column++) + QString::number(r);
                    const QString text = fo::lists::FormatListValue(rows->value(c.field), c.type, c.format);
                    const bool date = c.type == fo::dao::dbDate;
                    // Empty texts and dates are not compared.
                    if (text.isEmpty() || date)
                        continue;
                    const auto found = cells.find(ref);
                    ASSERT_TRUE(found != cells.end()) << l.name << " " << ref.toStdString();
                    const fotest::WorkbookCell& cell = found->second;
                    // A right-aligned value holding a digit must be a numeric cell; anything else
                    // must be the very text shown.
                    const bool figure = fo::lists::IsRightAligned(c.type) && text.contains(QRegularExpression("\\d"));
                    if (!figure) {
                        EXPECT_EQ(cell.text, text) << l.name << " " << ref.toStdString();
                        continue;
                    }
                    ASSERT_TRUE(cell.number) << l.name << " " << ref.toStdString() << " holds the text '"
                                             << cell.text.toStdString() << "' for '" << text.toStdString() << "'";
                    ++numbers;
                    // The cell's value reformatted by its own number format must give the list's
                    // text back: a negative shown in parentheses must be stored as the negative
                    // number with a format that adds them.
                    const QString again = cell.format.isEmpty() ? fo::vb::Format(fo::vb::Variant(cell.value), QString())
                                                                : fo::vb::Format(fo::vb::Variant(cell.value), cell.format);
                    EXPECT_EQ(again, text) << l.name << " " << ref.toStdString() << " in " << cell.format.toStdString();
                }
            }
            list->close();
            // Events are processed so that the closed list goes before the next one opens.
            QApplication::processEvents();
        }
    });
    EXPECT_EQ(exported, 6);
    // More than 500 numeric cells checked, so the comparison is not satisfied by a few cells.
    EXPECT_GT(numbers, 500);
}

} // namespace
