// The designer's property changes, panel values, alignment and clipboard on plain layouts.
#include "reportdesign/DesignerAlignment.h"
#include "reportdesign/DesignerClipboard.h"
#include "reportdesign/DesignerProperties.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace fo::reportdesign;
using fo::report::LayoutBlock;

namespace {

LayoutElement element(quint8 kind, int l, int t, int r, int b, const QString& text = {})
{
    LayoutElement e;
    e.kind = kind;
    e.left = l, e.top = t, e.right = r, e.bottom = b;
    e.text = text;
    return e;
}

LayoutBlock block(const QString& name, int bottom)
{
    LayoutBlock b;
    b.name = name;
    b.bottom = qint16(bottom);
    return b;
}

QString place(const LayoutElement& e)
{
    return QStringLiteral("%1,%2,%3,%4").arg(e.left).arg(e.top).arg(e.right).arg(e.bottom);
}

TEST(DesignerEditingTest, PropertiesGoOnlyToTheKindsThatTakeThem)
{
    std::vector<LayoutElement> elements = { element(204, 0, 0, 10, 10), element(205, 0, 0, 10, 10),
        element(1, 0, 0, 10, 10), element(2, 0, 0, 10, 10), element(0, 0, 0, 10, 10) };
    const std::vector<int> all = { 0, 1, 2, 3, 4 };
    struct Case {
        int property;
        QVariant value;
        std::vector<int> changed;
    };
    const Case cases[] = {
        { PropText, "Total", { 0 } },
        { PropFontName, "Courier", { 0, 1 } },
        { PropBackColour, 0xFF, { 0, 1, 2 } },
        { PropInkColour, 0xFF, { 0, 1, 2, 3 } },
        { PropLineWidth, 2, { 2, 3 } },
        { PropFormat, "# ##0,00", { 0, 1, 2, 3 } },
        { PropRounded, true, { 2 } },
        { PropOverflow, true, { 1 } },
        { PropBarCode, "3;1;1", { 0, 1 } },
        { PropEuroFranc, true, { 0, 1 } },
        { 99, 1, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplySelectionProperty(elements, all, c.property, c.value), c.changed) << c.property;
    EXPECT_EQ(elements[0].text, "Total");
    EXPECT_EQ(elements[1].text, "");
    EXPECT_EQ(elements[3].lineWidth, 2);

    // The two overflow options exclude each other.
    ApplySelectionProperty(elements, { 1 }, PropOverflowToBottom, true);
    EXPECT_EQ(elements[1].options & 0x300, 0x200);
    ApplySelectionProperty(elements, { 1 }, PropOverflow, true);
    EXPECT_EQ(elements[1].options & 0x300, 0x100);
    ApplySelectionProperty(elements, { 1 }, PropOverflow, false);
    EXPECT_EQ(elements[1].options & 0x300, 0);

    EXPECT_EQ(LimitFontSize(1), 2);
    EXPECT_EQ(LimitFontSize(120), 80);
    EXPECT_EQ(LimitFontSize(12), 12);
}

TEST(DesignerEditingTest, PanelsShowWhatTheSelectionShares)
{
    std::vector<LayoutElement> elements = { element(204, 0, 0, 10, 10), element(1, 0, 0, 10, 10),
        element(205, 0, 0, 10, 10), element(207, 0, 0, 10, 10) };
    elements[1].fontName = "Courier";
    elements[2].fontName = "Times";
    elements[2].size = 12;
    elements[2].bold = elements[3].bold = 1;
    elements[2].barCode = elements[3].barCode = "2;3;1";

    // A text and a frame: no common font, an unticked double line, no Euro box.
    PanelValues text = CommonPanelValues(elements, { 0, 1 });
    EXPECT_TRUE(text.fontName.differs);
    EXPECT_TRUE(text.doubleLineShown());
    EXPECT_FALSE(text.doubleLineTicked());
    EXPECT_TRUE(text.roundedShown());
    EXPECT_FALSE(text.roundedTicked());
    elements[0].options = elements[1].options = fo::report::OptionRounded;
    EXPECT_TRUE(CommonPanelValues(elements, { 0, 1 }).roundedTicked()) << "every selected element has it";
    elements[0].options = elements[1].options = 0;
    EXPECT_FALSE(text.overflowShown());
    EXPECT_FALSE(text.euroEnabled);

    // Two fields of different fonts and sizes: both differ, the shared bold and bar code show.
    PanelValues fields = CommonPanelValues(elements, { 2, 3 });
    EXPECT_TRUE(fields.size.differs);
    EXPECT_TRUE(fields.fontName.differs);
    EXPECT_TRUE(fields.bold.on());
    EXPECT_TRUE(fields.euroEnabled);
    EXPECT_FALSE(fields.doubleLineShown());
    EXPECT_TRUE(fields.overflowShown());
    EXPECT_EQ(fields.barCodeShown().text(), "2;3;1");
    PanelValues mixed = CommonPanelValues(elements, { 0, 2 });
    EXPECT_FALSE(mixed.bold.on());
    EXPECT_EQ(mixed.barCodeShown().type, -1);

    // Choosing a font applies it to both.
    ApplySelectionProperty(elements, { 2, 3 }, PropFontName, "Verdana");
    EXPECT_TRUE(CommonPanelValues(elements, { 2, 3 }).fontName.same());

    EXPECT_EQ(SwatchOf(-1, true), 16);
    EXPECT_EQ(SwatchOf(-1, false), -1);
    EXPECT_EQ(SwatchOf(SwatchColour(12), false), 12);
    EXPECT_EQ(SwatchOf(0x123456, false), -1);
    EXPECT_EQ(BarCodeDescription::parse("").text(), "");
}

TEST(DesignerEditingTest, AlignmentOperations)
{
    // Page 400 x 300, blocks to 100, 200 and 300; the reference is the first selected element.
    const auto layoutOf = [] {
        EditionLayout l;
        l.blocks = { block("Haut", 100), block("Detail", 200), block("Bas", 300) };
        l.elements = { element(204, 50, 20, 150, 40), element(204, 10, 60, 40, 70),
            element(1, 360, 5, 400, 45), element(2, 198, 118, 302, 122) };
        return l;
    };
    AlignContext context;
    context.pageWidth = 400;
    context.pageHeight = 300;
    context.gapDown = 5;
    context.gapRight = 10;
    struct Case {
        int index;
        QStringList places; // elements 1, 2 and 3 after the operation
    };
    const Case cases[] = {
        { 0, { "50,60,80,70", "50,5,90,45", "48,118,152,122" } },
        { 1, { "120,60,150,70", "110,5,150,45", "48,118,152,122" } },
        { 2, { "10,20,40,30", "360,20,400,60", "198,18,302,22" } },
        { 3, { "10,30,40,40", "360,0,400,40", "198,38,302,42" } },
        { 5, { "50,90,80,100", "50,45,90,85", "48,103,152,107" } },
        { 6, { "160,20,190,30", "310,20,350,60", "198,18,302,22" } },
        { 7, { "10,60,110,80", "360,5,400,25", "198,118,302,122" } },
        { 8, { "10,60,40,80", "360,5,400,25", "198,118,302,122" } },
        { 9, { "10,60,110,70", "360,5,400,45", "198,118,302,122" } },
        { 10, { "185,45,215,55", "180,30,220,70", "148,148,252,152" } },
        { 11, { "10,45,40,55", "360,30,400,70", "198,148,302,152" } },
        { 12, { "185,60,215,70", "180,5,220,45", "148,118,252,122" } },
    };
    for (const Case& c : cases) {
        EditionLayout layout = layoutOf();
        const AlignResult result = AlignElements(c.index, layout, { 0, 1, 2, 3 }, context);
        EXPECT_TRUE(result.refusal.isEmpty());
        EXPECT_EQ(
            QStringList({ place(layout.elements[1]), place(layout.elements[2]), place(layout.elements[3]) }),
            c.places)
            << "index " << c.index;
        if (c.index < 10) {
            EXPECT_EQ(place(layout.elements[0]), "50,20,150,40") << "index " << c.index;
        }
    }

    // Base lines: the reference's ascent minus the element's own.
    EditionLayout layout = layoutOf();
    context.ascent = [](const LayoutElement& e) { return e.size; };
    layout.elements[1].size = 14;
    AlignElements(4, layout, { 0, 1 }, context);
    EXPECT_EQ(layout.elements[1].top, 16);

    // Refusals, and centring of a single element.
    layout = layoutOf();
    EXPECT_EQ(
        AlignElements(0, layout, {}, context).refusal, "!#Sélectionnez d'abord les éléments à aligner.");
    EXPECT_EQ(AlignElements(9, layout, { 1 }, context).refusal, "!#Sélectionnez au moins 2 éléments.");
    EXPECT_EQ(AlignElements(12, layout, { 1 }, context).changed, std::vector<int>({ 1 }));

    // After "select all" the reference is the element nearest the top left corner.
    layout = layoutOf();
    context.selectedAll = true;
    EXPECT_EQ(AlignReference(layout, { 2, 1, 0 }, false), 2);
    EXPECT_EQ(AlignReference(layout, { 2, 1, 0 }, true), 1);
    AlignElements(0, layout, { 2, 1, 0 }, context);
    EXPECT_EQ(layout.elements[0].left, 10);
    EXPECT_EQ(layout.elements[2].left, 10);
    context.selectedAll = false;

    // A field that would land in a block it may not use stays.
    layout = layoutOf();
    layout.elements[1].kind = 205;
    context.fieldAllowed = [](const LayoutElement&, int block) { return block != 0; };
    const AlignResult kept = AlignElements(2, layout, { 0, 1 }, context);
    EXPECT_TRUE(kept.changed.empty());
    EXPECT_EQ(place(layout.elements[1]), "10,60,40,70");
}

TEST(DesignerEditingTest, CopyAndPasteBetweenSets)
{
    EditionLayout from;
    from.blocks = { block("Haut", 50), block("Detail", 100), block("Total", 150) };
    from.elements = { element(204, 20, 110, 80, 125, "Total :"), element(205, 30, 60, 90, 75, "Montant"),
        element(205, 30, 80, 90, 95, "Inconnu"), element(207, 100, 60, 160, 75, "Nom"),
        element(1, 10, 40, 200, 140), element(0, 5, 5, 20, 20) };
    from.elements[1].databaseField = "MONTANT";
    from.elements[2].databaseField = "INCONNU";
    from.elements[3].databaseField = "Nom";
    from.elements[3].formula = "Clients";
    from.elements[5].image = "picture";

    // Copying with an image: "&Annuler" leaves the clipboard as it was.
    DesignerClipboard clipboard;
    ASSERT_TRUE(clipboard.copy(from, { 0 }));
    EXPECT_FALSE(clipboard.copy(from, { 1, 5 }, [] { return false; }));
    ASSERT_EQ(clipboard.elements().size(), 1u);
    EXPECT_EQ(clipboard.elements()[0].text, QString(QChar(2)) + QChar(2) + "Total :");
    EXPECT_EQ(clipboard.elements()[0].top, 10);
    ASSERT_TRUE(clipboard.copy(from, { 5, 1 }, [] { return true; }));
    EXPECT_TRUE(clipboard.elements()[0].image.isEmpty());

    ASSERT_TRUE(clipboard.copy(from, { 0, 1, 2, 3, 4 }));
    // The other set has two blocks, a type with "Montant" only and no variable "Clients".
    EditionLayout to;
    to.blocks = { block("Entete", 30), block("Lignes", 60) };
    to.elements = { element(204, 0, 55, 10, 58) };
    PasteContext context;
    context.visibleLeft = 100;
    context.rubricOf = [](const QString& name) -> std::optional<int> {
        if (name == "MONTANT")
            return 9;
        return std::nullopt;
    };
    context.recordsetHas = [](const QString&, const QString&) { return false; };
    const PasteResult result = clipboard.paste(to, context);
    EXPECT_EQ(result.skipped, 2);
    ASSERT_EQ(result.added, std::vector<int>({ 1, 2, 3 }));
    // The text from the third block lands in the last one, which grew for the frame that ends
    // 40 pixels into it: 30 + 40 = 70, so the second block's bottom went from 60 to 70.
    EXPECT_EQ(to.blocks[1].bottom, 70);
    EXPECT_EQ(to.elements[0].top, 55) << "above the old bottom: not moved";
    EXPECT_EQ(place(to.elements[1]), "110,40,170,55");
    EXPECT_EQ(to.elements[1].text, "Total :");
    EXPECT_EQ(to.elements[2].rubric, 9);
    EXPECT_EQ(place(to.elements[2]), "120,40,180,55");
    EXPECT_EQ(place(to.elements[3]), "100,40,290,70");
    EXPECT_EQ(to.elements[3].selected, 1);

    // A line drawn upwards from the third block to the first comes back as drawn; in a set of
    // two blocks its start lands in the last one, which grows to hold it.
    from.elements.push_back(element(2, 10, 130, 60, 30));
    ASSERT_TRUE(clipboard.copy(from, { 6 }));
    EditionLayout same;
    same.blocks = from.blocks;
    PasteContext plain;
    ASSERT_EQ(clipboard.paste(same, plain).added.size(), 1u);
    EXPECT_EQ(place(same.elements[0]), "0,130,50,30");
    EditionLayout two;
    two.blocks = { block("Entete", 50), block("Lignes", 70) };
    ASSERT_EQ(clipboard.paste(two, plain).added.size(), 1u);
    EXPECT_EQ(two.blocks[1].bottom, 80);
    EXPECT_EQ(place(two.elements[0]), "0,80,50,30");

    // A full layout takes nothing.
    EditionLayout full = to;
    full.elements.resize(EditionLayout::MaxElements);
    const PasteResult none = clipboard.paste(full, context);
    EXPECT_TRUE(none.added.empty());
    EXPECT_TRUE(none.limited);
    EXPECT_EQ(full.elements.size(), std::size_t(EditionLayout::MaxElements));

    // One slot left: one element.
    full.elements.resize(EditionLayout::MaxElements - 1);
    EXPECT_EQ(clipboard.paste(full, context).added.size(), 1u);
    EXPECT_EQ(full.elements.size(), std::size_t(EditionLayout::MaxElements));
}

} // namespace
