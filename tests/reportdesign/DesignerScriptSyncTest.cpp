// Script edits keep the designer's blocks and elements in step.
#include "reportdesign/DesignerDocument.h"

#include <QRegularExpression>
#include <tuple>
#include <gtest/gtest.h>

using namespace fo::reportdesign;
using fo::report::LayoutBlock;
using fo::report::LayoutElement;

namespace {

// Blocks of a script: the words after "IMPRIMER", in order; "ERREUR" fails the analysis.
bool fakeAnalysis(const QString& script, std::vector<DesignerDocument::AnalysedBlock>& blocks)
{
    // Clearing first makes each call rebuild the list, so a vector the caller reuses never keeps
    // blocks from an earlier script.
    blocks.clear();
    // Splitting on runs of CR and LF treats "\r", "\n" and "\r\n" alike and skips blank lines, so
    // the cases written with lone "\r" and the fixture's "\r\n" script are analysed the same way.
    for (const QString& line :
        script.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        // simplified() trims the line and collapses inner whitespace, so splitting on one space
        // gives one entry per word; value(0) is bounds-checked.
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        // A line starting with "ERREUR", in any case, fails the whole analysis even when blocks
        // were already collected, and the caller gets false with a partly filled vector.
        if (words.value(0).compare(QLatin1String("ERREUR"), Qt::CaseInsensitive) == 0)
            return false;
        // A bare "IMPRIMER" with no block name is skipped rather than adding a nameless block.
        if (words.value(0).compare(QLatin1String("IMPRIMER"), Qt::CaseInsensitive) == 0 && words.size() > 1) {
            // Names are compared without case, so "IMPRIMER Titre" followed by "IMPRIMER TITRE"
            // yields one entry, named as first written.
            bool seen = false;
            for (const auto& b : blocks)
                seen = seen || b.name.compare(words[1], Qt::CaseInsensitive) == 0;
            // The words after the name become the block's second member: "IMPRIMER Detail Ech"
            // gives Detail with {"Ech"}, which blockTables() later reports for that block.
            if (!seen)
                blocks.push_back({ words[1], words.mid(2) });
        }
    }
    return true;
}

// Builds a text element spanning 0..50 across, between top and bottom; its text is the label that
// elements() shows.
LayoutElement text(int top, int bottom, const char* name)
{
    LayoutElement e;
    e.kind = fo::report::KindText;
    e.left = 0;
    e.right = 50;
    e.top = top;
    e.bottom = bottom;
    e.text = QString::fromLatin1(name);
    return e;
}

// Each Fixture is a fresh model and document. The document analyses with fakeAnalysis, records
// every question in asked and answers it with answer, which the cases set to 1 to accept and 2 to
// refuse a removal.
struct Fixture {
    DesignerModel model;
    // doc is built from a reference to model; this works because members initialise in declaration
    // order and model comes first.
    DesignerDocument doc { model };
    QStringList asked;
    int answer = 1;

    Fixture()
    {
        doc.analyseScript = fakeAnalysis;
        // Only the question text is recorded; the other two arguments are ignored, and every
        // question gets the same answer.
        doc.ask = [this](const QString& t, const QString&, const QString&) {
            asked << t;
            return answer;
        };
        // Titre 0..30 (T1), Detail 30..60 (D1), Total 60..90 (S1).
        fo::report::EditionLayout layout;
        // The script names the layout's three blocks in the same order, so the document starts in
        // step with its blocks; only Detail also lists the table Ech.
        layout.script = QStringLiteral("IMPRIMER Titre\r\nIMPRIMER Detail Ech\r\nIMPRIMER Total\r\n");
        for (auto [name, bottom] : { std::pair { "Titre", 30 }, { "Detail", 60 }, { "Total", 90 } }) {
            LayoutBlock b;
            b.name = QString::fromLatin1(name);
            // Only bottoms are stored; each block begins where the one before it ends.
            b.bottom = qint16(bottom);
            layout.blocks.push_back(b);
        }
        // Detail's nonzero breakBefore shows as "!" in blocks(); the cases expect it to follow the
        // block by name and to be lost when the block is renamed.
        layout.blocks[1].breakBefore = -1;
        layout.elements = { text(5, 20, "T1"), text(35, 50, "D1"), text(65, 80, "S1") };
        model.setLayout(layout);
    }

