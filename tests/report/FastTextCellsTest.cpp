// The fast text page grid, drawn on directly: where each value lands on its row.
#include "report/outputs/TextMode.h"

#include <QRect>
#include <gtest/gtest.h>

using namespace fo::report;

namespace {

// 12 characters per inch at 10 points: 8 layout units a cell; 6 lines per inch: 16 units a row.
struct Zone {
    int left;
    int right; // exclusive, as the renderer gives it
    int align;
    QString text;
    int points = 10;
    int row = 0;
};

class MemorySink : public RawByteSink {
public:
    explicit MemorySink(QByteArray* out)
        : m_out(out)
    {
    }
    bool open(const QString&) override { return true; }
    qint64 write(const QByteArray& bytes) override
    {
        m_out->append(bytes);
        return bytes.size();
    }
    bool close() override { return true; }

private:
    QByteArray* m_out;
};

// The page's lines as sent, and the device's error.
QList<QByteArray> printed(const std::vector<Zone>& zones, QString* error = nullptr)
{
    QByteArray sent;
    TextModeDevice dev(TextSequences {}, std::make_unique<MemorySink>(&sent));
    dev.beginDocument(QStringLiteral("page"));
    dev.beginPage();
    for (const Zone& z : zones) {
        const QRect rect(QPoint(z.left, z.row * 16), QPoint(z.right - 1, z.row * 16 + 15));
        DeviceFont font;
        font.pointSize = z.points;
        dev.drawTextLine(rect, rect.top(), z.text, font, z.align, 0, QRect(0, 0, 2000, 2000));
    }
    dev.endPage();
    if (error)
        *error = dev.error();
    QList<QByteArray> lines = sent.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

} // namespace

// Each case: the zones of one page (drawn in this order) and its expected lines, trailing blanks
// taken out; or, with no lines, the error that refuses the page.
struct PageCase {
    const char* name;
    std::vector<Zone> zones;
    std::vector<QByteArray> lines;
};

void check(const std::vector<PageCase>& cases)
{
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QList<QByteArray> lines = printed(c.zones, &error);
        if (c.lines.empty()) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("!#Anomalie pendant la conversion en mode texte.@La valeur \"")))
                << error.toStdString() << "\n" << lines.join('\n').toStdString();
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        std::vector<std::string> got, expected;
        for (const QByteArray& l : lines)
            got.push_back(QByteArray(l).replace('\x8a', 'e').replace('\x82', 'e').toStdString());
        for (const QByteArray& l : c.lines)
            expected.push_back(l.toStdString());
        EXPECT_EQ(got, expected);
    }
}

TEST(FastTextCells, ValuesOfZonesSharingAnEdgeStayApart)
{
    check({
        { "figures", { { 480, 590, 2, "1 562 380,30" }, { 590, 690, 2, "1 911 525,50" } },
            { QByteArray(61, ' ') + "1 562 380,30 1 911 525,50" } },
        { "figures drawn right to left", { { 590, 690, 2, "1 911 525,50" }, { 480, 590, 2, "1 562 380,30" } },
            { QByteArray(61, ' ') + "1 562 380,30 1 911 525,50" } },
        { "date and piece", { { 328, 392, 0, "01/02/26" }, { 392, 420, 0, "66" } },
            { QByteArray(41, ' ') + "01/02/26 66" } },
        { "wording and figure", { { 0, 48, 0, "Total" }, { 48, 112, 2, "9 999 999,99" } }, { "T 9 999 999,99" } },
    });
}

// A figure takes the cells of a wording beside it, but never the whole wording: the page is
// refused instead of printed without it.
TEST(FastTextCells, AWordingIsNeverLostToAFigure)
{
    check({
        { "cut", { { 0, 40, 0, "Total" }, { 48, 100, 2, "999 999,99" } }, { "To 999 999,99" } },
        { "one character left", { { 0, 40, 0, "T" }, { 56, 100, 2, "999 999,99" } }, { "T  999 999,99" } },
        { "beside", { { 0, 40, 0, "Total" }, { 40, 100, 2, "99 999 999,99" } }, {} },
        { "drawn after", { { 40, 100, 2, "99 999 999,99" }, { 0, 40, 0, "Total" } }, {} },
        // The figure pushes the one before it onto the wording.
        { "pushed", { { 0, 40, 0, "Total" }, { 48, 96, 2, "1,00" }, { 96, 208, 2, "9 999 999 999 999,99" } }, {} },
    });
}

// A page's right-aligned figures of one zone end on one cell, among figures of the same size.
TEST(FastTextCells, ColumnsAlignAmongFiguresOfOneSize)
{
    check({
        { "sizes", { { 474, 564, 2, "1,00", 10, 0 }, { 474, 564, 2, "2,00", 14, 1 } },
            { QByteArray(67, ' ') + "1,00", QByteArray(55, ' ') + "2,00" } },
        { "one size", { { 474, 564, 2, "1,00", 10, 0 }, { 474, 564, 2, "2,00", 10, 1 }, { 564, 600, 2, "999 999,99", 10, 1 } },
            { QByteArray(60, ' ') + "1,00", QByteArray(60, ' ') + "2,00 999 999,99" } },
    });
}

