// Saved layouts: the standard row, applying stored lists, saving, the header menu's layout entries.
#include "GridTestSupport.h"
#include "core/data/DataAccess.h"
#include "grid/LayoutStore.h"
#include "grid/ScrollDialogs.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/AwkwardTexts.h"

using namespace fo::grid;
using gridtest::MessageCapture;
using gridtest::RecordingHost;

namespace {

// Answers the grid's windows as a test prepares them.
class FakeDialogs : public ScrollDialogs {
public:
    // What chooseMenuItem answers; left empty unless a test sets it.
    std::optional<HeaderMenuItem> choice;
    // Positions ListeChampsScroll answers, as indices into the titles it was shown; for example,
    // {0} picks the first.
    std::optional<QList<int>> selection;
    // Name and flag layoutName answers. Tests reset it to stand for a cancelled window and pass
    // true to tick the default box.
    std::optional<QPair<QString, bool>> name;
    // One entry per window opened: either the offered titles joined by commas, or the caption, '='
    // and the name first proposed.
    QStringList asked;
    // The last items chooseMenuItem was shown.
    QList<HeaderMenuItem> offered;

    std::optional<HeaderMenuItem> chooseMenuItem(const QList<HeaderMenuItem>& items) override
    {
        offered = items;
        return choice;
    }
    std::optional<QList<int>> ListeChampsScroll(const QStringList& titles) override
    {
        asked << titles.join(QLatin1Char(','));
        return selection;
    }
    std::optional<QPair<QString, bool>> layoutName(
        const QString& caption, const QString& initial, bool, bool) override
    {
        asked << caption + QLatin1Char('=') + initial;
        return name;
    }
};

// Fixture giving each test a fresh database file in a temporary directory, a workspace registered
// for data access, and a message capture.
class ScrollLayout : public ::testing::Test {
protected:
    // Runs before each test; the ASSERT stops the test if the temporary directory could not be
    // made.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A process-wide setting; TearDown clears it so nothing points at this test's workspace
        // afterwards.
        fo::core::dataAccessSettings().workspace = &ws;
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Orvane.mdb")));
        // restrictedUser is a shared hook. Resetting it to false in both SetUp and TearDown keeps
        // a test that sets a restricted user from changing the next one.
        Scroll::restrictedUser() = [] { return false; };
    }
    void TearDown() override
    {
        Scroll::restrictedUser() = [] { return false; };
        fo::core::dataAccessSettings().workspace = nullptr;
    }
    // Builds a grid of type ESSAI01 with layouts on: A and B in the grid, C and D known but only
    // addable, and a 400 by 200 picture. The first grid of the type stores the standard row. Tests
    // that must not save again on destroy turn that off.
    std::unique_ptr<Scroll> makeGrid(RecordingHost& host, FakeDialogs* dialogs = nullptr)
    {
        auto grid = std::make_unique<Scroll>();
        host.grid = grid.get();
        host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "B", { 2, entrytype::Number, "8.2", colstyle::Editable } },
            { "C", { 3, entrytype::Text, "20", colstyle::Editable } },
            { "D", { 4, entrytype::Text, "20", colstyle::Editable } } };
        grid->setHost(&host);
        grid->setDialogs(dialogs);
        grid->setLayoutDatabase(db);
        grid->setTypeParametrage(QStringLiteral("ESSAI01"));
        grid->setStyle(gridstyle::Memory | gridstyle::Layouts);
        // The 400-pixel width is what added columns are fitted into.
        grid->setPictureSize(400, 200);
        grid->setListeColOrigine(QStringLiteral("A@80//B@60//"));
        grid->setListeColNonGereOrigine(QStringLiteral("C//D//"));
        grid->FinParam(true);
        return grid;
    }
    // Reads through a new LayoutStore, so each call returns what is stored at that moment.
    std::vector<LayoutRow> rows() { return LayoutStore(db).rowsOfType(QStringLiteral("ESSAI01")); }
    // Counts rows of type ESSAI01 marked default; the tests expect 1.
    int defaults()
    {
        int n = 0;
        for (const LayoutRow& r : rows())
            n += r.defaut ? 1 : 0;
        return n;
    }
    // Turns menu items into "number caption", adding " *" for a checked one, for example "6 &1 -
    // Standard *".
    QStringList captions(const QList<HeaderMenuItem>& items)
    {
        QStringList out;
        for (const HeaderMenuItem& i : items)
            out << QString::number(i.item) + QLatin1Char(' ') + i.caption
                    + (i.checked ? QStringLiteral(" *") : QString());
        return out;
    }

    // Destroyed in reverse order: db first, then the workspace, then the temporary directory and
    // its file.
    MessageCapture capture;
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
};

