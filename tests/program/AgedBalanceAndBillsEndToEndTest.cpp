// The aged balance and the bills of exchange from the main menu on the demo company: shown on
// the screen and printed into PDF files; the balance's columns add up to what is left to pay,
// and printed bills mark their due dates once, never from the screen or a failed print.
#include "RunningProgram.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/data/Profiles.h"
#include "editions/ui/AgedBalanceWindow.h"
#include "editions/ui/BillsOfExchangeWindow.h"
#include "link/CompanySettings.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/engine/PrintingControl.h"
#include "report/ui/PainterDevice.h"
#include "report/ui/frmVisu.h"
#include "core/ui/WindowHost.h"
#include "report/ui/ReportOutputWindows.h"
#include "platform/win/CodePage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#endif
#include <map>

namespace {

using fo::editions::AgedBalanceWindow;
using fo::editions::BillsOfExchangeWindow;

// Adds a message answerer, a way to find the preview, a helper that prints and one that shows, and
// a temporary folder for the PDF files.
class AgedBalanceAndBillsEndToEndTest : public fotest::RunningProgram {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, since answer and the program it serves belong to
        // RunningProgram.
        RunningProgram::SetUp();
        // Messages titled with the application's own title are neither recorded nor answered,
        // because this returns false for them. Every other message is recorded and then answered
        // with the button at position 1.
        answer = [this](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
    }

    // Looks only among the program's loaded windows and returns the first visible preview. Null
    // means the run showed none, for example because the selection was refused.
    static fo::report::frmVisu* visiblePreview()
    {
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                return v;
        return nullptr;
    }

    // Prints into a PDF file of its own folder; the file's size, 0 when none was written.
    qint64 printToPdf(fo::editions::EditionSelectionWindow* window, const QString& name)
    {
        // Each name gets its own folder under pdf, so counting the *.pdf files there counts only
        // what this print wrote. For example, "agee" is looked up in <pdf>/agee.
        const QString folder = pdf.filePath(name);
        QDir().mkpath(folder);
        // "I" sends the report to the printer. The third part of the triple is the folder the PDF
        // output goes to.
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
        fo::report::reportEngine().setPrinter({ "PDF", "pdf", folder });
        window->Bouton_Click(1);
        const QStringList files = QDir(folder).entryList({ "*.pdf" }, QDir::Files);
        // No file, or more than one, counts as a failed print.
        if (files.size() != 1)
            return 0;
        QFile file(QDir(folder).filePath(files.first()));
        // The first four bytes must be the PDF signature, so a file with other content also
        // returns 0.
        if (!file.open(QIODevice::ReadOnly) || file.read(4) != "%PDF")
            return 0;
        return file.size();
    }

    // Shows the report; the number of pages of its preview.
    int showOnScreen(fo::editions::EditionSelectionWindow* window)
    {
        // "E" sends the report to the screen instead of the printer.
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("E")));
        window->Bouton_Click(1);
        fo::report::frmVisu* preview = visiblePreview();
        if (!preview)
            return 0;
        // Pages are only trusted when the preview is complete. Otherwise -1 makes a check of at
        // least one page fail. Closing the preview and processing events lets it finish closing
        // before the next run.
        const int pages = preview->state().complete ? preview->state().pages : -1;
        preview->close();
        QApplication::processEvents();
        return pages;
    }

    // Removed with the fixture, together with every folder printToPdf made inside it.
    QTemporaryDir pdf;
    QStringList messages;
};

