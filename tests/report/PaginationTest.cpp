// Blocks laid out on pages, recorded as (page, block, y).
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;

namespace {

// Page of 300 units: a header of 40, details of 20, a total of 30, a foot of 20; the last block
// only sets the page height.
EditionLayout standardLayout()
{
    // The heights add up to the page: 40 + 20 + 30 + 20 + 190 = 300. The true marks Pied as the
    // foot block.
    return makeLayout({ { QStringLiteral("Entete"), 40 },
                        { QStringLiteral("Detail"), 20 },
                        { QStringLiteral("Total"), 30 },
                        { QStringLiteral("Pied"), 20, true },
                        { QStringLiteral("Fin"), 190 } });
}

class PaginationTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture. run saves the layout, runs body as the edition's script, and
    // returns what the devices recorded, as "page:block@y".
    QStringList run(const std::function<bool(ReportEngine&)>& body, EditionLayout layout = standardLayout())
    {
        EditionRequest request = fx.save(layout);
        fx.script.body = body;
        // The edition runs the script found here, so it must be set before RunEdition.
        reportServices().script = &fx.script;
        RunEdition(request);
        return fx.devices.texts();
    }
    ReportFixture fx;
};

// Expected detail entries, one per step: details(2, 40, 3) gives "2:Detail@40", "2:Detail@60" and
// "2:Detail@80".
QStringList details(int page, int first, int count, int step = 20)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1:Detail@%2").arg(page).arg(first + i * step);
    return out;
}

TEST_F(PaginationTest, PageHeadersRepeatOnEveryPage)
{
    const QStringList texts = run([](ReportEngine& e) {
        e.SetPageHeader(QStringLiteral("Entete"));
        for (int i = 0; i < 20; ++i)
            e.PrintBlock(QStringLiteral("Detail"));
        return false;
    });
    // The header list is read when a page opens, so the first page has it too.
    QStringList expected { QStringLiteral("1:Entete@0") };
    // No foot is printed, so details fill the page: 40 + 13 × 20 = 300 on page 1, and the other 7
    // go to page 2 under a new header.
    expected << details(1, 40, 13) << QStringLiteral("2:Entete@0") << details(2, 40, 7);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(fx.host.codes, (std::vector<int> { 0, 1, 6, 6, 4, 5 }));
    // Printed blocks make the edition non-empty.
    EXPECT_FALSE(EditionIsEmpty());
}

TEST_F(PaginationTest, OpeningAndClosingBlocksOnEveryPage)
{
    const QStringList texts = run([](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Entete...Total"), 1);
        for (int i = 0; i < 14; ++i)
            e.PrintBlock(QStringLiteral("Detail"));
        return false;
    });
    // Page 1: header at 0, the total's 30 reserved: 11 details fit in 40..260, the total at 260.
    QStringList expected { QStringLiteral("1:Entete@0") };
    expected << details(1, 40, 11) << QStringLiteral("1:Total@260");
    // The remaining 14 − 11 = 3 details sit at 40, 60 and 80 on page 2. The total follows at once
    // at 100, not at the foot.
    expected << QStringLiteral("2:Entete@0") << details(2, 40, 3) << QStringLiteral("2:Total@100");
    EXPECT_EQ(texts, expected);
}

TEST_F(PaginationTest, FootBlockDrawnAtTheBottomOfAPageThatEndsEarly)
{
    const QStringList texts = run([](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        e.PrintBlock(QStringLiteral("Pied"));
        e.PrintBlock(QStringLiteral("Detail"));
        e.EjectPage();
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    });
    // Pied takes no room where it is called, so the second detail follows at 20. Pied is drawn at
    // 300 − 20 = 280 on the ejected page only; page 2 has none.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("1:Detail@0"), QStringLiteral("1:Detail@20"),
                                    QStringLiteral("1:Pied@280"), QStringLiteral("2:Detail@0") }));
}

TEST_F(PaginationTest, FootReserveKeepsDetailsAboveIt)
{
    const QStringList texts = run([](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Pied"));
        for (int i = 0; i < 15; ++i)
            e.PrintBlock(QStringLiteral("Detail"));
        return false;
    });
    // Printing Pied first reserves its 20: 14 details fill 0..280, and the 15th opens page 2.
    QStringList expected = details(1, 0, 14);
    expected << QStringLiteral("1:Pied@280") << details(2, 0, 1);
    EXPECT_EQ(texts, expected);
}

