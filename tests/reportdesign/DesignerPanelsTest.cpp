// The designer's panels on a stand-in designer: what they show for a selection, the changes they
// make, the alignment refusals and the clipboard's image question.
#include "reportdesign/ui/DesignerPanels.h"

#include "platform/forms/ModalAnswers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace fo::reportdesign;

namespace {

class StandInDesigner final : public DesignerPanelHost {
public:
    EditionLayout& layout() override { return laid; }
    std::vector<int> selection() const override { return selected; }
    void SaveUndo() override { ++undos; }
    void markChanged() override { changed = true; }
    void redrawElements(const std::vector<int>& elements, const std::vector<QRect>&) override
    {
        redrawn = elements;
    }
    void ReaffTout() override { ++redraws; }
    int pageWidth() const override { return 400; }
    int pageHeight() const override { return 300; }
    void DeselectAll() override
    {
        for (int i : selected)
            laid.elements[i].selected = 0;
        selected.clear();
    }
    void SelectElement(int index) override
    {
        laid.elements[index].selected = 1;
        selected.push_back(index);
    }
    // Erasing from the highest index down keeps the lower indices still to be erased valid.
    void DeleteSelection() override
    {
        std::sort(selected.rbegin(), selected.rend());
        for (int i : selected)
            laid.elements.erase(laid.elements.begin() + i);
        selected.clear();
    }
    // Refuses with -1 once MaxElements elements exist; otherwise appends a default element of the
    // given kind and returns its index.
    int AddElement(quint8 kind) override
    {
        if (laid.elements.size() >= std::size_t(EditionLayout::MaxElements))
            return -1;
        LayoutElement e;
        e.kind = kind;
        laid.elements.push_back(e);
        return int(laid.elements.size()) - 1;
    }
    void discardElement(int index) override { laid.elements.erase(laid.elements.begin() + index); }
    void placeWithPointer(int index) override { placing = index; }
    void layOutPage() override { ++layouts; }
    double pixelsPerMmX() const override { return 4.0; }
    double pixelsPerMmY() const override { return 4.0; }
    QStringList fontNames() const override { return { "Arial", "Courier", "Times" }; }
    std::vector<std::pair<QString, int>> barCodeTypes() const override
    {
        return { { "EAN 13", 13 }, { "Code 39", 0 } };
    }
    void showOptionEntries(const PanelValues& values) override { doubleLine = values.doubleLineShown(); }