    // Renders the blocks as "name:bottom", with "!" for breakBefore, separated by spaces:
    // "Titre:30 Detail:60! Total:90" for the fixture.
    QString blocks() const
    {
        QStringList out;
        for (const LayoutBlock& b : model.blocks())
            out << b.name + QLatin1Char(':') + QString::number(b.bottom)
                    + (b.breakBefore ? QStringLiteral("!") : QString());
        return out.join(QLatin1Char(' '));
    }
    // Renders the elements as "text@top": "T1@5 D1@35 S1@65" for the fixture.
    QString elements() const
    {
        QStringList out;
        for (const LayoutElement& e : model.elements())
            out << e.text + QLatin1Char('@') + QString::number(e.top);
        return out.join(QLatin1Char(' '));
    }
};

} // namespace

TEST(DesignerScriptSync, EditsOfTheScriptTable)
{
    struct Case {
        const char* name;
        const char* script;
        int answer;
        const char* blocks;
        const char* elements;
        const char* question; // "" when none is asked
        // Whether the edited script is expected to become the document's script and leave the
        // model dirty; false for a refused removal.
        bool scriptKept;
    } cases[] = {
        { "block added in the middle", "IMPRIMER Titre\rIMPRIMER Entete\rIMPRIMER Detail\rIMPRIMER Total", 1,
            "Titre:30 Entete:50 Detail:80! Total:110", "T1@5 D1@55 S1@85", "", true },
        { "block added at the end", "IMPRIMER Titre\rIMPRIMER Detail\rIMPRIMER Total\rIMPRIMER Fin", 1,
            "Titre:30 Detail:60! Total:90 Fin:110", "T1@5 D1@35 S1@65", "", true },
        { "block removed", "IMPRIMER Titre\rIMPRIMER Total", 1, "Titre:30 Total:60", "T1@5 S1@35",
            "!#Attention, le bloc Detail va etre supprime !@Confirmez les modifications du script.", true },
        { "block renamed", "IMPRIMER Titre\rIMPRIMER Ligne\rIMPRIMER Total", 1, "Titre:30 Ligne:50 Total:80",
            "T1@5 S1@55",
            "!#Attention, le bloc Detail va etre supprime !@Confirmez les modifications du script.", true },
        { "two removed", "IMPRIMER Total", 1, "Total:30", "S1@5",
            "!#Attention, les blocs Titre, Detail vont etre supprimes !@Confirmez les modifications du "
            "script.",
            true },
        { "removal refused", "IMPRIMER Titre\rIMPRIMER Total", 2, "Titre:30 Detail:60! Total:90",
            "T1@5 D1@35 S1@65",
            "!#Attention, le bloc Detail va etre supprime !@Confirmez les modifications du script.", false },
        { "name case changed only", "IMPRIMER TITRE\rIMPRIMER detail\rIMPRIMER Total", 1,
            "TITRE:30 detail:60! Total:90", "T1@5 D1@35 S1@65", "", true },
    };
    // Each case starts from a fresh fixture. A new block is 20 high and pushes what follows down:
    // adding Entete after Titre gives Entete 30..50, Detail's bottom 60+20=80 and D1's top
    // 35+20=55. A removed block takes its 30 and its elements with it: without Detail, Total ends
    // at 60 and S1 moves from 65 to 35. A rename counts as a removal plus an addition, so S1 ends
    // at 65-30+20=55.
    for (const Case& c : cases) {
        Fixture f;
        f.answer = c.answer;
        // Kept to compare against when a refused edit must leave the script as it was.
        const QString before = f.doc.script();
        ASSERT_TRUE(f.doc.ApplyScriptEdit(QString::fromUtf8(c.script))) << c.name;
        EXPECT_EQ(f.blocks(), QString::fromLatin1(c.blocks)) << c.name;
        EXPECT_EQ(f.elements(), QString::fromLatin1(c.elements)) << c.name;
        // Questions are joined with "|", so an empty string means none was asked.
        EXPECT_EQ(f.asked.join(QLatin1Char('|')), QString::fromUtf8(c.question)) << c.name;
        EXPECT_EQ(f.doc.script(), c.scriptKept ? QString::fromUtf8(c.script) : before) << c.name;
        EXPECT_EQ(f.model.dirty(), c.scriptKept) << c.name;
    }
}