TEST_F(PaginationTest, BlockTallerThanAnEmptyPageStopsWithAMessage)
{
    // Page of 400: the header and its gap leave 270 of a fresh page for a block of 280.
    EditionLayout layout = makeLayout({ { QStringLiteral("Entete"), 100 },
                                        { QStringLiteral("Geant"), 280 },
                                        { QStringLiteral("Fin"), 20 } });
    // 400 − 100 − 30 = 270, which is less than the block's 280, so no page can ever hold it.
    layout.verticalGap = 30;
    run(
        [](ReportEngine& e) {
            e.SetPageHeader(QStringLiteral("Entete"));
            e.PrintBlock(QStringLiteral("Geant"));
            e.PrintBlock(QStringLiteral("Geant"));
            return false;
        },
        layout);
    ASSERT_EQ(fx.shown.size(), 1u);
    EXPECT_TRUE(fx.shown[0].contains(QStringLiteral("plus haut")));
    // Only one page is begun and only one message is shown: the run stops at the first refusal
    // instead of ejecting again, and the second Geant is never tried.
    EXPECT_EQ(fx.devices.pagesBegun, 1);
    EXPECT_FALSE(reportEngine().printing());
    // The run ends on the same last code, 5, as a completed run.
    EXPECT_EQ(fx.host.codes.back(), 5);
}

TEST_F(PaginationTest, OverflowingTextContinuesOnTheNextPages)
{
    EditionLayout layout = makeLayout({ { QStringLiteral("Entete"), 40 },
                                        { QStringLiteral("Texte"), 60 },
                                        { QStringLiteral("Fin"), 100 } });
    // Page 200 high; the text block starts at 40 and holds 3 lines of 15.33 units per page... its
    // element is 60 high, word-broken, and continues.
    LayoutElement& e = layout.elements[1];
    // 40 + 60 + 100 = 200 for the page.
    e.bottom = e.top + 60;
    e.right = 80; // ten characters of 8 units
    e.options = OptionOverflow;
    e.text = QStringLiteral("un deux trois quatre cinq six sept huit neuf dix onze douze");
    const QStringList texts = run(
        [](ReportEngine& eng) {
            eng.SetPageHeader(QStringLiteral("Entete"));
            eng.PrintBlock(QStringLiteral("Texte"));
            return false;
        },
        layout);
    // Header entries and the "@y" positions are dropped, keeping the page and the line text.
    QStringList lines;
    for (const QString& t : texts)
        if (!t.contains(QLatin1String("Entete")))
            lines << t.section(QLatin1Char('@'), 0, 0);
    // At ten characters per line: "un deux" (7) fits, while "trois quatre" (12) does not. "onze
    // douze" (10) fits exactly. Three lines fill each page.
    EXPECT_EQ(lines, (QStringList { QStringLiteral("1:un deux"), QStringLiteral("1:trois"), QStringLiteral("1:quatre"),
                                    QStringLiteral("2:cinq six"), QStringLiteral("2:sept huit"),
                                    QStringLiteral("2:neuf dix"), QStringLiteral("3:onze douze") }));
    // Page 3 gets the page header again because it was set with SetPageHeader.
    EXPECT_TRUE(texts.contains(QStringLiteral("3:Entete@0")));
}

TEST_F(PaginationTest, LabelsFillARowBeforeTheNext)
{
    EditionLayout layout = makeLayout({ { QStringLiteral("Etiquette"), 50 }, { QStringLiteral("Fin"), 100 } });
    layout.labelMode = -1;
    layout.labelsAcross = 3;
    // Columns fall at 0, 200 + 10 = 210 and 420. Rows are 50 + 5 = 55 apart.
    layout.labelWidth = 200;
    layout.horizontalGap = 10;
    layout.verticalGap = 5;
    const QStringList texts = run(
        [](ReportEngine& e) {
            for (int i = 0; i < 7; ++i)
                e.PrintBlock(QStringLiteral("Etiquette"));
            return false;
        },
        layout);
    QStringList placed;
    // Labels move across as well as down, so their drawn rectangles are compared instead of the
    // texts.
    for (const Drawn& d : fx.devices.log)
        placed << QStringLiteral("%1:%2,%3").arg(d.page).arg(d.rect.left()).arg(d.rect.top());
    // Page height 150: rows at 0 and 55; a third row would pass 150 - 50.
    EXPECT_EQ(placed, (QStringList { QStringLiteral("1:0,0"), QStringLiteral("1:210,0"), QStringLiteral("1:420,0"),
                                     QStringLiteral("1:0,55"), QStringLiteral("1:210,55"), QStringLiteral("1:420,55"),
                                     QStringLiteral("2:0,0") }));
}