    EditionLayout laid;
    std::vector<int> selected;
    std::vector<int> redrawn;
    int undos = 0, redraws = 0, layouts = 0, placing = -1;
    bool changed = false;
    bool doubleLine = false;
};

LayoutElement panelElement(quint8 kind, int l, int t, int r, int b)
{
    LayoutElement e;
    e.kind = kind;
    e.left = l, e.top = t, e.right = r, e.bottom = b;
    return e;
}

// Members are built in declaration order, so page and designer exist before the panels that
// receive them and outlive the panels on destruction; the fixture has one block 0..300 and four
// elements, the last two sharing bar code "0;2;1" with different fonts.
struct PanelsFixture {
    PanelsFixture()
        : panels(designer, &page)
    {
        designer.laid.blocks.resize(1);
        designer.laid.blocks[0].bottom = 300;
        designer.laid.elements = { panelElement(204, 10, 10, 60, 25), panelElement(1, 5, 5, 100, 100),
            panelElement(205, 10, 40, 60, 55), panelElement(207, 10, 70, 60, 85) };
        designer.laid.elements[2].fontName = "Courier";
        designer.laid.elements[2].barCode = "0;2;1";
        designer.laid.elements[3].fontName = "Times";
        designer.laid.elements[3].barCode = "0;2;1";
    }
    QWidget page;
    StandInDesigner designer;
    DesignerPanels panels;
};

TEST(DesignerPanelsTest, PanelsFollowTheSelectionAndChangeIt)
{
    PanelsFixture f;
    f.designer.selected = { 0, 1 };
    // Refreshing only fills the widgets from the selection; none of the checks finds the designer
    // changed.
    f.panels.RefreshPanels();
    EXPECT_EQ(f.panels.lstPolices->currentRow(), -1) << "a text and a frame: no common font";
    EXPECT_TRUE(f.designer.doubleLine);
    EXPECT_FALSE(f.panels.TxtCocheEuro->isEnabled());
    EXPECT_FALSE(f.designer.changed) << "filling the panels changes nothing";

    // Two fields of different fonts: no font, their size shown, the shared bar code.
    f.designer.selected = { 2, 3 };
    f.panels.RefreshPanels();
    EXPECT_EQ(f.panels.lstPolices->currentRow(), -1);
    EXPECT_EQ(f.panels.txtPolices->text(), "10");
    EXPECT_TRUE(f.panels.TxtCocheEuro->isEnabled());
    EXPECT_EQ(f.panels.LstCodesBarres->currentItem()->text(), "EAN 13");
    EXPECT_EQ(f.panels.TxtCodeBarreNbre->text(), "13");
    // The second field of the bar code description, 2, checks orientation option 2, and the third,
    // 1, checks TxtCodeBarre.
    EXPECT_TRUE(f.panels.optCodeBarreOrient[2]->isChecked());
    EXPECT_TRUE(f.panels.TxtCodeBarre->isChecked());
    EXPECT_FALSE(f.designer.changed);

    // Choosing a font applies it to both, with an undo snapshot.
    f.panels.lstPolices->setCurrentRow(0);
    EXPECT_EQ(f.designer.laid.elements[2].fontName, "Arial");
    EXPECT_EQ(f.designer.laid.elements[3].fontName, "Arial");
    EXPECT_EQ(f.designer.undos, 1);
    EXPECT_TRUE(f.designer.changed);

    // Sizes are kept between 2 and 80, and the field shows the kept value.
    f.panels.txtPolices->setText("1");
    f.panels.cmdPolices[1]->click();
    EXPECT_EQ(f.panels.txtPolices->text(), "2");
    EXPECT_EQ(f.designer.laid.elements[2].size, 2);
    f.panels.txtPolices->setText("120");
    f.panels.cmdPolices[0]->click();
    EXPECT_EQ(f.panels.txtPolices->text(), "80");

    // Bar code: "Aucun" empties the description; a swatch sets the ink of both fields.
    f.panels.LstCodesBarres->setCurrentRow(0);
    EXPECT_EQ(f.designer.laid.elements[2].barCode, "");
    f.panels.CoulEncre[12]->click();
    EXPECT_EQ(f.designer.laid.elements[3].inkColour, SwatchColour(12));
    f.panels.CoulFond[16]->click();
    // Swatch 16 in the fill row stores -1 as the fill colour.
    EXPECT_EQ(f.designer.laid.elements[3].fillColour, -1);
    f.panels.optFormat[2]->click();
    EXPECT_EQ(f.designer.laid.elements[2].textFlags, 2 + 16 + 2048);
}

TEST(DesignerPanelsTest, LeavingTheFormatOrSizeFieldUnchangedKeepsTheElements)
{
    PanelsFixture f;
    f.designer.laid.elements[2].format = "# ##0,00";
    f.designer.laid.elements[3].format = "0";
    f.designer.selected = { 2, 3 };
    f.panels.RefreshPanels();
    ASSERT_EQ(f.panels.txtFormat->text(), "") << "differing formats show blank";
    // Sends a focus-in and then a focus-out event to the field, the way a user moving through it
    // without typing would.
    const auto passThrough = [](QWidget* field) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(field, &in);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    };
    // Leaving both fields unedited writes nothing, so the differing formats survive and no undo
    // snapshot or change mark is taken.
    passThrough(f.panels.txtFormat);
    passThrough(f.panels.txtPolices);
    EXPECT_EQ(f.designer.laid.elements[2].format, "# ##0,00");
    EXPECT_EQ(f.designer.laid.elements[3].format, "0");
    EXPECT_EQ(f.designer.undos, 0) << "the undo snapshot of the last change is kept";
    EXPECT_FALSE(f.designer.changed);

    // A typed format still goes to both, once.
    f.panels.txtFormat->setText("0,000");
    // The typed format is applied on the first pass only: both elements get it and one snapshot is
    // taken, and the second pass adds nothing.
    passThrough(f.panels.txtFormat);
    passThrough(f.panels.txtFormat);
    EXPECT_EQ(f.designer.laid.elements[2].format, "0,000");
    EXPECT_EQ(f.designer.laid.elements[3].format, "0,000");
    EXPECT_EQ(f.designer.undos, 1);
    f.panels.txtPolices->setText("120");
    passThrough(f.panels.txtPolices);
    // The size limit is also applied on leaving the field, not only through the buttons.
    EXPECT_EQ(f.panels.txtPolices->text(), "80");
    EXPECT_EQ(f.designer.laid.elements[3].size, 80);
}

