// A text drawn without its clip must be one whose shaped ink lies inside that clip: the page is
// then the one drawn when every text was shaped to measure it.
#include "PdfBytes.h"
#include "report/ui/PainterDevice.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHashSeed>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::report;
using fo::report::testing::pdfWithoutDate;

namespace {

// The PDF device with its per-font measures in reach.
class ProbedPdf : public PdfDevice {
public:
    using PdfDevice::PdfDevice;
    using PainterDevice::DrawnFont;
    using PainterDevice::drawnFont;
};

const DeviceFont Fonts[] = { { QStringLiteral("Arial"), 10, false, false, false },
    { QStringLiteral("Arial"), 9, true, true, false }, { QStringLiteral("Courier"), 8, false, false, false },
    { QStringLiteral("Times New Roman"), 12, true, false, false } };

// Blanks (space, no-break, narrow no-break, soft hyphen) at either end, and one text longer than
// Qt shapes in one piece.
QStringList edgeTexts()
{
    return { QStringLiteral("  12,00"), QStringLiteral("12,00  "), QStringLiteral("Total\u00A0"),
        QStringLiteral("\u202F€ 5"), QStringLiteral("\u00ADabc"), QStringLiteral("abc\u00AD"),
        QStringLiteral(" x "), QStringLiteral("Bonjour à tous ").repeated(400) + QStringLiteral("fin") };
}

// Each edge of an area is brought towards the shaped ink, pixel by pixel: wherever the area
// leaves out part of that ink, the text is not judged surely inside it.
TEST(PainterTextClipTest, ATextJudgedInsideItsAreaHasItsShapedInkInside)
{
    QTemporaryDir dir;
    ProbedPdf device(dir.filePath(QStringLiteral("probe.pdf")), false);
    ASSERT_TRUE(device.beginDocument(QStringLiteral("Sonde")));
    ASSERT_TRUE(device.beginPage());
    for (const DeviceFont& font : Fonts) {
        for (const QString& text : edgeTexts()) {
            SCOPED_TRACE(font.face.toStdString() + " " + std::to_string(font.pointSize) + " ["
                         + text.left(20).toStdString() + "]");
            ProbedPdf::DrawnFont& drawn = device.drawnFont(font);
            const QRectF ink = drawn.ink(text);
            const QRectF far(QPointF(-1e7, -1e5), QPointF(1e7, 1e5));
            QString wrong;
            for (double d = 0.5; d <= 12 && wrong.isEmpty(); d += 0.5) {
                const QRectF areas[] = { QRectF(QPointF(ink.left() + d, far.top()), far.bottomRight()),
                    QRectF(far.topLeft(), QPointF(ink.right() - d, far.bottom())),
                    QRectF(QPointF(far.left(), ink.top() + d), far.bottomRight()),
                    QRectF(far.topLeft(), QPointF(far.right(), ink.bottom() - d)) };
                const char* edges[] = { "left", "right", "top", "bottom" };
                for (int e = 0; e < 4 && wrong.isEmpty(); ++e) {
                    if (drawn.surelyInside(text, areas[e]))
                        wrong = QStringLiteral("%1 edge %2 px inside the ink").arg(QLatin1String(edges[e])).arg(d);
                }
            }
            EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
        }
    }
    ASSERT_TRUE(device.endDocument(false));
}

// The same texts drawn in clips whose edges pass over their ends, fonts changing between texts,
// with frames and lines between and several pages: the PDF's bytes are those written when every
// text was shaped to measure its ink (its hash taken then).
TEST(PainterTextClipTest, TextsWithBlanksAtTheirEndsKeepTheirBytes)
{
    QHashSeed::setDeterministicGlobalSeed();
    struct RandomAgain {
        ~RandomAgain() { QHashSeed::resetRandomGlobalSeed(); }
    } randomAgain;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("blanks.pdf"));
    {
        PdfDevice device(file, false);
        ASSERT_TRUE(device.beginDocument(QStringLiteral("Blancs")));
        for (const DeviceFont& font : Fonts) {
            ASSERT_TRUE(device.beginPage());
            int y = 10;
            for (const QString& text : edgeTexts()) {
                // No face here has the narrow no-break space: its fallback font's number in the
                // file changes from run to run.
                if (text.contains(QChar(0x202F)))
                    continue;
                const int width = int(device.textWidth(font, text));
                const int height = int(device.textHeight(font));
                for (int d = -4; d <= 4; ++d) {
                    device.drawText(40, y, text, font, 0, QRect(0, 0, 40 + width + d, 1000));
                    device.drawText(240, y, text, font, 0x0000FF, QRect(240 + d, 0, width + 600, 1000));
                    device.drawFrame(QRect(20, y, 10, 10), -1, 0, 1, false, QRect(0, 0, 900, 1200));
                    device.drawText(500, y, QStringLiteral("ab"), Fonts[0], 0, QRect(0, 0, 900, 1200));
                    device.drawLine(QPoint(0, y), QPoint(10, y), 0, 1, QRect(0, 0, 900, 1200));
                    y += height + 2;
                }
            }
            ASSERT_TRUE(device.endPage());
        }
        ASSERT_TRUE(device.endDocument(false));
    }
    const QByteArray pdf = pdfWithoutDate(file);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex().toStdString(), "f23aaa690418e07854b324ae7e53b435f66ec7f95b2515a868142c1b255adb82");
}

// Preview and fax pages: texts in fonts that change between them, some clipped, with frames,
// lines and a new page between: the pixels are those drawn when the font was set for every text.
TEST(PainterTextClipTest, PagesDrawnInChangingFontsKeepTheirPixels)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [scale, mono] : { std::pair{ 1.5, false }, std::pair{ 1.0, true } }) {
        ImagePageDevice device(400, 300, scale, mono);
        ASSERT_TRUE(device.beginDocument(QStringLiteral("Aperçu")));
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(device.beginPage());
            int y = 4;
            for (int i = 0; i < 12; ++i) {
                const DeviceFont& font = Fonts[(i * 3 + page) % 4];
                // New texts on each page: drawn in the painter's font, not in glyphs kept.
                const QString text = (i % 3 == 0 ? QStringLiteral("Réf. 12 345,67 € ") : QStringLiteral("fij W "))
                    + QString::number(page);
                // Every third text cut by its clip; a frame or a line between some.
                const QRect clip = i % 3 == 1 ? QRect(10, y, 30, 8) : QRect(0, 0, 400, 300);
                device.drawText(10, y, text, font, 0, clip);
                if (i % 4 == 2)
                    device.drawFrame(QRect(200, y, 20, 6), 0xCCCCCC, 0, 1, true, QRect(0, 0, 400, 300));
                if (i % 5 == 3)
                    device.drawLine(QPoint(250, y), QPoint(300, y + 4), 0xFF, 2, QRect(0, 0, 400, 300));
                y += 22;
            }
            ASSERT_TRUE(device.endPage());
        }
        ASSERT_TRUE(device.endDocument(false));
        for (const QImage& image : device.pages()) {
            const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
            for (int row = 0; row < rgb.height(); ++row)
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(row)), rgb.width() * 4));
        }
    }
    EXPECT_EQ(hash.result().toHex().toStdString(), "788fb96e82b46355326d37f0e4b118faffa9b400d96cee81b18039f6cf7d30a6");
}

} // namespace