TEST_F(PaginationTest, ModifyBlockTemporaryHidesOnce)
{
    const QStringList texts = run([](ReportEngine& e) {
        e.ModifyBlock(QStringLiteral("Detail"), QStringLiteral("TEMP C"));
        e.PrintBlock(QStringLiteral("Detail"));
        e.PrintBlock(QStringLiteral("Detail"));
        e.ModifyBlock(QStringLiteral("Total"), QStringLiteral("SAP"));
        e.PrintBlock(QStringLiteral("Total"));
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    });
    // "TEMP C" hides only the next Detail, so the second Detail is drawn at 0. After the Total
    // modified by "SAP", the last Detail lands on page 2.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("1:Detail@0"), QStringLiteral("1:Total@20"),
                                    QStringLiteral("2:Detail@0") }));
    // Lookup ignores surrounding blanks and case: " total " finds Total, the third block (index
    // 2). An unknown name gives -1.
    EXPECT_EQ(reportEngine().FindBlockByName(QStringLiteral(" total ")), 2);
    EXPECT_EQ(reportEngine().FindBlockByName(QStringLiteral("absent")), -1);
}

TEST_F(PaginationTest, PagesBeforeTheFirstOutputPageAreLaidOutNotOutput)
{
    EditionRequest request = fx.save(standardLayout());
    // Pages 1 and 2 are laid out but not output. Only pages 3 and 4 are begun on the device, which
    // numbers them 1 and 2.
    request.PageDebutSortie = 3;
    fx.script.body = [](ReportEngine& e) {
        for (int i = 0; i < 4; ++i) {
            e.PrintBlock(QStringLiteral("Detail"));
            e.EjectPage();
        }
        return false;
    };
    reportServices().script = &fx.script;
    RunEdition(request);
    EXPECT_EQ(fx.devices.pagesBegun, 2);
    EXPECT_EQ(fx.devices.texts(), (QStringList { QStringLiteral("1:Detail@0"), QStringLiteral("2:Detail@0") }));
    // Four ejects leave the engine on page 5, which stays empty and is never begun.
    EXPECT_EQ(reportEngine().pageNumber(), 5);
}

TEST_F(PaginationTest, FaxPagesAreQueuedByTen)
{
    // Output "T" goes through the fax queue.
    EditionRequest request = fx.save(standardLayout(), QStringLiteral("T"));
    request.NumFax = QStringLiteral("0102030405");
    fx.script.body = [](ReportEngine& e) {
        for (int i = 0; i < 25; ++i) {
            e.PrintBlock(QStringLiteral("Detail"));
            e.EjectPage();
        }
        return false;
    };
    reportServices().script = &fx.script;
    RunEdition(request);
    // 25 pages are queued in rows of at most 10: 10, 10 and 5.
    ASSERT_EQ(fx.fax.rows.size(), 3u);
    EXPECT_EQ(fx.fax.rows[0].pages, 10);
    EXPECT_EQ(fx.fax.rows[1].pages, 10);
    EXPECT_EQ(fx.fax.rows[2].pages, 5);
    EXPECT_EQ(fx.fax.rows[0].NumFax, QStringLiteral("0102030405"));
    // Each row's page file is a path under "FIC/", relative to the fixture directory, and is left
    // on disk.
    EXPECT_TRUE(fx.fax.rows[2].FichierPCX.startsWith(QStringLiteral("FIC/")));
    EXPECT_TRUE(QFile::exists(fx.dir.filePath(fx.fax.rows[2].FichierPCX)));
    // The fax printer is not left installed after the run, and no message is shown.
    EXPECT_FALSE(fx.fax.installed);
    EXPECT_TRUE(fx.shown.empty());
}

TEST_F(PaginationTest, FaxPagesThatCannotBeQueuedFailTheRun)
{
    fx.fax.refuse = true;
    EditionRequest request = fx.save(standardLayout(), QStringLiteral("T"));
    fx.script.body = [](ReportEngine& e) {
        e.PrintBlock(QStringLiteral("Detail"));
        return false;
    };
    reportServices().script = &fx.script;
    RunEdition(request);
    ASSERT_EQ(fx.shown.size(), 1u);
    // A refused queue fails the run with one message.
    EXPECT_TRUE(fx.shown[0].contains(QStringLiteral("file d'attente")));
    EXPECT_FALSE(fx.fax.installed);

    // A cancelled destination produces nothing and leaves no fax printer.
    fx.fax.refuse = false;
    fx.fax.cancel = true;
    // Cleared so the check below counts only the cancelled run.
    fx.fax.rows.clear();
    RunEdition(request);
    EXPECT_TRUE(fx.fax.rows.empty());
    EXPECT_FALSE(fx.fax.installed);
}

} // namespace