// A value wider than its cells at the page's left edge, and wordings wider than their cells.
TEST(FastTextCells, WideValuesTakeTheBlankCellsTheirAlignmentLeavesOpen)
{
    check({
        { "centred at the edge", { { 0, 40, 1, "12 345,67" }, { 48, 96, 1, "12 345,67" } }, { "12 345,67 12 345,67" } },
        { "right-aligned at the edge", { { 0, 16, 2, "-5,00" }, { 16, 40, 2, "12,00" } }, {} },
        // 960 units, 120 cells: the page's right edge.
        { "centred at the right edge", { { 900, 960, 1, "12 345 678,90" } }, { QByteArray(107, ' ') + "12 345 678,90" } },
        { "left-aligned at the right edge", { { 920, 960, 0, "01/02/2026" } }, { QByteArray(110, ' ') + "01/02/2026" } },
        { "amount with its currency", { { 80, 120, 2, "1 234,56 USD" } }, { "   1 234,56 USD" } },
        { "page number", { { 400, 456, 2, "Page 123" } }, { QByteArray(49, ' ') + "Page 123" } },
        // No room: cut on its open side as the paper cuts it, the number whole.
        { "page number at the edge", { { 0, 56, 2, "Page 123" } }, { "age 123" } },
        // Headings in narrow zones keep their beginnings and a blank between them.
        { "headings", { { 434, 530, 2, "Crédit" }, { 534, 630, 2, "Solde débiteur" }, { 634, 729, 2, "Solde créditeur" } },
            { QByteArray(60, ' ') + "Credit Solde debit Solde credit" } },
        // A wording over the blank cells beside its own gives them back to a figure drawn after it.
        { "heading before a figure", { { 560, 600, 2, "Solde débiteur" }, { 464, 560, 2, "1 234,56" } },
            { QByteArray(61, ' ') + "1 234,56 Solde" } },
        { "heading with room", { { 560, 600, 2, "Solde débiteur" } }, { QByteArray(61, ' ') + "Solde debiteur" } },
    });
}

// A frame whose height rounds to a single text row keeps its sides, with or without a value on
// that row.
TEST(FastTextCells, AFrameOnASingleRowKeepsItsSides)
{
    for (const bool withValue : { false, true }) {
        SCOPED_TRACE(withValue);
        QByteArray sent;
        TextSequences plain;
        plain.semiGraphic = false;
        TextModeDevice dev(plain, std::make_unique<MemorySink>(&sent));
        dev.beginDocument(QStringLiteral("page"));
        dev.beginPage();
        const QRect page(0, 0, 2000, 2000);
        dev.drawFrame(QRect(QPoint(0, 8), QPoint(79, 27)), -1, 0, 1, false, page);
        if (withValue)
            dev.drawTextLine(QRect(QPoint(16, 11), QPoint(55, 26)), 11, QStringLiteral("Code"), DeviceFont {}, 0, 0, page);
        dev.endPage();
        EXPECT_EQ(sent.toStdString(), withValue ? "\r\n| Code   |\r\n" : "\r\n|--------|\r\n");
    }
}

// A figure pushed left by a wide neighbour takes the others of its column along only where no
// frame side or line stands in the way.
TEST(FastTextCells, AColumnFollowsItsPushedFigureOnlyOverBlankCells)
{
    QByteArray sent;
    TextSequences plain;
    TextModeDevice dev(plain, std::make_unique<MemorySink>(&sent));
    dev.beginDocument(QStringLiteral("page"));
    dev.beginPage();
    const QRect page(0, 0, 2000, 2000);
    dev.drawLine(QPoint(456, 0), QPoint(456, 48), 0, 1, page);
    const auto figure = [&](int left, int right, int row, const char* text) {
        dev.drawTextLine(QRect(QPoint(left, row * 16), QPoint(right - 1, row * 16 + 15)), row * 16,
            QString::fromLatin1(text), DeviceFont {}, 2, 0, page);
    };
    figure(464, 560, 0, "1,00");
    figure(464, 560, 1, "2,00");
    figure(560, 640, 1, "999 999 999 999,99");
    figure(464, 560, 2, "3,00");
    dev.endPage();
    EXPECT_TRUE(dev.error().isEmpty()) << dev.error().toStdString();
    const QList<QByteArray> lines = sent.split('\n');
    ASSERT_GE(lines.size(), 3);
    // The pushed figure had to cross the line; the others stay right of it, ending on one cell.
    EXPECT_EQ(lines[0].indexOf("1,00"), 66) << sent.toStdString();
    EXPECT_EQ(lines[1].indexOf("2,00 999 999 999 999,99"), 57) << sent.toStdString();
    EXPECT_EQ(lines[2].indexOf("3,00"), 66) << sent.toStdString();
    EXPECT_EQ(lines[0].at(57), '|') << sent.toStdString();
}

// Rows of 15 units on a 16-unit text grid: the ninth falls on the eighth's text row. Its value
// would write over the other's: the page is refused rather than printed with one of them lost.
TEST(FastTextCells, TwoLinesOnOneTextRowAreRefused)
{
    for (const int pitch : { 16, 15 }) {
        SCOPED_TRACE(pitch);
        QByteArray sent;
        TextModeDevice dev(TextSequences {}, std::make_unique<MemorySink>(&sent));
        dev.beginDocument(QStringLiteral("page"));
        dev.beginPage();
        const QRect page(0, 0, 2000, 2000);
        for (int i = 0; i < 12; ++i)
            dev.drawTextLine(QRect(QPoint(474, pitch * i), QPoint(563, pitch * i + 14)), pitch * i,
                QStringLiteral("%1,00").arg(i + 1), DeviceFont {}, 2, 0, page);
        dev.endPage();
        if (pitch == 16) {
            EXPECT_TRUE(dev.error().isEmpty()) << dev.error().toStdString();
            for (int i = 0; i < 12; ++i)
                EXPECT_TRUE(sent.contains(QByteArray::number(i + 1) + ",00")) << i << sent.toStdString();
        } else {
            EXPECT_TRUE(dev.error().startsWith(QStringLiteral("!#Anomalie pendant la conversion en mode texte.")))
                << dev.error().toStdString() << sent.toStdString();
        }
    }
}