// The first grid of a type stores one standard row: default, not modifiable, holding the origin
// list and a complement of one space. Closing it saves B's new width. The next grid applies 90
// without adding a row.
TEST_F(ScrollLayout, FirstUseCreatesOneStandardRowThenItIsApplied)
{
    RecordingHost host;
    {
        auto grid = makeGrid(host);
        ASSERT_EQ(1u, rows().size());
        const LayoutRow r = rows().front();
        EXPECT_TRUE(r.isStandard());
        EXPECT_TRUE(r.defaut);
        EXPECT_FALSE(r.modifiable);
        EXPECT_EQ(QStringLiteral("A@80//B@60//"), r.champsScroll);
        EXPECT_EQ(QStringLiteral(" "), r.champsCompl);
        EXPECT_EQ(r.id, grid->currentLayoutId());
        grid->Col(grid->GetNumCol(QStringLiteral("B")))->Largeur = 90;
    } // destroying the grid saves its arrangement
    EXPECT_EQ(QStringLiteral("A@80//B@90//"), rows().front().champsScroll);

    RecordingHost again;
    auto grid = makeGrid(again);
    EXPECT_EQ(1u, rows().size());
    EXPECT_EQ(90, grid->Col(grid->GetNumCol(QStringLiteral("B")))->Largeur);
}

TEST_F(ScrollLayout, IdentifiersTheHostRefusesAreDropped)
{
    RecordingHost first;
    // The temporary grid only creates the standard row; with saving off, its destruction leaves
    // that row as made, ready to be overwritten.
    makeGrid(first)->setSaveLayoutOnDestroy(false);
    LayoutRow r = rows().front();
    // Gone is not among the host's columns, so it is dropped, and B then A keep the stored order
    // and widths.
    r.champsScroll = QStringLiteral("B@50//Gone@40//A@70//");
    LayoutStore(db).updateRow(r);
    RecordingHost host;
    auto grid = makeGrid(host);
    EXPECT_EQ(QStringLiteral("B"), grid->GetIdentifiant(1));
    EXPECT_EQ(QStringLiteral("A"), grid->GetIdentifiant(2));
    EXPECT_EQ(QStringLiteral("B@50//A@70//"), grid->currentColumnList());
    EXPECT_TRUE(capture.messages.isEmpty()) << capture.messages.join(QLatin1Char('\n')).toStdString();
}

