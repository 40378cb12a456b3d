// The grid in a window: the field takes each column's format, keys move the cursor, leaving calls the host.
#include "grid/ui/ScrollWidget.h"

#include "GridTestSupport.h"
#include "core/ui/WindowHost.h"
#include "platform/forms/StdSais.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace fo::grid;
using fo::vb::Variant;

namespace {

// A window holds the grid and a second field that takes the focus away. Each test starts with the
// window active, the focus outside the grid and an empty host log.
class ScrollWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout belongs to the window, and adding the widgets makes them its children, so the
        // window deletes them.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->setMinimumSize(300, 120);
        // The host works on the model inside the widget, not on a separate Scroll.
        host.grid = &grid->scroll();
        host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "B", { 2, entrytype::Number, "8.2;<100", colstyle::Editable } } };
        Scroll& s = grid->scroll();
        s.setHost(&host);
        s.setStyle(gridstyle::Memory | gridstyle::CellGot | gridstyle::CellLost);
        s.setListeColOrigine(QStringLiteral("A@120//B@80//"));
        s.FinParam(true);
        window.show();
        window.activateWindow();
        // The focus changes and key clicks in the tests depend on the window being active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        other->setFocus();
        // Drops whatever SetUp logged, so each test compares only its own events.
        host.log.clear();
    }

    gridtest::MessageCapture capture;
    gridtest::RecordingHost host;
    QWidget window;
    ScrollWidget* grid = new ScrollWidget;
    QLineEdit* other = new QLineEdit;
};

TEST_F(ScrollWidgetTest, EditingWithKeysUsesTheColumnsFormats)
{
    fo::forms::StdSais* field = grid->input();
    field->setFocus();
    EXPECT_EQ(QStringList { "CelluleGotFocus 1:A" }, host.log);
    EXPECT_EQ(0, field->typeChamp());
    QTest::keyClicks(field, QStringLiteral("dupont"));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QStringLiteral("B"), grid->scroll().Curcol());
    EXPECT_EQ(1, field->typeChamp());
    EXPECT_EQ(QStringLiteral("8.2;<100"), field->format());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_LT(field->x(), grid->width()) << "the field stands on the cell";

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("500"));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QStringLiteral("B"), grid->scroll().Curcol()) << "a refused number keeps the cursor";
    ASSERT_EQ(1, capture.messages.size());
    EXPECT_TRUE(capture.messages[0].startsWith(QStringLiteral("!#Vous devez saisir une valeur")))
        << capture.messages[0].toStdString();

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12,5"));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(2, grid->scroll().Curlig());
    EXPECT_EQ(Variant(QStringLiteral("dupont")), grid->scroll().DonneeL(1, QStringLiteral("A")));
    EXPECT_EQ(Variant(12.5), grid->scroll().DonneeL(1, QStringLiteral("B")));
    // The lambda writes 1234.5 and formats it, so the widget's model shows the same "1 234,50" as
    // the memory grid.
    EXPECT_EQ(QStringLiteral("1 234,50"), [&] {
        grid->scroll().setDonneeL(1, QStringLiteral("B"), 1234.5);
        return grid->scroll().TexteCellule(1, 2);
    }());

    // Leaving the grid logs the lost cell with its empty value, then the exit, and the grid no
    // longer counts as entered.
    host.log.clear();
    other->setFocus();
    EXPECT_EQ((QStringList { "CelluleLostFocus 2:A=", "SortieScroll" }), host.log);
    EXPECT_FALSE(grid->scroll().DansScroll());
}

// A cell-lost answer of 0 keeps the focus in the field even when another widget asks for it, and
// the grid still counts as entered.
TEST_F(ScrollWidgetTest, HostRefusalKeepsTheFocusInTheCell)
{
    fo::forms::StdSais* field = grid->input();
    field->setFocus();
    host.cellLostAnswer = 0;
    other->setFocus();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(grid->scroll().DansScroll());
    // An accepting answer is set again before the picture is drawn.
    host.cellLostAnswer = 1;
    grid->grab(); // draws header and lines without failing
}

// A question about the grid keeps clear of its current line: the grid tells where that line is.
TEST_F(ScrollWidgetTest, TheCursorRectangleIsTheCurrentLineAcrossTheGrid)
{
    fo::forms::StdSais* field = grid->input();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("dupont"));
    QTest::keyClick(field, Qt::Key_Tab);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12,5"));
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(2, grid->scroll().Curlig());
    // The rectangle starts at x 0 and is as wide as the grid. It contains the field's rectangle
    // and is less than two cells plus 4 pixels high.
    const QRect line = grid->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    ASSERT_TRUE(line.isValid());
    EXPECT_EQ(line.left(), 0);
    EXPECT_EQ(line.width(), grid->width());
    // The field's own rectangle, mapped into grid coordinates for the comparison.
    const QRect cell(field->mapTo(grid, QPoint(0, 0)), field->size());
    EXPECT_LE(line.top(), cell.top());
    EXPECT_GE(line.bottom(), cell.bottom());
    EXPECT_LT(line.height(), 2 * cell.height() + 4);
}

} // namespace

#include "platform/forms/ModalAnswers.h"

#include <QMenu>

namespace {

TEST_F(ScrollWidgetTest, HeaderMenuMouseResizeAndDrag)
{
    // Menus and dialogs opened during the test take the answers pushed here. The scope ends them
    // with the test.
    fo::forms::ScopedModalAnswers answers;
    Scroll& s = grid->scroll();
    s.setStyle(s.Style() | gridstyle::Layouts);
    // restrictedUser is set to answer false for this test, and Layouts is added to the style
    // above.
    Scroll::restrictedUser() = [] { return false; };
    // Half the title height puts every press on the header row.
    const int y = s.HauteurTitre() / 2;

    // Dragging the border between A and B widens A and narrows B by as much.
    const int border = s.headerRect(1).right();
    const int widthB = s.Col(2)->Largeur;
    // The move is sent as a QMouseEvent carrying the held left button. Trace: A goes from 120 to
    // 150, and B loses the same 30 pixels.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(border, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 30, y), grid->mapToGlobal(QPointF(border + 30, y)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(border + 30, y));
    EXPECT_EQ(150, s.Col(1)->Largeur);
    EXPECT_EQ(widthB - 30, s.Col(2)->Largeur);

    // Dragging header A onto B moves it after B.
    const QPoint a = s.headerRect(1).center();
    const QPoint b = s.headerRect(2).center();
    // A 20-pixel move with the button held starts the drag, and releasing on B's centre puts A
    // after B.
    QTest::mousePress(grid, Qt::LeftButton, {}, a);
    QMouseEvent drag(QEvent::MouseMove, QPointF(a.x() + 20, a.y()),
        grid->mapToGlobal(QPointF(a.x() + 20, a.y())), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &drag);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, b);
    EXPECT_EQ(QStringLiteral("B"), s.GetIdentifiant(1));
    EXPECT_EQ(QStringLiteral("A"), s.GetIdentifiant(2));

    // The header menu's "&Supprimer la colonne" hides the column under the pointer.
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_NE(nullptr, menu);
        QAction* remove = menu->findChild<QAction*>(QStringLiteral("Col2"));
        ASSERT_NE(nullptr, remove);
        remove->trigger();
    }));
    // After the drag, column 1 is B. The right click on header 1 opens the menu over B, and the
    // pushed answer triggers the action named Col2, which hides B.
    QTest::mousePress(grid, Qt::RightButton, {}, s.headerRect(1).center());
    EXPECT_FALSE(s.GetCol(QStringLiteral("B"))->isShown());
    // No pushed answer is left over, so the menu really opened.
    EXPECT_EQ(0, fo::forms::ModalAnswers::unanswered());
}

} // namespace

#include "core/ui/frmInput.h"
#include "grid/ui/FrmListeChampsScroll.h"
#include "platform/forms/StdBout.h"

#include <QCheckBox>
#include <QListWidget>

namespace {

TEST_F(ScrollWidgetTest, ColumnListAndLayoutNameWindows)
{
    fo::forms::ScopedModalAnswers answers;
    // Items 2 and 0 are selected in that order, but the result is {0, 2}. Escape gives no value.
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([](QWidget* w) {
        auto* list = qobject_cast<FrmListeChampsScroll*>(w);
        ASSERT_NE(nullptr, list);
        list->lstChamps->item(2)->setSelected(true);
        list->lstChamps->item(0)->setSelected(true);
        QTest::keyClick(list->lstChamps, Qt::Key_Return);
    }));
    EXPECT_EQ(
        (QList<int> { 0, 2 }), grid->ListeChampsScroll({ "Un", "Deux", "Trois" }).value_or(QList<int>()));
    fo::forms::ModalAnswers::push(
        fo::forms::ModalAnswer::action([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }));
    EXPECT_FALSE(grid->ListeChampsScroll({ "Un" }).has_value()) << "Esc: not validated";

    // The name window starts on the default "Standard". Typing "Large", ticking chkDefaut and
    // validating gives the pair ("Large", true). Answering with the "&Annuler" caption gives no
    // value.
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::action([](QWidget* w) {
        auto* input = qobject_cast<fo::core::frmInput*>(w);
        ASSERT_NE(nullptr, input);
        EXPECT_EQ(QStringLiteral("Standard"), input->text());
        input->txt->setText(QStringLiteral("Large"));
        input->findChild<QCheckBox*>(QStringLiteral("chkDefaut"))->setChecked(true);
        input->btnValider->click();
    }));
    const auto named
        = grid->layoutName(QStringLiteral("Enregistrer..."), QStringLiteral("Standard"), true, false);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(QStringLiteral("Large"), named->first);
    EXPECT_TRUE(named->second);
    fo::forms::ModalAnswers::push(fo::forms::ModalAnswer::caption(QStringLiteral("&Annuler")));
    EXPECT_FALSE(grid->layoutName(QStringLiteral("Enregistrer..."), {}, true, false).has_value());
    EXPECT_EQ(0, fo::forms::ModalAnswers::unanswered());
}

} // namespace

namespace {

// Keeps only the identifiers of the sorts the grid announces.
class SortRecorder : public gridtest::RecordingHost {
public:
    QStringList sorted;
    void AvertirTriScroll(const QString&, const QString& id) override { sorted << id; }
};

TEST(ScrollPictureHeader, HeaderOnItsOwnPictureSortsAndLeavesTheLinesMoreRoom)
{
    gridtest::MessageCapture capture;
    SortRecorder host;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setSpacing(0);
    auto* grid = new ScrollWidget;
    QWidget* header = grid->createPictureHeader(&window);
    layout->addWidget(header);
    layout->addWidget(grid);
    host.grid = &grid->scroll();
    host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
        { "B", { 2, entrytype::Number, "8.2", colstyle::Editable } } };
    Scroll& s = grid->scroll();
    s.setHost(&host);
    s.setStyle(gridstyle::Memory | gridstyle::HeaderSort);
    s.setListeColOrigine(QStringLiteral("A@120//B@80//"));
    s.FinParam(true);
    s.setPictureSize(300, 100);
    EXPECT_EQ(6, s.NbLigne()) << "no header row in the main picture";
    EXPECT_EQ(2, s.inputBox(1, 1).top()) << "the first line starts at the top";
    for (int i = 1; i <= 3; ++i)
        s.setDonneeL(i, QStringLiteral("B"), 4.0 - i);
    window.show();
    QCoreApplication::processEvents();
    const QPoint onB = s.headerRect(2).center();
    QTest::mousePress(header, Qt::LeftButton, {}, onB);
    QTest::mouseRelease(header, Qt::LeftButton, {}, onB);
    EXPECT_EQ(QStringList { "B" }, host.sorted);
    EXPECT_EQ(1.0, fo::core::NumericValue(s.DonneeL(1, QStringLiteral("B"))));
    // Painting the separate header must not fail.
    header->grab();
}

} // namespace

