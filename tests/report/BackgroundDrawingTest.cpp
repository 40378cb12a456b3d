// Pages drawn on a second thread look as if the run had drawn them itself.
#include "PdfBytes.h"
#include "report/outputs/BackgroundDevice.h"
#include "report/ui/PainterDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHashSeed>
#include <QRegularExpression>
#include <QImage>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace fo::report;
using fo::report::testing::pdfWithoutDate;

namespace {

// An image page whose drawing starts only once the run has gone on.
class HeldImageDevice : public ImagePageDevice {
public:
    explicit HeldImageDevice(std::shared_future<void> go)
        : ImagePageDevice(40, 40)
        , m_go(std::move(go))
    {
    }
    bool beginPage() override
    {
        m_go.wait();
        return ImagePageDevice::beginPage();
    }

private:
    std::shared_future<void> m_go;
};

QImage filled(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An image is the file as it was when the run drew it: a file the run rewrites or removes for
// its next record leaves the pages already laid out as they were.
TEST(BackgroundDrawingTest, AnImageIsTheFileAsTheRunDrewIt)
{
    struct Case {
        const char* name;
        bool removed; // else rewritten
    } const cases[] = { { "rewritten", false }, { "removed", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(filled(Qt::red).save(file));
        std::promise<void> go;
        auto device = std::make_unique<HeldImageDevice>(go.get_future().share());
        HeldImageDevice* pages = device.get();
        BackgroundDevice background(std::move(device));
        ASSERT_TRUE(background.beginDocument(QStringLiteral("Lettre")));
        ASSERT_TRUE(background.beginPage());
        background.drawImage(QRect(0, 0, 40, 40), file);
        EXPECT_TRUE(background.endPage());
        if (c.removed)
            QFile::remove(file);
        else
            ASSERT_TRUE(filled(Qt::blue).save(file));
        go.set_value();
        EXPECT_TRUE(background.endDocument(false));
        ASSERT_EQ(pages->pages().size(), 1u);
        EXPECT_EQ(pages->pages()[0].pixelColor(20, 20), QColor(Qt::red));
    }
}


// Several pages with images, frames, lines, fills and several fonts, portrait and landscape: the
// document drawn beside the run is byte for byte the one the run draws itself.
TEST(BackgroundDrawingTest, APdfDrawnBesideTheRunHasTheSameBytes)
{
    QHashSeed::setDeterministicGlobalSeed();
    struct RandomAgain {
        ~RandomAgain() { QHashSeed::resetRandomGlobalSeed(); }
    } randomAgain;
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    const QString stamp = dir.filePath(QStringLiteral("stamp.jpg"));
    ASSERT_TRUE(filled(Qt::darkGreen).save(logo));
    ASSERT_TRUE(filled(Qt::magenta).save(stamp));
    const DeviceFont fonts[] = { { QStringLiteral("Arial"), 10, false, false, false },
        { QStringLiteral("Arial"), 14, true, false, true }, { QStringLiteral("Courier"), 9, false, true, false },
        { QStringLiteral("Times New Roman"), 12, false, false, false } };
    const auto write = [&](OutputDevice& device) {
        device.setExtraMargins(3, 4);
        EXPECT_TRUE(device.beginDocument(QStringLiteral("Relance")));
        for (int page = 1; page <= 12; ++page) {
            EXPECT_TRUE(device.beginPage());
            const QRect all(0, 0, 900, 700);
            device.drawImage(QRect(10, 10, 120, 60), page % 2 ? logo : stamp);
            device.drawFrame(QRect(5, 80, 600, 200), 0xEEEEEE, 0x000080, 2, page % 3 == 0, all);
            device.fillRect(QRect(20, 300, 100, 20), 0x00FFFF);
            device.drawLine(QPoint(0, 330), QPoint(800, 330), 0xFF0000, page % 4, all);
            for (int i = 0; i < 20; ++i) {
                const DeviceFont& font = fonts[size_t(i) % std::size(fonts)];
                const QString text = QStringLiteral("Facture n° %1 – %2,50 €").arg(page * 100 + i).arg(i * 37);
                const int width = int(device.textWidth(font, text));
                device.drawText(20 + (i % 3) * 5, 340 + i * int(device.textHeight(font)), text, font, 0,
                    QRect(0, 0, qMax(1, width - (i % 5 == 0 ? 30 : -10)), 700));
            }
            EXPECT_TRUE(device.endPage());
        }
        EXPECT_TRUE(device.endDocument(false));
    };
    for (const bool landscape : { false, true }) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        const QString direct = dir.filePath(QStringLiteral("direct.pdf"));
        const QString beside = dir.filePath(QStringLiteral("beside.pdf"));
        {
            PdfDevice device(direct, landscape, 300);
            write(device);
        }
        {
            BackgroundDevice device(std::make_unique<PdfDevice>(beside, landscape, 300), 2);
            write(device);
            EXPECT_EQ(device.outputFile(), beside);
        }
        const QByteArray a = pdfWithoutDate(direct);
        const QByteArray b = pdfWithoutDate(beside);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_GE(a.count("/Subtype /Image"), 2);
        EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
    }
}


// A document left half-way, given up or simply dropped with its device while pages still wait to
// be drawn, leaves no file and no thread behind.
TEST(BackgroundDrawingTest, ADocumentLeftHalfWayLeavesNoFile)
{
    enum class Left { Abandoned, Dropped, DroppedInAPage };
    for (const Left left : { Left::Abandoned, Left::Dropped, Left::DroppedInAPage }) {
        SCOPED_TRACE(int(left));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("lettre.pdf"));
        {
            BackgroundDevice device(std::make_unique<PdfDevice>(file, false, 300));
            ASSERT_TRUE(device.beginDocument(QStringLiteral("Lettre")));
            for (int page = 1; page <= 20; ++page) {
                ASSERT_TRUE(device.beginPage());
                for (int i = 0; i < 40; ++i)
                    device.drawText(10, 20 * i, QStringLiteral("ligne %1").arg(i), DeviceFont(), 0, QRect(0, 0, 900, 900));
                ASSERT_TRUE(device.endPage());
            }
            if (left == Left::DroppedInAPage) {
                ASSERT_TRUE(device.beginPage());
                device.drawText(10, 20, QStringLiteral("coupée"), DeviceFont(), 0, QRect(0, 0, 900, 900));
            }
            if (left == Left::Abandoned) {
                EXPECT_FALSE(device.endDocument(true));
            }
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

} // namespace

// Texts a few units either side of their clips' edges, in the shipped faces and in one whose
// characters may join, with accents, the euro, blanks and a letter beyond Latin-1 (none that
// needs a fallback font, whose number in the file changes from run to run): each is clipped or
// not as its shaped ink decides, so the document is the one written when every text's ink was
// shaped (its hash taken then).
TEST(BackgroundDrawingTest, TextsAtTheEdgesOfTheirClipsKeepTheirBytes)
{
    QHashSeed::setDeterministicGlobalSeed();
    struct RandomAgain {
        ~RandomAgain() { QHashSeed::resetRandomGlobalSeed(); }
    } randomAgain;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("edges.pdf"));
    const DeviceFont fonts[] = { { QStringLiteral("Arial"), 10, false, false, false },
        { QStringLiteral("Arial"), 8, true, false, false }, { QStringLiteral("Courier"), 9, false, true, false },
        { QStringLiteral("Times New Roman"), 12, false, false, false },
        { QStringLiteral("DejaVu Sans"), 10, false, false, false } };
    const QString texts[] = { QStringLiteral("123 509,00"), QStringLiteral("Société Générale – fij"),
        QStringLiteral("Ÿ€ 12 345,67 "), QStringLiteral("Œuvre"), QStringLiteral("   "), QStringLiteral("j") };
    {
        PdfDevice device(file, false);
        ASSERT_TRUE(device.beginDocument(QStringLiteral("Bords")));
        for (const DeviceFont& font : fonts) {
            ASSERT_TRUE(device.beginPage());
            int y = 10;
            for (const QString& text : texts) {
                const int width = int(device.textWidth(font, text));
                const int height = int(device.textHeight(font));
                for (int d = -3; d <= 3; ++d) {
                    // The right edge, then the left, the top and the bottom a few units away.
                    device.drawText(40, y, text, font, 0, QRect(0, 0, 40 + width + d, 1000));
                    device.drawText(240, y, text, font, 0x0000FF, QRect(240 + d, 0, 600, 1000));
                    device.drawText(440, y, text, font, 0, QRect(400, y + d, 400, 200));
                    device.drawText(640, y, text, font, 0xFF0000, QRect(600, 0, 300, y + height + d));
                    y += height + 2;
                }
            }
            ASSERT_TRUE(device.endPage());
        }
        ASSERT_TRUE(device.endDocument(false));
    }
    const QByteArray pdf = pdfWithoutDate(file);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex().toStdString(), "172dd6bee2847051cc2be257a7a986db45b62d1897c87e935b92fa4c1c28e52d");
}