TEST(DesignerPanelsTest, ABarCodeOfATypeNotOfferedIsKept)
{
    PanelsFixture f;
    // Type 7 is not among the offered bar code types, so the list gains an extra entry for it
    // instead of showing "Aucun".
    f.designer.laid.elements[2].barCode = "7;1;0";
    f.designer.laid.elements[3].barCode = "7;1;0";
    f.designer.selected = { 2, 3 };
    f.panels.RefreshPanels();
    ASSERT_NE(f.panels.LstCodesBarres->currentRow(), 0) << "not shown as Aucun";
    EXPECT_TRUE(f.panels.optCodeBarreOrient[1]->isChecked());
    // Toggling TxtCodeBarre rewrites only the last field of the description and keeps the
    // unoffered type and orientation.
    f.panels.TxtCodeBarre->click();
    EXPECT_EQ(f.designer.laid.elements[2].barCode, "7;1;1");
    EXPECT_EQ(f.designer.laid.elements[3].barCode, "7;1;1");

    // Another selection: the entry goes, the offered types stay.
    f.designer.selected = { 0 };
    f.panels.RefreshPanels();
    // After a different selection the extra entry is gone, leaving "Aucun" and the two offered
    // types; selecting element 2 again adds it back.
    EXPECT_EQ(f.panels.LstCodesBarres->count(), 3);
    EXPECT_EQ(f.panels.LstCodesBarres->currentRow(), 0);
    f.designer.selected = { 2 };
    f.panels.RefreshPanels();
    EXPECT_EQ(f.panels.LstCodesBarres->count(), 4);
    f.panels.LstCodesBarres->setCurrentRow(0);
    EXPECT_EQ(f.designer.laid.elements[2].barCode, "") << "Aucun chosen still clears it";
}

TEST(DesignerPanelsTest, AlignmentRefusalsAndTheCopyOfImages)
{
    fo::forms::ScopedModalAnswers answers;
    PanelsFixture f;
    QStringList shown;
    // Collects each dialog's title and label text and answers with the button at position 1.
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        QString text;
        for (QLabel* label : w->findChildren<QLabel*>())
            text += label->text();
        shown << w->windowTitle() + "|" + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    });
    f.designer.selected = { 1 };
    // Alignment code 3 needs at least two selected elements and code 12 needs a selection at all;
    // both are refused with a message and leave the layout unchanged.
    f.panels.btnAlign_Click(3);
    f.designer.selected.clear();
    f.panels.btnAlign_Click(12);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("Alignement|")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("au moins 2")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains("d'abord")) << shown[1].toStdString();
    EXPECT_FALSE(f.designer.changed);

    // Centring one element is allowed.
    f.designer.selected = { 0 };
    // Centring a single element is accepted: on the 400-wide page the 50-wide element gets left
    // (400 - 50) / 2 = 175, and only that element is redrawn.
    f.panels.btnAlign_Click(12);
    EXPECT_EQ(f.designer.laid.elements[0].left, 175);
    EXPECT_EQ(f.designer.redrawn, std::vector<int>({ 0 }));

    // Copy, then copy with an image answered "&Annuler": the clipboard keeps the first copy.
    ASSERT_TRUE(f.panels.Copy());
    f.designer.laid.elements.push_back(panelElement(0, 0, 0, 20, 20));
    f.designer.selected = { 1, 4 };
    // With the handler cleared, each pushed caption answers one dialog, here the question raised
    // by the element just added.
    fo::forms::ModalAnswers::setHandler({});
    fo::forms::ModalAnswers::pushCaption("Annuler");
    // Answering "Annuler" makes Copy return false and keeps the earlier one-element clipboard.
    EXPECT_FALSE(f.panels.Copy());
    ASSERT_EQ(f.panels.clipboard().elements().size(), 1u);
    EXPECT_EQ(f.panels.clipboard().elements()[0].kind, 204);
    // "&Couper" answered the same way deletes nothing.
    fo::forms::ModalAnswers::pushCaption("Annuler");
    f.panels.Cut();
    EXPECT_EQ(f.designer.laid.elements.size(), 5u);
    // Answering "Continuer" lets Cut remove both selected elements, leaving three, and fills the
    // clipboard with the two.
    fo::forms::ModalAnswers::pushCaption("Continuer");
    f.panels.Cut();
    EXPECT_EQ(f.designer.laid.elements.size(), 3u);
    EXPECT_EQ(f.panels.clipboard().elements().size(), 2u);

    // Pasted back: selected, drawn, the set changed.
    f.panels.Paste();
    EXPECT_EQ(f.designer.laid.elements.size(), 5u);
    EXPECT_EQ(f.designer.selected, std::vector<int>({ 3, 4 }));
    EXPECT_EQ(f.designer.redraws, 1);
    EXPECT_EQ(fo::forms::ModalAnswers::unanswered(), 0);
}

