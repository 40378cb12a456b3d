// The designer's editing model: slots, hit test, handles, moves, resizes, blocks and undo.
#include "reportdesign/DesignerModel.h"

#include <gtest/gtest.h>

using namespace fo::reportdesign;
using fo::report::LayoutBlock;
using fo::report::LayoutElement;

namespace {

// Only kind and rectangle are set; every other field keeps its default, so tests opt in to
// options, formulas or rubrics explicitly.
LayoutElement modelElement(quint8 kind, int l, int t, int r, int b)
{
    LayoutElement e;
    e.kind = kind;
    e.left = l;
    e.top = t;
    e.right = r;
    e.bottom = b;
    return e;
}

// The code is taken from BlockShortCode so the block is named and coded the same way the model
// would code it.
LayoutBlock modelBlock(const char* name, int bottom)
{
    LayoutBlock b;
    b.name = QString::fromLatin1(name);
    b.code = DesignerModel::BlockShortCode(b.name);
    b.bottom = qint16(bottom);
    return b;
}

// Value type that lets EXPECT_EQ compare a whole rectangle at once; the operator<< below prints it
// as "(l,t,r,b)" when a check fails.
struct Rect {
    int l, t, r, b;
    bool operator==(const Rect&) const = default;
};
Rect rect(const LayoutElement& e)
{
    return { e.left, e.top, e.right, e.bottom };
}
std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.l << "," << r.t << "," << r.r << "," << r.b << ")";
}

} // namespace

// Each AddElement up to LastSlot returns its own index with no message; the next one returns -1,
// CreateElement is refused the same way, and only then is the message shown, while lastElement
// stays at LastSlot.
TEST(DesignerModel, AddingPastTheLastSlotIsRefusedWithAMessage)
{
    DesignerModel m;
    QString shown;
    m.showMessage = [&](const QString& text, const QString&) { shown = text; };
    for (int i = 0; i <= DesignerModel::LastSlot; ++i)
        ASSERT_EQ(m.AddElement(fo::report::KindText), i);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(m.AddElement(fo::report::KindText), -1);
    EXPECT_EQ(m.CreateElement(ToolFrame, 10, 10), -1);
    EXPECT_EQ(shown, QStringLiteral("!#Vous ne pouvez plus ajouter d'éléments..."));
    EXPECT_EQ(m.lastElement(), DesignerModel::LastSlot);
}

