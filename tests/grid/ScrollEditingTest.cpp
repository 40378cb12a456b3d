// The editing cycle and the calls the grid makes on its host, in order, under the Style bits.
#include "GridTestSupport.h"

#include <gtest/gtest.h>

using namespace fo::grid;
using fo::vb::Variant;
using gridtest::FakeInput;
using gridtest::MessageCapture;
using gridtest::RecordingHost;

namespace {

// Fixture shared by every editing test: a message capture, a host that logs each call it receives,
// a fake input field and the grid. Each test calls start with its Style bits before touching the
// grid.
class ScrollEditing : public ::testing::Test {
protected:
    // Wires host, input and grid to one another and gives the host four columns: A text, B number,
    // R display-only and D date. It then sets the name, the style, a 50-line limit and the column
    // list, and ends parameterisation. The log is emptied last, so expected call lists begin with
    // the test's own first action.
    void start(long style, const QString& nomScroll = {})
    {
        host.grid = &grid;
        // The host's columns are filled before the column list is given and FinParam runs, so
        // every identifier in that list has a description when the grid needs one.
        host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "B", { 2, entrytype::Number, "8.2", colstyle::Editable } },
            { "R", { 3, entrytype::Text, "", colstyle::Display } },
            { "D", { 4, entrytype::Date, "JMA", colstyle::Editable } } };
        grid.setHost(&host);
        grid.setInput(&input);
        grid.setNomScroll(nomScroll);
        grid.setStyle(style);
        grid.setMaxligne(50);
        // Each entry is an identifier and a width joined by '@' and closed by "//": A is 80 wide,
        // and B, R and D are 60 each.
        grid.setListeColOrigine(QStringLiteral("A@80//B@60//R@60//D@60//"));
        grid.FinParam(true);
        // Whatever the setup logged is dropped here, which keeps those calls out of every expected
        // log.
        host.log.clear();
    }

    // Members are built in this order and destroyed in reverse, so the grid goes first while the
    // input and host it points to still exist.
    MessageCapture capture;
    RecordingHost host;
    FakeInput input;
    Scroll grid;
};

// Memory plus both cell bits: the set most tests use to see CelluleGotFocus and CelluleLostFocus.
constexpr long cells = gridstyle::Memory | gridstyle::CellGot | gridstyle::CellLost;

TEST_F(ScrollEditing, TypicalEditCallsTheHostInOrderWithTheEnteredValue)
{
    start(cells);
    ASSERT_TRUE(grid.GotFocus());
    EXPECT_TRUE(grid.isEditing());
    EXPECT_TRUE(input.placed);
    input.txt = QStringLiteral("Dupont");
    ASSERT_TRUE(grid.Deplacement(movement::NextCell));
    input.txt = QStringLiteral("12,5");
    ASSERT_TRUE(grid.Deplacement(movement::NextCell)); // skips the display column R
    // Each entry is the host operation followed by line:column; for a lost cell it adds '=' and
    // the text the field held.
    EXPECT_EQ((QStringList { "CelluleGotFocus 1:A", "CelluleLostFocus 1:A=Dupont", "CelluleGotFocus 1:B",
                  "CelluleLostFocus 1:B=12,5", "CelluleGotFocus 1:D" }),
        host.log);
    EXPECT_EQ(Variant(QStringLiteral("Dupont")), grid.DonneeL(1, QStringLiteral("A")));
    // B is a number column, so the text "12,5", with a comma as decimal mark, is stored as the
    // double 12.5.
    EXPECT_EQ(Variant(12.5), grid.DonneeL(1, QStringLiteral("B")));
    // Nothing was refused, so no message reached the user.
    EXPECT_TRUE(capture.messages.isEmpty());
}

// The field is set up from the column it enters. Type and format come from the description taken
// at setup. Parameter and help id come from the Colonne as it stands at that moment, and the text
// from the stored value.
TEST_F(ScrollEditing, InputGetsTheColumnsFormatAndValue)
{
    start(gridstyle::Memory);
    // Changed after FinParam, this format never reaches the field: the next check still finds
    // "20", the format A had at setup.
    host.columns[QStringLiteral("A")].format = QStringLiteral("9;M;R");
    grid.setDonneeL(1, QStringLiteral("B"), 3.25);
    grid.GotFocus();
    EXPECT_EQ(entrytype::Text, input.type);
    EXPECT_EQ(QStringLiteral("20"), input.fmt);
    // Param and HelpId are set on B's Colonne directly, between entering A and entering B, and the
    // field gets them on entering B.
    grid.Col(2)->Param = QStringLiteral("N5.2 Plg=0->");
    grid.Col(2)->HelpId = 77;
    grid.Deplacement(movement::NextCell);
    EXPECT_EQ(entrytype::Number, input.type);
    EXPECT_EQ(QStringLiteral("8.2"), input.fmt);
    EXPECT_EQ(QStringLiteral("N5.2 Plg=0->"), input.param);
    EXPECT_EQ(77, input.help);
    // The stored 3.25 is shown with a comma as decimal mark.
    EXPECT_EQ(QStringLiteral("3,25"), input.txt);
    EXPECT_EQ(QStringLiteral("29707"), input.messages.last());
    // From B the cursor passes over R to D, which has no Param, so the field's parameter is
    // emptied rather than kept from B.
    grid.Deplacement(movement::NextCell);
    EXPECT_EQ(QString(), input.param) << "a previous column's parameter does not stay";
}

