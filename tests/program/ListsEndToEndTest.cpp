// The user action history and the list export through the program's own set-up on the demo
// company: the history purged at its limit, consulted from the "Utilitaires" menu and filtered;
// a business list exported to a delimited text file.
#include "RunningProgram.h"

#include "app/company/CompanyHooks.h"
#include "app/preferences/ui/FrmPreference.h"
#include "business/ClsGroupe.h"
#include "business/RecordServices.h"
#include "receivables/ClsReg.h"
#include "lists/ui/frmPopupMenu.h"
#include "app/shared/LogAction.h"
#include "core/ui/frmInput.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "lists/FieldChoices.h"
#include "lists/ui/FrmFiltre.h"
#include "lists/ui/FrmHistoUti.h"
#include "lists/ui/ListOutput.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/DateTime.h"
#include "report/outputs/OutputDevice.h"
#include "report/ui/ListPrinting.h"
#include "report/ui/PainterDevice.h"
#include "report/ui/frmEdtParam.h"
#include "report/ui/frmVisu.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "core/ui/frmListe.h"
#include <QListWidget>
#include "report/script/JoinedSelect.h"
#include "report/engine/ReportServices.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>

namespace {

using namespace fo::report;

// Pages drawn as the texts written on them, measured as on paper.
class ListTextDevice : public NullDevice {
public:
    // Delegates to the shared layout text metrics, so lines wrap and rows fill pages as they would
    // on paper. The page-count bound in the print test depends on this measure.
    double textWidth(const DeviceFont& font, const QString& text) const override
    {
        return LayoutTextMetrics::width(font, text);
    }
    // Uses the same metrics as textWidth, so the row height, and with it the number of rows per
    // page, matches a paper layout.
    double textHeight(const DeviceFont& font) const override { return LayoutTextMetrics::height(font); }
    // Keeps references into the creating factory's fields, so the factory must outlive every
    // device it creates. Texts and page counts from all its documents pile up there until a test
    // clears them.
    ListTextDevice(QStringList& texts, int& pages)
        : m_texts(texts)
        , m_pages(pages)
    {
    }
    bool beginDocument(const QString&) override { return true; }
    // Counts each page started. Because the counter belongs to the factory, a second print adds to
    // the pages of the first.
    bool beginPage() override
    {
        ++m_pages;
        return true;
    }
    bool endPage() override { return true; }
    // Records only the text. Position, font, alignment and clip are dropped, so the tests check
    // what was printed, not where it was printed.
    void drawText(int, int, const QString& text, const DeviceFont&, int, const QRect&) override { m_texts << text; }

private:
    QStringList& m_texts;
    int& m_pages;
};

// Hands out a text-recording device whatever printer or flag is asked for. Every print in a test
// therefore lands in the same texts and pages.
class ListTextDevices : public OutputDeviceFactory {
public:
    // Each device writes into this factory's texts and pages, so the factory must stay alive while
    // the device is used.
    std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool) override
    {
        return std::make_unique<ListTextDevice>(texts, pages);
    }
    QStringList texts;
    int pages = 0;
};

// Offers exactly one printer, which is also the default, so any printer choice a print makes
// resolves to it.
class ListOnePrinter : public PrinterList {
public:
    std::vector<PrinterTriple> printers() const override { return { defaultPrinter() }; }
    PrinterTriple defaultPrinter() const override
    {
        return { QStringLiteral("Laser"), QStringLiteral("cups"), QStringLiteral("LPT1") };
    }
};

// Adds nothing to the running-program fixture. Each test does its work inside the fixture's run
// callback, with the program and the demo company open.
class ListsEndToEndTest : public fotest::RunningProgram {};

// Returns the first loaded window of type T that is not hidden, or null when there is none. A
// window of the type that was left hidden earlier is skipped.
template <typename T>
T* openWindow()
{
    // The loaded windows are walked in their own order, so when several visible windows of T
    // exist, the first one found wins.
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* found = qobject_cast<T*>(w); found && !found->isHidden())
            return found;
    return nullptr;
}

// Returns 0 when there is no recordset or it is already at its end. Otherwise it moves to the last
// row before reading the count, because a DAO record count covers only the rows visited so far.
// The cursor is left on the last row.
long rowsOf(fo::grid::Scroll& s)
{
    fo::dao::Recordset* rs = s.Recordset();
    if (!rs || rs->isEOF())
        return 0;
    rs->MoveLast();
    return rs->RecordCount();
}

// Collects the Utilisateur column of every row, starting from the first, in the order the scroll's
// recordset currently holds. This is how the sort checks read the order back. It returns an empty
// list without a recordset and leaves the cursor at the end.
QStringList firstUsers(fo::grid::Scroll& s)
{
    QStringList users;
    fo::dao::Recordset* rs = s.Recordset();
    if (!rs)
        return users;
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
        users << rs->value("Utilisateur").toString();
    return users;
}

// The filter of a list offers the fields of its own table and of the tables tied to it.
TEST_F(ListsEndToEndTest, TheFilterFieldChooserOffersTheDueDatesAndTheirLinks)
{
    // The choices offered for the due-date table, with captions kept where there is no qualified
    // name.
    QStringList offered;
    run([&](fo::app::frmMenu&) {
        // A choice with no qualified name, such as a table heading, is recorded by its caption.
        // That is why "Échéances" and "Liens" can be checked next to bracketed fields.
        for (const fo::lists::FieldChoice& c : fo::lists::TableFieldChoices(*company(), "Echeance", 1))
            offered << (c.qualified.isEmpty() ? c.caption : c.qualified);
    });
    // Mixes the two kinds of entry: headings of the due-date and link tables, and fields of both
    // tables.
    for (const char* expected : { "Échéances", "[Echeance].[DateE]", "[Echeance].[MontantDev]", "Liens", "[Lien].[MontantRgl]" })
        EXPECT_TRUE(offered.contains(expected)) << expected << " in " << offered.join(" ").toStdString();
}

// The customers of the linked application are offered too, and filter the due dates by name;
// a field that is none of the list's own never reaches the statement.
TEST_F(ListsEndToEndTest, TheDueDatesFilterOnTheLinkedCustomersNameAndIgnoreAForgedField)
{
    QStringList offered;
    // Each value starts negative and apart from the value it is compared with, so any value the
    // callback never set fails its check instead of matching another unset one.
    long all = -1, byName = -1, expected = -2, forged = -3, unjoined = -4;
    QString forgedSql, postcode;
    run([&](fo::app::frmMenu& menu) {
        for (const fo::lists::FieldChoice& c : fo::lists::TableFieldChoices(*company(), "Echeance", 1)) {
            offered << c.qualified;
            // The caption offered for the linked customer's postcode is kept, trimmed, to check
            // the label a user sees.
            if (c.qualified == "[Client].[Cp]")
                postcode = c.caption.trimmed();
        }
        // The reference count is read straight from the table, apart from the list, so the
        // filter's result is judged against the data itself.
        expected = count(*company(), "SELECT COUNT(*) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'");
        ASSERT_TRUE(fo::lists::OpenListByCode(&menu, "LECHC"));
        auto* list = openWindow<fo::lists::frmQELListe>();
        ASSERT_TRUE(list);
        // Gives the list up to 50 event-loop passes to build its statement. An empty statement
        // means it is not ready yet.
        for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        // Runs the list's current statement again as a snapshot and walks it to the end. Each
        // count then reflects exactly the SQL the list would show after the last filter.
        const auto rows = [&] {
            auto rs = company()->OpenRecordset(list->GetRequete(), fo::dao::dbOpenSnapshot);
            long n = 0;
            for (; !rs->isEOF(); rs->MoveNext())
                ++n;
            return n;
        };
        all = rows();
        // A "Comme" match on the linked customer's name. The test expects it to select exactly the
        // due dates counted for the code DUPONT.
        std::vector<fo::lists::SelectionCriterion> criteria { { "[Client].[Nom]", "Comme", "dupont prom" } };
        list->TraiteFiltre(&criteria);
        byName = rows();
        // The field part carries an SQL expression instead of a field name. The checks below
        // require the list to drop it: the count stays at all and the statement holds no "Nul".
        criteria = { { "[Echeance].[Code] = 'DUPONT' OR [Echeance].[Nul]", "=", "x" } };
        list->TraiteFiltre(&criteria);
        forged = rows();
        forgedSql = list->GetRequete();
        // A table of the company tied to no table of the list.
        criteria = { { "[HUtil].[Utilisateur]", "=", "PAUL" } };
        // HUtil is joined to no table of the list, so this criterion is expected to be left out
        // and every row kept.
        list->TraiteFiltre(&criteria);
        unjoined = rows();
        list->close();
    });
    for (const char* field : { "[Client].[Nom]", "[Client].[Ville]", "[Fournisseur].[Nom]" })
        EXPECT_TRUE(offered.contains(field)) << field << " in " << offered.join(" ").toStdString();
    EXPECT_EQ(postcode, "Code postal");
    EXPECT_GT(expected, 0);
    // All rows exceeding the DUPONT count shows that the name filter really narrows the list.
    EXPECT_GT(all, expected);
    EXPECT_EQ(expected, byName);
    // The forged criterion must leave the rows exactly as unfiltered, not merely return some rows.
    EXPECT_EQ(all, forged);
    EXPECT_FALSE(forgedSql.contains("Nul")) << forgedSql.toStdString();
    EXPECT_EQ(all, unjoined);
}

// A supplier and a customer may share a code: a criterion on the customers never picks the
// supplier's due dates, nor one on the suppliers the customer's.
TEST_F(ListsEndToEndTest, AThirdPartyCriterionKeepsToItsOwnTypeWhenCodesAreShared)
{
    // Sentinels again. Each value compared with 0 or with another starts where an unset value
    // fails the check.
    long customersOnSuppliers = -1, suppliersOnCustomers = -1, ownSuppliers = -1, all = -1;
    long customersInASupplierReport = -1;
    run([&](fo::app::frmMenu& menu) {
        // The smallest due-date number of the supplier LAFARGE. The assert requires that such a
        // due date exists.
        const long shared = count(*company(), "SELECT MIN(NumEch) FROM Echeance WHERE TypeTiers = 'F' AND Code = 'LAFARGE'");
        ASSERT_GT(shared, 0);
        const long sharedToo = count(*company(), "SELECT MIN(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'MARTIN'");
        ASSERT_GT(sharedToo, 0);
        // Swaps codes between the two due dates. The supplier's takes the customer code DUPONT and
        // the customer's takes LAFARGE, so each code is now held on both sides. No assertion
        // stands between this swap and the restore below, so the demo data is put back.
        company()->Execute(QStringLiteral("UPDATE Echeance SET Code = 'DUPONT' WHERE NumEch = %1").arg(shared));
        company()->Execute(QStringLiteral("UPDATE Echeance SET Code = 'LAFARGE' WHERE NumEch = %1").arg(sharedToo));
        // Shadows the namespace helper of the same name. It returns -1 when the list or its window
        // can't be opened, and an empty field leaves the list unfiltered. Each list is closed
        // before returning, so the next call finds a fresh window.
        const auto rowsOf = [&](const char* code, const char* field, const char* value) {
            if (!fo::lists::OpenListByCode(&menu, code))
                return -1L;
            auto* list = openWindow<fo::lists::frmQELListe>();
            if (!list)
                return -1L;
            for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
                QApplication::processEvents();
            std::vector<fo::lists::SelectionCriterion> criteria { { field, "Comme", value } };
            // Only a non-empty field name adds a criterion.
            if (*field)
                list->TraiteFiltre(&criteria);
            long n = 0;
            auto rs = company()->OpenRecordset(list->GetRequete(), fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                ++n;
            list->close();
            QApplication::processEvents();
            return n;
        };
        // A customer name on the suppliers' list. The supplier due date now coded DUPONT must not
        // match it, so the count is expected to be 0.
        customersOnSuppliers = rowsOf("LECHF", "[Client].[Nom]", "dupont prom");
        ownSuppliers = rowsOf("LECHF", "[Fournisseur].[Nom]", "ciments");
        // Counted after the swap, so the supplier due date recoded DUPONT is excluded. The filter
        // on the supplier's own name must leave it out as well.
        all = count(*company(), "SELECT COUNT(*) FROM Echeance WHERE TypeTiers = 'F' AND Code = 'LAFARGE'");
        // The mirror case: the customer due date recoded LAFARGE must not match a supplier's name
        // on the customers' list.
        suppliersOnCustomers = rowsOf("LECHC", "[Fournisseur].[Nom]", "ciments");
        // A report's filter joins the same way.
        QString from = "Echeance";
        const QString condition = "[Client].[Nom] LIKE 'Dupont*'";
        // BuildJoinedSelect may extend from with joins for the condition. The count runs only when
        // it returns an empty string; otherwise the value stays -1 and its check fails.
        if (fo::report::BuildJoinedSelect(condition, from, *company()).isEmpty())
            customersInASupplierReport = count(*company(),
                "SELECT COUNT(*) FROM " + from + " WHERE Echeance.TypeTiers = 'F' AND " + condition);
        company()->Execute(QStringLiteral("UPDATE Echeance SET Code = 'LAFARGE' WHERE NumEch = %1").arg(shared));
        company()->Execute(QStringLiteral("UPDATE Echeance SET Code = 'MARTIN' WHERE NumEch = %1").arg(sharedToo));
    });
    EXPECT_EQ(customersOnSuppliers, 0);
    EXPECT_EQ(suppliersOnCustomers, 0);
    EXPECT_EQ(customersInASupplierReport, 0);
    EXPECT_GT(all, 0);
    EXPECT_EQ(ownSuppliers, all);
}

TEST_F(ListsEndToEndTest, HistoryIsPurgedConsultedAndFilteredAndAListIsExported)
{
    // The export goes into a temporary directory that is removed when the test ends.
    QTemporaryDir out;
    const QString exportPath = out.filePath("reglements.txt");
    // The input window asking for the export's file gets the temporary path and is validated.
    // Every other window gets false from this handler.
    answer = [&](QWidget* w) {
        if (auto* input = qobject_cast<fo::core::frmInput*>(w)) {
            input->txt->setText(exportPath);
            input->btnValider->click();
            return true;
        }
        return false;
    };
    QStringList byTime, byDate;
    long shownAll = -1, shownFiltered = -1, oldLeft = -1, recentLeft = -1, exportedLines = -1, listRows = -2;
    run([&](fo::app::frmMenu& menu) {
        ASSERT_TRUE(company());
        auto& db = *company();
        // Emptying the history first means the counts below see only the four entries added here.
        db.Execute("DELETE FROM HUtil");
        // Each entry is logged under a fake clock that lasts only for that call, so the entry
        // carries the given date and time.
        const auto add = [&db](const char* user, const QDateTime& when) {
            fo::vb::FakeClock clock(when);
            fo::vb::ScopedClock scoped(clock);
            fo::app::LogAction(db, QString::fromUtf8(user), "Règlement Client", "Modification règlement N° 1");
        };
        const QDate today = QDate::currentDate();
        // The 30-year-old entry is the one the purge must drop. The other three are set up so
        // time-of-day order differs from date order: PAUL 9:00 two days back, MARTINE 10:00
        // yesterday, PAULINE 11:00 three days back. That gives PAUL, MARTINE, PAULINE by hour and
        // PAULINE, PAUL, MARTINE by date.
        add("ANCIEN", QDateTime(today.addYears(-30), QTime(12, 0)));
        add("MARTINE", QDateTime(today.addDays(-1), QTime(10, 0)));
        add("PAUL", QDateTime(today.addDays(-2), QTime(9, 0)));
        add("PAULINE", QDateTime(today.addDays(-3), QTime(11, 0)));
        // The opening's purge keeps the months of "HIST100".
        ASSERT_TRUE(fo::app::companyHooks().purgeHistory);
        // Runs the purge hook the opening uses. The test expects only the old entry to go.
        fo::app::companyHooks().purgeHistory();
        oldLeft = count(db, "SELECT COUNT(*) FROM HUtil WHERE Utilisateur = 'ANCIEN'");
        recentLeft = count(db, "SELECT COUNT(*) FROM HUtil");

        // The menu item the test expects to open the history window.
        menu.RunItem("Util", 13);
        auto* history = openWindow<fo::lists::FrmHistoUti>();
        ASSERT_TRUE(history);
        shownAll = rowsOf(history->Grid->scroll());
        // The time of day orders across dates; the date column by date.
        history->TriScroll({}, "HEURE", {}, false);
        byTime = firstUsers(history->Grid->scroll());
        history->TriScroll({}, "DATE", {}, false);
        byDate = firstUsers(history->Grid->scroll());
        // The first filter field is pointed at the user column. After the typed text, ChargeLignes
        // reloads the rows so the filter takes effect.
        history->filter()->setFilterField(0, "[HUtil].[Utilisateur]", "Utilisateur");
        history->filter()->txtFiltre[4]->setText("PAUL");
        history->ChargeLignes();
        shownFiltered = rowsOf(history->Grid->scroll());
        history->close();

        ASSERT_TRUE(fo::lists::OpenListByCode(&menu, "LRGLC"));
        auto* list = openWindow<fo::lists::frmQELListe>();
        ASSERT_TRUE(list);
        for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        // An empty statement after the wait means the list never got ready. Counting and export
        // would then mean nothing.
        ASSERT_FALSE(list->GetRequete().isEmpty());
        // Every row of the list's statement, counted apart from the list.
        auto rows = db.OpenRecordset(list->GetRequete(), fo::dao::dbOpenSnapshot);
        listRows = 0;
        for (; !rows->isEOF(); rows->MoveNext())
            ++listRows;
        // The export asks for its file through the input window, which the answer handler above
        // fills with the temporary path.
        fo::lists::ExportList(fo::lists::ExportDelimitedText, *list);
        QFile f(exportPath);
        if (f.open(QIODevice::ReadOnly))
            exportedLines = f.readAll().count("\r\n");
        list->close();
    });
    EXPECT_EQ(0, oldLeft);
    EXPECT_EQ(3, recentLeft);
    EXPECT_EQ(3, shownAll);
    EXPECT_EQ(QStringList({ "PAUL", "MARTINE", "PAULINE" }), byTime);
    EXPECT_EQ(QStringList({ "PAULINE", "PAUL", "MARTINE" }), byDate);
    EXPECT_EQ(2, shownFiltered); // "Comme" PAUL: PAUL and PAULINE
    EXPECT_GT(listRows, 0);
    // shown is printed with the failure to show any messages raised during the export.
    EXPECT_EQ(listRows, exportedLines) << shown.join("\n").toStdString();
}

TEST_F(ListsEndToEndTest, PrintingAListDrawsItsColumnsAndLeavesNoParameterSet)
{
    // Every device the print creates writes its texts and pages here.
    ListTextDevices devices;
    ListOnePrinter printers;
    // The report services are copied before the test swaps in its own devices and printers. They
    // are restored after run, which is reached even when an assertion leaves the callback early.
    const ReportServices saved = reportServices();
    long setsBefore = -1, setsAfter = -1, listRows = 0;
    int chosenLines = 0;
    qsizetype chosenTexts = 0;
    bool chosenPrinted = false;
    int chosenNumber = -1;
    long viewNumber = -2;
    QString generatedType, listType;
    QStringList firstTexts;
    QStringList titles;
    QStringList firstRow; // the list's first row as the screen shows it
    int pages = 0;
    QString firstValue;
    run([&](fo::app::frmMenu& menu) {
        reportServices().devices = &devices;
        reportServices().printers = &printers;
        ASSERT_TRUE(fo::lists::OpenListByCode(&menu, "LRGLC"));
        auto* list = openWindow<fo::lists::frmQELListe>();
        ASSERT_TRUE(list);
        for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        // Only columns with a positive width count as shown. Their titles, and the non-empty
        // first-row cells as the screen formats them, are what the printed texts must contain.
        for (int c = 0; c < int(list->columns().size()); ++c)
            if (list->columns()[size_t(c)].right > list->columns()[size_t(c)].left) {
                titles << list->columns()[size_t(c)].title;
                if (const QString text = list->cellText(0, c).trimmed(); !text.isEmpty())
                    firstRow << text;
            }
        auto rows = company()->OpenRecordset(list->GetRequete(), fo::dao::dbOpenSnapshot);
        for (; !rows->isEOF(); rows->MoveNext())
            ++listRows;
        auto params = fo::app::companySession().paramDatabase();
        ASSERT_TRUE(params);
        // Parameter sets are counted before and after printing with the list's model. Equal counts
        // show that the print stored no set.
        setsBefore = count(*params, "SELECT COUNT(*) FROM Param");
        fo::lists::PrintListWithModel(*list);
        pages = devices.pages;
        setsAfter = count(*params, "SELECT COUNT(*) FROM Param");

        // The owners' print: a set of the view's report type chosen in the list of its sets.
        ASSERT_GT(count(*params, "SELECT COUNT(*) FROM Param WHERE TypParam = 'LECHDC'"), 0);
        // The view's type is read before it is rebound below, to check that the list reports the
        // type the view was generated with.
        generatedType = scalar(*company(), "SELECT ParamType FROM SysVues WHERE ID = " + QString::number(list->IdVue())).toString();
        listType = list->paramType();
        // Rebinds the view to LECHDC, so the launch window lists the sets of that type.
        company()->Execute("UPDATE SysVues SET ParamType = 'LECHDC' WHERE ID = " + QString::number(list->IdVue()));
        // The first print's texts are kept for the checks. The buffer is cleared, so chosenTexts
        // counts only the second print.
        firstTexts = devices.texts;
        devices.texts.clear();
        // The launch window offers the sets of the view's type; ticking the default writes the
        // chosen number into the view.
        answer = [&](QWidget* w) {
            if (auto* launch = qobject_cast<fo::report::frmEdtParam*>(w)) {
                chosenLines = launch->lstParam->count();
                // Picks the last set in the launch window and keeps its number from the item's
                // data. The default box is ticked, so the view is expected to store that number.
                launch->lstParam->setCurrentRow(launch->lstParam->count() - 1);
                chosenNumber = launch->lstParam->currentItem()->data(Qt::UserRole).toInt();
                launch->chkDefaut->click();
                launch->saisSortie->setValue(fo::vb::Variant(QStringLiteral("I")));
                launch->btnValider->click();
                return true;
            }
            return false;
        };
        chosenPrinted = fo::report::PrintListWithChosenSet(*list);
        chosenTexts = devices.texts.size();
        // The number the view holds after the print must equal the one picked, which shows that
        // the default was written.
        viewNumber = count(*company(), "SELECT ParamNum FROM SysVues WHERE ID = " + QString::number(list->IdVue()));
        list->close();
    });
    reportServices() = saved;
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_GT(listRows, 0);
    for (const QString& title : titles)
        EXPECT_TRUE(firstTexts.contains(title)) << title.toStdString() << " | " << firstTexts.mid(0, 20).join(" / ").toStdString()
                                                   << " | " << shown.join("\n").toStdString();
    // At least one drawn text per row, as a floor on what was printed.
    EXPECT_GE(firstTexts.size(), listRows);
    // The rows fill the pages, each value printed as the list shows it ("6 654,22").
    EXPECT_GT(listRows, 60);
    EXPECT_GE(pages, 1);
    // Bounds the page count to at least 30 rows per page on average. For example, 61 rows give (61
    // + 29) / 30 = 3 pages at most.
    EXPECT_LE(pages, (listRows + 29) / 30) << listRows << " rows";
    ASSERT_FALSE(firstRow.isEmpty());
    for (const QString& text : firstRow)
        EXPECT_TRUE(firstTexts.contains(text)) << text.toStdString() << " | " << firstTexts.mid(0, 30).join(" / ").toStdString();
    // The print with the model must leave the Param table as it found it.
    EXPECT_EQ(setsBefore, setsAfter);
    EXPECT_FALSE(listType.isEmpty());
    EXPECT_EQ(listType, generatedType);
    EXPECT_GT(chosenLines, 0);
    EXPECT_EQ(chosenNumber, viewNumber);
    EXPECT_TRUE(chosenPrinted);
    EXPECT_GT(chosenTexts, 0);
}

// A list printed on screen from its list window: the preview prints it all again while the
// window stays open.
TEST_F(ListsEndToEndTest, AListsPreviewPrintsItAllWhileItsWindowStaysOpen)
{
    ListTextDevices devices;
    ListOnePrinter printers;
    const ReportServices saved = reportServices();
    bool previewed = false;
    qsizetype printedTexts = 0;
    run([&](fo::app::frmMenu& menu) {
        reportServices().devices = &devices;
        reportServices().printers = &printers;
        ASSERT_TRUE(fo::lists::OpenListByCode(&menu, "LRGLC"));
        auto* list = openWindow<fo::lists::frmQELListe>();
        ASSERT_TRUE(list);
        for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        // The same rebinding as in the print test, so the launch window has sets to offer.
        company()->Execute("UPDATE SysVues SET ParamType = 'LECHDC' WHERE ID = " + QString::number(list->IdVue()));
        // The launch window takes its first set and the output "E", and any question containing
        // "Confirmez-vous" is answered "Oui". Other windows get false.
        answer = [&](QWidget* w) {
            if (auto* launch = qobject_cast<fo::report::frmEdtParam*>(w)) {
                launch->lstParam->setCurrentRow(0);
                launch->saisSortie->setValue(fo::vb::Variant(QStringLiteral("E")));
                launch->btnValider->click();
                return true;
            }
            if (messageText(w).contains("Confirmez-vous"))
                return fo::forms::ModalAnswer::caption("Oui").apply(w);
            return false;
        };
        ASSERT_TRUE(fo::report::PrintListWithChosenSet(*list));
        fo::report::frmVisu* preview = nullptr;
        // The last visible preview among the top-level windows is the one used.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                preview = v;
        ASSERT_TRUE(preview);
        previewed = true;
        // Cleared, so printedTexts counts only what the preview's own print draws.
        devices.texts.clear();
        preview->Bouton_Click(11);
        // A few event-loop passes let the preview's print finish before its texts are counted.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        printedTexts = devices.texts.size();
        list->close();
    });
    reportServices() = saved;
    EXPECT_TRUE(previewed);
    EXPECT_GT(printedTexts, 0);
    // No message shown during the test may contain "a été fermée", which is how the test checks
    // that the list window stayed open.
    for (const QString& message : shown)
        EXPECT_FALSE(message.contains("a été fermée")) << message.toStdString();
}

// Every right of a list's operation, forbidden alone, is refused on every path to it: the button
// (greyed, and refused even when made enabled again), its key, and for the print rights the pop-up
// menu's print and export, the clipboard copy and the owners' print.
TEST_F(ListsEndToEndTest, AForbiddenListRightIsRefusedOnEveryPathToItsOperation)
{
    // A list code, the button index and key of one operation, the right forbidden for that case,
    // and whether the print paths are checked as well.
    struct Case {
        const char* list;
        int button;
        Qt::Key key;
        int right;
        bool print;
    };
    const Case cases[] = {
        { "LJOURN", 2, Qt::Key_Insert, 9, false },
        { "LJOURN", 4, Qt::Key_Delete, 10, false },
        { "LJOURN", 6, Qt::Key_F3, 11, true },
        { "LECHC", 2, Qt::Key_Insert, 13, false },
        { "LECHC", 4, Qt::Key_Delete, 14, false },
        { "LECHC", 6, Qt::Key_F3, 15, true },
        { "LECHC", 8, Qt::Key_F7, 59, false },
        { "LECHF", 2, Qt::Key_Insert, 16, false },
        { "LECHF", 4, Qt::Key_Delete, 17, false },
        { "LECHF", 6, Qt::Key_F3, 18, true },
        { "LECHF", 8, Qt::Key_F7, 62, false },
        { "LRGLC", 2, Qt::Key_Insert, 59, false },
        { "LRGLC", 3, Qt::Key_Return, 59, false },
        { "LRGLC", 5, Qt::Key_F5, 59, false },
        { "LRGLC", 7, Qt::Key_F6, 59, false },
        { "LRGLC", 4, Qt::Key_Delete, 61, false },
        { "LRGLC", 6, Qt::Key_F3, 60, true },
        { "LRGLF", 2, Qt::Key_Insert, 62, false },
        { "LRGLF", 4, Qt::Key_Delete, 63, false },
        { "LRGLF", 6, Qt::Key_F3, 64, true },
    };
    const QString refusal = "Droit d'accès";
    QStringList failures;
    long paymentsBefore = -1, paymentsAfter = -2;
    run([&](fo::app::frmMenu& menu) {
        // The payment count before and after must match, so no refused path wrote a payment.
        paymentsBefore = count(*company(), "SELECT COUNT(*) FROM Reglement");
        for (const Case& c : cases) {
            const QString name = QString("%1:%2 (right %3)").arg(c.list).arg(c.button).arg(c.right);
            // Only this case's right is forbidden, in the slash-delimited form the tests pass to
            // the loader.
            fo::app::LoadUserRights(QString("/%1/").arg(c.right));
            // One refusal and nothing else (no entry window, no print, no question) per path.
            auto refusedOnce = [&](const QString& path) {
                QApplication::processEvents();
                if (shown.size() != 1 || !shown.value(0).contains(refusal))
                    failures << name + " " + path + ": " + shown.join(" / ");
                shown.clear();
            };
            // Cleared before and after opening, so messages from opening the list are not counted
            // against any path.
            shown.clear();
            if (!fo::lists::OpenListByCode(&menu, c.list)) {
                failures << name + ": no list";
                continue;
            }
            auto* list = openWindow<fo::lists::frmQELListe>();
            if (!list) {
                failures << name + ": no list window";
                continue;
            }
            for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
                QApplication::processEvents();
            shown.clear();
            fo::forms::StdBout* button = list->button(c.button);
            if (!button) {
                failures << name + ": no button";
                list->close();
                continue;
            }
            // The operation's button must come up greyed.
            if (button->isEnabled())
                failures << name + ": button enabled";
            // The key of a greyed button says why as well.
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
            refusedOnce("key");
            // Forcing the button enabled and clicking it checks that the operation refuses itself,
            // not only its button.
            button->setEnabled(true);
            button->click();
            refusedOnce("button made enabled");
            if (c.print) {
                // Both flags start true, so a pop-up that never appears is recorded as a failure.
                bool printItem = true, exportItem = true;
                // When the menu appears, the handler reads the enabled state of the print and
                // export items, then closes it.
                answer = [&](QWidget* w) {
                    auto* m = qobject_cast<QMenu*>(w);
                    if (!m)
                        return false;
                    auto* popup = list->popupMenu();
                    printItem = popup->optItems[fo::lists::frmPopupMenu::OptPrint]->isEnabled();
                    exportItem = popup->optExport->isEnabled();
                    m->close();
                    return true;
                };
                list->AffPopupMenu(-1, 10, 10);
                // Reset, so later windows are not handled by the pop-up handler.
                answer = nullptr;
                if (printItem || exportItem)
                    failures << name + ": pop-up print or export enabled";
                shown.clear();
                list->optionCommand(fo::lists::frmPopupMenu::OptPrint, -1);
                refusedOnce("pop-up print");
                // The clipboard is seeded with a known text. If it still holds that text
                // afterwards, no rows were copied.
                QApplication::clipboard()->setText("avant");
                list->optionCommand(40 + fo::lists::ExportClipboard, -1);
                refusedOnce("pop-up clipboard copy");
                if (QApplication::clipboard()->text() != "avant")
                    failures << name + ": rows copied";
                fo::lists::ExportList(fo::lists::ExportDelimitedText, *list);
                refusedOnce("export");
                // The owners' print must report that nothing was printed, besides showing the
                // refusal.
                if (fo::report::PrintListWithChosenSet(*list))
                    failures << name + ": owners' print printed";
                refusedOnce("owners' print");
            }
            list->close();
            QApplication::processEvents();
        }
        // An empty rights string forbids nothing. The bank test below shows this: with "" the
        // record is written, so later tests run unrestricted.
        fo::app::LoadUserRights({});
        paymentsAfter = count(*company(), "SELECT COUNT(*) FROM Reglement");
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    EXPECT_EQ(paymentsBefore, paymentsAfter);
}

// Settling due dates writes payments: without the payments' updating right the due-date list's
// owner refuses it, whoever asks.
TEST_F(ListsEndToEndTest, SettlingDueDatesWithoutThePaymentRightIsRefusedByTheOwner)
{
    const struct {
        const char* list;
        int right;
    } cases[] = { { "LECHC", 59 }, { "LECHF", 62 } };
    QStringList failures;
    run([&](fo::app::frmMenu& menu) {
        for (const auto& c : cases) {
            fo::app::LoadUserRights(QString("/%1/").arg(c.right));
            ASSERT_TRUE(fo::lists::OpenListByCode(&menu, c.list));
            auto* list = openWindow<fo::lists::frmQELListe>();
            ASSERT_TRUE(list);
            for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
                QApplication::processEvents();
            ASSERT_TRUE(list->GetFeuille());
            shown.clear();
            // A payment window the settling opens waits for its closing: it is closed and noted.
            QStringList opened;
            // Polls every 50 ms for a visible window whose title contains "[Régler]", records it
            // and closes it. A payment window opened by the settling therefore can't block the
            // test, and any recorded opening counts as a failure.
            QTimer closer;
            closer.setInterval(50);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                for (QWidget* w : fo::core::loadedWindows())
                    if (w->isVisible() && w->windowTitle().contains("[Régler]")) {
                        opened << w->windowTitle();
                        w->close();
                    }
            });
            closer.start();
            // Calls the owner with index 8, the button the rights table above pairs with rights 59
            // and 62 on these lists, so the owner is reached without passing through the list's
            // button.
            list->GetFeuille()->FromQELListe(*list, c.list, 8);
            QApplication::processEvents();
            closer.stop();
            // Exactly one refusal and no payment window are required.
            if (shown.size() != 1 || !shown.value(0).contains("Droit d'accès") || !opened.isEmpty())
                failures << QString(c.list) + ": " + shown.join(" / ") + " " + opened.join(" / ");
            list->close();
            QApplication::processEvents();
        }
        fo::app::LoadUserRights({});
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// A usual bank is written only with right 8, whichever window created it (the payment window's
// bank lookup creates it through the same record).
TEST_F(ListsEndToEndTest, AUsualBankIsWrittenOnlyWithItsRight)
{
    const struct {
        const char* rights;
        const char* code;
        long written;
        bool refused;
    } cases[] = { { "/8/", "Z8", 0, true }, { "", "Z0", 1, false } };
    QStringList failures;
    run([&](fo::app::frmMenu&) {
        for (const auto& c : cases) {
            fo::app::LoadUserRights(c.rights);
            shown.clear();
            fo::business::ClsGroupe bank;
            // A new record in new mode under the case's code. If it can't be created, that case is
            // noted and skipped.
            if (!bank.Init("LBQEUSU", c.code, fo::business::RecordClass::ModeNew)) {
                failures << QString(c.code) + ": no new bank";
                continue;
            }
            bank.setVNom("Banque d'essai");
            bank.Maj();
            const long written
                = count(*company(), QString("SELECT COUNT(*) FROM BqUsuelle WHERE Code = '%1'").arg(c.code));
            // Any shown message mentioning the access right counts as a refusal.
            const bool refused = shown.join("|").contains("Droit d'accès");
            if (written != c.written || refused != c.refused)
                failures << QString("%1: written %2, shown %3")
                                .arg(c.code)
                                .arg(written)
                                .arg(shown.join(" / "));
        }
        fo::app::LoadUserRights({});
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// The history window's own "&Préférences" opens the preferences only with right 6, as the main
// menu's does.
TEST_F(ListsEndToEndTest, AWindowsOwnPreferencesButtonFollowsThePreferencesRight)
{
    const struct {
        const char* rights;
        bool opened;
    } cases[] = { { "/6/", false }, { "", true } };
    QStringList failures;
    run([&](fo::app::frmMenu& menu) {
        for (const auto& c : cases) {
            fo::app::LoadUserRights(c.rights);
            menu.RunItem("Util", 13);
            auto* history = openWindow<fo::lists::FrmHistoUti>();
            ASSERT_TRUE(history);
            shown.clear();
            // The history window's own preferences button, as the test's heading describes it.
            history->Bouton[8]->click();
            QApplication::processEvents();
            auto* preferences = openWindow<fo::app::FrmPreference>();
            const bool refused = shown.join("|").contains("Droit d'accès");
            // A preferences window answered as a modal one has been shown and closed.
            const bool opened = preferences || (!shown.isEmpty() && !refused);
            // Opening and refusal must be opposites and match the case.
            if (opened != c.opened || refused == c.opened)
                failures << QString("%1: opened %2, shown %3")
                                .arg(c.rights)
                                .arg(opened)
                                .arg(shown.join(" / "));
            if (preferences)
                preferences->close();
            history->close();
            QApplication::processEvents();
        }
        fo::app::LoadUserRights({});
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// A lookup list's create icon (and its Insert key) reaches its owner's creation as the list's own
// create button does: refused alike without the list's right.
TEST_F(ListsEndToEndTest, ALookupListsCreateIconIsRefusedWithoutTheListsRight)
{
    // Records each index the list passes to its owner, so creation is seen without creating
    // anything.
    struct RecordingOwner : fo::core::ListOwner {
        void FromQELListe(fo::core::ListWindow&, const QString&, int index) override { indexes << index; }
        QList<int> indexes;
    };
    const struct {
        const char* rights;
        bool created;
    } cases[] = { { "/9/", false }, { "", true } };
    QStringList failures;
    run([&](fo::app::frmMenu& menu) {
        for (const auto& c : cases) {
            fo::app::LoadUserRights(c.rights);
            RecordingOwner owner;
            fo::core::DefListe definition;
            ASSERT_TRUE(fo::core::ListDefinitionOf("LJOURN", definition));
            // Leaves only a validate and a close button. No create button exists, so only the
            // create icon can reach creation.
            definition.Boutons = "0,&Valider,Entrée,13;1,&Fermer,Ech,27";
            definition.Feuille = &owner;
            // The index the icon reports to the owner. The check below looks for it.
            definition.IconCreerIndex = 2;
            ASSERT_TRUE(fo::lists::OpenListWindow(&menu, definition));
            auto* list = openWindow<fo::lists::frmQELListe>();
            ASSERT_TRUE(list);
            for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
                QApplication::processEvents();
            shown.clear();
            // Insert is sent to the list window itself, the key path of the create icon.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
            QApplication::processEvents();
            // Creation counts as reached only when the owner received the icon's index.
            const bool created = owner.indexes.contains(2);
            const bool refused = shown.join("|").contains("Droit d'accès");
            if (created != c.created || refused == c.created)
                failures << QString("'%1': created %2, shown %3").arg(c.rights).arg(created).arg(shown.join(" / "));
            list->close();
            QApplication::processEvents();
        }
        fo::app::LoadUserRights({});
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// The list counts its rows, then watches its table, on its own timer: a wait ends on what the list
// did, bounded only against a list that stopped doing it.
::testing::AssertionResult listDid(const std::function<bool()>& done, const char* what)
{
    // A wait of up to 20 seconds. qWaitFor keeps processing events while polling, so the list's
    // own timer can run.
    constexpr int Bound = 20000; // ms
    if (QTest::qWaitFor(done, Bound))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the list has not " << what;
}

} // namespace

// "Echéances > Clients" left open while a payment is written elsewhere in the program (the
// payments' window writes through the same class): the list shows the due date settled, without
// any action of its own, and keeps its current row.
TEST_F(ListsEndToEndTest, AnOpenListShowsWhatAWriteFromAnotherWindowLeft)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        // The POINT preference is saved and set to "M" for the write. It is put back before the
        // wait, once the payment is written.
        const QString keptPoint = fo::business::recordServices().GetPref("POINT");
        fo::business::recordServices().PutPref("POINT", "M");
        ASSERT_TRUE(fo::lists::OpenListByCode(&menu, "LECHC"));
        auto* list = openWindow<fo::lists::frmQELListe>();
        ASSERT_TRUE(list);
        for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        // The row count must be finished before positions are used, or the position set below may
        // not reach its row.
        ASSERT_TRUE(listDid([list] { return list->countFinished(); }, "counted its rows"));
        // The second row is current; a due date further down, still open, is settled in part elsewhere.
        qint32 settled = 0;
        // Looks from row 3 up to row 199 for a due date with nothing settled yet. The loop steps
        // past a hit before testing it, which is why the position is taken back by one. A hit at 5
        // leaves settledAt at 6, then 5.
        long settledAt = 3;
        for (; settledAt < 200 && !settled; ++settledAt) {
            list->setAbsolutePosition(settledAt);
            const qint32 id = list->GetID().toLong();
            if (amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(id)).isZero())
                settled = id;
        }
        --settledAt;
        ASSERT_NE(settled, 0) << "a due date still open is wanted";
        // Position 1 becomes current. It must differ from the due date being settled, or the check
        // that the current row stays would prove nothing.
        list->setAbsolutePosition(1);
        const qint32 current = list->GetID().toLong();
        ASSERT_NE(current, settled);

        const auto due = db->OpenRecordset(QString("SELECT * FROM Echeance WHERE NumEch = %1").arg(settled), fo::dao::dbOpenSnapshot);
        // About half of the due date's amount: the raw value is divided by 200 and multiplied by
        // 100, which drops the remainder. A raw 123456 gives 617 × 100 = 61700.
        const fo::vb::Currency part = fo::vb::Currency::fromRaw(due->value("MontantDev").toCurrency().raw() / 200 * 100);
        fo::receivables::ClsReg reg;
        fo::receivables::PaymentKeys keys;
        keys.typeTiers = "C";
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVProvApp("E");
        reg.setVCode(due->value("Code").toString());
        reg.setVCompte(due->value("Compte").toString());
        reg.setVModeP("C");
        reg.setVJournal("BQ1");
        reg.setVCodeDev("E");
        reg.setVDateR(fo::vb::Variant(fo::vb::Today()));
        reg.setVDateE(fo::vb::Variant(fo::vb::Today()));
        reg.setVCheque("4711");
        reg.setVMtDev(part);
        // The payment must report that it was written. The record's error text is shown if it was
        // not.
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        // Links the payment to the due date with the partial amount. This is the write the open
        // list must reflect.
        ASSERT_TRUE(reg.MajLien(settled, part, part));
        // Taken after the writes, so the wait below needs a reading of the rows that comes after
        // them.
        const long readings = list->rowReadings();
        fo::business::recordServices().PutPref("POINT", keptPoint);

        ASSERT_TRUE(listDid([&] { return list->rowReadings() > readings; }, "read its rows again"));
        // The current row is the one set before the write.
        EXPECT_EQ(list->GetID().toLong(), current) << "the current row stays";
        list->setAbsolutePosition(settledAt);
        ASSERT_EQ(list->GetID().toLong(), settled);
        // The list's own recordset must now show the settled part on that due date.
        EXPECT_EQ(list->GetRcs()->value("MontantRglDev").toCurrency(), part);
        list->close();
    });
}

// Another station settles a due date (its own connection to the company's file, no row added):
// the open list shows it by itself on its current row; with a row marked, the marks stay and the
// list waits for its refresh button.
TEST_F(ListsEndToEndTest, AnOpenListShowsWhatAnotherStationWrote)
{
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(fo::lists::OpenListByCode(&menu, "LECHC"));
        auto* list = openWindow<fo::lists::frmQELListe>();
        ASSERT_TRUE(list);
        for (int i = 0; i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(listDid([list] { return list->countFinished(); }, "counted its rows"));
        qint32 open = 0;
        long openAt = 3;
        for (; openAt < 200 && !open; ++openAt) {
            list->setAbsolutePosition(openAt);
            const qint32 id = list->GetID().toLong();
            if (amount(*db, QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(id)).isZero())
                open = id;
        }
        --openAt;
        ASSERT_NE(open, 0) << "a due date still open is wanted";
        list->setAbsolutePosition(1);
        const qint32 current = list->GetID().toLong();

        fo::dao::Workspace station;
        // A second workspace opens the company's file directly, a connection of its own as another
        // station would have. No row is added, only an amount changed.
        auto other = station.OpenDatabase(data + "DEMO/Vestrel.mdb");
        // dbFailOnError makes a failed update raise an error instead of passing silently.
        auto settle = [&](const char* value) {
            other->Execute(QString("UPDATE Echeance SET montantRglDev = %1 WHERE NumEch = %2").arg(value).arg(open),
                fo::dao::dbFailOnError);
        };
        const long readings = list->rowReadings();
        settle("12.5");
        ASSERT_TRUE(listDid([&] { return list->rowReadings() > readings; }, "read its rows again"));
        EXPECT_EQ(list->GetID().toLong(), current) << "the current row stays";
        list->setAbsolutePosition(openAt);
        ASSERT_EQ(list->GetID().toLong(), open);
        // The value 12.5 written through SQL must read back equal to "12,50" parsed as the program
        // shows amounts.
        EXPECT_EQ(list->GetRcs()->value("MontantRglDev").toCurrency(), *fo::vb::Currency::parse(QString("12,50")));

        // Marks the current row. With a mark present, the list is expected to show its refresh
        // button instead of reading its rows again, and to keep the mark.
        list->Selectionne();
        ASSERT_EQ(list->NbrSelect(), 1);
        settle("13");
        // The wait ends on the refresh button being shown, not on a new reading.
        ASSERT_TRUE(listDid([list] { return list->refreshShown(); }, "shown its refresh button"));
        EXPECT_EQ(list->NbrSelect(), 1) << "the user's mark stays";
        list->close();
    });
}
