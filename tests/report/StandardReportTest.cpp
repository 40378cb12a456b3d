// The shipped catalogue and standard parameter sets, and one standard report drawn on pages and
// written as PDF, whose pages are compared as images with golden pictures.
#include "PdfBytes.h"
#include "ReportTestSupport.h"

#include "report/layouts/StandardParamSource.h"
#include "report/outputs/BackgroundDevice.h"
#include "report/ui/PainterDevice.h"
#include "report/ui/QtReportDevices.h"

#include "platform/vb/Currency.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QHashSeed>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#endif
#include <cmath>
#include <QRect>
#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;
using fo::vb::Variant;

namespace {

// Folder of the shipped report data. Every test below reads the text catalogue and the "standard"
// folder of parameter sets from here, so the tests depend on the source tree rather than on
// installed files.
const QString Sources = QStringLiteral(FO_SOURCE_DIR "/data/reports");

// Converts the text catalogue into the rubric file in a temporary folder and reads it back. Each
// menu item beginning with ':' must name a type that reads back with a title no wider than
// TitleWidth. The count of such items must equal the number of types in the directory.
TEST(ShippedReportDataTest, CatalogueConvertsAndEveryMenuTypeHasAnEntry)
{
    QTemporaryDir dir;
    QFile description(Sources + QStringLiteral("/catalogue.txt"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    const QString path = dir.filePath(RubricCatalogue::fileName());
    // An empty QString is the success result; any message returned by the conversion fails the
    // test and stops it before the file is opened.
    ASSERT_EQ(ConvRubr::convertText(QString::fromUtf8(description.readAll()), path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int typesInMenu = 0;
    for (const QString& item : RubricCatalogue::readMenu(file)) {
        const QString code = item.trimmed();
        // Menu items without a leading colon are not type entries and are neither counted nor
        // read.
        if (!code.startsWith(QLatin1Char(':')))
            continue;
        ++typesInMenu;
        // mid(1) drops the colon, so the menu item ":LECHDC" reads the type "LECHDC".
        const auto type = RubricCatalogue::readType(file, code.mid(1));
        ASSERT_TRUE(type) << code.toStdString();
        // The receivables reports carry their rubrics; the other windows' reports come with them.
        static const QStringList receivables { QStringLiteral(":LECH"), QStringLiteral(":LRGL"), QStringLiteral(":LEFF"),
                                               QStringLiteral(":LCONS"), QStringLiteral(":LBAGEE") };
        // Matching is by prefix, so ":LECHDC" falls under ":LECH" and must carry at least one
        // rubric.
        if (std::any_of(receivables.begin(), receivables.end(), [&](const QString& p) { return code.startsWith(p); })) {
            EXPECT_FALSE(type->rubrics.empty()) << code.toStdString();
        }
        EXPECT_LE(type->title.size(), RubricCatalogue::TitleWidth);
    }
    EXPECT_EQ(typesInMenu, int(RubricCatalogue::readDirectory(file).size()));
    const auto ech = RubricCatalogue::readType(file, QStringLiteral("LECHDC"));
    ASSERT_TRUE(ech);
    // FindRubricByNumber gives an index into rubrics, which is then subscripted directly. Rubric
    // 25 of LECHDC must reference the table and column pair "Echeance;NumEch".
    EXPECT_EQ(ech->rubrics[ech->FindRubricByNumber(25)].tableReference, QStringLiteral("Echeance;NumEch"));
    // The aged balance type carries -1 as its landscape value; the aged balance test below expects
    // the run to reach a landscape device.
    EXPECT_EQ(RubricCatalogue::readType(file, QStringLiteral("LBAGEE"))->landscape, -1);
}

// Every shipped set must stay inside its page and have a script containing "<ORIGINE ". Its layout
// must also come back byte for byte after being written and read again.
TEST(ShippedReportDataTest, StandardSetsCompileInsideThePageAndRoundTrip)
{
    const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok()) << sets.error.toStdString();
    // At least four sets must be found, so an empty or partly read folder cannot pass the loop
    // vacuously.
    ASSERT_GE(sets.sets.size(), 4u);
    for (const StandardParamSet& s : sets.sets) {
        SCOPED_TRACE(s.type.toStdString());
        EXPECT_TRUE(EditionParamStore::ElementsOutsidePage(s.layout).isEmpty());
        EXPECT_TRUE(s.layout.script.contains(QStringLiteral("<ORIGINE ")));
        EditionLayout back;
        // Reads back what write produced; an empty string from read means it accepted the data.
        ASSERT_EQ(LayoutData::read(LayoutData::write(s.layout), 7, back), QString());
        // The written forms are compared rather than the structures, so any field that write emits
        // but read loses shows up here.
        EXPECT_EQ(LayoutData::write(back), LayoutData::write(s.layout));
    }
    // Two small malformed sources must be rejected by parse, so the parser is checked for refusals
    // as well as for the shipped files.
    EXPECT_FALSE(StandardParamSource::parse(QStringLiteral("set X 1 \"a\"\n  block B 10\n  text 0 0 10\n")).ok());
    EXPECT_FALSE(StandardParamSource::parse(QStringLiteral("set X 1 \"a\"\n  script\n  IMPRIMER B\n")).ok());
}

// The page number of every shipped set stands clear of every other text or field: over a column's
// title it made both unreadable.
TEST(ShippedReportDataTest, ThePageNumberOfEveryStandardSetOverlapsNoOtherText)
{
    const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok()) << sets.error.toStdString();
    int pageNumbers = 0;
    for (const StandardParamSet& s : sets.sets) {
        const auto& elements = s.layout.elements;
        for (const LayoutElement& page : elements) {
            // Only text elements containing "[Page]" are checked as page numbers; other elements
            // are only looked at as possible neighbours.
            if (page.kind != KindText || !page.text.contains(QStringLiteral("[Page]")))
                continue;
            ++pageNumbers;
            // Right and bottom are treated as exclusive by taking one off. An element starting at
            // x = 200 next to a page number ending at right = 200 gives a rectangle ending at 199,
            // so shared edges do not count as overlap.
            const QRect pageRect(QPoint(page.left, page.top), QPoint(page.right - 1, page.bottom - 1));
            for (const LayoutElement& other : elements) {
                // The element is skipped against itself by address, and frames, lines and other
                // kinds that are neither text nor field may lie under the page number.
                if (&other == &page || (other.kind != KindText && !other.isField()))
                    continue;
                const QRect otherRect(QPoint(other.left, other.top), QPoint(other.right - 1, other.bottom - 1));
                EXPECT_FALSE(pageRect.intersects(otherRect))
                    << s.type.toStdString() << " " << s.number << ": \"" << page.text.toStdString() << "\" over \""
                    << (other.text.isEmpty() ? other.databaseField.toStdString() : other.text.toStdString()) << "\"";
            }
        }
    }
    // Fails if no set holds a page number at all, which would otherwise let the loop pass without
    // checking anything.
    EXPECT_GT(pageNumbers, 0);
}

// Rows of the list "Ech" for the fields of the layout.
class RowsScript : public ReportScript {
public:
    // The current row is shared with EchHost, which steps it while printing. Every bookmark and
    // field value below is computed from it.
    int row = 0;
    bool run(ReportEngine&, const QString&) override { return false; }
    // Gives the row number as bookmark while the list is "Ech", matched in any case, and the row
    // is below 60. From row 60 on, or for any other list, there is no bookmark.
    std::optional<QByteArray> listRowBookmark(const QString& list) override
    {
        if (list.compare(QLatin1String("Ech"), Qt::CaseInsensitive) != 0 || row >= 60)
            return std::nullopt;
        return QByteArray::number(row);
    }
    // Values follow the row. For example, row 5 gives Code "C101", Refdoc "FA2405", ModeP "V"
    // (character 5 % 4 = 1 of "CVLB") and MontantDev raw 1234500000 + 50000. A field not handled
    // here gives an empty Variant, while another list gives nullopt.
    std::optional<Variant> listFieldValue(const QString& list, const QString& field) override
    {
        if (list.compare(QLatin1String("Ech"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (field == QLatin1String("Code"))
            return Variant(QStringLiteral("C%1").arg(100 + row / 4));
        if (field == QLatin1String("Refdoc"))
            return Variant(QStringLiteral("FA%1").arg(2400 + row));
        if (field == QLatin1String("DateE"))
            return Variant(fo::vb::Date(46023.0 + row * 3));
        if (field == QLatin1String("ModeP"))
            return Variant(QStringLiteral("CVLB").mid(row % 4, 1));
        if (field == QLatin1String("MontantDev"))
            return Variant(fo::vb::Currency::fromRaw(1234500000LL + row * 10000LL));
        return Variant();
    }
};

// The host prints by itself: a title, 60 due dates, the total.
class EchHost : public ReportHost {
public:
    // Keeps a reference, so the RowsScript must outlive the host. In every test both are locals of
    // the same scope.
    explicit EchHost(RowsScript& rows)
        : m_rows(rows)
    {
    }
    // Answers two messages. MsgCopyStart prints the whole document itself, and MsgRubricValue
    // returns the value of the rubric whose number is ARG[0]. Any other message gets an empty
    // Variant.
    Variant FROMQELIMPR(qint16 Msg, std::vector<Variant>& ARG) override
    {
        ReportEngine& e = reportEngine();
        if (Msg == MsgCopyStart) {
            // As the standard script: the title and the columns on every page, "A reporter..."
            // at the bottom of every page.
            if (rowsToPrint == 0)
                return {};
            e.PrintBlock(QStringLiteral("Titre,Colonnes...Report"), 1);
            // The loop variable is the shared row, so each Detail block sees its own row's values.
            // The loop stops as soon as PrintCancelled turns true after an abort.
            for (m_rows.row = 0; m_rows.row < rowsToPrint && !e.PrintCancelled(); ++m_rows.row) {
                // interruptAt = 45 calls AbortPrinting while row 45 is the current row; the
                // default of -1 never matches.
                if (m_rows.row == interruptAt)
                    e.AbortPrinting();
                e.PrintBlock(QStringLiteral("Detail"));
            }
            // Printed after the loop; at this point the shared row equals the number of rows
            // printed, e.g. 60.
            e.PrintBlock(QStringLiteral("Total"));
            return {};
        }
        if (Msg != MsgRubricValue)
            return {};
        // Rubric values read the shared row, so the same rubric gives a different value on each
        // Detail block.
        const int r = m_rows.row;
        // Rubric 22 is the amount, rubric 26 takes off 500000000 raw on every third row, and
        // rubric 25 is their difference. Row 3 gives 1234530000, 500000000 and 734530000; row 4
        // gives 1234540000, 0 and 1234540000.
        switch (ARG.at(0).toInt()) {
        case 1:
            return Variant(QStringLiteral("Mois courant"));
        case 2:
            return Variant(fo::vb::Date(46023.0));
        case 3:
            return Variant(fo::vb::Date(46053.0));
        case 32:
            return Variant(QStringLiteral("Entreprise Générale du Bâtiment %1").arg(r / 4));
        case 22:
            return Variant(fo::vb::Currency::fromRaw(1234500000LL + r * 10000LL));
        case 26:
            return Variant(fo::vb::Currency::fromRaw(r % 3 ? 0 : 500000000LL));
        case 25:
            return Variant(fo::vb::Currency::fromRaw(1234500000LL + r * 10000LL - (r % 3 ? 0 : 500000000LL)));
        default:
            return {};
        }
    }

    // Number of Detail blocks to print. Zero makes an empty run, and values above 60 outrun the
    // bookmarks of RowsScript.
    int rowsToPrint = 60;
    // Row at which printing is aborted; -1 never aborts.
    int interruptAt = -1;

private:
    RowsScript& m_rows;
};

// Keeps its pages when the run releases it.
class KeptPagesDevice : public ImagePageDevice {
public:
    // Draws pages as images of fixed size at scale 1.0, and copies them out when the document
    // ends.
    explicit KeptPagesDevice(std::vector<QImage>& kept)
        : ImagePageDevice(733, 1062, 1.0)
        , m_kept(kept)
    {
    }
    // The pages are copied into the caller's vector after the base class has ended the document,
    // so the test still has them once the run has released the device. The base result is passed
    // on unchanged.
    bool endDocument(bool aborted) override
    {
        const bool sent = ImagePageDevice::endDocument(aborted);
        m_kept = pages();
        return sent;
    }

private:
    std::vector<QImage>& m_kept;
};

// The fields are read at each create, so a test changes the kind of output between runs. An empty
// pdf path gives image pages into pages; otherwise a PdfDevice is made, wrapped in a
// BackgroundDevice when background is set.
class GoldenDevices : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString&, const PrinterTriple&, bool landscape) override
    {
        if (pdf.isEmpty())
            return std::make_unique<KeptPagesDevice>(pages);
        auto device = std::make_unique<PdfDevice>(pdf, landscape, 300);
        if (background)
            return std::make_unique<BackgroundDevice>(std::move(device));
        return device;
    }
    QString pdf;
    bool background = false;
    // Replaced at the end of each image run, so the test copies the pages before the next run.
    std::vector<QImage> pages;
};

// Pictures of different sizes count every pixel of the first as differing. Otherwise a pixel
// counts only when the grey levels differ by more than 96 out of 255: 0 against 128 counts, 0
// against 90 does not.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96)
                ++differ;
    return differ;
}

TEST(StandardReportTest, DueDateReportPagesMatchTheGoldenPictures)
{
    ReportFixture fx;
    const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok());
    // Installs the shipped sets into the fixture's database; an empty string is the success
    // result.
    ASSERT_EQ(StandardParamSource::install(*fx.db, sets.sets), QString());
    QFile description(Sources + QStringLiteral("/catalogue.txt"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    ASSERT_EQ(ConvRubr::convertText(QString::fromUtf8(description.readAll()), fx.dir.filePath(RubricCatalogue::fileName())),
              QString());

    RowsScript rows;
    EchHost host(rows);
    GoldenDevices devices;
    // The report services are global, and each test points them at its own locals again before
    // running.
    reportServices().devices = &devices;
    reportServices().script = &rows;
    EditionRequest request;
    request.TypParam = QStringLiteral("LECHDC");
    request.NumParam = 1;
    request.TypeSortie = QStringLiteral("I");
    request.FParent = &host;
    // With SansScript set, the host's own FROMQELIMPR prints the document instead of a script.
    request.SansScript = true;
    request.Titre = QStringLiteral("Echéancier");
    // With pdf still empty, this first run draws image pages only, and two pages are expected for
    // 60 rows.
    RunEdition(request);
    // Drawing to images shows no message; the first one shown, if any, is printed on failure.
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    const std::vector<QImage> pages = devices.pages;
    ASSERT_EQ(pages.size(), 2u);

    // The same run to PDF; its pages, rasterised, are compared with the golden pictures.
    devices.pdf = fx.dir.filePath(QStringLiteral("lechdc.pdf"));
    RunEdition(request);
    // The only message of a PDF run is the notice of the saved file, which ends with its path.
    EXPECT_EQ(fx.shown, std::vector<QString> { QStringLiteral("iLe document a été enregistré dans le fichier@") + devices.pdf });
    QFile pdf(devices.pdf);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The file must begin with the PDF signature.
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    pdf.close();
#ifdef FO_HAVE_QT_PDF
    QPdfDocument document;
    ASSERT_EQ(document.load(devices.pdf), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), int(pages.size()));
    // %1 is replaced by the page number counted from 1.
    const QString golden = QStringLiteral(FO_TEST_DATA_DIR "/golden/lechdc-page%1.png");
    // With FO_UPDATE_GOLDEN set, the goldens are rewritten from this run before the comparison,
    // which then compares each page with itself.
    const bool update = qEnvironmentVariableIsSet("FO_UPDATE_GOLDEN");
    for (int i = 0; i < document.pageCount(); ++i) {
        // A4 at 96 pixels per inch: the layout's own units.
        // The renderer leaves the paper transparent: laid on white.
        QImage page(794, 1123, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, document.render(i, page.size()));
        const QString file = golden.arg(i + 1);
        if (update) {
            EXPECT_TRUE(page.save(file, "PNG"));
        }
        const QImage expected = QImage(file).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull()) << file.toStdString();
        const int differ = differingPixels(page, expected);
        // Glyph rasterising may move a few pixels between builds, never a line.
        EXPECT_LT(differ, page.width() * page.height() / 500) << "page " << i + 1;
        // A page over the allowance is saved to the temporary folder as "-actual", for comparison
        // with its golden.
        if (differ >= page.width() * page.height() / 500)
            page.save(QDir::temp().filePath(QStringLiteral("lechdc-page%1-actual.png").arg(i + 1)));
    }
#else
    GTEST_SKIP() << "Qt PDF is not installed (tools/deps.sh installs qt6-pdf-dev)";
#endif
}

// The due date report of 60 rows written as PDF: the text of its pages and their pixels at 150
// dpi are those the drawing gave when this test was written (the amount columns since widened).
TEST(StandardReportTest, DueDateReportPdfKeepsItsTextInPlace)
{
    ReportFixture fx;
    const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok());
    ASSERT_EQ(StandardParamSource::install(*fx.db, sets.sets), QString());
    QFile description(Sources + QStringLiteral("/catalogue.txt"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    ASSERT_EQ(ConvRubr::convertText(QString::fromUtf8(description.readAll()), fx.dir.filePath(RubricCatalogue::fileName())),
              QString());
    RowsScript rows;
    EchHost host(rows);
    GoldenDevices devices;
    reportServices().devices = &devices;
    reportServices().script = &rows;
    EditionRequest request;
    request.TypParam = QStringLiteral("LECHDC");
    request.NumParam = 1;
    request.TypeSortie = QStringLiteral("I");
    request.FParent = &host;
    request.SansScript = true;
    request.Titre = QStringLiteral("Echéancier");
    // The path is set before the only run, so this test draws straight to PDF without an image
    // run.
    devices.pdf = fx.dir.filePath(QStringLiteral("places.pdf"));
    RunEdition(request);
    ASSERT_TRUE(QFile::exists(devices.pdf));
#ifdef FO_HAVE_QT_PDF
    QPdfDocument document;
    ASSERT_EQ(document.load(devices.pdf), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 2);
    // The hash takes each page's text and then its pixels at 1240 × 1754 as ARGB32. Any change in
    // either changes the result.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString all;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QString text = document.getAllText(page).text();
        all += text;
        hash.addData(text.toUtf8());
        const QImage image = document.render(page, QSize(1240, 1754)).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Reste dû"))) << all.toStdString();
    // The last row's amount: raw 1234500000 + 59 × 10000 = 1235090000, shown as "123 509,00".
    EXPECT_TRUE(all.contains(QStringLiteral("123 509,00"))) << all.toStdString();
    EXPECT_EQ(hash.result().toHex().toStdString(), "5ff513466a18b2449c8790ca6c614bc7f965e84782d7cc5f380267f838f12ad6");
#else
    GTEST_SKIP() << "Qt PDF is not installed (tools/deps.sh installs qt6-pdf-dev)";
#endif
}

// A run that prints nothing, or that the user interrupts, leaves no file behind; a whole one
// names its file.
TEST(StandardReportTest, OnlyAWholeDocumentIsWritten)
{
    // Both modes use a fresh fixture, database and catalogue, so nothing from the first pass
    // reaches the second.
    for (const bool background : { false, true }) {
        SCOPED_TRACE(background ? "drawn on a second thread" : "drawn by the run");
        ReportFixture fx;
        const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
        ASSERT_TRUE(sets.ok());
        ASSERT_EQ(StandardParamSource::install(*fx.db, sets.sets), QString());
        QFile description(Sources + QStringLiteral("/catalogue.txt"));
        ASSERT_TRUE(description.open(QIODevice::ReadOnly));
        ASSERT_EQ(ConvRubr::convertText(
                      QString::fromUtf8(description.readAll()), fx.dir.filePath(RubricCatalogue::fileName())),
            QString());
        RowsScript rows;
        EchHost host(rows);
        GoldenDevices devices;
        devices.background = background;
        devices.pdf = fx.dir.filePath(QStringLiteral("echeancier.pdf"));
        reportServices().devices = &devices;
        reportServices().script = &rows;
        EditionRequest request;
        request.TypParam = QStringLiteral("LECHDC");
        request.NumParam = 1;
        request.TypeSortie = QStringLiteral("I");
        request.FParent = &host;
        request.SansScript = true;

        // No rows: the run must be found empty and create no file.
        host.rowsToPrint = 0;
        RunEdition(request);
        EXPECT_TRUE(EditionIsEmpty());
        EXPECT_FALSE(QFile::exists(devices.pdf));

        host.rowsToPrint = 60;
        // Aborted at row 45 of 60: the run is cancelled, no file is left and no output file is
        // recorded.
        host.interruptAt = 45;
        RunEdition(request);
        EXPECT_TRUE(PrintCancelled());
        EXPECT_FALSE(QFile::exists(devices.pdf));
        EXPECT_TRUE(reportEngine().lastOutputFile().isEmpty());

        // A whole run then writes the file and records its path as the last output file.
        host.interruptAt = -1;
        RunEdition(request);
        EXPECT_TRUE(QFile::exists(devices.pdf));
        EXPECT_EQ(reportEngine().lastOutputFile(), devices.pdf);
        // Only the whole document is told of.
        EXPECT_EQ(fx.shown,
            std::vector<QString> {
                QStringLiteral("iLe document a été enregistré dans le fichier@") + devices.pdf });
    }
}

// Pages drawn on a second thread while the run lays out the next ones make the very same document,
// and fail as the run's own drawing fails.
TEST(StandardReportTest, PdfDrawnBesideTheRunIsTheSameDocument)
{
    // The PDF writer orders its fonts' objects by hash.
    QHashSeed::setDeterministicGlobalSeed();
    // The destructor restores random hashing on every way out of the test, including a failed
    // ASSERT that returns early.
    struct RandomAgain {
        ~RandomAgain() { QHashSeed::resetRandomGlobalSeed(); }
    } randomAgain;
    ReportFixture fx;
    const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok());
    ASSERT_EQ(StandardParamSource::install(*fx.db, sets.sets), QString());
    QFile description(Sources + QStringLiteral("/catalogue.txt"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    ASSERT_EQ(ConvRubr::convertText(
                  QString::fromUtf8(description.readAll()), fx.dir.filePath(RubricCatalogue::fileName())),
        QString());
    RowsScript rows;
    EchHost host(rows);
    // 900 rows give at least the 15 pages asserted below, so drawing on the second thread overlaps
    // the layout of later pages.
    host.rowsToPrint = 900;
    GoldenDevices devices;
    reportServices().devices = &devices;
    reportServices().script = &rows;
    EditionRequest request;
    request.TypParam = QStringLiteral("LECHDC");
    request.NumParam = 1;
    request.TypeSortie = QStringLiteral("I");
    request.FParent = &host;
    request.SansScript = true;
    request.Titre = QStringLiteral("Echéancier");

    devices.pdf = fx.dir.filePath(QStringLiteral("direct.pdf"));
    RunEdition(request);
    // The two files are compared as the bytes pdfWithoutDate returns for each.
    const QByteArray direct = pdfWithoutDate(devices.pdf);
    devices.background = true;
    devices.pdf = fx.dir.filePath(QStringLiteral("beside.pdf"));
    RunEdition(request);
    const QByteArray beside = pdfWithoutDate(devices.pdf);
    // A page object is counted by "/Type /Page" followed by a newline or a space, so "/Type
    // /Pages" is not counted.
    ASSERT_GE(direct.count("/Type /Page\n") + direct.count("/Type /Page "), 15);
    // The drawing mode may change nothing in the bytes. Sizes are printed when they differ.
    EXPECT_TRUE(direct == beside) << "sizes " << direct.size() << " and " << beside.size();
    // As the document was written before pages were drawn beside the run.
    EXPECT_EQ(QCryptographicHash::hash(beside, QCryptographicHash::Sha256).toHex().toStdString(), "8901a23631e3a7325db1a9bcaaf175862a60db786d50a35307af97de36c0b80a");
    // Two notices of saved files, one for each run.
    EXPECT_EQ(fx.shown.size(), 2u);

    // A file that cannot be created: the same message, and nothing written.
    std::vector<QString> told[2];
    for (const bool background : { false, true }) {
        devices.background = background;
        // The folder "absent" is never created, so the file cannot be opened.
        devices.pdf = fx.dir.filePath(QStringLiteral("absent/beside.pdf"));
        // Cleared so that each mode's messages are kept apart.
        fx.shown.clear();
        RunEdition(request);
        told[background] = fx.shown;
        EXPECT_FALSE(QFile::exists(devices.pdf));
    }
    // Some message must be shown for the failure, and the same messages in both modes.
    EXPECT_FALSE(told[0].empty());
    EXPECT_EQ(told[0], told[1]);
}

TEST(StandardReportTest, AgedBalancePrintsItsColumnsByOccurrence)
{
    ReportFixture fx;
    const auto sets = StandardParamSource::readFolder(Sources + QStringLiteral("/standard"));
    ASSERT_TRUE(sets.ok());
    ASSERT_EQ(StandardParamSource::install(*fx.db, sets.sets), QString());
    QFile description(Sources + QStringLiteral("/catalogue.txt"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    // The conversion's result is not checked here; a failure shows up in the expectations below.
    ConvRubr::convertText(QString::fromUtf8(description.readAll()), fx.dir.filePath(RubricCatalogue::fileName()));

    // -2 stays if the copy never starts. At copy start it takes the larger of the positions found
    // in "Detail" for rubrics 115 and 112, and 4 is expected.
    int columns = -2;
    fx.host.onMessage = [&](qint16 msg, std::vector<Variant>& arg) -> Variant {
        ReportEngine& e = reportEngine();
        if (msg == MsgCopyStart) {
            columns = qMax(e.FindElementInBlock(QStringLiteral("Detail"), 115),
                           e.FindElementInBlock(QStringLiteral("Detail"), 112));
            // The page header block is added before the single print of "Detail", which prints its
            // columns once per occurrence.
            e.AddPageHeaderBlock(QStringLiteral("HautPage...BasPage"));
            e.PrintBlock(QStringLiteral("Detail"));
            return {};
        }
        if (msg == MsgRubricValue && arg.at(0).toInt() == 112)
            return Variant(fo::vb::Currency::fromUnits(100 * (e.occurrenceCourante() + 1)));
        return {};
    };
    EditionRequest request;
    request.TypParam = QStringLiteral("LBAGEE");
    request.NumParam = 1;
    request.TypeSortie = QStringLiteral("I");
    request.FParent = &fx.host;
    request.SansScript = true;
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty());
    EXPECT_EQ(columns, 4);
    // The device saw landscape, following the -1 landscape value of LBAGEE.
    EXPECT_TRUE(fx.devices.lastLandscape);
    QStringList amounts;
    // The drawn texts ending in ",00" are the amounts, kept in drawing order; five are expected,
    // from 100,00 to 500,00.
    for (const Drawn& d : fx.devices.log)
        if (d.text.endsWith(QLatin1String(",00")))
            amounts << d.text;
    EXPECT_EQ(amounts, (QStringList { QStringLiteral("100,00"), QStringLiteral("200,00"), QStringLiteral("300,00"),
                                      QStringLiteral("400,00"), QStringLiteral("500,00") }));
}

} // namespace

namespace {

TEST(PainterDeviceTest, ExtraMarginsMoveEverythingDrawn)
{
    // A 100 × 100 page at scale 1.0, with the margins moving everything right by 10 and down by
    // 20.
    ImagePageDevice device(100, 100, 1.0);
    device.setExtraMargins(10, 20);
    ASSERT_TRUE(device.beginPage());
    device.fillRect(QRect(0, 0, 5, 5), 0);
    device.endPage();
    const QImage page = device.pages().back();
    // The 5 × 5 square drawn at 0,0 lands on 10..14 × 20..24, so 12,22 is black and 2,2 stays
    // white.
    EXPECT_EQ(qGray(page.pixel(12, 22)), 0);
    EXPECT_EQ(qGray(page.pixel(2, 2)), 255);
    EXPECT_EQ(FontFamilyFor(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    // A face with no name maps to the monospaced family.
    EXPECT_EQ(FontFamilyFor(QString()), QStringLiteral("Liberation Mono"));
    // Measures do not depend on the device: a text is as wide on paper as on an image.
    const DeviceFont font { QStringLiteral("Arial"), 10, false, false, false };
    // Exact equality is required, not a tolerance: the device measures as the layout does.
    EXPECT_DOUBLE_EQ(device.textWidth(font, QStringLiteral("Echéancier")),
                     LayoutTextMetrics::width(font, QStringLiteral("Echéancier")));
    EXPECT_GT(LayoutTextMetrics::width(font, QStringLiteral("WWWW")), LayoutTextMetrics::width(font, QStringLiteral("iiii")));
}

// A text's measure is the width shaping gives it, to the last bit, in every font a face maps to:
// any two characters side by side (where kerning or a ligature would show), a longer text, and
// characters outside Latin-1.
TEST(PainterDeviceTest, MeasuresAreTheShapedWidths)
{
    // 95 printable ASCII characters, 96 from 0xA0 to 0xFF, a narrow no-break space and the euro
    // sign. That makes 193 characters and 37249 pairs per font.
    QString chars;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        chars += QChar(c);
    for (char16_t c = 0xA0; c <= 0xFF; ++c)
        chars += QChar(c);
    chars += QChar(0x202F);
    chars += QChar(0x20AC);
    for (const DeviceFont& font : { DeviceFont { QStringLiteral("Arial"), 10, false, false, false },
             DeviceFont { QStringLiteral("Arial"), 9, true, true, true },
             DeviceFont { QStringLiteral("Times New Roman"), 12, false, true, false },
             DeviceFont { QStringLiteral("Courier New"), 8, true, false, false },
             DeviceFont { QStringLiteral("Liberation Sans Narrow"), 10, false, true, false } }) {
        SCOPED_TRACE(font.face.toStdString());
        QFont reference = LayoutTextMetrics::qtFont(font);
        // A 1000-pixel reference font is scaled down to the font's size in pixels. For 10 points
        // that is 10 × 96 / 72 ≈ 13.33 pixels, so a width is the advance × 13.33 / 1000.
        reference.setPixelSize(1000);
        const QFontMetricsF shaped(reference);
        const double pixels = font.pointSize * 96.0 / 72.0;
        int differ = 0;
        for (const QChar a : chars)
            for (const QChar b : chars) {
                const QString text = QString(a) + b;
                // A bool added to an int counts each pair whose width differs, even by the last
                // bit.
                differ += LayoutTextMetrics::width(font, text) != shaped.horizontalAdvance(text) * pixels / 1000;
            }
        EXPECT_EQ(differ, 0);
        // Longer texts with ligatures, a tab, a combining accent and characters outside Latin-1
        // must measure exactly too.
        for (const QString& text : { QStringLiteral("Client 12345 - 1 234 567,89 € ffi fl Æ œ"),
                 QStringLiteral("Tab\there"), QStringLiteral("Ω e\u0301 ‰") })
            EXPECT_EQ(LayoutTextMetrics::width(font, text), shaped.horizontalAdvance(text) * pixels / 1000) << text.toStdString();
    }
}

// Texts are drawn unclipped when their ink fits their clip: a text wider than its element is
// still cut at the element's edge, one that fits draws the same pixels as with the page for clip,
// and a font's second use draws as its first.
TEST(PainterDeviceTest, ATextIsCutAtItsClipOnlyWhereItOverflows)
{
    const auto draw = [](const QString& text, const DeviceFont& font, const QRect& clip) {
        // A page of 200 × 40 units at scale 4.0; the text is drawn twice at the same place so that
        // a font's second use is compared with its first.
        ImagePageDevice device(200, 40, 4.0);
        EXPECT_TRUE(device.beginPage());
        device.drawText(10, 10, text, font, 0, clip);
        device.drawText(10, 10, text, font, 0, clip);
        device.endPage();
        return device.pages().back();
    };
    // The rightmost column holding any pixel darker than grey 250, or -1 for a blank page.
    const auto inkRight = [](const QImage& page) {
        int right = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 250)
                    right = std::max(right, x);
        return right;
    };
    const QRect page(0, 0, 200, 40);
    for (const DeviceFont& font : { DeviceFont { QStringLiteral("Arial"), 10, false, false, false },
             DeviceFont { QStringLiteral("Arial"), 10, true, true, false },
             DeviceFont { QStringLiteral("Times"), 12, false, true, false } }) {
        SCOPED_TRACE(font.face.toStdString());
        const QString longText = QStringLiteral("SOCIETE DES TRAVAUX PUBLICS ET PRIVES");
        // The clip ends at 10 + 40 = 50 units, which is 200 pixels at scale 4. The long text must
        // show some ink and none from there on.
        const QImage cut = draw(longText, font, QRect(10, 10, 40, 20));
        EXPECT_GE(inkRight(cut), 0);
        EXPECT_LT(inkRight(cut), 50 * 4);
        for (const QString& text : { QStringLiteral("1 234,56"), QStringLiteral("Dupont & fils"), QStringLiteral("fj") }) {
            // The element's rectangle with room for italic overhangs.
            const int width = int(std::ceil(LayoutTextMetrics::width(font, text)));
            // Text is drawn at 10,10 in a rectangle from 4,6, leaving 6 units on the left and
            // width + 12 for 6 on the right; 8 is added to the height.
            const QRect own(4, 6, width + 12, int(std::ceil(LayoutTextMetrics::height(font))) + 8);
            // A text that fits its element must give the same pixels as with the whole page for
            // clip.
            EXPECT_EQ(draw(text, font, own), draw(text, font, page)) << text.toStdString();
        }
    }
}

} // namespace