// A stored list the grid can no longer read whole: a damaged width gives the column its standard
// width (or the host's), and a list that keeps no column gives the standard layout, which closing
// then stores, even for a user who may not add columns.
TEST_F(ScrollLayout, DamagedListsFallBackToStandardColumnsAndWidths)
{
    // A width of -5, 0, "abc", empty or "1e3" gives the column its standard width: 80 for A and 60
    // for the others. "A@ 90 //" is read as 90. A list whose names all fail, such as
    // "Gone@40//Old@50//", gives the standard A@80//B@60//.
    const struct {
        const char* stored;
        const char* applied;
    } cases[] = {
        {"Gone@40//Old@50//", "A@80//B@60//"},
        {"Gone@abc//", "A@80//B@60//"},
        {"@40//@//", "A@80//B@60//"},
        {"A@abc//B@60//", "A@80//B@60//"},
        {"B@-5//A@70//", "B@60//A@70//"},
        {"C@//A@70//", "C@60//A@70//"},
        {"A@0//D@1e3//", "A@80//D@60//"},
        {"A@ 90 //", "A@90//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Emptying SysScroll lets the next makeGrid create the standard row again, so each case
        // starts from one row.
        if (db->tableExists(QStringLiteral("SysScroll")))
            db->Execute(QStringLiteral("DELETE FROM SysScroll"));
        RecordingHost first;
        makeGrid(first)->setSaveLayoutOnDestroy(false);
        LayoutRow r = rows().front();
        r.champsScroll = QString::fromUtf8(c.stored);
        LayoutStore(db).updateRow(r);
        // The restricted user is in force while the damaged list is read and while the grid
        // closes; it is turned off only after the inner block has destroyed the grid.
        Scroll::restrictedUser() = [] { return true; };
        RecordingHost host;
        {
            auto grid = makeGrid(host);
            EXPECT_EQ(QString::fromUtf8(c.applied), grid->currentColumnList());
            // No shown column may end with a width of 0 or less.
            for (int i = 1; i <= grid->NbCol(); ++i)
                EXPECT_GT(grid->Col(i)->Largeur, 0) << grid->GetIdentifiant(i).toStdString();
        }
        Scroll::restrictedUser() = [] { return false; };
        // Closing stored the applied list in place of the damaged one.
        EXPECT_EQ(QString::fromUtf8(c.applied), rows().front().champsScroll);
    }
}

// Layouts saved under awkward names, with widths from one pixel to the widest, read back as
// saved: the trimmed name (an empty one stores nothing), the columns and widths, the complement.
TEST_F(ScrollLayout, SavedLayoutsReadBackOverAwkwardNames)
{
    RecordingHost host;
    FakeDialogs dialogs;
    auto grid = makeGrid(host, &dialogs);
    grid->setSaveLayoutOnDestroy(false);
    // Widths go 1, 3, 9 and so on up to 59049 by tripling, then back to 1 once past 30000.
    int width = 1;
    for (const QString& name : fotest::awkwardTexts(50)) {
        SCOPED_TRACE(name.toStdString());
        const size_t before = rows().size();
        grid->Col(1)->Largeur = width;
        dialogs.name = qMakePair(name, false);
        // Item 91 is the save-as entry; the grid asks for a name through layoutName, which answers
        // from dialogs.name.
        grid->headerMenuAction(HeaderMenuItem { 91, {} }, 1);
        if (name.trimmed().isEmpty()) {
            EXPECT_EQ(before, rows().size());
            continue;
        }
        ASSERT_EQ(before + 1, rows().size());
        const auto row = LayoutStore(db).row(grid->currentLayoutId());
        ASSERT_TRUE(row);
        // The name is stored trimmed.
        EXPECT_EQ(name.trimmed(), row->nom);
        EXPECT_EQ(QStringLiteral("A@%1//B@60//").arg(width), row->champsScroll);
        RecordingHost again;
        auto reopened = makeGrid(again);
        reopened->setSaveLayoutOnDestroy(false);
        // Item 6 with the row's id applies that layout to a new grid of the same type.
        reopened->headerMenuAction(HeaderMenuItem { 6, {}, row->id, false }, 1);
        EXPECT_EQ(row->champsScroll, reopened->currentColumnList());
        width = width < 30000 ? width * 3 : 1;
    }
}

// StockerParametrage(true) first asks through errorServices().showMessage. An answer of 2 leaves
// the row as it was; an answer of 1 writes A's new width of 120.
TEST_F(ScrollLayout, StoringAsksWhenToldAndNoKeepsTheRow)
{
    RecordingHost host;
    auto grid = makeGrid(host);
    grid->setSaveLayoutOnDestroy(false);
    grid->Col(1)->Largeur = 120;
    auto& services = fo::core::errorServices();
    services.showMessage = [](const QString&, const QString&, const QString&) { return 2; };
    grid->StockerParametrage(true);
    EXPECT_EQ(QStringLiteral("A@80//B@60//"), rows().front().champsScroll);
    services.showMessage = [](const QString&, const QString&, const QString&) { return 1; };
    grid->StockerParametrage(true);
    EXPECT_EQ(QStringLiteral("A@120//B@60//"), rows().front().champsScroll);
}

// With only the standard row, the menu offers add, move, remove, a separator, the one layout
// checked, a separator, save and save as. A save as named "  Large  " with the default ticked then
// leaves two rows and one default, named "Large". That row is applied and listed first, and a
// delete entry 92 appears.
TEST_F(ScrollLayout, SaveAsWithTheDefaultTickedLeavesOneDefault)
{
    RecordingHost host;
    FakeDialogs dialogs;
    auto grid = makeGrid(host, &dialogs);
    grid->setSaveLayoutOnDestroy(false);
    QStringList menu = captions(grid->headerMenuItems(1));
    EXPECT_EQ((QStringList { "0 &Ajouter des colonnes", "1 &Déplacer la colonne", "2 &Supprimer la colonne",
                  "5 -", "6 &1 - Standard *", "89 -", "90 &Enregistrer", "91 E&nregistrer Sous..." }),
        menu);

    dialogs.name = qMakePair(QStringLiteral("  Large  "), true);
    grid->Col(1)->Largeur = 150;
    grid->headerMenuAction(HeaderMenuItem { 91, {} }, 1);
    ASSERT_EQ(2u, rows().size());
    EXPECT_EQ(1, defaults());
    const auto def = LayoutStore(db).defaultRow(QStringLiteral("ESSAI01"));
    ASSERT_TRUE(def);
    EXPECT_EQ(QStringLiteral("Large"), def->nom);
    EXPECT_EQ(def->id, grid->currentLayoutId());
    EXPECT_EQ(QStringLiteral("A@150//B@60//"), def->champsScroll);
    menu = captions(grid->headerMenuItems(1));
    EXPECT_TRUE(menu.contains(QStringLiteral("6 &1 - Large *"))) << menu.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(menu.contains(QStringLiteral("7 &2 - Standard")));
    EXPECT_TRUE(menu.contains(QStringLiteral("92 S&upprimer")));

    // Going back to the standard layout puts its widths back.
    const long standardId = rows().front().id;
    // Item 7 with the standard row's id applies it, so A's width goes back to 80.
    grid->headerMenuAction(HeaderMenuItem { 7, {}, standardId, false }, 1);
    EXPECT_EQ(80, grid->Col(1)->Largeur);
    // Deleting it leaves the other one, still the default, applied.
    grid->headerMenuAction(HeaderMenuItem { 92, {} }, 1);
    ASSERT_EQ(1u, rows().size());
    EXPECT_EQ(150, grid->Col(1)->Largeur);
}

// Save (90) proposes the current name, "Standard", under the caption "Enregistrer...", and a
// cancelled window writes nothing. Saving under the same name with the default ticked updates that
// row in place: still one row, still default, with A now 33.
TEST_F(ScrollLayout, SaveEntriesKeepTheirWordAndCancelSavesNothing)
{
    RecordingHost host;
    FakeDialogs dialogs;
    auto grid = makeGrid(host, &dialogs);
    grid->setSaveLayoutOnDestroy(false);
    grid->Col(1)->Largeur = 33;
    dialogs.name.reset();
    grid->headerMenuAction(HeaderMenuItem { 90, {} }, 1);
    EXPECT_EQ(QStringLiteral("A@80//B@60//"), rows().front().champsScroll) << "cancelled, nothing saved";
    EXPECT_EQ(QStringLiteral("Enregistrer...=Standard"), dialogs.asked.last());

    dialogs.name = qMakePair(QStringLiteral("Standard"), true);
    grid->headerMenuAction(HeaderMenuItem { 90, {} }, 1);
    ASSERT_EQ(1u, rows().size());
    EXPECT_EQ(QStringLiteral("Standard"), rows().front().nom);
    EXPECT_TRUE(rows().front().defaut);
    EXPECT_EQ(QStringLiteral("A@33//B@60//"), rows().front().champsScroll);

    // Two save-as attempts, one cancelled and one with a blank name; neither adds a row.
    dialogs.name.reset();
    grid->headerMenuAction(HeaderMenuItem { 91, {} }, 1);
    dialogs.name = qMakePair(QStringLiteral("   "), true);
    grid->headerMenuAction(HeaderMenuItem { 91, {} }, 1);
    EXPECT_EQ(1u, rows().size()) << "save as cancelled or without a name stores nothing";
}

// Ten more rows give eleven layouts, yet the menu lists only nine, items 6 to 14. A restricted
// user gets only the move entry. With SortAtOnce added, not even that remains, so there is no
// menu.
TEST_F(ScrollLayout, AtMostNineLayoutsAndNoneForRestrictedUsers)
{
    RecordingHost host;
    FakeDialogs dialogs;
    auto grid = makeGrid(host, &dialogs);
    grid->setSaveLayoutOnDestroy(false);
    LayoutStore store(db);
    for (int i = 1; i <= 10; ++i) {
        LayoutRow r;
        r.typeVue = QStringLiteral("ESSAI01");
        r.nom = QStringLiteral("Vue %1").arg(i);
        r.modifiable = true;
        store.addRow(r);
    }
    int layoutEntries = 0;
    for (const HeaderMenuItem& i : grid->headerMenuItems(1))
        layoutEntries += i.item >= 6 && i.item <= 14 ? 1 : 0;
    EXPECT_EQ(9, layoutEntries);
    Scroll::restrictedUser() = [] { return true; };
    EXPECT_EQ(QStringList { "1 &Déplacer la colonne" }, captions(grid->headerMenuItems(1)));
    grid->setStyle(grid->Style() | gridstyle::SortAtOnce);
    EXPECT_TRUE(grid->headerMenuItems(1).isEmpty()) << "nothing to add, move or remove: no menu";
}

// Adding C, the first of the titles offered, shows it at 19 rather than its 300. Adding D at 390
// narrows the others, so the shown widths, plus one pixel per column after the first, still fit
// the 400-pixel picture. Item 2 at C's position then hides C.
TEST_F(ScrollLayout, AddingColumnsNarrowsOthersToFitAndRemovingHidesOne)
{
    RecordingHost host;
    FakeDialogs dialogs;
    auto grid = makeGrid(host, &dialogs);
    grid->setSaveLayoutOnDestroy(false);
    grid->Col(grid->GetNumCol(QStringLiteral("C")))->Largeur = 300;
    dialogs.selection = QList<int> { 0 };
    grid->headerMenuAction(HeaderMenuItem { 0, {} }, 1);
    // The window lists the titles of the columns not shown, C then D, and index 0 picks C.
    EXPECT_EQ(QStringLiteral("Titre C,Titre D"), dialogs.asked.last());
    EXPECT_TRUE(grid->GetCol(QStringLiteral("C"))->isShown());
    int total = 0;
    for (int i = 1; i <= grid->NbCol(); ++i)
        total += grid->Col(i)->isShown() ? grid->Col(i)->Largeur + 1 : 0;
    EXPECT_LE(total - 1, 400) << grid->currentColumnList().toStdString();
    EXPECT_EQ(19, grid->GetCol(QStringLiteral("C"))->Largeur) << "a new column too wide is narrowed";
    // Two more wide columns: the others give up what is missing.
    grid->GetCol(QStringLiteral("D"))->Largeur = 390;
    // D is shown afterwards, so index 0 now picks the first column still offered.
    grid->headerMenuAction(HeaderMenuItem { 0, {} }, 1);
    EXPECT_TRUE(grid->GetCol(QStringLiteral("D"))->isShown());
    total = 0;
    for (int i = 1; i <= grid->NbCol(); ++i)
        total += grid->Col(i)->isShown() ? grid->Col(i)->Largeur + 1 : 0;
    EXPECT_LE(total - 1, 400) << grid->currentColumnList().toStdString();

    grid->headerMenuAction(HeaderMenuItem { 2, {} }, grid->GetNumCol(QStringLiteral("C")));
    EXPECT_FALSE(grid->GetCol(QStringLiteral("C"))->isShown());
}

// MoveColumn(1, 2) swaps A and B; RestitutionEnvironnementOrigine restores the origin order and
// widths.
TEST_F(ScrollLayout, RestitutionPutsTheStandardArrangementBack)
{
    RecordingHost host;
    auto grid = makeGrid(host);
    grid->setSaveLayoutOnDestroy(false);
    grid->MoveColumn(1, 2);
    EXPECT_EQ(QStringLiteral("B@60//A@80//"), grid->currentColumnList());
    grid->RestitutionEnvironnementOrigine();
    EXPECT_EQ(QStringLiteral("A@80//B@60//"), grid->currentColumnList());
}

} // namespace

