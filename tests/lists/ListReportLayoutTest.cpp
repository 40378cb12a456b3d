// The throw-away list report: list variable, default layout, narrowing to 700 and hidden columns.
#include "lists/ListReportLayout.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace fo::lists;

namespace {

std::vector<const ListReportElement*> ofKind(const ListReportLayout& l, int kind)
{
    std::vector<const ListReportElement*> out;
    for (const ListReportElement& e : l.elements)
        if (e.kind == kind)
            out.push_back(&e);
    return out;
}

TEST(ListReportLayout, ListVariableFromTheTable)
{
    EXPECT_EQ(QStringLiteral("Ech"), ListVariableName("Echeance"));
    EXPECT_EQ(QStringLiteral("RegCli"), ListVariableName("reglement CLIENT"));
}

TEST(ListReportLayout, DefaultLayoutWithAHiddenColumn)
{
    const std::vector<ListReportColumn> columns = { { 100, "Tiers", "", 0, "Tiers", "Tiers" },
        { 0, "Caché", "", 0, "Secret", "Secret" }, { 80, "Montant", "#,##0.00", 2, "Montant", "Montant" } };
    QString message;
    const ListReportLayout l = GenerateListLayout("Standard", "Echeance", columns, std::nullopt, &message);
    EXPECT_EQ(QString(), message);
    EXPECT_EQ(QStringLiteral("PageDef \"HautPage...BasPage\"\r\nEch = Liste Courante\r\nPour Chaque Ech\r\n  Imprimer "
                             "Détail\r\nBoucler"),
        l.script);
    ASSERT_EQ(3u, l.sections.size());
    EXPECT_EQ(140, l.sections[2].bottom);
    const auto fields = ofKind(l, ReportField);
    ASSERT_EQ(2u, fields.size()); // the hidden column has no value
    EXPECT_EQ(15, fields[0]->left);
    EXPECT_EQ(115, fields[0]->right);
    EXPECT_EQ(QStringLiteral("Ech"), fields[0]->listVariable);
    // Next column: past the gap, the separator and the margin.
    EXPECT_EQ(115 + 5 + 4 + 5, fields[1]->left);
    EXPECT_EQ(QStringLiteral("#,##0.00"), fields[1]->zone);
    EXPECT_EQ(1u, ofKind(l, ReportLine).size()); // no separator after the last column
    const auto titles = ofKind(l, ReportText);
    ASSERT_EQ(3u, titles.size()); // view name and two titles
    EXPECT_EQ(QStringLiteral("Montant"), titles[2]->text);
    EXPECT_EQ(2 | 4, titles[2]->alignment);
    for (const auto* frame : ofKind(l, ReportFrame))
        EXPECT_EQ(10 + (100 + 14) + (80 + 14), frame->right);
}

TEST(ListReportLayout, WideViewsAreNarrowedTo700)
{
    std::vector<ListReportColumn> columns(5, { 286, "T", "", 0, "F", "F" });
    const ListReportLayout l = GenerateListLayout("Large", "Echeance", columns, std::nullopt, nullptr);
    for (const auto* frame : ofKind(l, ReportFrame))
        EXPECT_EQ(10 + 700, frame->right);
    const auto fields = ofKind(l, ReportField);
    ASSERT_EQ(5u, fields.size());
    EXPECT_EQ(133, fields[0]->right - fields[0]->left); // 286 * 700 / 1500 rounded
}

// Printed widths: each column as wide as its title and its longest value in their zones' fonts
// (here 0.8 unit a character a point); a table too wide for the upright page turns it, then
// takes a smaller font for every column alike, then narrows its columns, cutting with "…".
TEST(ListReportLayout, PrintedColumnsHoldTheirLongestTextsInOneFontSize)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.8 * font.fontSize * text.size();
    };
    struct Case {
        const char* what;
        int columns;
        int longest; // characters of the longest value
        bool landscape;
        int valueSize;
        bool narrowed;
    };
    const Case cases[] = { { "a few columns", 3, 12, false, 10, false }, { "a wider table", 7, 14, true, 10, false },
        { "a table too wide turned", 10, 14, true, 8, false }, { "far too many columns", 30, 20, true, 6, true } };
    for (const Case& c : cases) {
        std::vector<ListReportColumn> columns;
        for (int i = 0; i < c.columns; ++i) {
            ListReportColumn column { 40, QStringLiteral("Titre %1").arg(i), "", 0, "F", "F" };
            column.texts = { "x", QString(c.longest, QLatin1Char('W')), "" };
            columns.push_back(column);
        }
        columns.insert(columns.begin() + 1, { 0, "Caché", "", 0, "S", "S" }); // hidden, no width
        columns[1].texts = { QString(300, QLatin1Char('W')) };
        const ListReportLayout l = GenerateListLayout("Vue", "Echeance", columns, std::nullopt, nullptr, measure);
        EXPECT_EQ(l.landscape, c.landscape) << c.what;
        const auto fields = ofKind(l, ReportField);
        ASSERT_EQ(fields.size(), size_t(c.columns)) << c.what;
        std::vector<const ListReportElement*> titles;
        for (const ListReportElement* t : ofKind(l, ReportText))
            if (t->text.startsWith("Titre"))
                titles.push_back(t);
        ASSERT_EQ(titles.size(), size_t(c.columns)) << c.what;
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i]->fontSize, c.valueSize) << c.what;
            EXPECT_EQ(titles[i]->fontSize, c.valueSize) << c.what;
            EXPECT_TRUE(fields[i]->ellipsis && titles[i]->ellipsis) << c.what;
            const int width = fields[i]->right - fields[i]->left;
            EXPECT_EQ(titles[i]->right - titles[i]->left, width) << c.what;
            const double need = std::max(measure(*fields[i], columns[i == 0 ? 0 : i + 1].texts[1]),
                measure(*titles[i], titles[i]->text));
            if (c.narrowed) {
                EXPECT_LT(width, need) << c.what;
            } else {
                EXPECT_GE(width, need) << c.what;
            }
            if (i > 0) {
                EXPECT_GT(fields[i]->left, fields[i - 1]->right) << c.what;
            }
        }
        const int pageWidth = c.landscape ? LandscapePrintableWidth : PortraitPrintableWidth;
        for (const auto* frame : ofKind(l, ReportFrame)) {
            EXPECT_LE(frame->right, pageWidth) << c.what;
            EXPECT_GE(frame->right, fields.back()->right) << c.what;
        }
    }
}

