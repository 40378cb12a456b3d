// Columns, cells and lines of the grid held in memory.
#include "GridTestSupport.h"

#include <gtest/gtest.h>

using namespace fo::grid;
using fo::vb::Variant;
using gridtest::MessageCapture;
using gridtest::RecordingHost;

namespace {

// Each test gets a memory grid limited to 10 lines. The host knows three columns, but the original
// list shows only A and B, so DateP stays undescribed until a test first names it.
class ScrollModel : public ::testing::Test {
protected:
    // FinParam comes last, after the host, the style, the line limit and the column list are set.
    // FinParamBuildsTheStandardColumnsThroughTheHost checks the columns it builds from them.
    void SetUp() override
    {
        host.grid = &grid;
        // The first number of each entry is what the grid later reports as the column's Corres:
        // DateP gives 5 in ColumnFirstUsedByIdentifierIsDescribedOnce.
        host.columns = { { "A", { 1, entrytype::Text, "20", colstyle::Editable } },
            { "B", { 2, entrytype::Number, "8.2", colstyle::Editable } },
            { "DateP", { 5, entrytype::Date, "JMA", colstyle::Editable } } };
        grid.setHost(&host);
        grid.setStyle(gridstyle::Memory);
        grid.setMaxligne(10);
        // Each entry is an identifier, "@" and a width, ended by "//". The FinParam test reads A
        // back as width 80.
        grid.setListeColOrigine(QStringLiteral("A@80//B@60//"));
        grid.FinParam(true);
    }

    // Lines 1..n with "L1".."Ln" in column A.
    void fill(int n)
    {
        for (int i = 1; i <= n; ++i)
            grid.setDonneeL(i, QStringLiteral("A"), QStringLiteral("L%1").arg(i));
    }
    // Reads A for every line up to CurMaxLigne. An erased grid still has one empty line, so the
    // result is then {""} rather than an empty list.
    QStringList columnA()
    {
        QStringList values;
        for (int i = 1; i <= grid.CurMaxLigne(); ++i)
            values << grid.DonneeL(i, QStringLiteral("A")).toString();
        return values;
    }