namespace {

// A host window that reports its sizes and records the ones a layout gives it.
class FakeView : public fo::grid::ScrollView {
public:
    // Set by a test to make hostMinimisedOrMaximised answer true.
    bool maximised = false;
    // The last sizes applyHostGeometry received, as "h,w,ph,pw,top".
    QString applied;
    // Always reports a host 6000 high and 9000 wide with its top at 30.
    bool hostGeometry(int& h, int& w, int& top) const override
    {
        h = 6000;
        w = 9000;
        top = 30;
        return true;
    }
    void applyHostGeometry(int h, int w, int ph, int pw, int top) override
    {
        applied = QStringLiteral("%1,%2,%3,%4,%5").arg(h).arg(w).arg(ph).arg(pw).arg(top);
    }
    bool hostMinimisedOrMaximised() const override { return maximised; }
};

// The stored environment has five fields and no top, so opening applies its sizes with a top of 0
// and the picture takes width 350. Saving while maximised writes nothing. Saving otherwise writes
// the columns and a six-field environment, with the host's 6000, 9000 and 30 around the picture
// sizes.
TEST_F(ScrollLayout, EnvironmentOfFiveNumbersAndMaximisedWindows)
{
    RecordingHost first;
    makeGrid(first)->setSaveLayoutOnDestroy(false);
    LayoutRow r = rows().front();
    r.environnement = QStringLiteral("4500//7500//150//350//334");
    LayoutStore(db).updateRow(r);

    RecordingHost host;
    FakeView view;
    auto grid = std::make_unique<Scroll>();
    host.grid = grid.get();
    host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
        { "B", { 2, entrytype::Number, "8.2", colstyle::Editable } } };
    grid->setHost(&host);
    grid->setView(&view);
    grid->setLayoutDatabase(db);
    grid->setTypeParametrage(QStringLiteral("ESSAI01"));
    grid->setStyle(gridstyle::Memory | gridstyle::Layouts);
    grid->setPictureSize(400, 200);
    grid->setListeColOrigine(QStringLiteral("A@80//B@60//"));
    grid->FinParam(true);
    EXPECT_EQ(QStringLiteral("4500,7500,150,350,0"), view.applied) << "no stored top: the top stays";
    EXPECT_EQ(350, grid->pictureWidth());