TEST(DesignerScriptSync, AFailedAnalysisChangesNothing)
{
    Fixture f;
    const QString before = f.doc.script();
    // The "ERREUR" line makes the analysis fail; the expectations then require no script change,
    // no dirty flag and no undo step.
    EXPECT_FALSE(f.doc.ApplyScriptEdit(QStringLiteral("IMPRIMER Titre\rERREUR")));
    EXPECT_EQ(f.doc.script(), before);
    EXPECT_FALSE(f.model.dirty());
    EXPECT_FALSE(f.model.canUndo());
    EXPECT_EQ(f.blocks(), QStringLiteral("Titre:30 Detail:60! Total:90"));
}

TEST(DesignerScriptSync, UndoTakesBackTheScriptAndTheBlocks)
{
    Fixture f;
    const QString before = f.doc.script();
    // Removing Detail is accepted with the fixture's default answer of 1, so the edit leaves one
    // undo step.
    ASSERT_TRUE(f.doc.ApplyScriptEdit(QStringLiteral("IMPRIMER Titre\rIMPRIMER Total")));
    ASSERT_TRUE(f.model.canUndo());
    // A single Undo is expected to restore the script together with the blocks and the deleted
    // element D1.
    f.model.Undo();
    EXPECT_EQ(f.doc.script(), before);
    EXPECT_EQ(f.blocks(), QStringLiteral("Titre:30 Detail:60! Total:90"));
    EXPECT_EQ(f.elements(), QStringLiteral("T1@5 D1@35 S1@65"));
}

TEST(DesignerScriptSync, RefusedRemovalGivesThePreviousScriptBack)
{
    Fixture f;
    // Answer 2 refuses the removal of Detail that renaming it to Ligne implies; ApplyScriptEdit
    // still returns true, and the refusal is read from syncRefused().
    f.answer = 2;
    const QString before = f.doc.script();
    ASSERT_TRUE(f.doc.ApplyScriptEdit(QStringLiteral("IMPRIMER Titre\rIMPRIMER Ligne\rIMPRIMER Total")));
    EXPECT_TRUE(f.doc.syncRefused());
    EXPECT_EQ(f.doc.script(), before);
    EXPECT_EQ(f.blocks(), QStringLiteral("Titre:30 Detail:60! Total:90"));
    EXPECT_EQ(f.elements(), QStringLiteral("T1@5 D1@35 S1@65"));
}

TEST(DesignerScriptSync, TypeFieldsTakeTheDecimalsOfTheirSize)
{
    Fixture f;
    fo::report::ReportTypeEntry type;
    type.code = QStringLiteral("ECHC");
    // The decimals of each size set the decimals of its format: "8.0" turns "# ##0.00" into "#
    // ##0", "12.2" keeps two on both sections, "6.3" turns "0.00 %" into "0.000 %", and "30", with
    // no decimal part, leaves an empty format empty.
    for (auto [name, size, format] : { std::tuple { "Quantite", "8.0", "# ##0.00" },
             { "Montant", "12.2", "# ##0.00;-# ##0.00" }, { "Taux", "6.3", "0.00 %" },
             { "Libelle", "30", "" } }) {
        fo::report::Rubric r;
        r.name = QString::fromLatin1(name);
        // Rubric numbers run from 1 in insertion order.
        r.number = qint16(type.rubrics.size() + 1);
        r.size = QString::fromLatin1(size);
        r.format = QString::fromLatin1(format);
        type.rubrics.push_back(r);
    }
    f.model.setReportType(type);
    // No data fields are listed, so the data tree holds only the type's rubrics.
    f.doc.listFields = [](const auto&) { return std::vector<DataTreeNode>(); };
    ASSERT_TRUE(f.doc.InitBlocsChampsRubr(std::nullopt, true));
    QStringList formats;
    for (const DataTreeNode& node : f.doc.dataTree())
        for (const DesignField& field : node.fields)
            formats << field.displayName + QLatin1Char('=') + field.format;
    EXPECT_EQ(formats.join(QLatin1Char('|')),
        QStringLiteral("Quantite=# ##0|Montant=# ##0.00;-# ##0.00|Taux=0.000 %|Libelle="));
}

