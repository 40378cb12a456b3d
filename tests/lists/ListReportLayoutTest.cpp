// The throw-away list report: list variable, default layout, narrowing to 700 and hidden columns.
#include "lists/ListReportLayout.h"

#include <gtest/gtest.h>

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