// The frame is pushed last, so it lies over the text; a point well inside the frame falls through
// to what is beneath it, while points within a few pixels of its border (x 2 or 97, y 100) pick
// the frame and y 104 misses it.
TEST(DesignerModel, HitTestReachesBeneathAFrameAwayFromItsBorder)
{
    DesignerModel m;
    m.elements().push_back(modelElement(fo::report::KindText, 20, 20, 60, 35)); // 0
    m.elements().push_back(modelElement(fo::report::KindFrame, 0, 0, 100, 100)); // 1, on top
    struct Case {
        int x, y, expected;
    } cases[] = {
        { 30, 25, 0 }, // inside the frame, on the text beneath
        { 50, 80, -1 }, // inside the frame, nothing beneath
        { 2, 50, 1 }, // on the frame's left border
        { 97, 50, 1 }, // right border
        { 50, 104, -1 }, // outside
        { 50, 100, 1 }, // bottom edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;
    // With the third argument true, the same point over the text beneath the frame gives -1
    // instead of 0.
    EXPECT_EQ(m.HitTest(30, 25, true), -1);
}

// Frame handles run 1..8 from top middle round to top left (150,101 is 1, 100,100 is 8), a line
// has 9 at its start and 10 at its end, and 0 means the point is on no handle.
TEST(DesignerModel, HandlesAroundARectangleAndALine)
{
    DesignerModel m;
    m.elements().push_back(modelElement(fo::report::KindFrame, 100, 100, 200, 160));
    m.elements().push_back(modelElement(fo::report::KindLine, 300, 300, 400, 350));
    struct Case {
        int x, y, expected;
    } cases[] = {
        { 150, 101, 1 },
        { 199, 101, 2 },
        { 198, 130, 3 },
        { 197, 159, 4 },
        { 151, 158, 5 },
        { 101, 158, 6 },
        { 102, 131, 7 },
        { 100, 100, 8 },
        { 150, 130, 0 },
        { 130, 101, 0 },
        { 301, 301, 9 },
        { 399, 349, 10 },
        { 350, 325, 0 },
    };
    // Handles are only found on selected elements, as the checks after DeselectElement and
    // setLocked(true) show.
    m.SelectElement(0);
    m.SelectElement(1);
    for (const Case& c : cases)
        EXPECT_EQ(m.HandleAt(c.x, c.y), c.expected) << c.x << "," << c.y;
    m.setLocked(true);
    EXPECT_EQ(m.HandleAt(100, 100), 0);
    m.setLocked(false);
    m.DeselectElement(0);
    EXPECT_EQ(m.HandleAt(100, 100), 0);
}

// Every case starts from 100,100,200,160: dragging corner 8 by (150,100) takes left to 250 and top
// to 200, past the opposite corner, so the edges are swapped to give 200,160,250,200; squeezing or
// overshooting leaves a minimum extent of 4.
TEST(DesignerModel, ResizeNormalisesAndKeepsLineEnds)
{
    struct Case {
        const char* name;
        quint8 kind;
        int handle, dx, dy;
        Rect expected;
    } cases[] = {
        { "frame by 8 past the opposite corner", fo::report::KindFrame, 8, 150, 100, { 200, 160, 250, 200 } },
        { "frame squeezed to nothing", fo::report::KindFrame, 3, -100, 0, { 100, 100, 104, 160 } },
        { "frame by 4", fo::report::KindFrame, 4, 10, 5, { 100, 100, 210, 165 } },
        { "frame by 1 below its bottom", fo::report::KindFrame, 1, 0, 62, { 100, 160, 200, 164 } },
        { "line start moved", fo::report::KindLine, 9, 200, 0, { 300, 100, 200, 160 } },
        { "line end moved", fo::report::KindLine, 10, -5, 7, { 100, 100, 195, 167 } },
    };
    for (const Case& c : cases) {
        DesignerModel m;
        m.elements().push_back(modelElement(c.kind, 100, 100, 200, 160));
        // Each resize is expected to leave an undo snapshot and mark the layout dirty, whatever
        // the handle.
        m.ResizeElement(0, c.handle, c.dx, c.dy);
        EXPECT_EQ(rect(m.elements()[0]), c.expected) << c.name;
        EXPECT_TRUE(m.canUndo());
        EXPECT_TRUE(m.dirty());
    }
}

// Horizontal partial move with the press at x 100: selected elements wholly right of it shift by
// dx only, those left of it stay, and one that spans it has only its far edge moved.
TEST(DesignerModel, PartialMoveShiftsWhatLiesBeyondThePressPoint)
{
    DesignerModel m;
    m.setPageWidth(1000);
    m.blocks().push_back(modelBlock("Detail", 500));
    m.elements().push_back(modelElement(fo::report::KindText, 10, 10, 50, 25)); // left of the press
    m.elements().push_back(modelElement(fo::report::KindText, 200, 10, 250, 25)); // right of it
    m.elements().push_back(modelElement(fo::report::KindFrame, 50, 50, 300, 100)); // spans it
    // The line's start sits at 100, exactly on the press point, so the whole line moves by 10, to
    // 108..212.
    m.elements().push_back(modelElement(fo::report::KindLine, 98, 50, 202, 52)); // start at 100, end at 200
    m.elements().push_back(modelElement(fo::report::KindText, 110, 10, 150, 25)); // not selected
    for (int i = 0; i < 4; ++i)
        m.SelectElement(i);
    m.setPressPoint({ 100, 300 });
    m.setPartialMove(PartialHorizontal);
    // The vertical delta 40 is ignored in horizontal mode, and element 4, though right of the
    // press, stays put because it is not selected.
    m.MoveSelection(10, 40);
    EXPECT_EQ(rect(m.elements()[0]), (Rect { 10, 10, 50, 25 }));
    EXPECT_EQ(rect(m.elements()[1]), (Rect { 210, 10, 260, 25 }));
    EXPECT_EQ(rect(m.elements()[2]), (Rect { 50, 50, 310, 100 }));
    EXPECT_EQ(rect(m.elements()[3]), (Rect { 108, 50, 212, 52 }));
    EXPECT_EQ(rect(m.elements()[4]), (Rect { 110, 10, 150, 25 }));

    // Vertical mode with the press at y 60: the frame spanning it grows from bottom 100 to 120,
    // and element 1, above the press, stays.
    m.setPartialMove(PartialVertical);
    m.setPressPoint({ 0, 60 });
    m.MoveSelection(0, 20);
    EXPECT_EQ(rect(m.elements()[2]), (Rect { 50, 50, 310, 120 }));
    EXPECT_EQ(rect(m.elements()[1]), (Rect { 210, 10, 260, 25 }));

    m.setPartialMove(PartialOff);
    m.MoveSelection(-5, 5);
    EXPECT_EQ(rect(m.elements()[0]), (Rect { 5, 15, 45, 30 }));
}

// An empty list allows every block; "1,3" allows only those blocks, with spaces ignored; a leading
// '-' turns the list into exclusions, and "-" alone excludes nothing, so block 7 passes.
TEST(DesignerModel, FieldsStayInTheirAllowedBlocks)
{
    struct Case {
        int block;
        const char* list;
        bool allowed;
    } cases[] = {
        { 0, "", true },
        { 1, "1,3", true },
        { 2, "1,3", false },
        { 3, " 1, 3", true },
        { 0, "-0,2", false },
        { 1, "-0,2", true },
        { 2, "-0,2", false },
        { 7, "-", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesignerModel::FieldAllowedInBlock(c.block, QString::fromLatin1(c.list)), c.allowed)
            << c.block << " in " << c.list;

    DesignerModel m;
    fo::report::ReportTypeEntry type;
    fo::report::Rubric r;
    // Rubric 4 may only lie in block 1, "Detail", which spans 31..60 among the three blocks set
    // below.
    r.number = 4;
    r.allowedBlocks = QStringLiteral("1");
    type.rubrics.push_back(r);
    m.setReportType(type);
    m.blocks() = { modelBlock("Titre", 30), modelBlock("Detail", 60), modelBlock("Total", 90) };
    LayoutElement field = modelElement(fo::report::KindRubric, 10, 40, 60, 55);
    field.rubric = 4;
    m.elements().push_back(field);
    LayoutElement listed = modelElement(fo::report::KindDatabaseField, 100, 40, 160, 55);
    listed.formula = QStringLiteral("Ech");
    m.elements().push_back(listed);
    // The database field's formula "Ech" is tied to blocks 1 and 2 through the "ECH" entry,
    // although the case differs.
    m.setBlockTables({ { QStringLiteral("ECH"), { 1, 2 } } });
    m.SelectElement(0);
    m.SelectElement(1);
    // Moving by 40 puts the rubric field at 80..95, in "Total", block 2, which it may not enter,
    // so it is refused and left where it was; the database field is allowed there and moves to
    // 80..95.
    const QList<int> refused = m.MoveSelection(0, 40); // into "Total"
    EXPECT_EQ(refused, QList<int> { 0 });
    EXPECT_EQ(rect(m.elements()[0]), (Rect { 10, 40, 60, 55 }));
    EXPECT_EQ(rect(m.elements()[1]), (Rect { 100, 80, 160, 95 }));
    // Moving by -70 takes the database field to 10, in "Titre", outside its blocks 1 and 2; the
    // rubric field is refused too, so both indices come back.
    EXPECT_EQ(m.MoveSelection(0, -70), (QList<int> { 0, 1 })); // into "Titre"
    // A statistic may lie anywhere.
    m.elements()[0].options = fo::report::StatSum;
    EXPECT_TRUE(m.MoveElement(0, 0, -30));
}

// Blocks end at 30, 60 and 90; BlockBoundaryMinimum counts only elements that end inside the
// block, so the frame spanning 60 and the line ending below it are ignored.
TEST(DesignerModel, BlockBoundaryLimitsAndShiftBelow)
{
    DesignerModel m;
    m.blocks() = { modelBlock("Titre", 30), modelBlock("Detail", 60), modelBlock("Total", 90) };
    m.elements().push_back(modelElement(fo::report::KindText, 0, 35, 40, 50)); // in Detail
    m.elements().push_back(modelElement(fo::report::KindLine, 0, 38, 40, 54)); // ends at 52
    m.elements().push_back(modelElement(fo::report::KindFrame, 0, 20, 40, 80)); // spans 60
    m.elements().push_back(modelElement(fo::report::KindText, 0, 65, 40, 80)); // below
    m.elements().push_back(modelElement(fo::report::KindLine, 0, 40, 40, 70)); // end below 60
    EXPECT_EQ(m.BlockBoundaryMinimum(0), 5); // nothing ends inside it
    EXPECT_EQ(m.BlockBoundaryMinimum(1), 52); // the line's end, 2 pixels inside its rectangle
    // 60 is the current boundary, so nothing changes and false is returned; 40 is below the
    // minimum, so it is raised to 52, a shift of -8.
    EXPECT_FALSE(m.ResizeBlock(1, 60));
    EXPECT_TRUE(m.ResizeBlock(1, 40)); // clamped to 52
    EXPECT_EQ(m.blocks()[1].bottom, 52);
    // The shift carries everything below: Total ends at 82, the text at 65..80 moves to 57..72,
    // and elements reaching past the old boundary have only their bottom moved (80 to 72, 70 to
    // 62).
    EXPECT_EQ(m.blocks()[2].bottom, 82);
    EXPECT_EQ(rect(m.elements()[0]), (Rect { 0, 35, 40, 50 }));
    EXPECT_EQ(rect(m.elements()[2]), (Rect { 0, 20, 40, 72 }));
    EXPECT_EQ(rect(m.elements()[3]), (Rect { 0, 57, 40, 72 }));
    EXPECT_EQ(rect(m.elements()[4]), (Rect { 0, 40, 40, 62 }));
    EXPECT_EQ(m.pageHeight(), 84);
    // One Undo restores both the block boundary and the shifted elements.
    m.Undo();
    EXPECT_EQ(m.blocks()[1].bottom, 60);
    EXPECT_EQ(rect(m.elements()[3]), (Rect { 0, 65, 40, 80 }));

    // A y on a boundary belongs to the block above it (30 is in block 0), and a y beyond the last
    // block is given to the last one.
    struct Case {
        int y, block;
    } cases[] = { { 0, 0 }, { 30, 0 }, { 31, 1 }, { 90, 2 }, { 500, 2 } };
    for (const Case& c : cases)
        EXPECT_EQ(m.BlockAt(c.y), c.block) << c.y;
}

TEST(DesignerModel, UndoAfterDeletingAnImageBringsItBack)
{
    DesignerModel m;
    QStringList removed;
    // Records the work files the model asks to remove, so nothing is deleted from disk.
    m.removeWorkFile = [&](const QString& f) { removed << f; };
    LayoutElement picture = modelElement(fo::report::KindImage, 0, 0, 50, 50);
    picture.image = QByteArray("PNGDATA");
    picture.imageFile = QStringLiteral("qel1.tmp");
    m.elements().push_back(picture);
    m.elements().push_back(modelElement(fo::report::KindText, 60, 0, 90, 15));
    m.SelectElement(0);
    // Deleting the image hands its work file, "qel1.tmp", to removeWorkFile once, and the
    // selection is left empty.
    m.DeleteSelection();
    EXPECT_EQ(removed, QStringList { QStringLiteral("qel1.tmp") });
    ASSERT_EQ(m.lastElement(), 0);
    EXPECT_EQ(m.selectionCount(), 0);
    ASSERT_TRUE(m.canUndo());
    // Undo restores the deleted element with its image bytes and reselects it; a second undo is
    // not available.
    m.Undo();
    ASSERT_EQ(m.lastElement(), 1);
    EXPECT_EQ(m.elements()[0].image, QByteArray("PNGDATA"));
    EXPECT_EQ(m.selection(), std::vector<int> { 0 });
    EXPECT_FALSE(m.canUndo()); // one level only
}

TEST(DesignerModel, ZOrderAndBand)
{
    DesignerModel m;
    for (int i = 0; i < 4; ++i) {
        LayoutElement e = modelElement(fo::report::KindText, i * 20, 0, i * 20 + 10, 10);
        e.text = QString::number(i);
        m.elements().push_back(e);
    }
    // Selecting 2 and then 0 sets the order in which BringToFront moves them: "0123" becomes
    // "1320", both go to the end in selection order, and the selection follows them to indices 2
    // and 3.
    m.SelectElement(2);
    m.SelectElement(0);
    m.BringToFront();
    QStringList order;
    for (const LayoutElement& e : m.elements())
        order << e.text;
    EXPECT_EQ(order.join(QString()), QStringLiteral("1320"));
    EXPECT_EQ(m.selection(), (std::vector<int> { 2, 3 }));
    // SendToBack moves the same two to the front, again in selection order, giving "2013".
    m.SendToBack();
    order.clear();
    for (const LayoutElement& e : m.elements())
        order << e.text;
    EXPECT_EQ(order.join(QString()), QStringLiteral("2013"));

    m.DeselectAll();
    // The band's corners are given reversed, and the expected count shows that the elements at
    // 0..10, 20..30 and 40..50 are selected while the one at 60..70 is not.
    m.SelectInBand(QRect(QPoint(55, 12), QPoint(-1, -1)));
    EXPECT_EQ(m.selectionCount(), 3); // all but the one at 60..70
}

// A text placed at (80,50) spans 40..55 down, and its 100-wide default is cut at the 150 page
// width, so it ends at 150; a formula at x 10 keeps the full 110.
TEST(DesignerModel, CreationGeometryByTool)
{
    DesignerModel m;
    m.setPageWidth(150);
    struct Case {
        int tool, x, y;
        Rect expected;
    } cases[] = {
        { ToolText, 80, 50, { 80, 40, 150, 55 } },
        { ToolFormula, 10, 50, { 10, 40, 110, 55 } },
        { ToolLine, 30, 30, { 28, 28, 32, 32 } },
        { ToolFrame, 30, 30, { 30, 30, 30, 30 } },
    };
    // Each newly created element becomes the only selected element and the current one.
    for (const Case& c : cases) {
        const int i = m.CreateElement(c.tool, c.x, c.y);
        ASSERT_GE(i, 0);
        EXPECT_EQ(rect(m.elements()[size_t(i)]), c.expected) << c.tool;
        EXPECT_EQ(m.selection(), std::vector<int> { i });
        EXPECT_EQ(m.currentElement(), i);
    }
    EXPECT_EQ(DesignerModel::TexteStat(QStringLiteral("Montant"), fo::report::StatMean),
        QStringLiteral("Moy(Montant)"));
    EXPECT_EQ(DesignerModel::TexteStat(QStringLiteral("Montant"), 0), QStringLiteral("Montant"));
    // The short code keeps the capitals and digits of the name ("TotalClient2" gives "TC2"), and a
    // name written in lower case still yields the capital "D".
    EXPECT_EQ(DesignerModel::BlockShortCode(QStringLiteral("TotalClient2")), QStringLiteral("TC2"));
    EXPECT_EQ(DesignerModel::BlockShortCode(QStringLiteral("detail")), QStringLiteral("D"));
}