TEST_F(ScrollEditing, HostRefusalKeepsTheCursorInTheCell)
{
    start(cells);
    grid.GotFocus();
    host.cellLostAnswer = 0;
    input.txt = QStringLiteral("x");
    EXPECT_FALSE(grid.Deplacement(movement::NextCell));
    EXPECT_EQ(QStringLiteral("A"), grid.Curcol());
    EXPECT_TRUE(grid.inCell());
    EXPECT_FALSE(grid.MoveCellule(2, QStringLiteral("B")));
    EXPECT_EQ(1, grid.Curlig());
    EXPECT_FALSE(grid.SaisieLostFocus(true));
    EXPECT_TRUE(grid.DansScroll());
    EXPECT_EQ(QStringLiteral("x"), input.txt) << "the typed text stays in the field";
    // The refused value is stored anyway, so DonneeL returns "x" while the cursor is still in A.
    EXPECT_EQ(QStringLiteral("x"), grid.DonneeL(1, QStringLiteral("A")).toString());
    EXPECT_EQ((QStringList { "CelluleGotFocus 1:A", "CelluleLostFocus 1:A=x", "CelluleLostFocus 1:A=x",
                  "CelluleLostFocus 1:A=x" }),
        host.log);
    // Once the host answers 1, the same move goes through to B.
    host.cellLostAnswer = 1;
    EXPECT_TRUE(grid.Deplacement(movement::NextCell));
    EXPECT_EQ(QStringLiteral("B"), grid.Curcol());
}

// SaisieLostFocus(false) means focus stayed in the grid and makes no host call. With true, the
// grid leaves the cell, then the line. Only when LigneLostFocus agrees does it call SortieScroll
// and leave.
TEST_F(ScrollEditing, LeavingTheGridValidatesTheLineThenCallsSortieScroll)
{
    start(cells | gridstyle::LineLost);
    grid.GotFocus();
    EXPECT_FALSE(grid.SaisieLostFocus(false)) << "focus still inside the grid";
    host.lineLostAnswer = false;
    // The refused line keeps the grid: the next check finds the field still placed.
    EXPECT_FALSE(grid.SaisieLostFocus(true));
    EXPECT_TRUE(input.placed);
    host.lineLostAnswer = true;
    EXPECT_TRUE(grid.SaisieLostFocus(true));
    EXPECT_FALSE(grid.DansScroll());
    // Once out of the grid, Cause reports cause::Setup.
    EXPECT_EQ(cause::Setup, grid.Cause());
    EXPECT_EQ((QStringList { "CelluleGotFocus 1:A", "CelluleLostFocus 1:A=", "LigneLostFocus 1",
                  "CelluleLostFocus 1:A=", "LigneLostFocus 1", "SortieScroll" }),
        host.log);
}

// Each case runs the same three steps on a new grid and compares the whole log, so each Style bit
// shows which host calls it turns on. In the cells case, B was never typed in, yet its lost call
// shows 0, while A's shows an empty text.
TEST_F(ScrollEditing, StyleBitsSwitchTheCallsOnAndOff)
{
    struct Case {
        const char* name;
        long style;
        QStringList expected;
    } cases[] = {
        { "none", 0, {} },
        { "got only: the in-cell flag is never cleared", gridstyle::CellGot, { "CelluleGotFocus 1:A" } },
        { "lost only: the in-cell flag is never set", gridstyle::CellLost, {} },
        { "cells", gridstyle::CellGot | gridstyle::CellLost,
            { "CelluleGotFocus 1:A", "CelluleLostFocus 1:A=", "CelluleGotFocus 1:B", "CelluleLostFocus 1:B=0",
                "CelluleGotFocus 2:B" } },
        { "lines", gridstyle::LineGot | gridstyle::LineLost,
            { "LigneGotFocus 1", "LigneLostFocus 1", "LigneGotFocus 2" } },
        { "line format", gridstyle::FormatLigne, { "Setformatligne 1", "Setformatligne 2" } },
        { "column format", gridstyle::FormatCol,
            { "SetFormatCol 1:A", "SetFormatCol 1:B", "SetFormatCol 2:B" } },
    };
    host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
        { "B", { 2, entrytype::Number, "8.2", colstyle::Editable } } };
    for (const Case& k : cases) {
        // A new grid for each case keeps one case's cursor and lines from reaching the next; the
        // host and input are shared, and only the log is emptied.
        Scroll fresh;
        host.log.clear();
        host.grid = &fresh;
        fresh.setHost(&host);
        fresh.setInput(&input);
        fresh.setStyle(gridstyle::Memory | k.style);
        fresh.setListeColOrigine(QStringLiteral("A@80//B@60//"));
        fresh.FinParam(true);
        fresh.GotFocus();
        fresh.Deplacement(movement::NextCell);
        // LineDown keeps the column, which is why the last entries name 2:B.
        fresh.Deplacement(movement::LineDown);
        EXPECT_EQ(k.expected, host.log) << k.name;
    }
}

