// Frames over several blocks, closing blocks of groups, the designer's analysis and the
// default set of a workstation.
#include "ReportTestSupport.h"

#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/vb/Currency.h"

#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;

namespace {

// Fixture owning a ReportFixture; `run` saves the layout into a request, gives the fixture's
// script the test body, makes that script the one the engine calls, then runs the edition.
class BlockPlacementTest : public ::testing::Test {
protected:
    void run(const EditionLayout& layout, std::function<bool(ReportEngine&)> body)
    {
        EditionRequest request = fx.save(layout);
        fx.script.body = std::move(body);
        // The script is reached through the shared report services, so it must be installed before
        // RunEdition, which calls back into the body; tests that build their own script set this
        // pointer themselves.
        reportServices().script = &fx.script;
        RunEdition(request);
    }
    ReportFixture fx;
};

// Blocks stack at y 0, 20, 40 and 60, so the frame's top 10 lies inside A, it crosses all of B and
// its bottom 51 lies inside C; each block gets its own placement text.
TEST_F(BlockPlacementTest, FrameOverThreeBlocksIsWholeOnOnePageAndOpenAcrossABreak)
{
    // Blocks A, B, C of 20 each; a frame from the middle of A to the middle of C.
    EditionLayout layout = makeLayout({ { QStringLiteral("A"), 20 }, { QStringLiteral("B"), 20 },
                                        { QStringLiteral("C"), 20 }, { QStringLiteral("Fin"), 40 } });
    LayoutElement frame;
    frame.kind = KindFrame;
    // Comma-separated assignments. The coordinates are in layout space across the blocks; the
    // width is right minus left, 100 - 10 = 90.
    frame.left = 10, frame.top = 10, frame.right = 100, frame.bottom = 51;
    layout.elements.push_back(frame);
    run(layout, [](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("A"));
        e.PrintBlock(QStringLiteral("B"));
        // The forced page break puts C on page 2, so the frame must be drawn in pieces on two
        // pages.
        e.EjectPage();
        e.PrintBlock(QStringLiteral("C"));
        return false;
    });
    // The engine's layout keeps the placement it worked out for each block after the run.
    const auto& blocks = reportEngine().layout().blocks;
    EXPECT_EQ(blocks[0].placement, QStringLiteral(" H"));
    EXPECT_EQ(blocks[1].placement, QStringLiteral(" X"));
    EXPECT_EQ(blocks[2].placement, QStringLiteral(" B"));
    QStringList pieces;
    // Only frame drawings count, written as page:x,y,widthxheight. A's piece runs from 10 to 20
    // (height 10) and B's from 20 to 40 (height 20); C starts page 2 at y 0, so its piece starts
    // at 0.
    for (const Drawn& d : fx.devices.log)
        if (d.what == QLatin1String("frame"))
            pieces << QStringLiteral("%1:%2,%3,%4x%5").arg(d.page).arg(d.rect.x()).arg(d.rect.y()).arg(d.rect.width()).arg(d.rect.height());
    // Page 1: the pieces of A and B join at y 20; page 2: the rest of the frame in C.
    EXPECT_EQ(pieces, (QStringList { QStringLiteral("1:10,10,90x10"), QStringLiteral("1:10,20,90x20"),
                                     QStringLiteral("2:10,0,90x10") }));
}