    grid->Col(1)->Largeur = 99;
    view.maximised = true;
    grid->StockerParametrage(false);
    EXPECT_EQ(QStringLiteral("A@80//B@60//"), rows().front().champsScroll) << "maximised: nothing saved";
    view.maximised = false;
    grid->StockerParametrage(false);
    EXPECT_EQ(QStringLiteral("A@99//B@60//"), rows().front().champsScroll);
    EXPECT_EQ(QStringLiteral("6000//9000//150//350//350//30"), rows().front().environnement);
    // Saving on destroy is turned off so the row keeps what was just checked, and the view is
    // detached before the grid goes.
    grid->setSaveLayoutOnDestroy(false);
    grid->setView(nullptr);
}

// The remove entry (2) is offered for a column until it gets the Listed location. Under
// Complement, entry 4 is offered until one column sits in the complement.
TEST_F(ScrollLayout, MenuEntriesFollowTheColumns)
{
    RecordingHost host;
    FakeDialogs dialogs;
    auto grid = makeGrid(host, &dialogs);
    grid->setSaveLayoutOnDestroy(false);
    // True when the menu for that column position holds the item number.
    const auto has = [&](int position, int item) {
        for (const HeaderMenuItem& i : grid->headerMenuItems(position))
            if (i.item == item)
                return true;
        return false;
    };
    EXPECT_TRUE(has(1, 2));
    grid->Col(1)->Localisation |= location::Listed;
    EXPECT_FALSE(has(1, 2)) << "a column always listed cannot be removed";
    EXPECT_TRUE(has(2, 2));

    grid->setStyle(grid->Style() | gridstyle::Complement);
    EXPECT_TRUE(has(2, 4));
    dialogs.selection = QList<int> { 0 };
    grid->headerMenuAction(HeaderMenuItem { 4, {} }, 2);
    EXPECT_FALSE(has(2, 4)) << "one column in the complement: further ones are added from its window";
    EXPECT_FALSE(grid->currentComplementList().isEmpty());
}