// The host records the last name the grid passed it: "Grille2" from setNomScroll, and an empty
// string from a grid given no name.
TEST_F(ScrollEditing, NomScrollIsPassedFirst)
{
    start(gridstyle::Memory | gridstyle::LineGot, QStringLiteral("Grille2"));
    grid.GotFocus();
    EXPECT_EQ(QStringLiteral("Grille2"), host.lastName);
    // A second grid on the same host, with no name set, a single column of its own and no input.
    Scroll unnamed;
    host.grid = &unnamed;
    unnamed.setHost(&host);
    unnamed.setStyle(gridstyle::Memory | gridstyle::LineGot);
    unnamed.setListeColOrigine(QStringLiteral("A@80//"));
    unnamed.FinParam(true);
    unnamed.GotFocus();
    EXPECT_EQ(QString(), host.lastName);
}

// Offers DescriptionColonne and CelluleGotFocus only.
class ShortHost : public ScrollHost {
public:
    // Describes any identifier alike, as column number 1, width 50, editable, and always answers
    // true.
    bool DescriptionColonne(const QString&, Colonne& c, const QString&) override
    {
        c.Numero = 1;
        c.Largeur = 50;
        c.Style = colstyle::Editable;
        return true;
    }
    // Left empty; entering a cell under CellGot only needs this call to exist.
    void CelluleGotFocus(const QString&) override { }
};

// Uses a host without CelluleLostFocus. Under the cell bits, leaving a cell raises
// fo::vb::RuntimeError number 438 naming that operation. A host lacking SortieScroll still lets
// the grid be left.
TEST_F(ScrollEditing, MissingRequiredOperationFailsAndMissingTolerantOneIsSkipped)
{
    ShortHost shortHost;
    grid.setHost(&shortHost);
    grid.setInput(&input);
    grid.setStyle(cells);
    grid.setListeColOrigine(QStringLiteral("A@50//B@50//"));
    grid.FinParam(true);
    ASSERT_TRUE(grid.GotFocus());
    try {
        grid.Deplacement(movement::NextCell);
        FAIL() << "CelluleLostFocus is required under Style 2";
    } catch (const fo::vb::RuntimeError& e) {
        EXPECT_EQ(438, e.number());
        EXPECT_EQ(QStringLiteral("CelluleLostFocus"), e.source());
    }
    // With Memory alone no cell call is made, and leaving succeeds even though this host has no
    // SortieScroll.
    grid.setStyle(gridstyle::Memory);
    EXPECT_TRUE(grid.SaisieLostFocus(true)) << "SortieScroll may be missing";
}

// The host sets the grid's ErrScroll while B gets focus, which makes that NextCell fail. After
// setErrScroll(0), the next NextCell ends on D, skipping R, so the failed move had still left the
// cursor on B.
TEST_F(ScrollEditing, ErrScrollStopsTheMovement)
{
    start(cells | gridstyle::LineGot);
    grid.GotFocus();
    host.errScrollOnCellGot = QStringLiteral("1:B");
    EXPECT_FALSE(grid.Deplacement(movement::NextCell));
    grid.setErrScroll(0);
    host.errScrollOnCellGot.clear();
    host.log.clear();
    EXPECT_TRUE(grid.Deplacement(movement::NextCell));
    EXPECT_EQ(QStringLiteral("D"), grid.Curcol());
}

TEST_F(ScrollEditing, RefusedLineKeepsTheCursorOnTheLine)
{
    start(cells | gridstyle::LineLost);
    grid.GotFocus();
    host.lineLostAnswer = false;
    EXPECT_FALSE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ(1, grid.Curlig());
    EXPECT_EQ(QStringLiteral("A"), grid.Curcol());
    EXPECT_TRUE(grid.inCell());
    EXPECT_TRUE(input.placed);
    EXPECT_EQ(1, grid.CurMaxLigne());
}