TEST_F(AgedBalanceAndBillsEndToEndTest, TheAgedBalancePrintsFromTheMenuAndItsColumnsAddUp)
{
    run([&](fo::app::frmMenu& menu) {
        // A copy of the standard set without its columns, to be refused.
        {
            // read returns an empty string on success. Set 1 of "LBAGEE" is loaded so that a copy
            // of it can be saved.
            fo::report::EditionParamStore store(*fo::app::companySession().paramDatabase());
            fo::report::EditionLayout layout;
            ASSERT_EQ(store.read("LBAGEE", 1, layout), "");
            std::erase_if(layout.elements, [](const fo::report::LayoutElement& e) {
                return e.kind == fo::report::KindRubric && (e.rubric == 115 || e.rubric == 112);
            });
            // Saved as set number 9, which choose(9) selects further down.
            store.SaveEditionParam("LBAGEE", 9, "Sans colonnes", layout);
        }
        // The window is looked up by its registered name, so a window RunItem failed to open shows
        // up as null.
        menu.RunItem("Synt", 0);
        auto* window = qobject_cast<AgedBalanceWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmEditAgee"));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Balance Agée");
        ASSERT_GT(window->lstParam()->count(), 0);
        // Every set's name shows whole, the longest standard one included.
        QCoreApplication::processEvents();
        for (int i = 0; i < window->lstParam()->count(); ++i) {
            const QListWidgetItem* item = window->lstParam()->item(i);
            EXPECT_LE(window->lstParam()->fontMetrics().horizontalAdvance(item->text()),
                window->lstParam()->viewport()->width() - 8)
                << item->text().toStdString();
        }
        // The defaults are today's date, without its time, and "1".
        EXPECT_EQ(window->Saisie(0)->value().toDate().serial(), fo::vb::Today().datePart().serial());
        EXPECT_EQ(window->Saisie(1)->value().toString(), "1");

        window->Saisie(0)->setValue(fo::vb::Variant(demoDay(-75)));
        window->Saisie(1)->setValue(fo::vb::Variant(QStringLiteral("3")));
        // Selects the row whose Qt::UserRole data equals the set number. When no row matches, the
        // current row stays as it was. When several match, the last one wins.
        const auto choose = [&](int number) {
            for (int i = 0; i < window->lstParam()->count(); ++i)
                if (window->lstParam()->item(i)->data(Qt::UserRole).toInt() == number)
                    window->lstParam()->setCurrentRow(i);
        };
        choose(9);
        // Only the refusal is checked here, so the size this call returns is ignored.
        printToPdf(window, "sans");
        EXPECT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages.value(0).contains("aucune rubrique de tranche"))
            << messages.join("\n").toStdString();
        messages.clear();
        // One customer due date in Francs: the first set prints it converted, as its totals.
        company()->Execute("UPDATE Echeance SET CodeDevise = 'F', MontantDev = 6559.57, MontantInteret = 0, "
                           "MontantRglDev = 0 WHERE NumEch = (SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' "
                           "AND CodeDevise = 'E' AND MontantRglDev = 0)");
        choose(1);
        // Set 1 prints with no message at all.
        EXPECT_GT(printToPdf(window, "agee"), 1000) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
#ifdef FO_HAVE_QT_PDF
        // Nothing is carried forward from the page of the grand total.
        {
            // printToPdf left exactly one file in "agee", and that file is loaded.
            const QDir folder(pdf.filePath("agee"));
            QPdfDocument document;
            ASSERT_EQ(document.load(folder.filePath(folder.entryList({ "*.pdf" }).value(0))), QPdfDocument::Error::None);
            // Number and date formats may group with a no-break or narrow no-break space. Both are
            // turned into plain spaces so that an amount such as "6 559,57" matches whichever
            // space the PDF holds.
            const auto plain = [](QString text) {
                return text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
            };
            const QString last = plain(document.getAllText(document.pageCount() - 1).text());
            // Every page says whose balance it is and on what day.
            const QString company = scalar(*fo::app::companySession().companyDatabase(), "SELECT Nom FROM DefSte").toString();
            ASSERT_FALSE(company.isEmpty());
            // The heading's date is the reference day in dd/mm/yy format, after "Au ".
            const QString day = "Au " + fo::vb::Format(fo::vb::Variant(demoDay(-75)), "dd/mm/yy");
            for (int page = 0; page < document.pageCount(); ++page) {
                const QString text = plain(document.getAllText(page).text());
                EXPECT_TRUE(text.contains(company) && text.contains(day)) << page << "\n" << text.toStdString();
            }
            EXPECT_TRUE(last.contains(QStringLiteral("Total général"))) << last.toStdString();
            EXPECT_FALSE(last.contains(QStringLiteral("A reporter"))) << last.toStdString();
            // Each column has an own total and a converted total. Every converted total must
            // appear on the last page. Where the two differ, the own total must not appear. Only
            // the franc due date's column should differ, holding 6559.57 as its own amount against
            // 1000.00 converted.
            const fo::editions::AgedAmounts& overall = window->balance().overall();
            int differing = 0;
            for (size_t k = 0; k < overall.converted.size(); ++k) {
                const QString converted = plain(fo::vb::Format(fo::vb::Variant(overall.converted[k]), "#,##0.00"));
                EXPECT_TRUE(last.contains(converted)) << converted.toStdString() << "\n" << last.toStdString();
                if (overall.own[k] != overall.converted[k]) {
                    ++differing;
                    const QString own = plain(fo::vb::Format(fo::vb::Variant(overall.own[k]), "#,##0.00"));
                    EXPECT_FALSE(last.contains(own)) << own.toStdString();
                }
            }
            EXPECT_EQ(differing, 1);
        }
#endif

        // Five columns of 30 days around the reference day (75 days before the demo's last
        // payment), the first two steps before it, and every open amount in one of them,
        // suppliers negative.
        const fo::editions::AgedColumns& columns = window->balance().columns();
        // The expected n is one less than the count the comments give: 4 for five columns here,
        // and 6 for seven with set 2.
        EXPECT_EQ(columns.n, 4);
        // The first column starts two 30-day steps before the reference day, that is 75 + 60 = 135
        // days before the demo's last payment.
        EXPECT_EQ(fo::vb::Format(fo::vb::Variant(columns.first), "dd/mm/yy"),
            fo::vb::Format(fo::vb::Variant(demoDay(-75 - 2 * 30)), "dd/mm/yy"));
        // An open amount is the amount plus interest minus what has been paid. Suppliers enter the
        // columns as negative amounts, so the sum of the own totals must equal the customers' open
        // sum minus the suppliers'. The franc due date counts here at its own 6559.57 on both
        // sides.
        fo::vb::Currency total;
        for (const fo::vb::Currency& c : window->balance().overall().own)
            total += c;
        const QString open = "SUM(MontantDev + MontantInteret - MontantRglDev)";
        const fo::vb::Currency customers
            = amount(*company(), "SELECT " + open + " FROM Echeance WHERE TypeTiers = 'C'");
        const fo::vb::Currency suppliers
            = amount(*company(), "SELECT " + open + " FROM Echeance WHERE TypeTiers = 'F'");
        EXPECT_FALSE(customers.isZero());
        EXPECT_EQ(total, customers - suppliers);

        // The screen run comes after the prints and must still build at least one page.
        EXPECT_GE(showOnScreen(window), 1) << messages.join("\n").toStdString();

        // The second standard set: seven columns of amounts in the company's currency.
        choose(2);
        EXPECT_GT(printToPdf(window, "agee7"), 1000) << messages.join("\n").toStdString();
        EXPECT_EQ(window->balance().columns().n, 6);
        // The SQL sum counts the franc due date at 6559.57, while the converted totals count it at
        // 1000.00. That is why 6559.57 - 1000.00 = 5559.57 is taken off.
        fo::vb::Currency converted;
        for (const fo::vb::Currency& c : window->balance().overall().converted)
            converted += c;
        // The Francs' due date counts 1 000,00 € among the converted amounts.
        EXPECT_EQ(converted, customers - suppliers - fo::vb::Currency::parse(u"5559.57").value());
        window->close();
    });
}

// Fails every page after the first, as a printer that stops in the middle of a document.
class FailingPrinter : public fo::report::OutputDeviceFactory {
public:
    // endPage succeeds for the first page only: pages becomes 1 (1 < 2), then 2, which fails. Each
    // print gets a new device, so the count starts again for every run.
    class Device : public fo::report::NullDevice {
    public:
        bool endPage() override { return ++pages < 2; }
        int pages = 0;
    };
    std::unique_ptr<fo::report::OutputDevice> create(
        const QString&, const fo::report::PrinterTriple&, bool) override
    {
        return std::make_unique<Device>();
    }
};

// Writes a PDF file; the user interrupts the run once its first page is drawn.
class InterruptedPdf : public fo::report::OutputDeviceFactory {
public:
    // Calls AbortPrinting after the first page, yet still reports the page as drawn. The run
    // therefore stops through the abort and not through a device failure.
    class Device : public fo::report::PdfDevice {
    public:
        using PdfDevice::PdfDevice;
        bool endPage() override
        {
            if (++pages == 1)
                fo::report::AbortPrinting();
            return true;
        }
        int pages = 0;
    };
    explicit InterruptedPdf(QString file)
        : m_file(std::move(file))
    {
    }
    std::unique_ptr<fo::report::OutputDevice> create(
        const QString& output, const fo::report::PrinterTriple&, bool landscape) override
    {
        // Outputs other than "I" get a null device, so only a print to the printer writes the
        // file.
        if (output != QLatin1String("I"))
            return std::make_unique<fo::report::NullDevice>();
        return std::make_unique<Device>(m_file, landscape, 150);
    }

private:
    QString m_file;
};

// Writes a PDF file whose folder goes away once the first page is drawn, as a disk that fills.
class VanishingFolderPdf : public fo::report::OutputDeviceFactory {
public:
    // Keeps the file's folder from construction. On the first page it deletes that folder with
    // everything in it, so the finished PDF has nowhere to be saved.
    class Device : public fo::report::PdfDevice {
    public:
        Device(const QString& file, bool landscape)
            : PdfDevice(file, landscape, 150)
            , m_folder(QFileInfo(file).path())
        {
        }
        // Reports success, so the loss only shows when the document is saved to its file.
        bool endPage() override
        {
            if (++pages == 1)
                QDir(m_folder).removeRecursively();
            return true;
        }
        int pages = 0;

    private:
        QString m_folder;
    };
    explicit VanishingFolderPdf(QString file)
        : m_file(std::move(file))
    {
    }
    std::unique_ptr<fo::report::OutputDevice> create(
        const QString& output, const fo::report::PrinterTriple&, bool landscape) override
    {
        if (output != QLatin1String("I"))
            return std::make_unique<fo::report::NullDevice>();
        return std::make_unique<Device>(m_file, landscape);
    }

private:
    QString m_file;
};

TEST_F(AgedBalanceAndBillsEndToEndTest, BillsPrintOnceAndMarkTheirDueDatesOnlyWhenPrinted)
{
    run([&](fo::app::frmMenu& menu) {
        // The customers' bills window is told apart by its TypeTiers parameter "C".
        menu.RunItem("Ech", 7);
        auto* window = qobject_cast<BillsOfExchangeWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmEditTrt", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Edition des Traites clients");
        ASSERT_GT(window->lstParam()->count(), 0);
        // The defaults checked here are "E" in field 7 and box 0 ticked. With the box ticked, only
        // bills not printed before are selected, as the "Non éditées" run below shows.
        EXPECT_EQ(window->Saisie(7)->value().toString(), "E");
        EXPECT_EQ(window->Coche(0)->value(), 1);
        // With both period dates empty, the run has no date bound.
        window->Saisie(0)->clear();
        window->Saisie(1)->clear();
        window->Saisie(6)->clear(); // each due date stamped with its own due date

        // Customer due dates paid by T, R or L that are still open. Their count is how many bills
        // a full print must mark.
        const QString bills = "FROM Echeance WHERE TypeTiers = 'C' AND Modep IN ('T', 'R', 'L') "
                              "AND MontantDev + MontantInteret - MontantRglDev <> 0";
        // Counts every DateTraite in the table, not only these bills, so any stamp at all shows
        // up.
        const QString stamped = "SELECT COUNT(*) FROM Echeance WHERE DateTraite Is Not Null";
        const int expected = scalar(*company(), "SELECT COUNT(*) " + bills).toLong();
        // More than three bills, so the runs below cover several bills and pages.
        ASSERT_GT(expected, 3);

        // "Période" without the end of the period: refused before anything runs.
        window->Saisie(7)->setValue(fo::vb::Variant(QStringLiteral("P")));
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("E")));
        window->Bouton_Click(1);
        EXPECT_TRUE(messages.join("|").contains("date de fin de la période"))
            << messages.join("\n").toStdString();
        EXPECT_EQ(visiblePreview(), nullptr);
        messages.clear();
        window->Saisie(7)->setValue(fo::vb::Variant(QStringLiteral("E")));

        // On the screen: the bills, and no due date marked.
        EXPECT_GE(showOnScreen(window), 2) << messages.join("\n").toStdString();
        EXPECT_EQ(scalar(*company(), stamped).toLong(), 0);
        // Its current page is not printed alone: its bills would go out unmarked.
        window->Bouton_Click(1);
        fo::report::frmVisu* preview = visiblePreview();
        ASSERT_NE(preview, nullptr);
        preview->Bouton_Click(7);
        preview->close();
        QApplication::processEvents();
        EXPECT_TRUE(messages.join("|").contains("page par page")) << messages.join("\n").toStdString();
        messages.clear();

        // A printer failing in the middle of the document: nothing marked either.
        fo::report::ReportServices& services = fo::report::reportServices();
        // The factory is shared by every print, so it is swapped in for a single click and put
        // back right after.
        fo::report::OutputDeviceFactory* devices = services.devices;
        FailingPrinter failing;
        services.devices = &failing;
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
        window->Bouton_Click(1);
        services.devices = devices;
        EXPECT_FALSE(messages.isEmpty());
        EXPECT_EQ(scalar(*company(), stamped).toLong(), 0);
        messages.clear();

        // Interrupted after the bills of its first page: nothing goes out and nothing is marked,
        // so the next run prints each bill once.
        InterruptedPdf interrupted(pdf.filePath("interrompu.pdf"));
        services.devices = &interrupted;
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
        window->Bouton_Click(1);
        services.devices = devices;
        // The engine records the cancellation, no file is kept, and no due date is marked.
        EXPECT_TRUE(fo::report::reportEngine().PrintCancelled());
        EXPECT_FALSE(QFile::exists(pdf.filePath("interrompu.pdf")));
        EXPECT_EQ(scalar(*company(), stamped).toLong(), 0);
        messages.clear();

        // A PDF that could not be written is not printed: the run says so and marks nothing.
        QDir().mkpath(pdf.filePath("perdu"));
        VanishingFolderPdf vanishing(pdf.filePath("perdu/traites.pdf"));
        services.devices = &vanishing;
        // Field 8 still holds "I" from the interrupted run.
        window->Bouton_Click(1);
        services.devices = devices;
        EXPECT_TRUE(messages.join("|").contains("Le document n'a pu être enregistré dans le fichier"))
            << messages.join("\n").toStdString();
        EXPECT_FALSE(QFile::exists(pdf.filePath("perdu/traites.pdf")));
        EXPECT_EQ(scalar(*company(), stamped).toLong(), 0);
        messages.clear();

        // Printed: one bill per due date, each marked with its own due date.
        EXPECT_GT(printToPdf(window, "traites"), 1000) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        EXPECT_EQ(scalar(*company(), stamped).toLong(), expected);
        EXPECT_EQ(
            scalar(*company(), "SELECT COUNT(*) " + bills + " AND DateTraite = DateE").toLong(), expected);

        // "Non éditées": nothing is left to print.
        printToPdf(window, "encore");
        EXPECT_EQ(scalar(*company(), stamped).toLong(), expected);
        EXPECT_TRUE(messages.join("|").contains("Aucune donnée correspondant"))
            << messages.join("\n").toStdString();
        window->close();

        // The designer's analysis walks the standard script without a host: it prints the bill.
        messages.clear();
        // Loads set 1 of "LECHTC" (an empty return means success) and analyses its script outside
        // any window. The single block found must be "Traite".
        fo::report::EditionLayout layout;
        ASSERT_EQ(fo::report::EditionParamStore(*fo::app::companySession().paramDatabase())
                      .read("LECHTC", 1, layout),
            "");
        fo::report::reportEngine().AnalyseEditionScript("LECHTC", layout.script);
        QStringList blocks;
        for (const auto& b : fo::report::reportEngine().analysedBlocks())
            blocks << b.block;
        EXPECT_EQ(blocks, QStringList { "Traite" });
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    });
}