TEST(DesignerPanelsTest, LabelGeometryAndImages)
{
    fo::forms::ScopedModalAnswers answers;
    PanelsFixture f;
    // At the host's 4 pixels per mm, 400 by 200 pixels is shown as 100,0 by 50,0 mm, with a comma
    // as the decimal mark.
    f.designer.laid.labelWidth = 400;
    f.designer.laid.labelHeight = 200;
    f.designer.laid.labelsAcross = 2;
    f.panels.showLabelPanel();
    EXPECT_EQ(f.panels.saisEtiq[0]->text(), "100,0");
    EXPECT_EQ(f.panels.saisEtiq[1]->text(), "50,0");
    // Typing 62,5 mm comes back as 62.5 × 4 = 250 pixels, and field 4 sets three labels across;
    // validation lays the page out once.
    f.panels.saisEtiq[1]->setText("62,5");
    f.panels.saisEtiq[4]->setText("3");
    f.panels.validateLabel();
    EXPECT_EQ(f.designer.laid.labelWidth, 400);
    EXPECT_EQ(f.designer.laid.labelHeight, 250);
    EXPECT_EQ(f.designer.laid.labelsAcross, 3);
    EXPECT_EQ(f.designer.layouts, 1);

    // A file that is no picture: refused, its element discarded.
    QTemporaryDir tmp;
    const QString bad = tmp.path() + "/faux.bmp";
    // An empty file with a picture extension: validateImage refuses it after one dialog, answered
    // here at position 1, and the element it added is discarded, so four remain.
    QFile(bad).open(QIODevice::WriteOnly);
    fo::forms::ModalAnswers::pushPosition(1);
    EXPECT_FALSE(f.panels.validateImage(bad));
    EXPECT_EQ(f.designer.laid.elements.size(), 4u);
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString good = tmp.path() + "/logo.png";
    ASSERT_TRUE(picture.save(good));
    // A real 30 by 20 picture gives a new element at index 4 of that pixel size, holding the image
    // bytes and handed to placeWithPointer.
    EXPECT_TRUE(f.panels.validateImage(good));
    ASSERT_EQ(f.designer.placing, 4);
    const LayoutElement& image = f.designer.laid.elements[4];
    EXPECT_EQ(image.right - image.left, 30);
    EXPECT_EQ(image.bottom - image.top, 20);
    EXPECT_FALSE(image.image.isEmpty());
    // The element's work file is removed here so the test leaves nothing behind.
    QFile::remove(image.imageFile);
    EXPECT_EQ(fo::forms::ModalAnswers::unanswered(), 0);
}

// Between two sets of two report types, in one designer: the clipboard outlives the set.
class ModelDesigner final : public DesignerModelPanelHost {
public:
    using DesignerModelPanelHost::DesignerModelPanelHost;
    // Redraw requests are ignored; only the model's state is checked in the test below.
    void redrawElements(const std::vector<int>&, const std::vector<QRect>&) override { }
    void ReaffTout() override { }
};

// Builds a rubric with a name, a number narrowed to qint16 and an allowed-block list, empty by
// default.
fo::report::Rubric rubric(const QString& name, int number, const QString& blocks = {})
{
    fo::report::Rubric r;
    r.name = name;
    r.number = qint16(number);
    r.allowedBlocks = blocks;
    return r;
}

