// The shipped rights tree: it loads, names every right the program checks, and goes through SysGroupe.
#include "app/rights/RightsCatalogue.h"

#include "app/rights/RightsSupport.h"
#include "app/rights/RightsMap.h"
#include "app/rights/RightsTable.h"
#include "platform/dao/Database.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// Reads the shipped source from the data folder. A failure records a non-fatal error carrying the
// parse message and returns an empty catalogue, so the later checks fail instead of the test
// crashing.
RightsCatalogue shipped()
{
    QString error;
    auto catalogue = RightsCatalogue::ReadFile(
        QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile, &error);
    EXPECT_TRUE(catalogue) << error.toStdString();
    return catalogue.value_or(RightsCatalogue {});
}

TEST(RightsCatalogueTest, EveryRightOfTheProgramIsALeafOfTheTree)
{
    const RightsCatalogue catalogue = shipped();
    // Every right from 1 to 71 is expected, except 5, 19 and 20, which must be absent. Each
    // present right needs a non-empty name.
    for (int n = 1; n <= 71; ++n) {
        const bool unused = n == 5 || n == 19 || n == 20;
        EXPECT_EQ(catalogue.contains(n), !unused) << "right " << n;
        if (!unused) {
            EXPECT_FALSE(catalogue.nameOf(n).isEmpty()) << "right " << n;
        }
    }
    // Every right that RightsMap names must also exist as a leaf in the tree.
    for (int n : RightsMap::rightsNamed())
        EXPECT_TRUE(catalogue.contains(n)) << "right " << n << " of the main window's map";
    // Rights the windows and record classes check by number.
    for (int n : { 1, 2, 3, 4, 7, 9, 12, 13, 14, 16, 17, 56, 59, 61, 62, 63, 65, 66, 71 })
        EXPECT_TRUE(catalogue.contains(n)) << "right " << n;
    // Names keep their exact spelling, trailing blanks included.
    EXPECT_EQ(catalogue.nameOf(2), QStringLiteral("Administration de l'interface "));
    EXPECT_EQ(catalogue.nameOf(59), QStringLiteral("Règlement client : Mise à jour"));
    EXPECT_EQ(catalogue.nameOf(16), QStringLiteral("Echéancier Fournis. : Mise à jour"));
}

TEST(RightsCatalogueTest, BranchesGatherTheirLeaves)
{
    const RightsCatalogue catalogue = shipped();
    // Collects the leaf codes at any depth under branch "0301". The order is not part of the
    // contract, so the codes are sorted before comparing.
    std::vector<int> below = catalogue.leafCodesBelow(QStringLiteral("0301"));
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<int> { 34, 59, 60, 61 }));
    // An empty parent id selects the top-level nodes, which number 8.
    EXPECT_EQ(catalogue.childrenOf(QString()).size(), 8u);
}