TEST_F(BlockPlacementTest, ClosingBlockOfAGroupWaitsForTheNextGroupOrTheLoopEnd)
{
    // Each group prints Groupe, then Ligne, then its Sous-total. The expected output shows that
    // Sous-total only comes out when the next group starts or when the loop ends.
    EditionLayout layout = makeLayout({ { QStringLiteral("Groupe"), 20 }, { QStringLiteral("Ligne"), 20 },
                                        { QStringLiteral("Sous-total"), 20 }, { QStringLiteral("Fin"), 200 } });
    // The lists stand on row "group"; a closing block prints on the row of its own group.
    struct Rows : FunctionScript {
        // Saved list position that only remembers the current row.
        struct At : ListPositions {
            explicit At(int r) : row(r) { }
            int row;
        };
        int row = 0;
        std::vector<int> moves;
        // Each save takes a snapshot of `row`. Each restore puts it back and records it in
        // `moves`, so the test can see which row each deferred block was printed on.
        std::shared_ptr<ListPositions> saveListPositions() override { return std::make_shared<At>(row); }
        void restoreListPositions(const ListPositions& p) override
        {
            row = static_cast<const At&>(p).row;
            moves.push_back(row);
        }
    } rows;
    rows.body = [&rows](ReportEngine& e) {
        const ReportEngine::LoopMark loop = e.BeginLoop();
        for (int group = 0; group < 2; ++group) {
            rows.row = group;
            // Asks for the group's range of blocks. Its closing block is held back and printed
            // later on this group's saved row.
            e.PrintBlock(QStringLiteral("Groupe...Sous-total"), 2);
            e.PrintBlock(QStringLiteral("Ligne"));
        }
        // Row 2 stands for "past the last group". The last Sous-total is printed on row 1 at
        // EndLoop, and then the position goes back to 2.
        rows.row = 2;
        e.EndLoop(loop);
        return false;
    };
    EditionRequest request = fx.save(layout);
    reportServices().script = &rows;
    RunEdition(request);
    // Trace: when group 1 starts, group 0's Sous-total is printed after a restore to 0 and then
    // back to 1 (0, 1). At EndLoop, group 1's Sous-total is printed after a restore to 1 and then
    // back to 2 (1, 2).
    EXPECT_EQ(rows.moves, (std::vector<int> { 0, 1, 1, 2 }));
    EXPECT_EQ(fx.devices.texts(), (QStringList { QStringLiteral("1:Groupe@0"), QStringLiteral("1:Ligne@20"),
                                                 QStringLiteral("1:Sous-total@40"), QStringLiteral("1:Groupe@60"),
                                                 QStringLiteral("1:Ligne@80"), QStringLiteral("1:Sous-total@100") }));
}

TEST_F(BlockPlacementTest, AnalysisCollectsBlocksAndTheirListsWithoutOutput)
{
    // Every print reports a single open list, "Ech", so each print of a block adds one list name.
    struct Lists : FunctionScript {
        QStringList openListNames(bool) override { return { QStringLiteral("Ech") }; }
    } script;
    script.body = [](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Entete"));
        e.PrintBlock(QStringLiteral("Detail"));
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &script;
    // The layout is put straight into the engine, with no saved edition request.
    reportEngine().layout() = makeLayout({ { QStringLiteral("Entete"), 20 }, { QStringLiteral("Detail"), 20 } });
    // The analysis runs the script but does not print. It keeps one entry per distinct block, so
    // three prints give two entries, and Detail lists "Ech" once for each of its two prints.
    reportEngine().AnalyseEditionScript(QStringLiteral("ESSAI"), QStringLiteral("IMPRIMER Detail"));
    const auto& analysed = reportEngine().analysedBlocks();
    ASSERT_EQ(analysed.size(), 2u);
    EXPECT_EQ(analysed[1].block, QStringLiteral("Detail"));
    EXPECT_EQ(analysed[1].lists, QStringLiteral("Ech,Ech"));
    // No page is begun during the analysis, and the analysis flag is off again once it returns.
    EXPECT_EQ(fx.devices.pagesBegun, 0);
    EXPECT_FALSE(reportEngine().analysis);
}

TEST_F(BlockPlacementTest, DefaultSetOfTheWorkstation)
{
    fx.save(makeLayout({ { QStringLiteral("A"), 20 } }));
    fo::core::programState().companyProfile = fx.dir.filePath(QStringLiteral("Ste.ini"));
    // With a saved layout for ESSAI and no profile entry yet, the answer is 1.
    EXPECT_EQ(reportEngine().DefaultParamForWorkstation(QStringLiteral("ESSAI")), 1);
    // The value is written in the company profile under the section "Poste : " plus the station
    // number, with the key ParamDéfaut_ plus the report name.
    fo::core::WriteCompanyIni(QStringLiteral("Poste : ") + fo::core::stationState().stationNumber,
                              QStringLiteral("ParamDéfaut_ESSAI"), QStringLiteral("3"));
    EXPECT_EQ(reportEngine().DefaultParamForWorkstation(QStringLiteral("ESSAI")), 3);
    // AUTRE has neither a saved layout nor an entry, which gives 0.
    EXPECT_EQ(reportEngine().DefaultParamForWorkstation(QStringLiteral("AUTRE")), 0);
    // Clearing the company profile path stops later tests from reading this temporary profile.
    fo::core::programState().companyProfile.clear();
}

TEST_F(BlockPlacementTest, PreparedFaxPrinterSkipsTheDestinationWindow)
{
    // If the destination window opened anyway, it would cancel and the run would not produce the
    // fax row checked below.
    fx.fax.cancel = true; // the window would refuse
    reportEngine().PrepareFaxPrinter();
    EditionRequest request = fx.save(makeLayout({ { QStringLiteral("A"), 20 }, { QStringLiteral("Fin"), 20 } }),
                                     QStringLiteral("T"));
    fx.script.body = [](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("A"));
        return false;
    };
    reportServices().script = &fx.script;
    RunEdition(request);
    // One fax row was recorded for the run, and the prepared printer stays installed until it is
    // released.
    EXPECT_EQ(fx.fax.rows.size(), 1u);
    EXPECT_TRUE(fx.fax.installed);
    reportEngine().ReleaseFaxPrinter();
    EXPECT_FALSE(fx.fax.installed);
}

} // namespace

namespace {

// A list "Ech" of five rows (amounts 10 to 50) walked by the script.
class WalkedList : public FunctionScript {
public:
    // -1 means no current row. Only rows 0 to 4 of "Ech" get a bookmark (the row number as text),
    // and the engine uses it to tell rows apart.
    int row = -1;
    std::optional<QByteArray> listRowBookmark(const QString& list) override
    {
        if (list != QLatin1String("Ech") || row < 0 || row > 4)
            return std::nullopt;
        return QByteArray::number(row);
    }
    std::optional<fo::vb::Variant> listFieldValue(const QString& list, const QString&) override
    {
        if (list != QLatin1String("Ech"))
            return std::nullopt;
        // Rows 0 to 4 give amounts 10, 20, 30, 40 and 50. Their sum is 150 and their mean is 30.
        return fo::vb::Variant(fo::vb::Currency::fromUnits(10 * (row + 1)));
    }
};

TEST_F(BlockPlacementTest, StatisticsCountEachRowOnceAndPrintTheirResult)
{
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Total"), 20 },
                                        { QStringLiteral("Fin"), 200 } });
    // Keeps only the first element of the generated layout, then adds six database fields side by
    // side at x 0, 100, … 500, with y 20 to 35.
    layout.elements.resize(1);
    const int stats[] = { StatSum, StatCount, StatMean, StatMin, StatMax, StatRunningSum };
    for (int i = 0; i < 6; ++i) {
        LayoutElement e = textElement(i * 100, 20, i * 100 + 90, 35, QStringLiteral("Ech.MontantDev"));
        e.kind = KindDatabaseField;
        e.formula = QStringLiteral("Ech");
        e.databaseField = QStringLiteral("MontantDev");
        // The statistic code is carried in the element's options.
        e.options = qint16(stats[i]);
        e.format = QStringLiteral("0.00");
        layout.elements.push_back(e);
    }
    WalkedList rows;
    rows.body = [&rows](ReportEngine& e) {
        for (rows.row = 0; rows.row < 5; ++rows.row) {
            e.PrintBlock(QStringLiteral("Detail"));
            // The second print of each row has the same bookmark and is not counted, so the count
            // stays 5.
            e.PrintBlock(QStringLiteral("Detail")); // the same row is not counted twice
        }
        e.PrintBlock(QStringLiteral("Total"));
        // The second Total comes after the statistics have been reset. Sum, count, mean and max
        // show 0, min shows its reset value, and only the running sum keeps 150.
        e.PrintBlock(QStringLiteral("Total"));
        return false;
    };
    EditionRequest request = fx.save(layout);
    reportServices().script = &rows;
    RunEdition(request);
    QStringList totals;
    // Block texts are dropped. What is kept is the part between "page:" and "@y", which is the
    // value formatted with a decimal comma.
    for (const QString& t : fx.devices.texts())
        if (!t.contains(QLatin1String("Detail")))
            totals << t.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
    // Printed once the statistics reset, but for the running sum.
    EXPECT_EQ(totals, (QStringList { QStringLiteral("150,00"), QStringLiteral("5,00"), QStringLiteral("30,00"),
                                     QStringLiteral("10,00"), QStringLiteral("50,00"), QStringLiteral("150,00"),
                                     QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00"),
                                     QStringLiteral("10000000000,00"), QStringLiteral("0,00"), QStringLiteral("150,00") }));
}

} // namespace