// A date cell is stored from the field's day, month and year rather than its text: 5, 3 and 2026
// become "05/03/26", and a day of 0 leaves the cell empty.
TEST_F(ScrollEditing, DateCellsStoreTheEnteredDayMonthYear)
{
    start(gridstyle::Memory);
    grid.GotFocus();
    // setCurcol jumps straight to D; PreviousCell then leaves D, which is when its value is
    // stored.
    grid.setCurcol(QStringLiteral("D"));
    ASSERT_EQ(QStringLiteral("D"), grid.Curcol());
    input.day = 5, input.month = 3, input.year = 2026;
    grid.Deplacement(movement::PreviousCell);
    EXPECT_EQ(QStringLiteral("05/03/26"), grid.DonneeL(1, QStringLiteral("D")).toString());
    grid.setCurcol(QStringLiteral("D"));
    input.day = 0;
    grid.Deplacement(movement::PreviousCell);
    EXPECT_TRUE(grid.DonneeL(1, QStringLiteral("D")).isEmpty());
}

// When the field itself refuses its text, both NextCell and leaving the grid fail before the host
// is asked. The log holds only the first entry. The field's message is shown once per attempt,
// prefixed "!#" and followed by " | ".
TEST_F(ScrollEditing, RefusedTextKeepsTheCursorWithTheFieldsMessage)
{
    start(cells);
    grid.GotFocus();
    input.refusal = QStringLiteral("La date saisie est invalide !");
    EXPECT_FALSE(grid.Deplacement(movement::NextCell));
    EXPECT_FALSE(grid.SaisieLostFocus(true));
    EXPECT_EQ(QStringLiteral("A"), grid.Curcol());
    EXPECT_EQ(QStringList(2, QStringLiteral("!#La date saisie est invalide ! | ")), capture.messages);
    EXPECT_EQ(QStringList { "CelluleGotFocus 1:A" }, host.log);
}

// Editing needs Cours at 1 and Saisie on. Under NoNewLine, an empty grid stays out of editing
// until a line holds data and setSaisie(true) is called again.
TEST_F(ScrollEditing, EditabilityRules)
{
    start(cells);
    // A Cours of 6.55957 turns editing off, and setting it back to 1 turns it on.
    grid.setCours(6.55957);
    EXPECT_FALSE(grid.isEditing());
    grid.setCours(1);
    EXPECT_TRUE(grid.isEditing());
    grid.setSaisie(false);
    EXPECT_FALSE(grid.isEditing());
    grid.setSaisie(true);
    grid.setStyle(cells | gridstyle::NoNewLine);
    // Saisie is set again after the style change and again after data is stored, so each check
    // sees the new state.
    grid.setSaisie(true);
    EXPECT_FALSE(grid.isEditing()) << "Style 0x100 edits only once data is there";
    grid.setDonneeL(1, QStringLiteral("A"), QStringLiteral("x"));
    grid.setSaisie(true);
    EXPECT_TRUE(grid.isEditing());
}

// With Saisie off, NextCell and PreviousCell move down and up a line instead of across cells. No
// cell call reaches the host, even with CellGot set.
TEST_F(ScrollEditing, ReadOnlyGridMovesByLines)
{
    start(gridstyle::Memory | gridstyle::CellGot);
    grid.setSaisie(false);
    grid.setDonneeL(2, QStringLiteral("A"), QStringLiteral("x"));
    grid.GotFocus();
    EXPECT_TRUE(grid.Deplacement(movement::NextCell));
    EXPECT_EQ(2, grid.Curlig());
    EXPECT_TRUE(grid.Deplacement(movement::PreviousCell));
    EXPECT_EQ(1, grid.Curlig());
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(ScrollEditing, ModePlacementInitialCallsNoHostOperation)
{
    start(cells | gridstyle::LineGot | gridstyle::LineLost | gridstyle::FormatCol | gridstyle::FormatLigne);
    grid.setDonneeL(3, QStringLiteral("A"), QStringLiteral("x"));
    host.log.clear();
    grid.setModePlacementInitial(true);
    EXPECT_TRUE(grid.GotFocus());
    grid.MoveCellule(3, QStringLiteral("B"));
    EXPECT_EQ(3, grid.Curlig());
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(ScrollEditing, NextCellOnTheLastCellAddsALineUnlessStyle100)
{
    start(gridstyle::Memory);
    grid.GotFocus();
    grid.setCurcol(QStringLiteral("D"));
    EXPECT_TRUE(grid.Deplacement(movement::NextCell));
    EXPECT_EQ(2, grid.Curlig());
    EXPECT_EQ(QStringLiteral("A"), grid.Curcol());
    grid.setStyle(gridstyle::Memory | gridstyle::NoNewLine);
    grid.setCurcol(QStringLiteral("D"));
    EXPECT_FALSE(grid.Deplacement(movement::NextCell));
    EXPECT_EQ(2, grid.CurMaxLigne());
}

} // namespace