TEST(RightsCatalogueTest, UnsoundSourcesAreRefusedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Each source line has five fields: id, parent id ("-" for none), right code (0 for a branch),
    // label and name in quotes. Errors name the 1-based line, for example right 72 is above the
    // range, 0201 does not start with its parent 01, and a code-3 node cannot be a parent. An
    // unclosed quote leaves fewer than five fields.
    const Case cases[] = {
        { "01 - 0 \"A\"", "ligne 1 : cinq champs attendus" },
        { "01 - 0 \"A\" \"\"\n0201 02 3 \"B\" \"B\"", "ligne 2 : parent inconnu" },
        { "01 - 0 \"A\" \"\"\n0201 01 3 \"B\" \"B\"",
            "ligne 2 : l'identifiant doit commencer par celui du parent" },
        { "01 - 0 \"A\" \"\"\n0101 01 3 \"B\" \"B\"\n0102 01 3 \"C\" \"C\"", "ligne 3 : droit répété" },
        { "01 - 72 \"A\" \"A\"", "ligne 1 : numéro de droit incorrect" },
        { "01 - 0 \"A\" \"\"\n01 - 0 \"B\" \"\"", "ligne 2 : identifiant répété ou trop long" },
        { "01 - 3 \"A\" \"A\"\n0101 01 4 \"B\" \"B\"", "ligne 2 : le parent est une option" },
        { "01 - 0 \"A\n", "ligne 1 : cinq champs attendus" },
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(RightsCatalogue::Parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
    }
}

TEST(RightsCatalogueTest, TheTreeGoesThroughSysGroupeUnchanged)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    // The SysGroupe table comes from the full structure files, so the database gets the same
    // definition the program uses.
    const QString folder = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    auto structure = fo::dao::StructureReader::readFiles(
        { folder + "Vestrel.struct", folder + "fragments/Vestrel-system.struct" }, &error);
    ASSERT_TRUE(structure) << error.toStdString();
    fo::dao::Structure lean;
    lean.name = structure->name;
    lean.tables.push_back(*structure->table(QStringLiteral("SysGroupe")));
    const QString path = dir.filePath(QStringLiteral("Vestrel.mdb"));
    // A database holding only SysGroupe is created and closed at once. Install and the later
    // OpenDatabase work from the file path alone.
    fo::dao::StructureBuilder::create(ws, path, lean)->Close();

    const QString source = QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile;
    EXPECT_EQ(RightsCatalogue::Install(source, path), QString());
    // A second Install over the same file must still succeed and must leave the same node count,
    // checked below.
    EXPECT_EQ(RightsCatalogue::Install(source, path), QString()) << "installed again: replaced, not doubled";
    // An unreadable source is reported as error text rather than an exception.
    EXPECT_TRUE(RightsCatalogue::Install(dir.filePath(QStringLiteral("absent.txt")), path)
                    .startsWith(QStringLiteral("Arbre des droits : fichier illisible")));

    const RightsCatalogue catalogue = shipped();
    auto db = ws.OpenDatabase(path);
    const RightsCatalogue read = RightsCatalogue::ReadTable(*db);
    // Read back from the table, the nodes must match the shipped file one for one and in the same
    // order.
    ASSERT_EQ(read.nodes().size(), catalogue.nodes().size());
    for (std::size_t i = 0; i < read.nodes().size(); ++i) {
        const RightsNode& x = read.nodes()[i];
        const RightsNode& y = catalogue.nodes()[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.parentId, y.parentId);
        EXPECT_EQ(x.label, y.label);
        EXPECT_EQ(x.leaf, y.leaf);
        EXPECT_EQ(x.code, y.code);
        EXPECT_EQ(x.name, y.name);
    }
    db->Close();
}

} // namespace

namespace {

// Each row of the windows opened by name, over the whole map: its own parameters give its own
// right, whatever the case of their names; a window whose rows all need a parameter gives none
// when opened without it, never its first row's.
TEST(RightsCatalogueTest, EveryWindowOpenedByNameGetsTheRightOfItsOwnRow)
{
    using fo::app::RightsMap;
    // Counts the rows checked, so that an empty map cannot pass unnoticed.
    int cells = 0;
    for (const fo::app::NamedWindowRight& row : RightsMap::namedWindowRights()) {
        const QString window = QString::fromLatin1(row.window);
        SCOPED_TRACE((window + " " + row.when).toStdString());
        QMap<QString, QString> parameters, lowered;
        // "when" holds comma-separated name=value pairs. A second map copies them with lower-cased
        // names so that matching can be checked regardless of case.
        for (const QString& condition : QString::fromLatin1(row.when).split(',', Qt::SkipEmptyParts)) {
            parameters.insert(condition.section('=', 0, 0), condition.section('=', 1));
            lowered.insert(condition.section('=', 0, 0).toLower(), condition.section('=', 1));
        }
        // A row shadowed by an earlier one of fewer conditions is never reached: none is.
        EXPECT_EQ(RightsMap::namedWindowRight(window, parameters), row.right);
        // The window name is raised to capitals and the parameter names lowered, yet the same
        // right must come back.
        EXPECT_EQ(RightsMap::namedWindowRight(window.toUpper(), lowered), row.right);
        ++cells;
        // If no row of this window has empty conditions, opening it with no parameters must give
        // no right at all, rather than the right of its first row.
        bool someRowFree = false;
        for (const fo::app::NamedWindowRight& other : RightsMap::namedWindowRights())
            someRowFree = someRowFree || (window == QLatin1String(other.window) && QString(other.when).isEmpty());
        if (!someRowFree)
            EXPECT_EQ(RightsMap::namedWindowRight(window, {}), std::nullopt);
    }
    // A lower bound of 40 guards against the map shrinking to a few entries while the loop still
    // passes.
    EXPECT_GT(cells, 40);
}

} // namespace