TEST(DesignerPanelsTest, PasteIntoAnotherSetOfAnotherType)
{
    fo::forms::ScopedModalAnswers answers;
    QStringList shown;
    // Records only each dialog's title and answers with button position 1.
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        shown << w->windowTitle();
        return fo::forms::ModalAnswer::position(1).apply(w);
    });
    fo::reportdesign::DesignerModel model;
    ModelDesigner designer(model);
    QWidget page;
    DesignerPanels panels(designer, &page);

    fo::report::ReportTypeEntry echeances;
    echeances.rubrics = { rubric("Montant", 3), rubric("Echeance", 4), rubric("Banque", 5) };
    model.setReportType(echeances);
    EditionLayout first;
    for (int i = 0; i < 3; ++i) {
        fo::report::LayoutBlock b;
        b.name = QStringLiteral("B%1").arg(i);
        b.bottom = qint16(40 * (i + 1));
        first.blocks.push_back(b);
    }
    // The three fields sit at 85..100, in the third block (81..120); the text at 5..20 is in the
    // first.
    first.elements = { panelElement(205, 10, 85, 60, 100), panelElement(205, 70, 85, 120, 100),
        panelElement(205, 130, 85, 180, 100), panelElement(204, 10, 5, 60, 20) };
    first.elements[0].databaseField = "Montant";
    first.elements[1].databaseField = "Echeance";
    first.elements[2].databaseField = "Banque";
    // A type field read through a table variable needs that variable in the other script.
    first.elements.push_back(panelElement(205, 200, 85, 250, 100));
    first.elements[4].databaseField = "Banque";
    first.elements[4].formula = "Cli";
    model.setLayout(first);
    model.SelectAll();
    ASSERT_TRUE(panels.Copy());

    // The other type knows "MONTANT" only in its first block and "Banque" anywhere; it has two
    // blocks, so what came from the third lands in the second, except the amount.
    fo::report::ReportTypeEntry reglements;
    reglements.rubrics = { rubric("MONTANT", 7, "0"), rubric("Banque", 8) };
    // Switching the type and layout keeps the panels' clipboard, so the paste below carries the
    // first set's elements into the second.
    model.setReportType(reglements);
    EditionLayout second;
    for (int i = 0; i < 2; ++i) {
        fo::report::LayoutBlock b;
        b.name = QStringLiteral("R%1").arg(i);
        b.bottom = qint16(30 * (i + 1));
        second.blocks.push_back(b);
    }
    model.setLayout(second);
    model.setBlockTables({ { QStringLiteral("CLI"), { 1 } } });
    // "Montant" matches the rubric "MONTANT" despite the case, "Echeance" has no match and is
    // skipped with one warning, and the "Cli" field is kept because "CLI" is tied to block 1.
    panels.Paste();
    EXPECT_EQ(shown, QStringList({ "Attention" })) << "one warning for the skipped field";
    ASSERT_EQ(model.elements().size(), 4u);
    EXPECT_EQ(model.selection(), std::vector<int>({ 0, 1, 2, 3 }));
    EXPECT_EQ(model.elements()[3].formula, "Cli");
    EXPECT_EQ(model.elements()[0].rubric, 7);
    // The amount goes into block 0, the only block its rubric allows, while "Banque" goes to the
    // last block.
    EXPECT_EQ(model.BlockAt(model.elements()[0].top), 0);
    EXPECT_EQ(model.elements()[1].rubric, 8);
    EXPECT_EQ(model.BlockAt(model.elements()[1].top), 1);
    EXPECT_EQ(model.elements()[2].kind, 204);
    EXPECT_TRUE(model.dirty());
    // The offset within the block is kept: 85 is 5 below the third block's top of 80, so it
    // becomes 30 + 5 in the second set's last block.
    EXPECT_EQ(model.elements()[1].top, 30 + 5);

    // A full layout takes nothing and says nothing.
    EditionLayout full = second;
    full.elements.assign(EditionLayout::MaxElements, panelElement(204, 0, 0, 5, 5));
    model.setLayout(full);
    shown.clear();
    // With MaxElements already in place, the paste adds nothing and raises no dialog.
    panels.Paste();
    EXPECT_EQ(model.elements().size(), std::size_t(EditionLayout::MaxElements));
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace
