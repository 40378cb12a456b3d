// The designer window driven with the mouse and the keyboard on a small layout.
#include "DesignerFixture.h"
#include "core/errors/ErrorServices.h"
#include "report/engine/ReportServices.h"
#include "reportdesign/ui/DesignerCanvas.h"
#include "reportdesign/ui/DesignerPanels.h"
#include "reportdesign/ui/frmParam.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

using namespace fo::reportdesign;
using fo::report::LayoutBlock;
using fo::report::LayoutElement;

namespace {

class DesignerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder holds the catalogue and a parameter database with one ECHC set,
        // number 1, named "Premier", whose script prints Titre and Detail.
        designertest::writeCatalogue(dir.path());
        db = designertest::makeParamDatabase(dir.filePath("PrmEdt.mdb"));
        designertest::addSet(*db, "ECHC", 1, "Premier", "IMPRIMER Titre\r\nIMPRIMER Detail\r\n");
        // The report services are global; TearDown clears both settings so no later test sees this
        // test's database or folder.
        fo::report::reportServices().paramDatabase = db;
        fo::report::reportServices().standardFolder = dir.path();
        window = std::make_unique<frmParam>();
        // Every "\r\n"-separated line gives a block named by its second word, with no tables, and
        // this analysis never fails.
        window->document().analyseScript
            = [](const QString& script, std::vector<DesignerDocument::AnalysedBlock>& blocks) {
                  blocks.clear();
                  for (const QString& line : script.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                      blocks.push_back({ line.section(QLatin1Char(' '), 1, 1), {} });
                  return true;
              };
        // Opens the set from an answer of the form "type;number;name".
        window->OpenAnswer("ECHC;1;Premier");
        // Titre 0..100, Detail 100..200; a text zone and a frame in Detail.
        fo::report::EditionLayout layout = window->model().layout();
        layout.blocks.clear();
        for (auto [name, bottom] : { std::pair { "Titre", 100 }, { "Detail", 200 } }) {
            LayoutBlock b;
            b.name = QString::fromLatin1(name);
            b.bottom = qint16(bottom);
            layout.blocks.push_back(b);
        }
        LayoutElement text;
        text.left = 20, text.top = 120, text.right = 120, text.bottom = 135;
        text.text = "Libellé";
        LayoutElement frame;
        frame.kind = fo::report::KindFrame;
        frame.left = 300, frame.top = 110, frame.right = 400, frame.bottom = 190;
        layout.elements = { text, frame };
        window->model().setLayout(layout);
        // ReaffTout runs after setLayout and before any event reaches the window.
        window->ReaffTout();
    }
    void TearDown() override
    {
        // The window goes first, then the services drop their share of the database, and only then
        // is the database closed.
        window.reset();
        fo::report::reportServices().paramDatabase.reset();
        fo::report::reportServices().standardFolder.clear();
        db->Close();
    }

    // Events go straight to the page widget, so points are page coordinates; the tests expect them
    // to match layout units one to one.
    void press(
        QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(at), button, button, modifiers);
        QApplication::sendEvent(window->page(), &e);
    }
    void drag(QPoint to)
    {
        // A move with the left button held in the buttons state, as during a drag.
        QMouseEvent e(
            QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->page(), &e);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // A release names the button that changed and leaves no button held.
        QMouseEvent e(
            QEvent::MouseButtonRelease, QPointF(at), QPointF(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window->page(), &e);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, modifiers);
        // Keys go to the window itself, not to the page.
        QApplication::sendEvent(window.get(), &e);
    }
    // A reference into the model's vector, valid only until elements are added, removed or
    // replaced.
    const LayoutElement& element(int i) { return window->model().elements()[size_t(i)]; }

    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
    std::unique_ptr<frmParam> window;
};

} // namespace

TEST_F(DesignerWindowTest, OpensTheSetAndShowsItsName)
{
    // The title joins the type's label and the set's name.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Paramétrage Echéancier clients : Premier"));
    EXPECT_EQ(window->document().number(), 1);
    EXPECT_FALSE(window->model().dirty());
    auto* statistics = window->findChild<QToolButton*>(QStringLiteral("btnStat"));
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->text(), QStringLiteral("Fonctions Statistiques"));
}

TEST_F(DesignerWindowTest, EachToolShowsAPictureOfItsOwnAndItsName)
{
    QList<QImage> seen;
    // Tools Bouton0 to Bouton12 are each checked for a tooltip, an icon shown without text and a
    // picture no other tool has.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        auto* tool = window->findChild<QToolButton*>(QStringLiteral("Bouton%1").arg(i));
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(tool->toolTip().isEmpty());
        // A picture, not a letter standing for one.
        ASSERT_FALSE(tool->icon().isNull());
        EXPECT_EQ(tool->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QImage picture = tool->icon().pixmap(24).toImage();
        // QImage equality compares pixels, so two tools sharing one picture fail here.
        EXPECT_FALSE(seen.contains(picture));
        seen << picture;
    }
}

TEST_F(DesignerWindowTest, DraggingMovesAndAClickInsideAFrameReachesBeneath)
{
    // The press lands inside the text zone (20..120, 120..135) and the release is 20 right and 10
    // down from it, so left goes from 20 to 40 and top from 120 to 130; the move is expected to
    // enable the first edit item, which undoes.
    press({ 50, 125 });
    drag({ 60, 130 });
    release({ 70, 135 });
    EXPECT_EQ(element(0).left, 40);
    EXPECT_EQ(element(0).top, 130);
    EXPECT_TRUE(window->editItem(0)->isEnabled());
    // Inside the frame away from its border: nothing is hit, a band starts and selects nothing.
    press({ 350, 150 });
    release({ 352, 152 });
    EXPECT_EQ(window->model().selectionCount(), 0);
    // A band around the text zone selects it only.
    press({ 10, 105 });
    drag({ 200, 160 });
    release({ 200, 160 });
    EXPECT_EQ(window->model().selection(), std::vector<int> { 0 });
    // Shift adds the frame by its border.
    press({ 301, 150 }, Qt::ShiftModifier);
    release({ 301, 150 });
    EXPECT_EQ(window->model().selectionCount(), 2);
}

TEST_F(DesignerWindowTest, FrameToolDrawsANormalisedFrameWithoutUndoSnapshot)
{
    // Tool 5 draws a frame. The drag goes up and left from (150,60) to (100,30), yet the stored
    // rectangle is normalised to left 100, top 30, right 150, bottom 60. Drawing marks the model
    // dirty but leaves the first edit item disabled, so no undo step was taken.
    window->Bouton_Click(5);
    press({ 150, 60 });
    drag({ 120, 40 });
    release({ 100, 30 });
    ASSERT_EQ(window->model().lastElement(), 2);
    EXPECT_EQ(element(2).kind, fo::report::KindFrame);
    EXPECT_EQ(QRect(QPoint(element(2).left, element(2).top), QPoint(element(2).right, element(2).bottom)),
        QRect(QPoint(100, 30), QPoint(150, 60)));
    EXPECT_FALSE(window->editItem(0)->isEnabled());
    EXPECT_TRUE(window->model().dirty());
    // Escape goes back to the selection tool.
    key(Qt::Key_Escape);
    EXPECT_EQ(window->model().tool(), ToolSelect);
}

TEST_F(DesignerWindowTest, DeleteThenUndoOnceOnly)
{
    // A click selects the text zone and Delete removes it, leaving only the frame (lastElement
    // counts from 0). One undo brings "Libellé" back first in the list, after which the undo item
    // is disabled.
    press({ 50, 125 });
    release({ 50, 125 });
    key(Qt::Key_Delete);
    EXPECT_EQ(window->model().lastElement(), 0);
    ASSERT_TRUE(window->editItem(0)->isEnabled());
    window->editItem(0)->trigger();
    EXPECT_EQ(window->model().lastElement(), 1);
    EXPECT_EQ(element(0).text, QStringLiteral("Libellé"));
    EXPECT_FALSE(window->editItem(0)->isEnabled());
}

TEST_F(DesignerWindowTest, SpaceCyclesThePartialMoveAndEscapeEndsIt)
{
    press({ 50, 125 });
    release({ 50, 125 });
    // Each Space moves to the next partial-move mode, horizontal, vertical, both, off, then round
    // again.
    const int expected[] = { PartialHorizontal, PartialVertical, PartialBoth, PartialOff, PartialHorizontal };
    for (int mode : expected) {
        key(Qt::Key_Space);
        EXPECT_EQ(window->model().partialMove(), mode);
    }
    key(Qt::Key_Escape);
    EXPECT_EQ(window->model().partialMove(), PartialOff);
}

TEST_F(DesignerWindowTest, TextZoneToolOpensTheEditorAndAnEmptyTextIsDeleted)
{
    // With tool 0 a single press adds a text zone and opens the editor on it. Committing drops the
    // trailing newline and gives the zone a width of at least 10; editing it again and committing
    // an empty text deletes the element.
    window->Bouton_Click(0);
    press({ 200, 60 });
    ASSERT_EQ(window->model().lastElement(), 2);
    ASSERT_FALSE(window->textEditor()->isHidden());
    window->textEditor()->setPlainText("Total général\n");
    window->commitTextEdit();
    EXPECT_EQ(element(2).text, QStringLiteral("Total général"));
    EXPECT_GE(element(2).right - element(2).left, 10);

    window->EditTextZone(2);
    window->textEditor()->setPlainText("");
    window->commitTextEdit();
    EXPECT_EQ(window->model().lastElement(), 1);
}

TEST_F(DesignerWindowTest, BlockBoundaryStopsAtTheLowestElement)
{
    // Sends a mouse event to the block titles widget at x 5; a press or move holds the left
    // button, a release holds none.
    auto title = [&](QEvent::Type type, int y) {
        QMouseEvent e(type, QPointF(5, y), QPointF(5, y), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->titles(), &e);
    };
    // Detail's boundary at 200 is dragged up to 150 but stops at 190, the frame's bottom. Titre's
    // boundary then goes from 100 to 140 with no move between: Titre grows by 40, Detail's bottom
    // goes from 190 to 230 and the text zone's top from 120 to 160.
    title(QEvent::MouseButtonPress, 200);
    title(QEvent::MouseMove, 150);
    title(QEvent::MouseButtonRelease, 150);
    EXPECT_EQ(window->model().blocks()[1].bottom, 190); // the frame ends at 190
    title(QEvent::MouseButtonPress, 100);
    title(QEvent::MouseButtonRelease, 140);
    EXPECT_EQ(window->model().blocks()[0].bottom, 140);
    EXPECT_EQ(window->model().blocks()[1].bottom, 230);
    EXPECT_EQ(element(0).top, 160);
}

TEST_F(DesignerWindowTest, AFieldFollowsThePointerAndIsPlacedOnlyWhereItsBlockAllows)
{
    DesignField field;
    field.displayName = "Montant";
    field.kind = fo::report::KindDatabaseField;
    field.fieldName = "MontantDev";
    field.tableVariable = "Ech";
    field.typeLetter = 'N';
    // Fields of table Ech may only go in block 1, Detail.
    window->model().setBlockTables({ { "Ech", { 1 } } });
    // TakeField adds the field as element 2 at once and keeps the field tool active until it is
    // placed.
    window->TakeField(field);
    ASSERT_EQ(window->model().lastElement(), 2);
    drag({ 50, 60 }); // over "Titre"
    // A move with no button held; this is the pointer the field follows.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(50, 60), QPointF(50, 60), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->page(), &move);
    press({ 50, 60 });
    release({ 50, 60 });
    // The click in Titre is refused: the field tool stays and the element is not placed.
    EXPECT_EQ(window->model().tool(), ToolField); // refused in "Titre"
    QMouseEvent below(
        QEvent::MouseMove, QPointF(50, 160), QPointF(50, 160), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Over Detail at y 160 the click places the field: the selection tool returns, the element
    // takes the display name, is right-aligned and starts in block 1.
    QApplication::sendEvent(window->page(), &below);
    press({ 50, 160 });
    release({ 50, 160 });
    EXPECT_EQ(window->model().tool(), ToolSelect);
    EXPECT_EQ(element(2).text, QStringLiteral("Montant"));
    EXPECT_EQ(element(2).textFlags & fo::report::AlignRight, fo::report::AlignRight);
    EXPECT_EQ(window->model().BlockAt(element(2).top), 1);
}

TEST_F(DesignerWindowTest, ASetDeletedMeanwhileNeverBringsItsNeighbour)
{
    // Set 3 exists and set 2 does not. Opening 2 must give an empty new set, number 0 with no name
    // and no elements, rather than the next set found.
    designertest::addSet(*db, "ECHC", 3, "Troisième");
    window->OpenAnswer("ECHC;2;Disparu");
    EXPECT_EQ(window->document().number(), 0);
    EXPECT_TRUE(window->document().name().isEmpty());
    EXPECT_TRUE(window->model().elements().empty());
    // Saved, it takes a free number and leaves set 3 alone.
    window->document().askName = [](const QString&, const QString&, QString& name) {
        name = "Nouveau";
        return true;
    };
    ASSERT_TRUE(window->SaveParamSet());
    EXPECT_EQ(window->document().number(), 2);
    QString name;
    fo::report::EditionLayout layout;
    // read() gives an empty string on success and fills name from the stored set.
    EXPECT_EQ(fo::report::EditionParamStore(*db).read("ECHC", 3, layout, &name), QString());
    EXPECT_EQ(name, QStringLiteral("Troisième"));
}

// Two designers on the same set: the second to save, over what it opened, is told and leaves the
// first's save; opened again, it saves.
TEST_F(DesignerWindowTest, TwoDesignersSavingTheSameSetNeverLoseTheFirstSave)
{
    // A second window opens the same set before the first saves; both keep their names when asked.
    auto other = std::make_unique<frmParam>();
    other->document().analyseScript = window->document().analyseScript;
    other->OpenAnswer("ECHC;1;Premier");
    const auto keepName = [](const QString&, const QString&, QString&) { return true; };
    window->document().askName = keepName;
    other->document().askName = keepName;
    QStringList shown;
    window->document().ask = [&](const QString& text, const QString&, const QString&) {
        shown << text;
        return 1;
    };
    // The first save goes through without any question and stores the two elements.
    ASSERT_TRUE(window->SaveParamSet(false));
    fo::report::EditionLayout saved;
    ASSERT_EQ(fo::report::EditionParamStore(*db).read("ECHC", 1, saved), QString());
    ASSERT_EQ(saved.elements.size(), 2u);
    QStringList theirs;
    other->document().ask = [&](const QString& text, const QString&, const QString&) {
        theirs << text;
        return 1;
    };
    // The second window's save is refused with one message, and the stored set still holds the
    // first window's two elements.
    EXPECT_FALSE(other->SaveParamSet(false));
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_TRUE(theirs.first().startsWith(QStringLiteral("!#Ce paramétrage a été modifié par un autre poste"))) << theirs.first().toStdString();
    fo::report::EditionLayout after;
    ASSERT_EQ(fo::report::EditionParamStore(*db).read("ECHC", 1, after), QString());
    EXPECT_EQ(after.elements.size(), 2u);
    // The first saves again over its own save; the other, opened anew, too.
    EXPECT_TRUE(window->SaveParamSet(false));
    other->OpenAnswer("ECHC;1;Premier");
    EXPECT_TRUE(other->SaveParamSet(false));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerWindowTest, SaveAsIsDisabledOnceTheTypeHoldsItsMaximum)
{
    // A LIBRE set: save-as asks under "Enregistrer sous..." and creates set 2, after which the
    // save-as item is expected disabled for this type.
    designertest::addSet(*db, "LIBRE", 1, "Un");
    window->OpenAnswer("LIBRE;1;Un");
    window->document().askName = [](const QString&, const QString& title, QString& name) {
        EXPECT_EQ(title, QStringLiteral("Enregistrer sous..."));
        name = "Deux";
        return true;
    };
    ASSERT_TRUE(window->SaveParamSet(true));
    EXPECT_EQ(window->document().number(), 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Paramétrage Etat libre : Deux"));
    EXPECT_FALSE(window->fileItem(2)->isEnabled());
    // The reserved name is refused.
    QStringList shown;
    window->document().ask = [&](const QString& text, const QString&, const QString&) {
        shown << text;
        return 1;
    };
    window->document().askName = [](const QString&, const QString&, QString& name) {
        // The quoted reserved name is refused with a message and nothing is saved.
        name = "\"Nouveau Paramétrage\"";
        return true;
    };
    EXPECT_FALSE(window->SaveParamSet(false));
    EXPECT_EQ(shown, QStringList { QStringLiteral("!#Impossible d'utiliser ce nom...") });
    // Another type has room again.
    window->OpenAnswer("ECHC;1;Premier");
    EXPECT_TRUE(window->fileItem(2)->isEnabled());
    window->OpenAnswer("LIBRE;1;Un");
    EXPECT_FALSE(window->fileItem(2)->isEnabled());
}

TEST_F(DesignerWindowTest, MenusReachThePanelsAndTheClipboard)
{
    // A click on the frame's border selects only the frame, which enables the option item that
    // sets a double line width.
    press({ 301, 150 });
    release({ 301, 150 });
    ASSERT_EQ(window->model().selection(), std::vector<int> { 1 });
    EXPECT_TRUE(window->optionItem(3)->isEnabled());
    window->optionItem(3)->trigger(); // "&Double trait"
    EXPECT_EQ(element(1).lineWidth, 2);
    EXPECT_TRUE(window->editItem(0)->isEnabled());
    // Paste is disabled until something is copied; copy then paste adds a second frame as element
    // 2.
    EXPECT_FALSE(window->editItem(4)->isEnabled());
    window->editItem(3)->trigger(); // "Co&pier"
    ASSERT_TRUE(window->editItem(4)->isEnabled());
    window->editItem(4)->trigger(); // "Co&ller"
    EXPECT_EQ(window->model().lastElement(), 2);
    EXPECT_EQ(element(2).kind, fo::report::KindFrame);
    // Tool 9 shows the alignment panel on the page.
    window->Bouton_Click(9);
    ASSERT_NE(window->panels()->panel("panAlign"), nullptr);
    EXPECT_TRUE(window->panels()->panel("panAlign")->isVisibleTo(window->page()));
}

TEST_F(DesignerWindowTest, AScriptLongerThanItsDataIsRefusedAndTheDesignerKeepsItsSet)
{
    {
        // Seeks ECHC set 1 through the TypNum index and rewrites the first three bytes of its Data
        // field, so the stored script length no longer fits the data.
        auto rs = db->OpenRecordset("Param", fo::dao::dbOpenTable);
        rs->setIndex("TypNum");
        rs->Seek("=", {fo::vb::Variant(QStringLiteral("ECHC")), fo::vb::Variant(qint16(1))});
        ASSERT_FALSE(rs->NoMatch());
        QByteArray data = fo::report::EditionParamStore::dataOf(*rs, nullptr);
        data[0] = char(0x40);
        data[1] = char(0x42);
        data[2] = char(0x0F); // a script of a million bytes
        rs->Edit();
        rs->setBytes("Data", data);
        rs->Update();
    }
    QStringList shown;
    window->document().ask = [&](const QString& text, const QString&, const QString&) {
        shown << text;
        return 1;
    };
    const int before = window->model().lastElement();
    // LoadParamSet then fails with a single "!#" message and leaves the designer's elements as
    // they were.
    EXPECT_FALSE(window->document().LoadParamSet(1));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("!#")) << shown[0].toStdString();
    EXPECT_EQ(window->model().lastElement(), before);
}

TEST_F(DesignerWindowTest, ANameHoldingASemicolonOpensItsOwnSet)
{
    // The name holds a semicolon; OpenAnswer keeps everything after the second separator as the
    // name, so set 5 opens under its full name.
    designertest::addSet(*db, "ECHC", 5, "Clients; par échéance");
    window->OpenAnswer("ECHC;5;Clients; par échéance");
    EXPECT_EQ(window->document().number(), 5);
    EXPECT_EQ(window->document().name(), QStringLiteral("Clients; par échéance"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Paramétrage Echéancier clients : Clients; par échéance"));
}

TEST_F(DesignerWindowTest, SavingANewSetWithF2OrTheMenuSavesItAsANewOne)
{
    for (int way = 0; way < 2; ++way) {
        // Number 0 with the quoted reserved name is a new set. F2 and the second file item both
        // save it through "Enregistrer sous..."; set 1 exists, so the F2 pass takes 2 and the menu
        // pass 3, and each leaves the model clean.
        window->OpenAnswer("ECHC;0;\"Nouveau Paramétrage\"");
        ASSERT_EQ(window->document().number(), 0);
        QStringList titles, shown;
        window->document().askName = [&](const QString&, const QString& title, QString& name) {
            titles << title;
            name = way == 0 ? "Par F2" : "Par le menu";
            return true;
        };
        window->document().ask = [&](const QString& text, const QString&, const QString&) {
            shown << text;
            return 1;
        };
        if (way == 0)
            key(Qt::Key_F2);
        else
            window->fileItem(1)->trigger();
        EXPECT_EQ(titles, QStringList { "Enregistrer sous..." }) << way;
        EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        EXPECT_EQ(window->document().number(), 2 + way);
        EXPECT_FALSE(window->model().dirty());
        QString name;
        fo::report::EditionLayout layout;
        EXPECT_EQ(fo::report::EditionParamStore(*db).read("ECHC", 2 + way, layout, &name), QString());
        EXPECT_EQ(name, way == 0 ? QStringLiteral("Par F2") : QStringLiteral("Par le menu"));
    }
}

TEST_F(DesignerWindowTest, ElementsWhollyOutsideThePageAreNotStored)
{
    // Blocks end at 200: one text below them, one across the last boundary, one right of the page.
    LayoutElement below = element(0);
    below.top = 230, below.bottom = 245, below.text = "Dessous";
    LayoutElement across = element(0);
    across.top = 190, across.bottom = 210, across.text = "A cheval";
    LayoutElement right = element(0);
    right.left = window->model().pageWidth() + 10, right.right = right.left + 40, right.text = "A droite";
    window->model().elements().push_back(below);
    window->model().elements().push_back(across);
    window->model().elements().push_back(right);
    // Marked dirty so the save has changes to write.
    window->model().setDirty(true);
    window->document().askName = [](const QString&, const QString&, QString& name) {
        name = "Premier";
        return true;
    };
    ASSERT_TRUE(window->SaveParamSet());
    fo::report::EditionLayout stored;
    ASSERT_EQ(fo::report::EditionParamStore(*db).read("ECHC", 1, stored), QString());
    QStringList texts;
    for (const LayoutElement& e : stored.elements)
        texts << (e.kind == fo::report::KindFrame ? QStringLiteral("cadre") : e.text);
    EXPECT_EQ(texts, (QStringList { "Libellé", "cadre", "A cheval" }));
    // The designer shows what was stored.
    EXPECT_EQ(window->model().lastElement(), 2);
}

TEST_F(DesignerWindowTest, AnImageWorkFileGoesWithItsElementAndWithTheWindow)
{
    // Writes a one-byte file in the temporary folder and returns its path.
    auto workFile = [&](const char* name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    };
    LayoutElement image;
    image.kind = fo::report::KindImage;
    image.left = 500, image.top = 120, image.right = 540, image.bottom = 160;
    image.imageFile = workFile("qelA");
    window->model().elements().push_back(image);
    image.top = 20, image.bottom = 60;
    image.imageFile = workFile("qelB");
    window->model().elements().push_back(image);
    // Element 2 is the first image, whose file is qelA; deleting it removes that file while qelB
    // stays.
    window->model().SelectElement(2);
    key(Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(dir.filePath("qelA")));
    EXPECT_TRUE(QFile::exists(dir.filePath("qelB")));
    // The model is marked clean and the window destroyed; qelB is expected to go with it.
    window->model().setDirty(false);
    window.reset();
    EXPECT_FALSE(QFile::exists(dir.filePath("qelB")));
}

TEST_F(DesignerWindowTest, AScriptEditCommitsTheTextBeingEditedFirst)
{
    // A second text zone in Titre, added while element 0, in Detail, is edited with uncommitted
    // text.
    LayoutElement title = element(0);
    title.top = 20, title.bottom = 35, title.text = "Titre";
    window->model().elements().push_back(title);
    window->EditTextZone(0); // "Libellé", in Detail
    window->textEditor()->setPlainText("Modifié");
    // The script editor returns a script that prints only Titre, and the removal question is
    // accepted.
    window->editText = [](const QString&, QString& text, bool) {
        text = "IMPRIMER Titre\r\n";
        return true;
    };
    window->document().ask = [](const QString&, const QString&, const QString&) { return 1; };
    // Tool 12 edits the script. The pending text is expected to be committed before Detail and its
    // element go, so only the Titre zone is left and the editor ends hidden.
    window->Bouton_Click(12);
    window->commitTextEdit();
    // Detail went with its elements; the title keeps its own text.
    ASSERT_EQ(window->model().lastElement(), 0);
    EXPECT_EQ(element(0).text, QStringLiteral("Titre"));
    EXPECT_FALSE(window->textEditor()->isVisibleTo(window.get()));
}

TEST_F(DesignerWindowTest, HintsNameTheSourceFieldOfADatabaseField)
{
    // Two data nodes: a field of table "Echeance" with source field Montant, and a calculated
    // field with no source field.
    window->document().listFields = [](const auto&) {
        DesignField amount;
        amount.kind = fo::report::KindDatabaseField;
        amount.fieldName = "MontantEch";
        amount.sourceField = "Montant";
        amount.tableVariable = "Ech";
        DesignField total = amount;
        total.fieldName = "Total";
        total.sourceField.clear();
        return std::vector<DataTreeNode> { { "Echéances", "Echeance", { amount } },
            { "Champs calcules", "Champs calcules", { total } } };
    };
    ASSERT_TRUE(window->InitBlocsChampsRubr());
    for (auto [name, top] : { std::pair { "MontantEch", 140 }, { "Total", 160 } }) {
        LayoutElement e;
        e.kind = fo::report::KindDatabaseField;
        e.left = 150, e.right = 250, e.top = top, e.bottom = top + 15;
        e.databaseField = name;
        e.formula = "Ech";
        window->model().elements().push_back(e);
    }
    QStringList shown;
    const auto kept = fo::core::errorServices().showStatus;
    fo::core::errorServices().showStatus = [&](const QString& text) { shown << text; };
    // The points fall on MontantEch (140..155), on Total (160..175), on the text zone and on empty
    // page; each hint goes to showStatus, empty page giving an empty string, and the previous
    // handler is restored afterwards.
    for (QPoint at : { QPoint(200, 147), QPoint(200, 167), QPoint(25, 127), QPoint(600, 20) }) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window->page(), &e);
    }
    fo::core::errorServices().showStatus = kept;
    EXPECT_EQ(shown,
        (QStringList { "Champ \"Montant\" de la table \"Echeance\"", "Champ calculé \"Total\"",
            "Zone texte. Clic droit : modifier", "" }));
}

TEST_F(DesignerWindowTest, TheTextEditorTakesCourierForAFontTheSystemLacks)
{
    fo::report::EditionLayout layout = window->model().layout();
    // An unknown font name makes the editor use Courier; a family the font database lists is kept
    // as is.
    layout.elements[0].fontName = "Police Absente Du Poste";
    window->model().setLayout(layout);
    window->EditTextZone(0);
    EXPECT_EQ(window->textEditor()->font().family(), QStringLiteral("Courier"));
    window->commitTextEdit();
    // A face the system knows is kept.
    const QString known = QFontDatabase::families().value(0);
    ASSERT_FALSE(known.isEmpty());
    layout = window->model().layout();
    layout.elements[0].fontName = known;
    window->model().setLayout(layout);
    window->EditTextZone(0);
    EXPECT_EQ(window->textEditor()->font().family(), known);
}

TEST_F(DesignerWindowTest, TheRulerStaysAboveThePageScrolledOrCentred)
{
    // The ruler's offset is expected to follow the page: non-zero once scrolled 60 to the right,
    // and negative when a page narrower than the window is centred without the block titles.
    window->resize(500, 400);
    window->show();
    QApplication::processEvents();
    auto* ruler = static_cast<DesignerRuler*>(window->ruler());
    const auto aligned = [&] {
        // The ruler's 0 stands above the page's left edge.
        return ruler->mapTo(window.get(), QPoint(-ruler->offset(), 0)).x() == window->page()->mapTo(window.get(), QPoint()).x();
    };
    EXPECT_TRUE(aligned());
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->horizontalScrollBar()->setValue(60);
    QApplication::processEvents();
    EXPECT_TRUE(aligned());
    EXPECT_NE(ruler->offset(), 0);
    // A page narrower than the window, centred as a label is, without the block titles.
    scroll->horizontalScrollBar()->setValue(0);
    window->titles()->hide();
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    window->resize(1600, 400);
    QApplication::processEvents();
    EXPECT_TRUE(aligned());
    EXPECT_LT(ruler->offset(), 0);
}

// Another station saves the set while it is being opened: the layout shown is the one read, so a
// save over it is refused and the other's save stays.
TEST_F(DesignerWindowTest, ASaveMadeWhileTheSetIsOpenedIsNotOverwritten)
{
    // A second workspace opens the same database file, acting as another station.
    fo::dao::Workspace otherWs;
    auto otherDb = otherWs.OpenDatabase(dir.filePath("PrmEdt.mdb"));
    fo::report::EditionLayout theirs = window->model().layout();
    LayoutElement extra;
    extra.left = 20, extra.top = 150, extra.right = 120, extra.bottom = 165;
    extra.text = "Ajout";
    theirs.elements.push_back(extra);
    // Three extra elements make the other station's layout recognisable by its element count.
    theirs.elements.push_back(extra);
    theirs.elements.push_back(extra);
    auto reader = std::make_unique<frmParam>();
    reader->document().analyseScript = window->document().analyseScript;
    reader->document().askName = [](const QString&, const QString&, QString&) { return true; };
    QStringList shown;
    reader->document().ask = [&](const QString& text, const QString&, const QString&) {
        shown << text;
        return 1;
    };
    bool saved = false;
    // Runs after the reader has read the set and, guarded by saved, stores the other layout only
    // once through the second connection.
    reader->document().afterRead = [&] {
        if (saved)
            return;
        saved = true;
        ASSERT_TRUE(fo::report::EditionParamStore(*otherDb).SaveEditionParam("ECHC", 1, "Premier", theirs).ok());
    };
    reader->OpenAnswer("ECHC;1;Premier");
    ASSERT_TRUE(saved);
    // Marked dirty; the save is refused with one message and the stored set keeps the other
    // station's element count.
    reader->model().setDirty(true);
    EXPECT_FALSE(reader->SaveParamSet(false));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("!#Ce paramétrage a été modifié par un autre poste")))
        << shown.first().toStdString();
    fo::report::EditionLayout after;
    ASSERT_EQ(fo::report::EditionParamStore(*db).read("ECHC", 1, after), QString());
    EXPECT_EQ(after.elements.size(), theirs.elements.size());
}