TEST_F(ScrollLayout, MovingColumnsAndResizingTheWindow)
{
    MessageCapture messages;
    RecordingHost host;
    auto grid = makeGrid(host);
    grid->setSaveLayoutOnDestroy(false);
    // C and D are put in the grid and InitFnctTaille runs, so four columns are shown at 80, 60, 60
    // and 60.
    grid->Col(grid->GetNumCol(QStringLiteral("C")))->Localisation |= location::Grid;
    grid->Col(grid->GetNumCol(QStringLiteral("D")))->Localisation |= location::Grid;
    grid->InitFnctTaille();
    ASSERT_EQ(QStringLiteral("A@80//B@60//C@60//D@60//"), grid->currentColumnList());
    // Moving position 2 to 4 takes B out and puts it last, with C and D moving up one.
    EXPECT_TRUE(grid->MoveColumn(2, 4));
    EXPECT_EQ(QStringLiteral("A@80//C@60//D@60//B@60//"), grid->currentColumnList());
    grid->setStyle(grid->Style() | gridstyle::FixedFirstColumn);
    EXPECT_FALSE(grid->MoveColumn(1, 3)) << "the first column is fixed";
    EXPECT_FALSE(grid->MoveColumn(3, 1)) << "nothing goes before it";

    // 40 more pixels shared by the four shown columns, all but the last widened by 10.
    ASSERT_TRUE(grid->Resize(440, 200));
    EXPECT_EQ(QStringLiteral("A@90//C@70//D@70//B@60//"), grid->currentColumnList());
    // A refused resize keeps the previous picture size and widths, and the user is told.
    EXPECT_FALSE(grid->Resize(440, 30)) << "no room for one line";
    EXPECT_EQ(440, grid->pictureWidth());
    EXPECT_EQ(200, grid->pictureHeight());
    EXPECT_EQ(QStringLiteral("A@90//C@70//D@70//B@60//"), grid->currentColumnList());
    EXPECT_FALSE(messages.messages.isEmpty());
}

} // namespace