TEST_F(AgedBalanceAndBillsEndToEndTest, BillsByPeriodTakeTheEndOfThePeriodEvenWhenTheDatesWereTypedBackwards)
{
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("Ech", 7);
        auto* window = qobject_cast<BillsOfExchangeWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmEditTrt", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        const QString bills = "FROM Echeance WHERE TypeTiers = 'C' AND Modep IN ('T', 'R', 'L') "
                              "AND MontantDev + MontantInteret - MontantRglDev <> 0";
        // The first and last due dates of the bills, as date parts only. They must differ, or
        // typing them backwards would prove nothing.
        const fo::vb::Date first = scalar(*company(), "SELECT DateE " + bills + " ORDER BY DateE").toDate().datePart();
        const fo::vb::Date last
            = scalar(*company(), "SELECT DateE " + bills + " ORDER BY DateE DESC").toDate().datePart();
        ASSERT_LT(first.serial(), last.serial());
        // expected is the number of bills, used to check both the due dates read back and the
        // stamps.
        const long expected = count(*company(), "SELECT COUNT(*) " + bills);

        // The end of the period typed first: the selection puts the dates in order.
        window->Saisie(0)->setValue(fo::vb::Variant(last));
        window->Saisie(1)->setValue(fo::vb::Variant(first));
        window->Saisie(6)->clear();
        window->Coche(0)->setValue(0); // printed before or not
        window->Saisie(7)->setValue(fo::vb::Variant(QStringLiteral("P")));
        // Maps each bill's NumEch to its due date serial. Comparing the maps taken before and
        // after a run shows whether that run moved any date.
        const auto dueDates = [&] {
            std::map<long, double> dates;
            auto rs = company()->OpenRecordset("SELECT NumEch, DateE " + bills, fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                dates[rs->value(0).toLong()] = rs->value(1).toDate().datePart().serial();
            return dates;
        };
        const std::map<long, double> before = dueDates();
        EXPECT_GE(showOnScreen(window), 1) << messages.join("\n").toStdString();
        EXPECT_EQ(dueDates(), before); // the screen moves nothing
        // After the screen run the two fields hold the dates swapped into order: first in field 0,
        // last in field 1.
        EXPECT_EQ(window->Saisie(0)->value().toDate().datePart().serial(), first.serial());
        EXPECT_EQ(window->Saisie(1)->value().toDate().datePart().serial(), last.serial());

        // Typed backwards again, so the print itself has to reorder them.
        window->Saisie(0)->setValue(fo::vb::Variant(last));
        window->Saisie(1)->setValue(fo::vb::Variant(first));
        EXPECT_GT(printToPdf(window, "periode"), 1000) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        const std::map<long, double> after = dueDates();
        ASSERT_EQ(long(after.size()), expected);
        // Each bill's due date is moved to the end of the period, last, and its DateTraite equals
        // that new DateE.
        for (const auto& [numEch, date] : after)
            EXPECT_EQ(date, last.serial()) << numEch;
        EXPECT_EQ(count(*company(), "SELECT COUNT(*) " + bills + " AND DateTraite = DateE"), expected);
        window->close();
    });
}

