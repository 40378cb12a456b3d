// The throw-away list print's page and measures: a model's last block on a turned page, and the
// widths its texts are given.
#include "report/ui/ListPrinting.h"

#include "lists/ListReportLayout.h"
#include "report/layouts/LayoutData.h"

#include <gtest/gtest.h>

using namespace fo::report;

namespace {

// A model drawn on an upright page, printed turned: its last block ends at the turned page's foot
// when nothing of it lies below; an element reaching below, wherever it starts, keeps the block.
TEST(ListPrinting, AModelsLastBlockEndsAtTheTurnedPagesFootOnlyWhenEmptyBelow)
{
    const struct {
        const char* what;
        int top, bottom; // an element of the last block
        int lastBottom;
    } cases[] = {
        { "above the foot", 150, 170, 733 },
        { "straddling the foot", 700, 760, 1062 },
        { "below the foot", 800, 820, 1062 },
        { "ending at the foot", 700, 733, 733 },
    };
    for (const auto& c : cases) {
        EditionLayout layout;
        layout.landscape = 1;
        for (const auto& [top, bottom] : { std::pair { 0, 70 }, std::pair { 70, 90 }, std::pair { 140, 1062 } }) {
            LayoutBlock b;
            b.top = qint16(top);
            b.bottom = qint16(bottom);
            layout.blocks.push_back(b);
        }
        LayoutElement e;
        e.top = c.top;
        e.bottom = c.bottom;
        layout.elements.push_back(e);
        ExtendToWholePage(layout);
        EXPECT_EQ(layout.blocks.back().bottom, c.lastBottom) << c.what;
    }
}

// A bold title is measured bold: wider than the same text regular, as it prints.
TEST(ListPrinting, BoldTextsAreMeasuredBold)
{
    fo::lists::ListReportElement regular;
    regular.fontSize = 10;
    fo::lists::ListReportElement bold = regular;
    bold.bold = true;
    const QString text = QStringLiteral("Date de règlement MMMMWWWW 1234567890");
    EXPECT_GT(PrintedTextWidth(bold, text), PrintedTextWidth(regular, text));
    fo::lists::ListReportElement larger = regular;
    larger.fontSize = 14;
    EXPECT_GT(PrintedTextWidth(larger, text), PrintedTextWidth(regular, text));
}

} // namespace