// A note far longer than the page does not cut every column: the amounts, dates and codes stay
// whole, the note alone ends with "…".
TEST(ListReportLayout, ALongNoteIsCutAloneAndTheAmountsStayWhole)
{
    const ListTextMeasure measure = [](const ListReportElement& font, const QString& text) {
        return 0.8 * font.fontSize * text.size();
    };
    std::vector<ListReportColumn> columns;
    for (int i = 0; i < 8; ++i) {
        ListReportColumn amount { 60, QStringLiteral("Montant %1").arg(i), "#,##0.00", 2, "M", "M" };
        amount.texts = { "-98 765 432,10", "0,00" };
        columns.push_back(amount);
    }
    ListReportColumn note { 60, "Note", "", 0, "N", "N" };
    note.texts = { QString(400, QLatin1Char('W')), "court" };
    columns.insert(columns.begin() + 3, note);
    const ListReportLayout l = GenerateListLayout("Vue", "Journaux", columns, std::nullopt, nullptr, measure);
    EXPECT_TRUE(l.landscape);
    const auto fields = ofKind(l, ReportField);
    ASSERT_EQ(fields.size(), columns.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const int width = fields[i]->right - fields[i]->left;
        const double need = measure(*fields[i], columns[i].texts[0]);
        if (i == 3)
            EXPECT_LT(width, need);
        else
            EXPECT_GE(width, need) << "column " << i << " at " << fields[i]->fontSize << " points";
    }
    for (const auto* frame : ofKind(l, ReportFrame))
        EXPECT_LE(frame->right, LandscapePrintableWidth);
}

TEST(ListReportLayout, ModelWithoutValueZoneFallsBackToTheDefault)
{
    ListReportLayout model;
    model.elements.push_back({});
    model.elements.back().zone = "SYS_CADRECOL";
    model.elements.back().kind = ReportFrame;
    QString message;
    const ListReportLayout l
        = GenerateListLayout("Vue", "Echeance", { { 50, "A", "", 0, "A", "A" } }, model, &message);
    EXPECT_EQ(QStringLiteral("!#La zone \"Valeur de la colonne\" n'est pas définie dans le modèle !"), message);
    EXPECT_EQ(3u, l.sections.size());
    EXPECT_TRUE(l.script.startsWith("PageDef"));
}

} // namespace