// Two stations save their layouts as "Vue initiale" at the same moment, each clearing the other
// defaults after its own write: the type is left with exactly one default, the last written.
TEST_F(ScrollLayout, TwoStationsSavingTheInitialViewAtOnceLeaveOneDefault)
{
    // Two workspaces open the same database file to stand for two stations. Each adds a row, marks
    // it default, then clears the others, the second clear running last.
    LayoutStore mine(db);
    // The table is created before the second workspace opens the file, so both stores work on it.
    ASSERT_TRUE(mine.ensureTable());
    fo::dao::Workspace otherWs;
    LayoutStore theirs(otherWs.OpenDatabase(dir.filePath(QStringLiteral("Orvane.mdb"))));
    LayoutRow a;
    a.typeVue = QStringLiteral("ESSAI01");
    a.nom = QStringLiteral("Mienne");
    a.modifiable = true;
    LayoutRow b = a;
    b.nom = QStringLiteral("Sienne");
    a.id = mine.addRow(a);
    b.id = theirs.addRow(b);
    ASSERT_NE(a.id, 0);
    ASSERT_NE(b.id, 0);
    a.defaut = b.defaut = true;
    ASSERT_TRUE(mine.updateRow(a));
    ASSERT_TRUE(theirs.updateRow(b));
    // After mine's clear only a is default; theirs then clears a, leaving b.
    mine.clearOtherDefaults(a.typeVue, a.id);
    theirs.clearOtherDefaults(b.typeVue, b.id);
    EXPECT_EQ(defaults(), 1);
    const auto def = LayoutStore(db).defaultRow(QStringLiteral("ESSAI01"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->id, b.id);
}

// Two stations open the same layout; the first saves a wider column, the second closes its grid
// untouched: what the first saved stays. Where each changed its own part, both parts are kept.
TEST_F(ScrollLayout, ClosingAnUntouchedGridKeepsAnotherStationsSave)
{
    // one saves A at 200 while two is open, and two closes untouched, so the row keeps 200. three
    // changes only the complement; closing it keeps one's later B of 70 and stores C. four sets A
    // to 50 by closing. one, untouched since its own save, closes last and keeps 50.
    RecordingHost hostOne, hostTwo;
    auto one = makeGrid(hostOne);
    auto two = makeGrid(hostTwo);
    one->Col(one->GetNumCol(QStringLiteral("A")))->Largeur = 200;
    one->StockerParametrage(false);
    ASSERT_EQ(QStringLiteral("A@200//B@60//"), rows().front().champsScroll);
    two.reset();
    EXPECT_EQ(QStringLiteral("A@200//B@60//"), rows().front().champsScroll);

    // The second station changes the complement only: the first's columns stay.
    RecordingHost hostThree;
    auto three = makeGrid(hostThree);
    one->Col(one->GetNumCol(QStringLiteral("B")))->Largeur = 70;
    one->StockerParametrage(false);
    three->setStyle(three->Style() | gridstyle::Complement);
    three->Col(three->GetNumCol(QStringLiteral("C")))->Localisation |= location::Complement;
    three->ActualiseZoneComplement();
    three.reset();
    EXPECT_EQ(QStringLiteral("A@200//B@70//"), rows().front().champsScroll);
    EXPECT_EQ(QStringLiteral("C//"), rows().front().champsCompl.trimmed());

    // The first station, untouched since its own save, closes after a fourth one saved.
    RecordingHost hostFour;
    auto four = makeGrid(hostFour);
    four->Col(four->GetNumCol(QStringLiteral("A")))->Largeur = 50;
    four.reset();
    ASSERT_EQ(QStringLiteral("A@50//B@70//"), rows().front().champsScroll);
    one.reset();
    EXPECT_EQ(QStringLiteral("A@50//B@70//"), rows().front().champsScroll);
}

// A grid whose host adds its columns itself: a stored list is applied over the columns it has.
// A damaged width, even under another case of the identifier, gives the standard width (never
// the width the column had, never a hidden column), and a list keeping no column gives the
// standard layout.
TEST_F(ScrollLayout, StoredListsOverColumnsTheHostAdded)
{
    // Builds an ESSAI02 grid whose columns are added directly with AddCol rather than described by
    // the host. It has A at 80 and B at 60 in the grid, numbered 1 and 2. FinParam runs with no
    // argument, and saving on destroy is off.
    const auto makeOld = [this](RecordingHost& host) {
        auto grid = std::make_unique<Scroll>();
        host.grid = grid.get();
        grid->setHost(&host);
        grid->setLayoutDatabase(db);
        grid->setTypeParametrage(QStringLiteral("ESSAI02"));
        grid->setStyle(gridstyle::Memory | gridstyle::Layouts);
        grid->setPictureSize(400, 200);
        int n = 0;
        for (const auto& [id, width] : { std::pair { "A", 80 }, std::pair { "B", 60 } }) {
            auto c = std::make_unique<Colonne>();
            c->Identifiant = QString::fromLatin1(id);
            c->Largeur = width;
            c->Localisation = location::Grid;
            c->Numero = ++n;
            grid->AddCol(std::move(c));
        }
        grid->FinParam();
        grid->setSaveLayoutOnDestroy(false);
        return grid;
    };
    // "a@abc" matches A despite the case and, its width damaged, takes 80 rather than the 150 set
    // before. "B@90//" shows B alone at 90.
    const struct {
        const char* stored;
        const char* applied;
    } cases[] = {
        { "a@abc//B@70//", "A@80//B@70//" },
        { "B@-3//a@0//", "B@60//A@80//" },
        { "Gone@40//Old@50//", "A@80//B@60//" },
        { "B@90//", "B@90//" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        if (db->tableExists(QStringLiteral("SysScroll")))
            db->Execute(QStringLiteral("DELETE FROM SysScroll"));
        RecordingHost first;
        // Made and destroyed at once, it only stores the standard row of ESSAI02.
        makeOld(first);
        LayoutStore store(db);
        LayoutRow named;
        named.typeVue = QStringLiteral("ESSAI02");
        named.nom = QStringLiteral("Abîmée");
        named.modifiable = true;
        named.champsScroll = QString::fromUtf8(c.stored);
        // addRow returns the new id; 0 means no row was added.
        named.id = store.addRow(named);
        ASSERT_NE(0, named.id);
        RecordingHost host;
        auto grid = makeOld(host);
        ASSERT_EQ(QStringLiteral("A@80//B@60//"), grid->currentColumnList());
        // The user widens both columns, then chooses the damaged layout from the menu.
        grid->Col(1)->Largeur = 150;
        grid->Col(2)->Largeur = 140;
        // Item 7 with the damaged row's id applies it over the widened columns.
        grid->headerMenuAction(HeaderMenuItem { 7, {}, named.id, false }, 1);
        EXPECT_EQ(QString::fromUtf8(c.applied), grid->currentColumnList());
        // Only columns located in the grid must have a positive width.
        for (int i = 1; i <= grid->NbCol(); ++i)
            if (grid->Col(i)->Localisation & location::Grid)
                EXPECT_GT(grid->Col(i)->Largeur, 0) << grid->GetIdentifiant(i).toStdString();
    }
}

// A grid's save that finds its layout already stored (another station saved the same) counts as
// its save: closed untouched since, it keeps what a third station saved afterwards.
TEST_F(ScrollLayout, ASaveFindingItsLayoutStoredCountsAsTheGridsSave)
{
    // one and two both set A to 200. two closes and stores A@200, so one's later
    // StockerParametrage finds that list already stored. three then stores A@50, and one,
    // untouched since that save, closes without writing back its 200.
    RecordingHost hostOne, hostTwo;
    auto one = makeGrid(hostOne);
    auto two = makeGrid(hostTwo);
    one->Col(one->GetNumCol(QStringLiteral("A")))->Largeur = 200;
    two->Col(two->GetNumCol(QStringLiteral("A")))->Largeur = 200;
    two.reset();
    ASSERT_EQ(QStringLiteral("A@200//B@60//"), rows().front().champsScroll);
    one->StockerParametrage(false);
    RecordingHost hostThree;
    auto three = makeGrid(hostThree);
    three->Col(three->GetNumCol(QStringLiteral("A")))->Largeur = 50;
    three.reset();
    ASSERT_EQ(QStringLiteral("A@50//B@60//"), rows().front().champsScroll);
    one.reset();
    EXPECT_EQ(QStringLiteral("A@50//B@60//"), rows().front().champsScroll);
}