    // Members are built in declaration order and destroyed in reverse, so the capture exists for
    // the grid's whole lifetime and sees every message it raises.
    MessageCapture capture;
    RecordingHost host;
    // Declared after the host, so the grid is destroyed before the host it points to.
    Scroll grid;
};

// Number gives right alignment, 7 is refused with a message and leaves the type as it was, and 6
// is accepted and turns the alignment back to left.
TEST(Colonne, TypeSaisieSetsAlignmentAndRefusesAboveSix)
{
    MessageCapture capture;
    Colonne c;
    c.setTypeSaisie(entrytype::Number);
    EXPECT_EQ(alignment::Right, c.Cadrage);
    // One above the accepted range: the type stays Number and exactly one message is captured.
    c.setTypeSaisie(7);
    EXPECT_EQ(entrytype::Number, c.TypeSaisie());
    EXPECT_EQ(QStringList { "Type Saisie incorrect" }, capture.messages);
    c.setTypeSaisie(6);
    EXPECT_EQ(6, c.TypeSaisie());
    EXPECT_EQ(alignment::Left, c.Cadrage);
}

// At most 20 name/value pairs are kept. A lookup answers the value of the last pair with that
// name, and an unknown name answers 0.
TEST(Colonne, ResourcesKeepTwentyPairsAndAnswerTheLastMatch)
{
    MessageCapture capture;
    Colonne c;
    // The 20th pair is named "A" so that the 21st call repeats a known name. It is still refused
    // with a message, so a repeated name does not get round the limit once the list is full.
    for (int i = 1; i <= 20; ++i)
        c.AddRessource(i == 20 ? QStringLiteral("A") : QString::number(i), i);
    c.AddRessource(QStringLiteral("A"), 99);
    EXPECT_EQ(20, c.NbreRessource());
    EXPECT_EQ(QStringList { "Nombre de ressource définissable dépassé !" }, capture.messages);
    // Assigning a fresh Colonne drops the 20 pairs, so the next checks start from an empty list.
    c = Colonne();
    c.AddRessource(QStringLiteral("X"), 3);
    c.AddRessource(QStringLiteral("X"), 4);
    // "X" was added with 3 and then with 4, and the later pair answers.
    EXPECT_EQ(4, c.Ressource(QStringLiteral("X")));
    EXPECT_EQ(0, c.Ressource(QStringLiteral("Y")));
}

TEST(Colonne, DisplayFormatFollowsTheType)
{
    // Traced from the cases: "14.2" gives two decimals ("#,##0.00"). "8.0" and "2" give none
    // ("#,##0"). Date "JMA" becomes "dd/mm/yy". A choice format comes back with a leading
    // apostrophe. A text gives an empty format. A non-empty FormatAff is returned in place of the
    // derived one.
    struct Case {
        int type;
        const char* format;
        const char* formatAff;
        const char* expected;
    } cases[] = {
        { entrytype::Number, "14.2;>0", "", "#,##0.00" },
        { entrytype::Number, "8.0;M;>0", "", "#,##0" },
        { entrytype::Number, "2;>1;<10", "", "#,##0" },
        { entrytype::Date, "JMA", "", "dd/mm/yy" },
        { entrytype::Choice, "&Oui;&Non;#F", "", "'&Oui;&Non;#F" },
        { entrytype::Text, "50;R", "", "" },
        { entrytype::Number, "14.2", "0.000", "0.000" },
    };
    for (const Case& k : cases) {
        Colonne c;
        c.setTypeSaisie(k.type);
        c.Format = QString::fromUtf8(k.format);
        c.FormatAff = QString::fromUtf8(k.formatAff);
        // Streaming the raw format names the failing case in the test output.
        EXPECT_EQ(QString::fromUtf8(k.expected), c.displayFormat()) << k.format;
    }
}

// Only the two listed columns count, and column 2 is the last editable one. The grid holds one
// line even with no data, and the cause is still Setup.
TEST_F(ScrollModel, FinParamBuildsTheStandardColumnsThroughTheHost)
{
    EXPECT_EQ(2, grid.NbCol());
    EXPECT_EQ(QStringLiteral("A"), grid.GetIdentifiant(1));
    EXPECT_EQ(80, grid.Col(1)->Largeur);
    EXPECT_TRUE(grid.Col(2)->isShown());
    EXPECT_EQ(2, grid.Col(2)->Corres);
    EXPECT_EQ(QStringLiteral("A"), grid.GetFirstSaisissable());
    EXPECT_TRUE(grid.IsLastSaisissable(2));
    EXPECT_FALSE(grid.IsLastSaisissable(1));
    EXPECT_EQ(1, grid.CurMaxLigne());
    EXPECT_EQ(cause::Setup, grid.Cause());
}

// DateP is not in the column list. Naming it makes the grid ask the host for its description once,
// even though it is both written and read, and add it as column 3 with no message.
TEST_F(ScrollModel, ColumnFirstUsedByIdentifierIsDescribedOnce)
{
    grid.setDonneeL(1, QStringLiteral("DateP"), QStringLiteral("05/03/26"));
    EXPECT_EQ(QStringLiteral("05/03/26"), grid.DonneeL(1, QStringLiteral("DateP")).toString());
    EXPECT_EQ(1, host.described.value(QStringLiteral("DateP")));
    const Colonne* c = grid.Col(grid.GetNumCol(QStringLiteral("DateP")));
    EXPECT_EQ(5, c->Corres);
    EXPECT_EQ(3, c->Index);
    EXPECT_EQ(location::Known, c->Localisation);
    EXPECT_TRUE(capture.messages.isEmpty());
}

// The trailing false makes the lookup silent and return -1. Reading the same identifier through
// DonneeL gives an empty value and one warning. GetCol answers nullptr.
TEST_F(ScrollModel, UnknownIdentifierIsRefusedWithAMessageUnlessSilent)
{
    EXPECT_EQ(-1, grid.GetNumCol(QStringLiteral("Zut"), false));
    EXPECT_TRUE(capture.messages.isEmpty());
    EXPECT_TRUE(grid.DonneeL(1, QStringLiteral("Zut")).isEmpty());
    EXPECT_EQ(QStringList { "!#Colonne : Zut non référencée ! | Attention" }, capture.messages);
    EXPECT_EQ(nullptr, grid.GetCol(QStringLiteral("Zut")));
}

// A separate grid and host are needed because the complement list must be set before FinParam. C1,
// found through GetNumCol, has exactly Complement as its location. C2, reached through GetCol, is
// only checked for the Complement bit.
TEST_F(ScrollModel, ComplementListColumnLosesItsGridBitThroughGetNumColOnly)
{
    RecordingHost h;
    Scroll g;
    h.grid = &g;
    h.columns = host.columns;
    // Complement columns are described with entry type 0 and an empty format.
    h.columns.insert(QStringLiteral("C1"), { 3, 0, "", colstyle::Editable });
    h.columns.insert(QStringLiteral("C2"), { 4, 0, "", colstyle::Editable });
    g.setHost(&h);
    g.setStyle(gridstyle::Memory);
    g.setListeColOrigine(QStringLiteral("A@80//"));
    g.setListeComplOrigine(QStringLiteral("C1//C2//"));
    g.FinParam(true);
    const int pos = g.GetNumCol(QStringLiteral("C1"));
    EXPECT_EQ(location::Complement, g.Col(pos)->Localisation);
    Colonne* c2 = g.GetCol(QStringLiteral("C2"));
    ASSERT_NE(nullptr, c2);
    EXPECT_EQ(location::Complement, c2->Localisation & location::Complement);
    // The lookups leave the complement list as it was given.
    EXPECT_EQ(QStringLiteral("C1//C2//"), g.currentComplementList());
}

TEST_F(ScrollModel, WritingPastTheLastLineMakesItTheLastLine)
{
    grid.setDonneeL(grid.CurMaxLigne() + 3, QStringLiteral("A"), QStringLiteral("x"));
    EXPECT_EQ(4, grid.CurMaxLigne());
    EXPECT_TRUE(grid.dataPresent());
    EXPECT_TRUE(grid.DonneeL(2, QStringLiteral("A")).isEmpty());
    EXPECT_THROW(grid.setDonneeL(11, QStringLiteral("A"), 1), fo::vb::RuntimeError);
}

// With Optimisation set, the identifier "2" is taken as the data slot. Reading back by the name B
// finds the value, so slot 2 is B's.
TEST_F(ScrollModel, OptimisationNamesTheDataSlot)
{
    grid.Optimisation = true;
    grid.setDonneeL(1, QStringLiteral("2"), 7.5);
    // Reset so the later lookup by name goes through the normal identifier path.
    grid.Optimisation = false;
    EXPECT_EQ(Variant(7.5), grid.DonneeL(1, QStringLiteral("B")));
}

// The bounds are inclusive and a missing end means the last line. Lines after the range move up.
// An end past the last line is cut to it. A start after the end, or past the last line, changes
// nothing. Erasing everything leaves one empty line with dataPresent false.
TEST_F(ScrollModel, EffaceDonneeRanges)
{
    struct Case {
        const char* name;
        int deb;
        std::optional<int> fin;
        QStringList expected;
        bool dataPresent;
    } cases[] = {
        { "middle moves the following lines up", 3, 4, { "L1", "L2", "L5", "L6" }, true },
        { "tail", 3, std::nullopt, { "L1", "L2" }, true },
        { "all", 1, std::nullopt, { "" }, false },
        { "all by explicit bounds", 1, 6, { "" }, false },
        { "end past the last line is limited", 5, 40, { "L1", "L2", "L3", "L4" }, true },
        { "empty range changes nothing", 5, 3, { "L1", "L2", "L3", "L4", "L5", "L6" }, true },
        { "start past the last line changes nothing", 9, std::nullopt, { "L1", "L2", "L3", "L4", "L5", "L6" },
            true },
    };
    for (const Case& k : cases) {
        // Clearing first gives every case the same six lines L1..L6.
        grid.EffaceDonnee();
        fill(6);
        grid.EffaceDonnee(k.deb, k.fin);
        EXPECT_EQ(k.expected, columnA()) << k.name;
        EXPECT_EQ(k.dataPresent, grid.dataPresent()) << k.name;
    }
}

TEST_F(ScrollModel, InsertAndDeleteAtTheCursor)
{
    fill(3);
    grid.setCurlig(2);
    ASSERT_TRUE(grid.Insere());
    EXPECT_EQ((QStringList { "L1", "", "L2", "L3" }), columnA());
    EXPECT_EQ(2, grid.Curlig());
    ASSERT_TRUE(grid.Supprime());
    EXPECT_EQ((QStringList { "L1", "L2", "L3" }), columnA());
    grid.setCurlig(3);
    ASSERT_TRUE(grid.Supprime());
    EXPECT_EQ(2, grid.Curlig());
    // Results are not checked. After two more deletions the grid is back to a single empty line.
    grid.Supprime();
    grid.Supprime();
    EXPECT_EQ(1, grid.CurMaxLigne());
    EXPECT_FALSE(grid.dataPresent());
}

TEST_F(ScrollModel, LineLimits)
{
    gridtest::CountingView view;
    grid.setView(&view);
    fill(10);
    grid.setCurlig(10);
    EXPECT_FALSE(grid.Insere());
    EXPECT_EQ(QStringList { "i#Nombre de ligne maximum atteint ! | Attention" }, capture.messages);
    EXPECT_FALSE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ(1, view.beeps);
    // The view is local to the test, so it is detached before it goes out of scope while the grid
    // lives on.
    grid.setView(nullptr);
}

TEST_F(ScrollModel, LineDownPastTheLastLineAddsOneUnlessStyle100)
{
    fill(2);
    grid.setCurlig(2);
    EXPECT_TRUE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ(3, grid.CurMaxLigne());
    EXPECT_EQ(3, grid.Curlig());
    grid.setStyle(gridstyle::Memory | gridstyle::NoNewLine);
    EXPECT_FALSE(grid.Deplacement(movement::LineDown));
    EXPECT_EQ(3, grid.CurMaxLigne());
    grid.setCurlig(9);
    EXPECT_EQ(3, grid.Curlig());
}

// 300 by 100 shows 5 lines. A height of 35 is too small: the grid warns and keeps its previous 5
// lines.
TEST_F(ScrollModel, GeometryCountsVisibleLines)
{
    grid.setPictureSize(300, 100);
    EXPECT_EQ(5, grid.NbLigne());
    EXPECT_TRUE(capture.messages.isEmpty());
    grid.setPictureSize(300, 35);
    EXPECT_EQ(5, grid.NbLigne());
    EXPECT_EQ(QStringList { "i#Il n'y a pas assez de place pour afficher au moins une ligne.@Nous "
                            "restituons les dimensions initiales. | Attention" },
        capture.messages);
}

TEST_F(ScrollModel, PageDownScrollsByAllButOneLine)
{
    grid.setMaxligne(100);
    for (int i = 1; i <= 100; ++i)
        grid.setDonneeL(i, QStringLiteral("A"), i);
    // The height is chosen so that exactly 12 lines are visible, which the next assertion checks.
    grid.setPictureSize(300, 16 + 4 + 12 * 16);
    ASSERT_EQ(12, grid.NbLigne());
    // Trace: with 12 visible lines a page moves 11. The cursor goes from 3 to 14, and the first
    // visible line goes from 1 to 12.
    grid.setCurlig(3);
    ASSERT_TRUE(grid.Deplacement(movement::PageDown));
    EXPECT_EQ(14, grid.Curlig());
    EXPECT_EQ(12, grid.firstVisible());
    EXPECT_TRUE(grid.Deplacement(movement::LastLine));
    EXPECT_EQ(100, grid.Curlig());
    EXPECT_FALSE(grid.Deplacement(movement::PageDown));
}

TEST_F(ScrollModel, CellTextUsesTheDisplayFormatAndTheRate)
{
    // M and Ch are added to the host after FinParam. They are described on first use, like DateP.
    host.columns.insert(QStringLiteral("M"), { 3, entrytype::Number, "14.2", colstyle::Editable });
    host.columns.insert(
        QStringLiteral("Ch"), { 4, entrytype::Choice, "&Chèque;&Espèces;#F", colstyle::Editable });
    grid.setDonneeL(1, QStringLiteral("B"), 1234.5);
    grid.setDonneeL(1, QStringLiteral("M"), 10.0);
    grid.setDonneeL(1, QStringLiteral("Ch"), QStringLiteral("C"));
    grid.GetCol(QStringLiteral("M"))->Monetaire = true;
    grid.setCours(6.55957);
    EXPECT_EQ(QStringLiteral("1 234,50"), grid.TexteCellule(1, 2));
    EXPECT_EQ(QStringLiteral("65,60"), grid.TexteCellule(1, grid.GetNumCol(QStringLiteral("M"))));
    EXPECT_EQ(QStringLiteral("Chèque"), grid.TexteCellule(1, grid.GetNumCol(QStringLiteral("Ch"))));
    EXPECT_EQ(QString(), grid.TexteCellule(2, 2));
    // Both the number 0 and the letter "n" give "Non", and 1.0 gives "Oui". A value that matches
    // no caption, such as "X", comes back unchanged.
    const QString yesNo = QStringLiteral("'0,N:Non;:Oui");
    EXPECT_EQ(QStringLiteral("Non"), Scroll::defaultFormatValue(yesNo, 0.0));
    EXPECT_EQ(QStringLiteral("Non"), Scroll::defaultFormatValue(yesNo, QStringLiteral("n")));
    EXPECT_EQ(QStringLiteral("Oui"), Scroll::defaultFormatValue(yesNo, 1.0));
    EXPECT_EQ(QStringLiteral("X"),
        Scroll::defaultFormatValue(QStringLiteral("'&Chèque;&Espèces"), QStringLiteral("X")));
}

} // namespace