TEST(DesignerScriptSync, ANewLabelSetKeepsItsBlocksInOrder)
{
    Fixture f;
    fo::report::ReportTypeEntry type;
    type.code = QStringLiteral("ETIQ");
    // A label type: NewParamSet is expected to give the default script's first block the layout's
    // labelHeight and the next block 30 more, Fin starting where Etiquette ends, and to leave the
    // new set clean.
    type.labels = 1;
    type.defaultScript = QStringLiteral("IMPRIMER Etiquette\r\nIMPRIMER Fin\r\n");
    f.model.setReportType(type);
    f.doc.NewParamSet();
    const int label = f.model.layout().labelHeight;
    ASSERT_GT(label, 30);
    EXPECT_EQ(f.blocks(), QStringLiteral("Etiquette:%1 Fin:%2").arg(label).arg(label + 30));
    EXPECT_EQ(f.model.blockTop(1), label);
    EXPECT_FALSE(f.model.dirty());
}

TEST(DesignerScriptSync, BlockTablesFollowTheScript)
{
    Fixture f;
    ASSERT_TRUE(f.doc.InitBlocsChampsRubr(std::nullopt, true));
    // Detail, index 1, is the only block the fixture script gives Ech; once the edit puts "Entete
    // Ech" first, Ech belongs to blocks 0 and 2.
    EXPECT_EQ(f.doc.blockTables().value(QStringLiteral("Ech")), QList<int> { 1 });
    ASSERT_TRUE(f.doc.ApplyScriptEdit(
        QStringLiteral("IMPRIMER Entete Ech\rIMPRIMER Titre\rIMPRIMER Detail Ech\rIMPRIMER Total")));
    EXPECT_EQ(f.doc.blockTables().value(QStringLiteral("Ech")), (QList<int> { 0, 2 }));
}

TEST(DesignerScriptSync, MarkScriptModifiedCommentsTheFirstTaggedLineOnly)
{
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        { "GLOBAL A\r\n<ORIGINE ECH>\r\nIMPRIMER X\r\n<ORIGINE AUTRE>\r\n",
            "GLOBAL A\r\n'Script modifié\r\n'<ORIGINE ECH>\r\nIMPRIMER X\r\n<ORIGINE AUTRE>\r\n" },
        { "' <ORIGINE ECH>\rIMPRIMER X", "' <ORIGINE ECH>\rIMPRIMER X" },
        { "IMPRIMER X\r  < ORIGINE ECH >", "IMPRIMER X\r'Script modifié\r'  < ORIGINE ECH >" },
        { "IMPRIMER X", "IMPRIMER X" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            DesignerDocument::MarkScriptModified(QString::fromUtf8(c.script)), QString::fromUtf8(c.expected))
            << c.script;
}

TEST(DesignerScriptSync, AChangedStandardScriptLosesItsTagUnlessDebug)
{
    // Run once without and once with debug, each on a fresh fixture.
    for (bool debug : { false, true }) {
        Fixture f;
        f.doc.debug = debug;
        const QString standard
            = QStringLiteral("<ORIGINE ECH>\r\nIMPRIMER Titre\r\nIMPRIMER Detail\r\nIMPRIMER Total\r\n");
        // The standard clause is the full three-block script, so the edited one, lacking the Total
        // line, differs from it and scriptModified() is expected true either way; only outside
        // debug is the tag commented out.
        f.doc.standardClause = [&](const QString&) { return standard; };
        const QString edited = QStringLiteral("<ORIGINE ECH>\r\nIMPRIMER Titre\r\nIMPRIMER Detail\r\n");
        ASSERT_TRUE(f.doc.ApplyScriptEdit(edited));
        EXPECT_TRUE(f.doc.scriptModified());
        EXPECT_EQ(f.doc.script().startsWith(QStringLiteral("'Script modifié\r\n'<ORIGINE ECH>")), !debug)
            << debug;
    }
}

TEST(DesignerScriptSync, ABlockNotPrintedStaysWhenTheScriptDoesNotNameIt)
{
    Fixture f;
    f.model.blocks()[1].notPrinted = -1; // Detail: a filler the script never prints
    // The script no longer names Detail and adds Entete, yet no question is asked, since a block
    // marked notPrinted is kept. Entete, 20 high, goes after Detail, so Total ends at 90+20=110
    // and S1 moves from 65 to 85 while D1 stays at 35.
    ASSERT_TRUE(f.doc.ApplyScriptEdit(QStringLiteral("IMPRIMER Titre\rIMPRIMER Entete\rIMPRIMER Total")));
    EXPECT_TRUE(f.asked.isEmpty());
    // It keeps its place after the block that preceded it.
    EXPECT_EQ(f.blocks(), QStringLiteral("Titre:30 Detail:60! Entete:80 Total:110"));
    EXPECT_EQ(f.elements(), QStringLiteral("T1@5 D1@35 S1@85"));
}