namespace {

// A choice typed in a cell is kept as its letter, the value the host set and reads back: the
// caption shown ("Oui") is never what the cell holds, and the letter is never what the field shows.
TEST(ScrollChoiceCell, TypedChoiceIsStoredAsItsLetter)
{
    gridtest::MessageCapture capture;
    gridtest::RecordingHost host;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new ScrollWidget;
    auto* other = new QLineEdit;
    layout->addWidget(grid);
    layout->addWidget(other);
    grid->setMinimumSize(300, 120);
    host.grid = &grid->scroll();
    host.columns = { { "N", { 1, entrytype::Text, "20", colstyle::Display } },
        { "R", { 2, entrytype::Choice, "&Oui;&Non;#F", colstyle::Editable } } };
    Scroll& s = grid->scroll();
    s.setHost(&host);
    s.setStyle(gridstyle::Memory | gridstyle::CellGot | gridstyle::CellLost | gridstyle::NoNewLine);
    s.setListeColOrigine(QStringLiteral("N@120//R@80//"));
    s.FinParam(true);
    // Both lines hold the letter "N", shown as "Non".
    for (int line = 1; line <= 2; ++line) {
        s.setDonneeL(line, QStringLiteral("N"), QStringLiteral("ligne %1").arg(line));
        s.setDonneeL(line, QStringLiteral("R"), QStringLiteral("N"));
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    other->setFocus();
    fo::forms::StdSais* field = grid->input();
    field->setFocus();
    ASSERT_EQ(QStringLiteral("R"), s.Curcol());
    // Entering the cell, the field shows the caption the cell shows, never the stored letter.
    EXPECT_EQ(QStringLiteral("Non"), field->text());
    EXPECT_EQ(0, field->cursorPosition());
    QTest::keyClick(field, Qt::Key_O);
    EXPECT_EQ(QStringLiteral("Oui"), field->text());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(2, s.Curlig());
    EXPECT_EQ(QStringLiteral("Non"), field->text());
    // A column narrower than the caption shows its beginning.
    EXPECT_EQ(0, field->cursorPosition());
    EXPECT_EQ(Variant(QStringLiteral("O")), s.DonneeL(1, QStringLiteral("R")));
    EXPECT_EQ(QStringLiteral("Oui"), s.TexteCellule(1, 2));
    // The host is given the stored letter, not the caption.
    EXPECT_TRUE(host.log.contains(QStringLiteral("CelluleLostFocus 1:R=O"))) << host.log.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(Variant(QStringLiteral("N")), s.DonneeL(2, QStringLiteral("R")));
    // The host marking the cell under the field (select all) shows the caption there too.
    s.setDonneeL(2, QStringLiteral("R"), QStringLiteral("O"));
    // Writing "O" to the cell under the field updates the field's caption at once.
    EXPECT_EQ(QStringLiteral("Oui"), field->text());
    EXPECT_EQ(QStringLiteral("O"), grid->scroll().DonneeL(2, QStringLiteral("R")).toString());
}

} // namespace

// A window the main window hosts keeps its own size in the grid's layout: the main window around
// its frame is never taken for it, nor resized by it.
TEST(ScrollWidgetHosting, AHostedWindowsLayoutTakesAndGivesItsOwnSize)
{
    // A 1200 by 800 main window holds an area that hosts a separate top-level form.
    QWidget main;
    auto* area = new QMdiArea(&main);
    main.resize(1200, 800);
    area->resize(1200, 800);
    main.show();
    auto* form = new QWidget(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(form);
    auto* grid = new ScrollWidget;
    layout->addWidget(grid);
    form->resize(500, 300);
    ASSERT_TRUE(fo::core::hostWindow(area, form));
    form->show();
    QCoreApplication::processEvents();
    int height = 0, width = 0, top = 0;
    // Sizes are reported at 15 units per pixel: 500 by 300 pixels reads as 7500 by 4500. The
    // height comes first.
    ASSERT_TRUE(grid->hostGeometry(height, width, top));
    EXPECT_EQ(width, form->width() * 15);
    EXPECT_EQ(height, form->height() * 15);
    // Height 320 × 15 and width 640 × 15 resize the form to 640 by 320 and leave the main window
    // as it was.
    grid->applyHostGeometry(320 * 15, 640 * 15, 0, 0, 0);
    EXPECT_EQ(form->size(), QSize(640, 320));
    EXPECT_EQ(main.size(), QSize(1200, 800));
    EXPECT_FALSE(grid->hostMinimisedOrMaximised());
    // Maximising the frame that hosts the form is what the grid reports.
    fo::core::hostFrame(form)->showMaximized();
    EXPECT_TRUE(grid->hostMinimisedOrMaximised());
}

namespace {

// Ink columns of a band of the picture: the first and the last x holding a dark pixel.
std::pair<int, int> inkSpan(const QImage& image, int left, int right, int top, int bottom)
{
    // -1 means no dark pixel was found. Right and bottom are exclusive. Each x stops at its first
    // dark pixel, gray below 100, so last ends on the rightmost inked column.
    int first = -1, last = -1;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

} // namespace

// A right-aligned title whose column passes under the corner box above the scroll bar is drawn
// whole left of it ("Mali EUR", not "Mali EU").
TEST(ScrollWidgetEdge, ARightAlignedTitleAtTheRightEdgeShowsWhole)
{
    gridtest::MessageCapture capture;
    gridtest::RecordingHost host;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new ScrollWidget;
    layout->addWidget(grid);
    // The columns are 100 + 200 = 300 wide in a 300-pixel widget. The Resize below lays the
    // picture out at 420.
    grid->setFixedSize(300, 120);
    host.grid = &grid->scroll();
    host.columns = { { "A", { 1, entrytype::Text, "20", 0 } }, { "Mali", { 2, entrytype::Number, "8.2", 0 } } };
    Scroll& s = grid->scroll();
    s.setHost(&host);
    s.setListeColOrigine(QStringLiteral("A@100//Mali@200//"));
    s.FinParam(true);
    window.show();
    QCoreApplication::processEvents();
    // The picture laid out wider than the grid shows, as a window hosted after its grid was set
    // up leaves it: its last column passes under the corner box.
    s.Resize(420, 120);
    s.setDonneeL(1, QStringLiteral("Mali"), Variant(1234.5));
    const QImage image = grid->grab().toImage();
    // The test places the corner box 16 pixels in from the right edge.
    const int edge = grid->width() - 16;
    const QRect header = s.headerRect(2);
    ASSERT_GT(header.right(), edge) << "the column passes under the corner box";
    // The title band is scanned 2 pixels in from each side, up to the corner box. Its ink must be
    // at least as wide as "Titre Mali" less 4 pixels, and must end before the corner box.
    const auto [first, last] = inkSpan(image, header.left() + 2, edge, 2, s.HauteurTitre() - 2);
    ASSERT_GE(first, 0);
    const int whole = QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("Titre Mali"));
    EXPECT_GE(last - first + 1, whole - 4) << "drawn from " << first << " to " << last << ", the corner at " << edge;
    EXPECT_LT(last, edge);
    // The amount of its first line shows whole too.
    const int top = s.HauteurTitre() + 2;
    const auto [from, to] = inkSpan(image, header.left() + 2, edge, top, top + s.HauteurLigne());
    const int amount = QFontMetrics(grid->font()).horizontalAdvance(s.TexteCellule(1, 2));
    EXPECT_GE(to - from + 1, amount - 4) << s.TexteCellule(1, 2).toStdString() << " from " << from << " to " << to;
}

namespace {

// A grid narrower than its columns, widened: the width goes first to showing its last column
// whole, then to all of them.
TEST(ScrollWidgetEdge, WidenedTheGridFirstShowsItsCutLastColumn)
{
    gridtest::MessageCapture capture;
    gridtest::RecordingHost host;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new ScrollWidget;
    layout->addWidget(grid);
    // Trace: 120 + 120 + 90 = 330 does not fit in 300, so column Type is cut.
    grid->setFixedSize(300, 120);
    host.grid = &grid->scroll();
    host.columns = { { "A", { 1, entrytype::Text, "20", 0 } }, { "B", { 2, entrytype::Text, "20", 0 } },
        { "Type", { 3, entrytype::Text, "20", 0 } } };
    Scroll& s = grid->scroll();
    s.setHost(&host);
    s.setListeColOrigine(QStringLiteral("A@120//B@120//Type@90//"));
    s.FinParam(true);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_LT(s.headerRect(3).width(), 90) << "at 300 the last column is cut";
    const int needed = s.shownColumnsWidth();
    // At exactly the width the shown columns need, and at 30 more, the last column shows at least
    // its 90 pixels and ends inside the widget.
    for (const int extra : { 0, 30 }) {
        grid->setFixedSize(needed + extra, 120);
        QCoreApplication::processEvents();
        EXPECT_GE(s.headerRect(3).width(), s.Col(3)->Largeur) << extra;
        EXPECT_LE(s.headerRect(3).right(), grid->width() - 1) << extra;
    }
    // Widening does not take width from column A.
    EXPECT_GE(s.Col(1)->Largeur, 120);
}

} // namespace