TEST_F(AgedBalanceAndBillsEndToEndTest, TheAgedBalanceReadsASupplierApartFromACustomerOfTheSameCode)
{
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("Synt", 0);
        auto* window = qobject_cast<AgedBalanceWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmEditAgee"));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        // A supplier's due date given the code, account and application of a customer.
        auto customer = company()->OpenRecordset(
            "SELECT NumEch, Code, Compte, ProvApp FROM Echeance WHERE TypeTiers = 'C' ORDER BY NumEch",
            fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(customer->isEOF());
        const fo::vb::Variant supplier = scalar(*company(), "SELECT NumEch FROM Echeance WHERE TypeTiers = 'F' ORDER BY NumEch");
        ASSERT_FALSE(supplier.isNull());
        company()->Execute("UPDATE Echeance SET Code = " + fo::jet::JetQuote::text(customer->value(1).toString())
            + ", Compte = " + fo::jet::JetQuote::text(customer->value(2).toString())
            + ", ProvApp = " + fo::jet::JetQuote::text(customer->value(3).toString())
            + " WHERE NumEch = " + supplier.toString());

        std::vector<fo::vb::Variant> none;
        // The base class's handler is called by qualified name, which skips any override in the
        // window. MsgCopyStart opens the tables that the rubric queries then read.
        window->EditionSelectionWindow::FROMQELIMPR(fo::report::MsgCopyStart, none);
        const auto name = [&](const fo::vb::Variant& numEch) {
            // Asks rubric 32 for one due date and returns it as text. The supplier must get a
            // different value from the customer that shares its code, and asking for the customer
            // again must give the same value back.
            std::vector<fo::vb::Variant> args { fo::vb::Variant(int16_t(32)), numEch };
            return window->EditionSelectionWindow::FROMQELIMPR(fo::report::MsgRubricValue, args).toString();
        };
        const QString customerName = name(customer->value(0));
        ASSERT_FALSE(customerName.isEmpty());
        EXPECT_NE(name(supplier), customerName);
        EXPECT_EQ(name(customer->value(0)), customerName);

        // Read one after the other on the tables kept open, as the printing reads them, the
        // third parties' fields are those a fresh search gives each of them.
        const auto fields = [&](const fo::vb::Variant& numEch) {
            QStringList values;
            // The same seven rubrics are asked for each due date, and the answers are joined with
            // "|" so whole rows can be compared.
            for (int rubric : { 32, 33, 35, 36, 42, 60, 61 }) {
                std::vector<fo::vb::Variant> args { fo::vb::Variant(int16_t(rubric)), numEch };
                values << window->EditionSelectionWindow::FROMQELIMPR(fo::report::MsgRubricValue, args).toString();
            }
            return values.join("|");
        };
        // Reads every due date in the order of type, code, account and date. kept reads them all
        // in one session on the tables left open, while fresh closes and reopens the tables before
        // each one.
        auto due = company()->OpenRecordset(
            "SELECT NumEch FROM Echeance ORDER BY TypeTiers, Code, Compte, DateE", fo::dao::dbOpenSnapshot);
        std::vector<fo::vb::Variant> numbers;
        QStringList kept, fresh;
        for (; !due->isEOF(); due->MoveNext()) {
            numbers.push_back(due->value(0));
            kept << fields(numbers.back());
        }
        for (const fo::vb::Variant& n : numbers) {
            window->FROMQELIMPR(fo::report::MsgCopyEnd, none);
            window->EditionSelectionWindow::FROMQELIMPR(fo::report::MsgCopyStart, none);
            fresh << fields(n);
        }
        // More than ten due dates, so the comparison crosses several third parties.
        EXPECT_GT(numbers.size(), 10u);
        EXPECT_EQ(kept, fresh);
        window->FROMQELIMPR(fo::report::MsgCopyEnd, none);
        window->close();
    });
}

} // namespace

namespace {

// Has no members of its own. Everything comes from RunningProgram.
class BillDraweeTest : public fotest::RunningProgram { };

// A customer whose name already holds the civility ("M. et Mme Martin") is named once on the bill.
TEST_F(BillDraweeTest, TheDraweeCivilityIsWrittenOnce)
{
    QStringList messages;
    // The due dates printed are marked before the run's last message waits for the user.
    long unmarkedWhenTold = -1;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.contains(QStringLiteral("enregistré dans le fichier")))
            unmarkedWhenTold = count(*company(), "SELECT COUNT(*) FROM Echeance WHERE Code = 'MARTIN' AND "
                                                 "TypeTiers = 'C' AND DateTraite Is Null AND "
                                                 "MontantDev + MontantInteret - MontantRglDev <> 0");
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QTemporaryDir out;
    run([&](fo::app::frmMenu& menu) {
        // Turns every MARTIN customer due date into an unstamped bill paid by 'T'.
        company()->Execute("UPDATE Echeance SET Modep = 'T', DateTraite = Null WHERE Code = 'MARTIN' AND TypeTiers = 'C'");
        ASSERT_GT(count(*company(), "SELECT COUNT(*) FROM Echeance WHERE Code = 'MARTIN' "
                                    "AND MontantDev + MontantInteret - MontantRglDev <> 0"), 0);
        const fo::report::PrinterTriple pdf { QStringLiteral("PDF"), QStringLiteral("pdf"), out.path() };
        // Copies another printer model's sequences onto the PDF printer and saves them. The window
        // is deleted right after, and the printer's mode is then set to "Auto".
        auto* sequences = new fo::report::frmModeTexte(pdf);
        sequences->copyFrom(QStringLiteral("Epson LQ-570"));
        ASSERT_TRUE(sequences->save());
        delete sequences;
        fo::core::WriteIni(QStringLiteral("Modes Imprimantes"), pdf.name, QStringLiteral("Auto"));
        fo::app::sharedUtilityServices().PutPref("EDIT01", "O");
        fo::app::sharedUtilityServices().PutPref("EDIT02", "O");
        // Clears whatever messages the setup produced, so the later check only sees the run's own.
        messages.clear();

        menu.RunItem("Ech", 7);
        auto* window = qobject_cast<BillsOfExchangeWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmEditTrt", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        window->Saisie(0)->clear();
        window->Saisie(1)->clear();
        // Field 3 restricts the run to the code MARTIN.
        window->Saisie(3)->setText(QStringLiteral("MARTIN"));
        fo::report::reportEngine().setPrinter(pdf);
        // "R" writes Rapide.prn into the printer's folder, and that file is read below as CP850
        // bytes.
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("R")));
        window->Bouton_Click(1);
        fo::report::reportEngine().setPrinter({});
        window->close();
        ASSERT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString() << QDir(out.path()).entryList().join(",").toStdString();
        EXPECT_EQ(unmarkedWhenTold, 0);
        QFile raw(QDir(out.path()).filePath(QStringLiteral("Rapide.prn")));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QString text = fo::win::fromCp850(raw.readAll());
        // The civility must appear, and every "M. et Mme" must start "M. et Mme Martin". A doubled
        // "M. et Mme M. et Mme Martin" would count 2 against 1.
        EXPECT_GE(text.count(QStringLiteral("M. et Mme Martin")), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("M. et Mme")), text.count(QStringLiteral("M. et Mme Martin")))
            << text.toStdString();
        raw.close();

        // The amount in words names the currency of the bill's total, the company's.
        const auto wordsPrinted = [&](const QString& companyCurrency) {
            company()->Execute("UPDATE Echeance SET DateTraite = Null WHERE Code = 'MARTIN' AND TypeTiers = 'C'");
            QFile::remove(QDir(out.path()).filePath(QStringLiteral("Rapide.prn")));
            const QString kept = fo::link::companySettings().DeviseSociete;
            fo::link::companySettings().DeviseSociete = companyCurrency;
            menu.RunItem("Ech", 7);
            auto* again = qobject_cast<BillsOfExchangeWindow*>(
                fo::app::NamedWindowRegistry::instance().findOpen("frmEditTrt", { { "TypeTiers", "C" } }));
            again->Saisie(0)->clear();
            again->Saisie(1)->clear();
            again->Saisie(3)->setText(QStringLiteral("MARTIN"));
            fo::report::reportEngine().setPrinter(pdf);
            again->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("R")));
            again->Bouton_Click(1);
            fo::report::reportEngine().setPrinter({});
            again->close();
            fo::link::companySettings().DeviseSociete = kept;
            QFile file(QDir(out.path()).filePath(QStringLiteral("Rapide.prn")));
            return file.open(QIODevice::ReadOnly) ? fo::win::fromCp850(file.readAll()) : QString();
        };
        // In euros the words must name " euros" and never "zéro". In francs they must name "
        // francs" and mention no euro.
        const QString inEuros = wordsPrinted("E");
        EXPECT_TRUE(inEuros.contains(QStringLiteral(" euros"))) << inEuros.toStdString();
        EXPECT_FALSE(inEuros.contains(QStringLiteral("zéro"))) << inEuros.toStdString();
        const QString inFrancs = wordsPrinted("F");
        EXPECT_TRUE(inFrancs.contains(QStringLiteral(" francs"))) << inFrancs.toStdString();
        EXPECT_FALSE(inFrancs.contains(QStringLiteral("euro"))) << inFrancs.toStdString();
        EXPECT_FALSE(inFrancs.contains(QStringLiteral("zéro"))) << inFrancs.toStdString();
    });
}

} // namespace
